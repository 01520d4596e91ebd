/*
 * Turns the block's mono sum into a stereo reverberation and adds it to the samples in place. Each
 * chunk passes through a pre-delay ring and two band-limiting one-pole filters, then feeds a
 * tapped ring for the early reflections and a series of all-pass diffusers; both results are
 * injected into eight recirculating delay lines, whose signed sums form the late tail.
 * setParameters stores targets that the ramps, filter coefficients and decay gains follow, while
 * prepare sizes the rings and derives the chunk length that the run-at-a-time loops depend on.
 * Until prepare has run, process leaves the block alone; setParameters may come before or after
 * it. Ring contents, positions and filter states carry over from chunk to chunk until reset clears
 * them.
 */
#include "dsp/rooms/ChamberReverb.h"

#include "dsp/core/AudioMath.h"
#include "dsp/core/OnePole.h"

#include <cmath>

// The network runs four lines per register where SSE2 is there; elsewhere the plain loops give the
// same results.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define TAMBORN64_CHAMBER_SSE 1
#else
 #define TAMBORN64_CHAMBER_SSE 0
#endif

namespace tamborn64
{
namespace
{

// Keeps at least one slot, so the ring code can take size - 1 and wrap an index without meeting an
// empty buffer. May allocate, which is why it is called from prepare and not from reset.
void resizeZeroed (std::vector<float>& buffer, int length)
{
    buffer.assign ((size_t) std::max (1, length), 0.0f);
}

// The index `back` positions before `position` in a ring of `size` (back < size).
inline size_t wrapBack (size_t position, size_t back, size_t size) noexcept
{
    // Adding size before subtracting keeps the unsigned arithmetic from going below zero: position
    // 3, back 5, size 10 gives 3 + 10 - 5 = 8.
    return position >= back ? position - back : position + size - back;
}

// In place, Sylvester order: pairs (a + b, a - b) at strides 1, 2 and 4.
[[maybe_unused]] inline void hadamard8 (std::array<float, 8>& v) noexcept
{
    // Three passes of four butterflies replace the 64 multiply-adds of a full 8 x 8 matrix. The
    // result is not normalised: its energy is eight times the input's, which the caller takes out
    // with hadamardScale.
    for (size_t stride = 1; stride < 8; stride *= 2)
        for (size_t start = 0; start < 8; start += 2 * stride)
            for (size_t i = start; i < start + stride; ++i)
            {
                const float a = v[i], b = v[i + stride];
                v[i] = a + b;
                v[i + stride] = a - b;
            }
}

// Eight lines of a chunk, one array per line, to one row of eight per sample, and back.
template <int chunk>
void linesToRows (const float (*lines)[chunk], float (*rows)[8], int count) noexcept
{
    int i = 0;
#if TAMBORN64_CHAMBER_SSE
    // Transposes 4 x 4 tiles, two per group of four samples. The aligned loads and stores need
    // both arrays on 16-byte boundaries and a chunk dimension that is a multiple of four; the
    // callers' alignas (16) arrays of 64 samples meet that. With a count of 18, samples 0-15 go
    // through here and the last two through the plain loop below.
    for (; i + 4 <= count; i += 4)
        for (size_t r = 0; r < 8; r += 4)
        {
            __m128 a = _mm_load_ps (lines[r] + i), b = _mm_load_ps (lines[r + 1] + i);
            __m128 c = _mm_load_ps (lines[r + 2] + i), d = _mm_load_ps (lines[r + 3] + i);
            _MM_TRANSPOSE4_PS (a, b, c, d);
            _mm_store_ps (rows[i] + r, a);
            _mm_store_ps (rows[i + 1] + r, b);
            _mm_store_ps (rows[i + 2] + r, c);
            _mm_store_ps (rows[i + 3] + r, d);
        }
#endif
    for (; i < count; ++i)
        for (size_t k = 0; k < 8; ++k)
            rows[i][k] = lines[k][i];
}

// The inverse of linesToRows, with the same alignment needs. It overwrites the first count samples
// of each line array, so whatever still needs the old line outputs has to read them before this
// call.
template <int chunk>
void rowsToLines (const float (*rows)[8], float (*lines)[chunk], int count) noexcept
{
    int i = 0;
#if TAMBORN64_CHAMBER_SSE
    for (; i + 4 <= count; i += 4)
        for (size_t r = 0; r < 8; r += 4)
        {
            __m128 a = _mm_load_ps (rows[i] + r), b = _mm_load_ps (rows[i + 1] + r);
            __m128 c = _mm_load_ps (rows[i + 2] + r), d = _mm_load_ps (rows[i + 3] + r);
            _MM_TRANSPOSE4_PS (a, b, c, d);
            _mm_store_ps (lines[r] + i, a);
            _mm_store_ps (lines[r + 1] + i, b);
            _mm_store_ps (lines[r + 2] + i, c);
            _mm_store_ps (lines[r + 3] + i, d);
        }
#endif
    for (; i < count; ++i)
        for (size_t k = 0; k < 8; ++k)
            lines[k][i] = rows[i][k];
}

#if TAMBORN64_CHAMBER_SSE
inline __m128 flushTiny4 (__m128 x) noexcept
{
    // -0.0f has just the sign bit set, so and-not strips the sign and leaves the magnitude. The
    // comparison then gives an all-ones mask in each lane below 1e-20, and the second and-not
    // zeroes those lanes. Without this, a decaying recursion would drift into denormal numbers,
    // which are slow on many processors. A NaN compares false and passes through.
    const __m128 magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), x);
    return _mm_andnot_ps (_mm_cmplt_ps (magnitude, _mm_set1_ps (1.0e-20f)), x);
}

// The butterflies of hadamard8 on lanes 0-3 at strides 1 and 2; a - b is computed as a + (-b), which
// is the same operation.
inline __m128 butterflies4 (__m128 v) noexcept
{
    // Stride 1: the shuffles give (v0, v0, v2, v2) and (v1, v1, v3, v3), and the sign mask negates
    // lanes 1 and 3. For example (1, 2, 3, 4) becomes (3, -1, 7, -1).
    v = _mm_add_ps (_mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 2, 0, 0)),
                    _mm_xor_ps (_mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 1, 1)), _mm_setr_ps (0.0f, -0.0f, 0.0f, -0.0f)));
    // Stride 2: the low pair plus and minus the high pair, so (3, -1, 7, -1) becomes (10, -2, -4,
    // 0). The stride-4 pass crosses two registers and is left to processNetwork.
    return _mm_add_ps (_mm_movelh_ps (v, v), _mm_xor_ps (_mm_movehl_ps (v, v), _mm_setr_ps (0.0f, 0.0f, -0.0f, -0.0f)));
}
#endif
} // namespace

// Allocates the rings and derives everything that depends on the rate. The order matters: ring
// sizes come first, because the tap clamp, the chunk length and the decay targets are all read
// from them. It may be called again for a new rate; the stored parameter targets survive and are
// applied afresh.
void ChamberReverb::prepare (const juce::dsp::ProcessSpec& spec)
{
    // A host that reports no usable rate gets the placeholder rate rather than infinite coefficients.
    sampleRate = spec.sampleRate > 0.0 && std::isfinite (spec.sampleRate) ? spec.sampleRate : 44100.0;
    const double ratio = sampleRate / 48000.0;

    // The extra slots leave room for the longest pre-delay of 200 ms plus the current sample,
    // since a ring of n slots can reach back n - 1 samples at most.
    resizeZeroed (preDelayBuffer, (int) std::ceil ((double) 0.2f * sampleRate) + 2);
    resizeZeroed (earlyBuffer, (int) std::ceil ((double) 0.1f * sampleRate) + 2);
    for (size_t i = 0; i < diffusers.size(); ++i)
        resizeZeroed (diffusers[i].buffer, scaledLength (chamberDiffuserLengths[i], ratio));
    for (size_t k = 0; k < network.size(); ++k)
        resizeZeroed (network[k].buffer, scaledLength (chamberDelayLengths[k], ratio));

    // The early buffer holds the longest tap.
    const auto longestTap = (long) earlyBuffer.size() - 1;
    // Tap times are rounded to whole samples: 7.1 ms at 48 kHz is 340.8, so offset 341. The clamp
    // keeps each offset below the ring size, which wrapBack requires.
    for (size_t i = 0; i < 11; ++i)
    {
        tapOffsets[i] = (int) std::min (longestTap, std::lround ((double) chamberEarlyTapsLeft[i] * 0.001 * sampleRate));
        tapOffsets[i + 11] = (int) std::min (longestTap, std::lround ((double) chamberEarlyTapsRight[i] * 0.001 * sampleRate));
    }

    // A tap may read inside the chunk only where the chunk has not yet overwritten the slot.
    int longestOffset = 0;
    for (auto offset : tapOffsets)
        longestOffset = std::max (longestOffset, offset);
    // The chunk is written into the early ring before the taps read it. A tap at offset d starts
    // size - d slots ahead of the write position, seen the other way round the ring, so a longer
    // chunk would already have replaced the old samples it wants.
    chunkLength = std::min (maximumChunk, (int) earlyBuffer.size() - longestOffset);
    // Diffusers and network lines use their whole ring as the delay, so a chunk longer than a ring
    // would need samples it has not produced yet. At 48 kHz the shortest ring has 107 slots and
    // the limit of 64 holds; at 8 kHz that ring shrinks to 18 slots, and so does the chunk.
    for (const auto& d : diffusers)
        chunkLength = std::min (chunkLength, (int) d.buffer.size());
    for (const auto& line : network)
        chunkLength = std::min (chunkLength, (int) line.buffer.size());
    chunkLength = std::max (1, chunkLength);

    // Ramp lengths are whole sample counts, 960 for the 20 ms level ramp at 48 kHz. Setting
    // current and target together below makes the unit start at its parameters instead of gliding
    // there.
    levelRamp.reset (std::max (0, (int) std::floor (0.02 * sampleRate)));
    diffusionRamp.reset (std::max (0, (int) std::floor (0.05 * sampleRate)));
    preDelayRamp.reset (std::max (0, (int) std::floor (0.04 * sampleRate)));
    levelRamp.setCurrentAndTargetValue (levelTarget);
    diffusionRamp.setCurrentAndTargetValue (diffusionTarget);
    preDelayRamp.setCurrentAndTargetValue (preDelayMsTarget);

    // Per-sample factor of an exponential glide with a 50 ms time constant. At 48 kHz it is exp
    // (-1 / 2400), about 0.99958, so after 2400 samples some 37 % of the gap to a new decay gain
    // remains.
    decayGlideCoefficient = (float) std::exp (-1.0 / (0.05 * sampleRate));
    prepared = true;

    // Has to precede reset, which copies decayTargets into decayGains; the other way round the
    // gains would start from old values and glide.
    updateCoefficients();
    reset();
}

// Silences all signal memory and ends any glide in progress by jumping to its target. It allocates
// nothing, so process can call it, but it does write through every ring. Parameters and
// coefficients stay as they are.
void ChamberReverb::reset() noexcept
{
    std::fill (preDelayBuffer.begin(), preDelayBuffer.end(), 0.0f);
    std::fill (earlyBuffer.begin(), earlyBuffer.end(), 0.0f);
    preDelayWrite = earlyWrite = 0;
    for (auto& d : diffusers)
    {
        std::fill (d.buffer.begin(), d.buffer.end(), 0.0f);
        d.position = 0;
    }
    for (auto& line : network)
    {
        std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
        line.position = 0;
        line.highDampingState = line.lowDampingState = 0.0f;
    }
    highPassPreviousInput = highPassPreviousOutput = lowPassState = 0.0f;
    decayGains = decayTargets;
    levelRamp.setCurrentAndTargetValue (levelTarget);
    diffusionRamp.setCurrentAndTargetValue (diffusionTarget);
    preDelayRamp.setCurrentAndTargetValue (preDelayMsTarget);
}

void ChamberReverb::updateCoefficients() noexcept
{
    // The filter states are left alone, so this can run between blocks while sound is passing. The
    // new coefficients apply from the next chunk, whereas the decay gains glide toward the targets
    // computed below.
    highDampingCoefficient = onePoleLowPassCoefficient (sampleRate, highDampingHz);
    lowDampingCoefficient = onePoleLowPassCoefficient (sampleRate, lowDampingHz);
    bandLowPassCoefficient = onePoleLowPassCoefficient (sampleRate, lowPassHz);
    bandHighPassCoefficient = onePoleHighPassCoefficient (sampleRate, highPassHz);

    const float rate = (float) sampleRate;
    const float t60 = std::max (t60Seconds, 0.05f);
    for (size_t k = 0; k < network.size(); ++k)
    {
        // A signal loses 60 dB, a factor of 10^-3, in t60 seconds, so one trip through a line of
        // this length gets the matching fraction. With t60 at 2 s and 48 kHz, the 1213-sample line
        // gets about 0.916 and the 2251-sample line about 0.850. Longer lines lose more per trip,
        // so all eight fade at the same rate in time.
        const auto length = (float) network[k].buffer.size();
        decayTargets[k] = std::pow (10.0f, -3.0f * length / (rate * t60));
    }
}

void ChamberReverb::setParameters (bool shouldBeEnabled, float decay, float highDamping, float lowDamping, float diffusion,
                                   float highPass, float lowPass, float preDelay, float levelDb) noexcept
{
    // Each accepted value is stored back as the fallback for the next call, so a non-finite input
    // leaves that one parameter where it was while the others still change.
    decay = inputs[0] = clampUnit (decay, inputs[0]);
    highDamping = inputs[1] = clampUnit (highDamping, inputs[1]);
    lowDamping = inputs[2] = clampUnit (lowDamping, inputs[2]);
    diffusion = inputs[3] = clampUnit (diffusion, inputs[3]);
    highPass = inputs[4] = clampUnit (highPass, inputs[4]);
    lowPass = inputs[5] = clampUnit (lowPass, inputs[5]);
    preDelay = inputs[6] = clampUnit (preDelay, inputs[6]);

    enabled = shouldBeEnabled;
    // The limits bound the gain between 0.01 at -40 dB and about 7.94 at +18 dB. Even the lowest
    // level is therefore not silence; switching the unit off is what removes the wet signal.
    if (std::isfinite (levelDb))
        levelTarget = std::max (0.0f, std::pow (10.0f, juce::jlimit (-40.0f, 18.0f, levelDb) / 20.0f));

    // A full range of 0.3 to 6 seconds; a decay of 0.5 gives 3.15 s.
    t60Seconds = 0.3f + 5.7f * decay;
    // Each damping control does two things: it sets how strongly the damped signal replaces the
    // plain one, up to 0.75, and it moves the cut-off below. At 0 the amount is zero, so the
    // cut-off has no effect.
    highDampingAmount = 0.75f * highDamping;
    lowDampingAmount = 0.75f * lowDamping;

    // Falls as the control rises, from 18 kHz down to 700 Hz, so more high damping reaches further
    // down. The low-pass input works the other way: 1 is the most open setting, 12 kHz.
    highDampingHz = 18000.0f - 17300.0f * highDamping;
    lowDampingHz = 50.0f + 450.0f * lowDamping;
    highPassHz = 20.0f + 1180.0f * highPass;
    lowPassHz = 2000.0f + 10000.0f * lowPass;
    diffusionTarget = diffusion;
    preDelayMsTarget = 200.0f * preDelay;

    setTargetIfChanged (levelRamp, levelTarget);
    setTargetIfChanged (diffusionRamp, diffusionTarget);
    setTargetIfChanged (preDelayRamp, preDelayMsTarget);

    // Before prepare the network rings are empty and their lengths mean nothing yet. prepare runs
    // the update itself once the rings exist.
    if (prepared)
        updateCoefficients();
}

void ChamberReverb::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (! prepared || ! enabled)
    {
        // Remembering the switch-off makes the next enabled block clear the rings, which still
        // hold the old tail.
        active = false;
        return;
    }
    if (! active)
    {
        reset(); // every switch to the chamber starts from silence
        active = true;
    }

    const auto numChannels = block.getNumChannels();
    const int numSamples = (int) block.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;

    // Channels past the second are neither read nor written.
    float* left = block.getChannelPointer (0);
    float* right = numChannels > 1 ? block.getChannelPointer (1) : nullptr;

    // processChunk needs counts from 1 to chunkLength: its arrays hold maximumChunk samples, it
    // reads the first pre-delay value unconditionally, and its ring runs wrap once at most.
    forEachChunk (left, right, numSamples, chunkLength, [this] (float* l, float* r, int count) { processChunk (l, r, count); });
}

void ChamberReverb::processChunk (float* left, float* right, int count) noexcept
{
    // Everything the loops touch lives in locals, so stores into the block cannot force reloads.
    alignas (16) float level[maximumChunk], diffusion[maximumChunk], band[maximumChunk], diffused[maximumChunk];
    alignas (16) float earlyLeft[maximumChunk], earlyRight[maximumChunk], tapLeft[maximumChunk], tapRight[maximumChunk];

    const auto glide = [count] (auto& ramp, float* values) noexcept { fillFromRamp (ramp, values, count); };
    alignas (16) float preDelayMs[maximumChunk];
    glide (levelRamp, level);
    glide (diffusionRamp, diffusion);
    for (int i = 0; i < count; ++i)
        diffusion[i] *= diffusionScale;
    // Asked before the ramp is consumed. A glide that ends inside this chunk no longer counts as
    // smoothing afterwards, and its last movement would be lost.
    const bool preDelayMoves = preDelayRamp.isSmoothing();
    glide (preDelayRamp, preDelayMs);

    // Pre-delay and band limits: recursive, one sample after another.
    {
        // The pre-delay is a whole number of samples, 40 ms being 1920 at 48 kHz, with no
        // interpolation while it glides. Limiting it to size - 1 keeps the precondition of
        // wrapBack.
        const double rate = sampleRate;
        const int longest = (int) preDelayBuffer.size() - 1;
        const auto preDelaySamples = [rate, longest] (float ms) noexcept
        { return juce::jlimit (0, longest, (int) (rate * (double) ms * 0.001)); };
        int n = preDelaySamples (preDelayMs[0]);

        float* const preDelay = preDelayBuffer.data();
        const size_t preDelaySize = preDelayBuffer.size();
        size_t write = preDelayWrite;
        float previousInput = highPassPreviousInput, previousOutput = highPassPreviousOutput, lowPass = lowPassState;
        const float highPass = bandHighPassCoefficient, lowPassStep = 1.0f - bandLowPassCoefficient;

        for (int i = 0; i < count; ++i)
        {
            if (preDelayMoves)
                n = preDelaySamples (preDelayMs[i]);

            const float x = right != nullptr ? 0.5f * (left[i] + right[i]) : left[i];
            // Written before the read, so a pre-delay of 0 returns the current sample.
            preDelay[write] = x;
            const float delayed = preDelay[wrapBack (write, (size_t) n, preDelaySize)];
            if (++write == preDelaySize)
                write = 0;

            // One-pole high-pass followed by a one-pole low-pass. The low-pass takes h as
            // computed, while the value kept for the next sample is flushed.
            const float h = (delayed + previousOutput - previousInput) * highPass;
            previousInput = delayed;
            previousOutput = flushTiny (h);
            lowPass = flushTiny (lowPass + lowPassStep * (h - lowPass));
            band[i] = lowPass;
        }

        preDelayWrite = write;
        highPassPreviousInput = previousInput;
        highPassPreviousOutput = previousOutput;
        lowPassState = lowPass;
    }

    // Runs `body (i, slot)` over `count` consecutive ring slots from `start`, wrapping once.
    const auto overRun = [count] (float* ring, size_t size, size_t start, auto&& body) noexcept
    {
        // Samples that fit before the ring's end. With 107 slots, start 100 and count 64, the
        // first 7 use slots 100-106 and the other 57 use slots 0-56.
        const int first = (int) std::min ((size_t) count, size - start);
        float* run = ring + start;
        for (int i = 0; i < first; ++i)
            body (i, run[i]);
        run = ring - first;
        for (int i = first; i < count; ++i)
            body (i, run[i]);
    };
    const auto advance = [count] (size_t position, size_t size) noexcept
    {
        // One subtraction is enough because count does not exceed the size of a ring that is
        // passed in.
        position += (size_t) count;
        return position >= size ? position - size : position;
    };

    // Early reflections: the chunk is written first, then every tap is summed in table order.
    {
        float* const early = earlyBuffer.data();
        const size_t earlySize = earlyBuffer.size();
        overRun (early, earlySize, earlyWrite, [&band] (int i, float& slot) noexcept { slot = band[i]; });
        for (int i = 0; i < count; ++i)
            earlyLeft[i] = earlyRight[i] = 0.0f;
        for (size_t t = 0; t < 11; ++t)
        {
            // Left and right use different times and gains, the right offsets sitting 11 entries
            // further on in tapOffsets. That difference is what turns the mono input into a stereo
            // pattern.
            const float gainLeft = chamberEarlyGainsLeft[t], gainRight = chamberEarlyGainsRight[t];
            overRun (early, earlySize, wrapBack (earlyWrite, (size_t) tapOffsets[t], earlySize),
                     [&earlyLeft, gainLeft] (int i, float& slot) noexcept { earlyLeft[i] += gainLeft * slot; });
            overRun (early, earlySize, wrapBack (earlyWrite, (size_t) tapOffsets[t + 11], earlySize),
                     [&earlyRight, gainRight] (int i, float& slot) noexcept { earlyRight[i] += gainRight * slot; });
        }
        // Moved after all taps have read, since their offsets count back from the chunk's first
        // sample.
        earlyWrite = advance (earlyWrite, earlySize);
    }

    // Diffusers, one whole chunk after another.
    for (int i = 0; i < count; ++i)
        diffused[i] = band[i];
    for (auto& diffuser : diffusers)
    {
        // A Schroeder all-pass whose delay is its ring length: the slot about to be overwritten
        // holds the oldest sample. With d at 0.35, an impulse of 1 gives -0.35 at once, then 1 -
        // 0.35 * 0.35 = 0.8775 one ring length later, then ever smaller echoes. For a steady d the
        // level is the same at all frequencies, so the echoes get denser without colouring the
        // sound.
        overRun (diffuser.buffer.data(), diffuser.buffer.size(), diffuser.position,
                 [&diffused, &diffusion] (int i, float& slot) noexcept
                 {
                     const float d = diffusion[i];
                     const float z = slot;
                     const float w = flushTiny (diffused[i] + d * z);
                     slot = w;
                     diffused[i] = z - d * w;
                 });
        diffuser.position = advance (diffuser.position, diffuser.buffer.size());
    }

    // Network: the chunk's reads are all older than the chunk, so they are fetched first, sample by
    // sample in rows of eight lines (the damping and mixing below work across the lines).
    alignas (16) float lines[8][maximumChunk];
    alignas (16) float rows[maximumChunk][8];
    for (size_t k = 0; k < 8; ++k)
    {
        // The position is not advanced here: the same slots receive the new line inputs at the end
        // of the chunk.
        auto& line = network[k];
        float* const y = lines[k];
        overRun (line.buffer.data(), line.buffer.size(), line.position, [y] (int i, float& slot) noexcept { y[i] = slot; });
    }
    for (int i = 0; i < count; ++i)
        tapLeft[i] = tapRight[i] = 0.0f;
    for (size_t k = 0; k < 8; ++k)
    {
        // The outputs are tapped before damping and decay gain. The two sign patterns agree on
        // four lines and differ on four, so their product sums to zero and the left and right
        // tails are largely uncorrelated.
        const float signLeft = chamberOutputSignsLeft[k], signRight = chamberOutputSignsRight[k];
        const float* const y = lines[k];
        for (int i = 0; i < count; ++i)
        {
            tapLeft[i] += signLeft * y[i];
            tapRight[i] += signRight * y[i];
        }
    }

    alignas (16) float injection[maximumChunk];
    for (int i = 0; i < count; ++i)
        injection[i] = earlyInjection * (earlyLeft[i] + earlyRight[i]) + diffusedInjection * diffused[i];

    // From here the line arrays are reused: rowsToLines replaces the outputs read above with the
    // new line inputs, so the tap sums have to be finished by now.
    linesToRows (lines, rows, count);
    processNetwork (rows, injection, count);
    rowsToLines (rows, lines, count);

    for (size_t k = 0; k < 8; ++k)
    {
        auto& line = network[k];
        const float* const w = lines[k];
        overRun (line.buffer.data(), line.buffer.size(), line.position, [w] (int i, float& slot) noexcept { slot = w[i]; });
        line.position = advance (line.position, line.buffer.size());
    }

    if (right != nullptr)
    {
        for (int i = 0; i < count; ++i)
        {
            // The wet signal is added to the dry samples still in the block. Overwriting them is
            // fine at this point because the mono sum was taken in the pre-delay loop.
            const float outLeft = networkOutputGain * tapLeft[i] + earlyOutputGain * earlyLeft[i];
            const float outRight = networkOutputGain * tapRight[i] + earlyOutputGain * earlyRight[i];
            left[i] += outLeft * level[i];
            right[i] += outRight * level[i];
        }
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            const float outLeft = networkOutputGain * tapLeft[i] + earlyOutputGain * earlyLeft[i];
            const float outRight = networkOutputGain * tapRight[i] + earlyOutputGain * earlyRight[i];
            // A single channel gets the average of both wet sides.
            left[i] += (outLeft + outRight) * 0.5f * level[i];
        }
    }
}
// On entry each row holds the eight line outputs of one sample; on return it holds what goes back
// into the lines. Filter states and decay gains are loaded into locals, run through the chunk and
// stored at the end, so they continue across chunks.
void ChamberReverb::processNetwork (float (*rows)[8], const float* injection, int count) noexcept
{
    const float highStep = 1.0f - highDampingCoefficient, lowStep = 1.0f - lowDampingCoefficient;
    const float highAmount = highDampingAmount, lowAmount = lowDampingAmount, glide = decayGlideCoefficient;

#if TAMBORN64_CHAMBER_SSE
    // Two registers of four lines each: the same operations per line as below, four at a time.
    __m128 high[2], low[2], gain[2], target[2], injectionSign[2];
    for (size_t r = 0; r < 2; ++r)
    {
        const size_t k = 4 * r;
        high[r] = _mm_setr_ps (network[k].highDampingState, network[k + 1].highDampingState,
                               network[k + 2].highDampingState, network[k + 3].highDampingState);
        low[r] = _mm_setr_ps (network[k].lowDampingState, network[k + 1].lowDampingState,
                              network[k + 2].lowDampingState, network[k + 3].lowDampingState);
        gain[r] = _mm_loadu_ps (decayGains.data() + k);
        target[r] = _mm_loadu_ps (decayTargets.data() + k);
        injectionSign[r] = _mm_loadu_ps (chamberInjectionSigns.data() + k);
    }
    const __m128 highStep4 = _mm_set1_ps (highStep), lowStep4 = _mm_set1_ps (lowStep);
    const __m128 highAmount4 = _mm_set1_ps (highAmount), lowAmount4 = _mm_set1_ps (lowAmount);
    const __m128 glide4 = _mm_set1_ps (glide), scale4 = _mm_set1_ps (hadamardScale);

    for (int i = 0; i < count; ++i)
    {
        __m128 v[2];
        for (size_t r = 0; r < 2; ++r)
        {
            const __m128 y = _mm_load_ps (rows[i] + 4 * r);
            // Low-passes the line output, then moves the signal toward that result by the
            // high-damping amount. At 0.75, content far above the cut-off keeps about a quarter of
            // its level on each trip.
            high[r] = _mm_add_ps (high[r], _mm_mul_ps (highStep4, _mm_sub_ps (y, high[r])));
            __m128 t = _mm_add_ps (y, _mm_mul_ps (highAmount4, _mm_sub_ps (high[r], y)));
            // Tracks the low band of the already damped signal and subtracts a share of it. At
            // 0.75 a constant signal drops to a quarter, about -12 dB per trip.
            low[r] = _mm_add_ps (low[r], _mm_mul_ps (lowStep4, _mm_sub_ps (t, low[r])));
            t = _mm_sub_ps (t, _mm_mul_ps (lowAmount4, low[r]));
            high[r] = flushTiny4 (high[r]);
            low[r] = flushTiny4 (low[r]);
            // Closes a fixed share of the gap to the target on each sample, so a change of decay
            // time does not step the loop gain.
            gain[r] = _mm_add_ps (target[r], _mm_mul_ps (_mm_sub_ps (gain[r], target[r]), glide4));
            v[r] = butterflies4 (_mm_mul_ps (gain[r], t));
        }
        const __m128 in = _mm_set1_ps (injection[i]);
        _mm_store_ps (rows[i], flushTiny4 (_mm_add_ps (_mm_mul_ps (injectionSign[0], in), _mm_mul_ps (_mm_add_ps (v[0], v[1]), scale4))));
        _mm_store_ps (rows[i] + 4, flushTiny4 (_mm_add_ps (_mm_mul_ps (injectionSign[1], in), _mm_mul_ps (_mm_sub_ps (v[0], v[1]), scale4))));
    }

    for (size_t r = 0; r < 2; ++r)
    {
        // Returns the lanes to the per-line structs; leaving this out would restart the damping
        // filters from old states at each chunk.
        alignas (16) float h[4], l[4];
        _mm_store_ps (h, high[r]);
        _mm_store_ps (l, low[r]);
        for (size_t j = 0; j < 4; ++j)
        {
            network[4 * r + j].highDampingState = h[j];
            network[4 * r + j].lowDampingState = l[j];
        }
        _mm_storeu_ps (decayGains.data() + 4 * r, gain[r]);
    }
#else
    // The plain form works on copies too and keeps the order of operations of the register form,
    // including flushing the states after t has been computed from them.
    std::array<float, 8> high, low, gains = decayGains;
    for (size_t k = 0; k < 8; ++k)
    {
        high[k] = network[k].highDampingState;
        low[k] = network[k].lowDampingState;
    }
    const auto targets = decayTargets;

    for (int i = 0; i < count; ++i)
    {
        std::array<float, 8> v;
        for (size_t k = 0; k < 8; ++k)
        {
            const float y = rows[i][k];
            high[k] += highStep * (y - high[k]);
            float t = y + highAmount * (high[k] - y);
            low[k] += lowStep * (t - low[k]);
            t -= lowAmount * low[k];
            high[k] = flushTiny (high[k]);
            low[k] = flushTiny (low[k]);
            gains[k] = targets[k] + (gains[k] - targets[k]) * glide;
            v[k] = gains[k] * t;
        }

        hadamard8 (v);

        for (size_t k = 0; k < 8; ++k)
            rows[i][k] = flushTiny (chamberInjectionSigns[k] * injection[i] + v[k] * hadamardScale);
    }

    for (size_t k = 0; k < 8; ++k)
    {
        network[k].highDampingState = high[k];
        network[k].lowDampingState = low[k];
    }
    decayGains = gains;
#endif
}
} // namespace tamborn64
