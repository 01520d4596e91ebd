/*
 * Adds a stereo plate-style reverberation, built from the block's mono sum, to the samples in
 * place. After a pre-delay the signal splits: one path of all-pass diffusers gives the early
 * sound, the other feeds a tank of two halves, each an all-pass, a swept delay, damping, a second
 * all-pass and a fixed delay, with each half's end fed into the other's start. prepare sizes the
 * lines and measures the tank, and setParameters turns the decay time into a loop gain from those
 * measurements, so it has to follow prepare for the gain to suit a new rate. Work goes in chunks
 * short enough for all tank reads to precede the tank writes.
 */
#include "dsp/rooms/PlateReverb.h"

#include "dsp/core/AudioMath.h"

#include <cmath>

// The recursive filters run two at a time where SSE2 is there; elsewhere the plain loop gives the
// same results.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define TAMBORN64_PLATE_SSE 1
#else
 #define TAMBORN64_PLATE_SSE 0
#endif

namespace tamborn64
{
#if TAMBORN64_PLATE_SSE
namespace
{
// Zeroes lanes with a magnitude below 1e-20: the first and-not clears the sign bit, the comparison
// builds a mask and the second and-not applies it. It keeps the decaying filter states out of the
// slow denormal range; a NaN compares false and stays.
inline __m128 flushTiny4 (__m128 x) noexcept
{
    const __m128 magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), x);
    return _mm_andnot_ps (_mm_cmplt_ps (magnitude, _mm_set1_ps (1.0e-20f)), x);
}
} // namespace
#endif

// Allocates, so it belongs to preparation. The size is a power of two so that an index can wrap
// with a bit mask: a maximum of 9601 samples needs 9603 slots and gets 16384, with mask 16383.
// setDelay comes last, when the limit, buffer and mask already describe the new line.
void PlateReverb::Line::prepare (int maximumDelaySamples, float delaySamples)
{
    maximumDelay = (float) std::max (0, maximumDelaySamples);
    // Room for the longest read plus its interpolation neighbour.
    buffer.assign ((size_t) juce::nextPowerOfTwo (std::max (4, maximumDelaySamples + 2)), 0.0f);
    mask = (unsigned) buffer.size() - 1u;
    write = 0;
    setDelay (delaySamples);
}

// Clears the sound but keeps the delay setting and the allocated size.
void PlateReverb::Line::reset() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    write = 0;
}

void PlateReverb::prepare (const juce::dsp::ProcessSpec& spec)
{
    // A host that reports no usable rate gets the placeholder rate rather than infinite coefficients.
    sampleRate = spec.sampleRate > 0.0 && std::isfinite (spec.sampleRate) ? spec.sampleRate : 44100.0;
    const double ratio = sampleRate / 48000.0;

    // Every line carries the mono sum only.
    preDelayLine.prepare ((int) std::ceil ((double) 0.2f * sampleRate), 0.0f);

    // Fixed lines get 8 samples of head-room and never less than one sample of delay.
    for (size_t i = 0; i < 18; ++i)
    {
        const int n = scaledLength (plateLineLengths[i], ratio);
        lines[i].prepare (std::max (n + modulationHeadroomSamples, 1), (float) std::max (n, 1));
    }

    // The tank delays need room for the modulation sweep.
    const int sweepRoom = scaledLength (modulationHeadroomSamples, ratio);
    for (size_t i = 18; i < 22; ++i)
    {
        const int n = std::max (1, scaledLength (plateLineLengths[i], ratio));
        lines[i].prepare (n + sweepRoom + 4, (float) n);
        baseDelays[i - 18] = lines[i].getDelay();
    }
    // The sweep stays within 8 samples of the base delay and inside the line (which only binds
    // at very low rates).
    sweepLimits[0] = std::min (baseDelays[0] + (float) modulationHeadroomSamples, lines[18].getMaximumDelay());
    sweepLimits[1] = std::min (baseDelays[2] + (float) modulationHeadroomSamples, lines[20].getMaximumDelay());

    // Every read of a diffuser or tank line within a chunk must reach back before the chunk.
    chunkLength = maximumChunk;
    for (size_t i = 0; i < lines.size(); ++i)
        if (i != 18 && i != 20)
            chunkLength = std::min (chunkLength, lines[i].getWholeDelay());
    for (const auto base : { baseDelays[0], baseDelays[2] })
        chunkLength = std::min (chunkLength, (int) std::floor (std::max (1.0f, base - modulationDepthSamples * (float) ratio)));
    chunkLength = std::max (1, chunkLength);

    tankAllPassSamples = 0.0f;
    for (size_t i = 14; i < 18; ++i)
        tankAllPassSamples += (float) scaledLength (plateLineLengths[i], ratio);

    tankFeedHighPass.prepare (sampleRate, highPassHz);
    earlyHighPass.prepare (sampleRate, highPassHz);
    tankFeedLowPass.prepare (sampleRate, lowPassHz);
    earlyLowPass.prepare (sampleRate, lowPassHz);
    // Even entries are high damping and odd ones low damping, 0 and 1 for the first half, 2 and 3
    // for the second.
    dampingFilters[0].prepare (sampleRate, highDampingHz);
    dampingFilters[1].prepare (sampleRate, lowDampingHz);
    dampingFilters[2].prepare (sampleRate, highDampingHz);
    dampingFilters[3].prepare (sampleRate, lowDampingHz);

    // Radians per sample, so the sweep keeps its speed at any rate; scaling the depth by the rate
    // ratio below likewise keeps its width in time.
    lfoIncrement = lfoRadiansPerSecond / (float) sampleRate;
    maximumPreDelaySamples = (float) (0.2 * sampleRate);
    modulationSamples = modulationDepthSamples * (float) ratio;

    for (size_t r = 0; r < numRamps; ++r)
    {
        ramps[r].reset (std::max (0, (int) std::floor (rampSeconds[r] * sampleRate)));
        // Current and target are set together so that the unit starts at its parameters instead of
        // gliding from earlier values.
        ramps[r].setCurrentAndTargetValue (targets[r]);
    }

    lfoPhase = 0.0f;
    prepared = true;
}

// Clears all sound and ends running glides, without allocating. Parameters and filter coefficients
// stay.
void PlateReverb::reset() noexcept
{
    preDelayLine.reset();
    for (auto& line : lines)
        line.reset();
    for (size_t r = 0; r < numRamps; ++r)
        ramps[r].setCurrentAndTargetValue (targets[r]);
    for (auto& f : dampingFilters)
        f.reset();
    tankFeedHighPass.reset();
    earlyHighPass.reset();
    tankFeedLowPass.reset();
    earlyLowPass.reset();
    // The two cross-feeds are held outside the lines between chunks, so clearing the lines alone
    // would leave one sample of the old tail in each half.
    feedback = { 0.0f, 0.0f };
    lfoPhase = 0.0f;
}

void PlateReverb::setParameters (float decay, float highDamping, float lowDamping, float diffusion,
                                 float highPass, float lowPass, float preDelay, float levelGain) noexcept
{
    // The stored input doubles as the fallback, so a non-finite value leaves its own parameter
    // unchanged and does not reach the coefficients.
    decay = inputs[0] = clampUnit (decay, inputs[0]);
    highDamping = inputs[1] = clampUnit (highDamping, inputs[1]);
    lowDamping = inputs[2] = clampUnit (lowDamping, inputs[2]);
    diffusion = inputs[3] = clampUnit (diffusion, inputs[3]);
    highPass = inputs[4] = clampUnit (highPass, inputs[4]);
    lowPass = inputs[5] = clampUnit (lowPass, inputs[5]);
    preDelay = inputs[6] = clampUnit (preDelay, inputs[6]);

    const float t60 = 0.3f + 5.7f * decay;
    float sumOfBaseDelays = 0.0f;
    for (auto d : baseDelays)
        sumOfBaseDelays += d;
    // The sum covers both halves, and the loop gain is applied once per half, so half of it is the
    // mean length of one pass.
    const float tankLength = (sumOfBaseDelays + tankAllPassSamples) * 0.5f;
    // 60 dB of loss spread over t60: if a half were 4800 samples long at 48 kHz and t60 were 2 s,
    // the gain would be 10^-0.15, about 0.708. The cap of 0.9995 keeps the feedback below unity
    // however short the tank length is against t60.
    const float loopGain = std::min (
        (float) std::pow (10.0, -3.0 * (double) tankLength / (sampleRate * (double) std::max (t60, 0.05f))), 0.9995f);

    targets[loopGainRamp] = loopGain;
    targets[highDampingRamp] = highDamping;
    targets[lowDampingRamp] = lowDamping;
    targets[diffusionRamp] = diffusion;
    targets[preDelayRamp] = 200.0f * preDelay;
    // A linear gain here, not decibels. A negative value becomes 0, and a non-finite one keeps the
    // last target.
    if (std::isfinite (levelGain))
        targets[levelRamp] = std::max (levelGain, 0.0f);
    for (size_t r = 0; r < numRamps; ++r)
        setTargetIfChanged (ramps[r], targets[r]);

    // Cut-offs change at once, while the damping amounts, loop gain, diffusion, pre-delay and
    // level glide through their ramps. More high damping lowers its cut-off, from 18 kHz down to
    // 700 Hz.
    highPassHz = 20.0f + 1180.0f * highPass;
    lowPassHz = 2000.0f + 10000.0f * lowPass;
    lowDampingHz = 50.0f + 450.0f * lowDamping;
    highDampingHz = 18000.0f - 17300.0f * highDamping;
    updateFilterCoefficients();
}

void PlateReverb::updateFilterCoefficients() noexcept
{
    // States stay, so a moving cut-off does not click.
    tankFeedHighPass.coefficient = earlyHighPass.coefficient = onePoleHighPassCoefficient (sampleRate, highPassHz);
    // Both paths share the band limits and both halves share the damping cut-offs, which keeps the
    // two sides matched.
    tankFeedLowPass.setCutoff (lowPassHz);
    earlyLowPass.setCutoff (lowPassHz);
    dampingFilters[0].setCutoff (highDampingHz);
    dampingFilters[1].setCutoff (lowDampingHz);
    dampingFilters[2].setCutoff (highDampingHz);
    dampingFilters[3].setCutoff (lowDampingHz);
}

void PlateReverb::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = block.getNumChannels();
    // Returning early touches no state, so while the unit is disabled its tail stays frozen in the
    // lines and continues on the next enabled block unless reset is called in between.
    if (! prepared || ! enabled || numChannels == 0 || block.getNumSamples() == 0)
        return;

    float* left = block.getChannelPointer (0);
    float* right = numChannels > 1 ? block.getChannelPointer (1) : nullptr;
    const int numSamples = (int) block.getNumSamples();

    forEachChunk (left, right, numSamples, chunkLength, [this] (float* l, float* r, int count) { processChunk (l, r, count); });
}

// The order of the stages matters: the swept and fixed tank delays are read before anything is
// pushed into them, and the damping sits between the swept read and the second all-pass. count
// must lie between 1 and chunkLength.
void PlateReverb::processChunk (float* left, float* right, int count) noexcept
{
    alignas (16) float loopGain[maximumChunk], diffusion[maximumChunk], lowAmount[maximumChunk], highAmount[maximumChunk];
    alignas (16) float level[maximumChunk], modulation[maximumChunk];
    alignas (16) float early[maximumChunk], earlyRight[maximumChunk], feed[maximumChunk], feed1[maximumChunk];
    alignas (16) float out0[maximumChunk], out1[maximumChunk], half0[maximumChunk], half1[maximumChunk];
    alignas (16) float t0[maximumChunk], t1[maximumChunk], into19[maximumChunk], into21[maximumChunk];

    const auto glide = [count] (auto& ramp, float* values) noexcept { fillFromRamp (ramp, values, count); };
    alignas (16) float preDelayMs[maximumChunk];
    glide (ramps[loopGainRamp], loopGain);
    glide (ramps[diffusionRamp], diffusion);
    glide (ramps[lowDampingRamp], lowAmount);
    glide (ramps[highDampingRamp], highAmount);
    glide (ramps[levelRamp], level);
    // Asked before the ramp is consumed, since a glide that ends within this chunk would no longer
    // report itself as smoothing and its last steps would be skipped.
    const bool preDelayMoves = ramps[preDelayRamp].isSmoothing();
    glide (ramps[preDelayRamp], preDelayMs);
    for (int i = 0; i < count; ++i)
    {
        // Bounds the all-pass gain between 0 and maximumDiffusion, even if a ramp value strays
        // slightly past its end point.
        const float scaled = maximumDiffusion * diffusion[i];
        diffusion[i] = scaled < 0.0f ? 0.0f : std::min (maximumDiffusion, scaled);
    }

    // Pre-delay and LFO, one sample after another.
    {
        const double rate = sampleRate;
        const float longest = maximumPreDelaySamples;
        const auto preDelaySamples = [rate, longest] (float ms) noexcept
        {
            // The delay keeps its fraction, unlike a whole-sample pre-delay, so it can glide
            // smoothly.
            const float p = (float) (rate * (double) ms * 0.001);
            return p < 0.0f ? 0.0f : std::min (p, longest);
        };
        float p = preDelaySamples (preDelayMs[0]);
        preDelayLine.setDelay (p);

        for (int i = 0; i < count; ++i)
        {
            if (preDelayMoves)
            {
                p = preDelaySamples (preDelayMs[i]);
                preDelayLine.setDelay (p);
            }
            const float x = right != nullptr ? 0.5f * (left[i] + right[i]) : left[i];
            // Read before the push, so the current sample is not in the line yet and a delay under
            // one sample has to take x directly. The push still happens in that case, which keeps
            // the history filled for when the pre-delay grows.
            float d = preDelayLine.read();
            if (p < 1.0f)
                d = x; // below one sample the pre-delay is bypassed
            preDelayLine.push (x);
            early[i] = feed[i] = d;
        }

        const auto twoPi = juce::MathConstants<float>::twoPi;
        float phase = lfoPhase;
        const float increment = lfoIncrement, depth = modulationSamples;
        for (int i = 0; i < count; ++i)
        {
            const float s = std::sin (phase);
            // The phase is kept within one turn, so the float does not lose precision as time
            // passes. One subtraction is enough as long as the increment is less than a turn.
            phase += increment;
            if (phase >= twoPi)
                phase -= twoPi;
            modulation[i] = s * depth;
        }
        lfoPhase = phase;
    }

    // Both gains are passed as functions of the sample index, so the same all-pass routine serves
    // the gliding diffusion and the constant tank gain.
    const auto diffusionAt = [&diffusion] (int i) noexcept { return diffusion[i]; };
    const auto tankGain = [] (int) noexcept { return tankAllPassGain; };

    // Early path and tank feed: the diffusers.
    for (size_t l = 7; l <= 12; ++l)
        allPassRun (lines[l], early, early, count, diffusionAt);
    for (size_t l = 0; l <= 5; ++l)
        allPassRun (lines[l], feed, feed, count, diffusionAt);

    // The swept tank reads reach back before the chunk, so they can be taken now; half 0's delay
    // sweeps with the LFO, half 1's against it.
    alignas (16) float delays0[maximumChunk], delays1[maximumChunk];
    {
        const float base0 = baseDelays[0], base1 = baseDelays[2], limit0 = sweepLimits[0], limit1 = sweepLimits[1];
        for (int i = 0; i < count; ++i)
        {
            // The sweep is held between one sample and the limit set in prepare, so a base delay
            // of 1000 may reach 1008 at most. Subtracting the modulation in the other half makes
            // one delay lengthen while the other shortens.
            delays0[i] = juce::jlimit (1.0f, limit0, base0 + modulation[i]);
            delays1[i] = juce::jlimit (1.0f, limit1, base1 - modulation[i]);
        }
        lines[18].readSwept (delays0, t0, count);
        lines[20].readSwept (delays1, t1, count);
        // Leaves the stored delay at the last swept value, where a sample-by-sample sweep would
        // have ended.
        lines[18].setDelay (delays0[count - 1]);
        lines[20].setDelay (delays1[count - 1]);
    }

    // All recursive filters in one pass, so their chains overlap: the band limits of both paths,
    // then the damping of both halves (high damping pulls toward the low-passed signal, low damping
    // removes the low band).
#if TAMBORN64_PLATE_SSE
    // The two paths share a register, lanes 0 and 1, and so do the two halves: the same operations
    // per lane as the plain loop below.
    {
        // Lanes 2 and 3 stay at zero in these registers, so the arithmetic on them has no effect
        // on the results.
        const auto pair = [] (float a, float b) noexcept { return _mm_setr_ps (a, b, 0.0f, 0.0f); };
        const auto load = [] (const float* a, const float* b) noexcept { return _mm_unpacklo_ps (_mm_load_ss (a), _mm_load_ss (b)); };
        const auto store = [] (__m128 v, float* a, float* b) noexcept
        {
            _mm_store_ss (a, v);
            _mm_store_ss (b, _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
        };
        const auto lane = [] (__m128 v, int index) noexcept
        {
            alignas (16) float values[4];
            _mm_store_ps (values, v);
            return values[index];
        };

        // Lane 0 is the early path and lane 1 the tank feed; in the damping registers below, lane
        // 0 is the first half and lane 1 the second.
        const __m128 bandLowCoefficient = pair (earlyLowPass.coefficient, tankFeedLowPass.coefficient);
        const __m128 bandLowInput = pair (1.0f - earlyLowPass.coefficient, 1.0f - tankFeedLowPass.coefficient);
        const __m128 bandHighCoefficient = pair (earlyHighPass.coefficient, tankFeedHighPass.coefficient);
        __m128 bandLow = pair (earlyLowPass.state, tankFeedLowPass.state);
        __m128 bandHighInput = pair (earlyHighPass.previousInput, tankFeedHighPass.previousInput);
        __m128 bandHighOutput = pair (earlyHighPass.previousOutput, tankFeedHighPass.previousOutput);

        const __m128 highCoefficient = pair (dampingFilters[0].coefficient, dampingFilters[2].coefficient);
        const __m128 highInput = pair (1.0f - dampingFilters[0].coefficient, 1.0f - dampingFilters[2].coefficient);
        const __m128 lowCoefficient = pair (dampingFilters[1].coefficient, dampingFilters[3].coefficient);
        const __m128 lowInput = pair (1.0f - dampingFilters[1].coefficient, 1.0f - dampingFilters[3].coefficient);
        __m128 high = pair (dampingFilters[0].state, dampingFilters[2].state);
        __m128 low = pair (dampingFilters[1].state, dampingFilters[3].state);

        for (int i = 0; i < count; ++i)
        {
            const __m128 x = load (early + i, feed + i);
            // Low-pass as (1 - c) * x + c * state, then the high-pass on its flushed result. The
            // high-pass needs its previous input, which is simply the last low-pass output, so
            // bandHighInput is updated after use.
            bandLow = flushTiny4 (_mm_add_ps (_mm_mul_ps (bandLowInput, x), _mm_mul_ps (bandLowCoefficient, bandLow)));
            bandHighOutput = _mm_mul_ps (bandHighCoefficient, _mm_add_ps (_mm_sub_ps (bandLow, bandHighInput), bandHighOutput));
            bandHighInput = bandLow;
            store (bandHighOutput, early + i, feed + i);

            // t0 and t1 hold the swept reads. They are damped here and written back, so the second
            // all-passes and the output mix below both get the damped signal.
            __m128 t = load (t0 + i, t1 + i);
            high = _mm_add_ps (_mm_mul_ps (highInput, t), _mm_mul_ps (highCoefficient, high));
            // Moves the signal toward its low-passed copy. A share of 0 leaves it unchanged, and a
            // share of 1 would replace it.
            t = _mm_add_ps (t, _mm_mul_ps (_mm_set1_ps (dampingDepth * highAmount[i]), _mm_sub_ps (high, t)));
            // Works on the signal after high damping. The low band it tracks is then partly
            // subtracted, which shortens the bass tail on each pass.
            low = _mm_add_ps (_mm_mul_ps (lowInput, t), _mm_mul_ps (lowCoefficient, low));
            t = _mm_sub_ps (t, _mm_mul_ps (_mm_set1_ps (dampingDepth * lowAmount[i]), low));
            high = flushTiny4 (high);
            low = flushTiny4 (low);
            store (t, t0 + i, t1 + i);
        }

        // Carries the states into the next chunk; the coefficients were only read and need no copy
        // back.
        earlyLowPass.state = lane (bandLow, 0);
        tankFeedLowPass.state = lane (bandLow, 1);
        earlyHighPass.previousInput = lane (bandHighInput, 0);
        tankFeedHighPass.previousInput = lane (bandHighInput, 1);
        earlyHighPass.previousOutput = lane (bandHighOutput, 0);
        tankFeedHighPass.previousOutput = lane (bandHighOutput, 1);
        dampingFilters[0].state = lane (high, 0);
        dampingFilters[2].state = lane (high, 1);
        dampingFilters[1].state = lane (low, 0);
        dampingFilters[3].state = lane (low, 1);
    }
#else
    {
        // Works on copies, with the states stored back after the loop.
        auto earlyLow = earlyLowPass, feedLow = tankFeedLowPass;
        auto earlyHigh = earlyHighPass, feedHigh = tankFeedHighPass;
        auto high0 = dampingFilters[0], low0 = dampingFilters[1], high1 = dampingFilters[2], low1 = dampingFilters[3];
        // Damps one sample of one half. The states are flushed after t has been computed, as in
        // the register form, so that both give the same numbers.
        const auto damp = [] (float t, OnePoleLowPass& highFilter, OnePoleLowPass& lowFilter, float hi, float lo) noexcept
        {
            const float X = highFilter.processSample (t);
            t += dampingDepth * hi * (X - t);
            const float Y = lowFilter.processSample (t);
            t -= dampingDepth * lo * Y;
            highFilter.state = flushTiny (highFilter.state);
            lowFilter.state = flushTiny (lowFilter.state);
            return t;
        };
        for (int i = 0; i < count; ++i)
        {
            // The return value is not used: the state is this filter's output, and taking it after
            // the flush feeds the high-pass the same value that the register form uses.
            earlyLow.processSample (early[i]);
            earlyLow.state = flushTiny (earlyLow.state);
            early[i] = earlyHigh.processSample (earlyLow.state);
            feedLow.processSample (feed[i]);
            feedLow.state = flushTiny (feedLow.state);
            feed[i] = feedHigh.processSample (feedLow.state);
            t0[i] = damp (t0[i], high0, low0, highAmount[i], lowAmount[i]);
            t1[i] = damp (t1[i], high1, low1, highAmount[i], lowAmount[i]);
        }
        earlyLowPass.state = earlyLow.state;
        tankFeedLowPass.state = feedLow.state;
        earlyHighPass.previousInput = earlyHigh.previousInput;
        earlyHighPass.previousOutput = earlyHigh.previousOutput;
        tankFeedHighPass.previousInput = feedHigh.previousInput;
        tankFeedHighPass.previousOutput = feedHigh.previousOutput;
        dampingFilters[0].state = high0.state;
        dampingFilters[1].state = low0.state;
        dampingFilters[2].state = high1.state;
        dampingFilters[3].state = low1.state;
    }
#endif
    // Writes to a separate array because the left output still needs early unchanged.
    allPassRun (lines[13], early, earlyRight, count, diffusionAt);
    // feed itself stays as the input of the first half, and feed1 goes to the second.
    allPassRun (lines[6], feed, feed1, count, diffusionAt);

    // Tank. The outputs of both halves are read before anything is written into their lines; each
    // half's feedback is the other half's output of the sample before.
    readRun (lines[19], out0, count);
    readRun (lines[21], out1, count);
    {
        // Sample i of the first half receives the second half's output and loop gain of sample i -
        // 1, and the reverse. For i = 0 these values come from the previous chunk through the
        // feedback member, so the chunk length does not change the sound.
        float into0 = feedback[0], into1 = feedback[1];
        for (int i = 0; i < count; ++i)
        {
            half0[i] = feed[i] + into0;
            half1[i] = feed1[i] + into1;
            into0 = flushTiny (out1[i] * loopGain[i]);
            into1 = flushTiny (out0[i] * loopGain[i]);
        }
        feedback = { into0, into1 };
    }
    allPassRun (lines[14], half0, half0, count, tankGain);
    allPassRun (lines[16], half1, half1, count, tankGain);
    // These pushes have to follow the swept reads taken earlier from the same lines. Pushing first
    // would shift what those reads find by a whole chunk.
    lines[18].pushRun (half0, count);
    lines[20].pushRun (half1, count);

    // The damped swept signal passes the second all-pass into a separate array, because t0 and t1
    // are still needed in the output mix. The result enters the fixed delays already read into
    // out0 and out1.
    allPassRun (lines[15], t0, into19, count, tankGain);
    allPassRun (lines[17], t1, into21, count, tankGain);
    lines[19].pushRun (into19, count);
    lines[21].pushRun (into21, count);

    if (right != nullptr)
    {
        for (int i = 0; i < count; ++i)
        {
            // Each side takes mostly its own half, from the end of the half and from the damped
            // middle tap, plus a fifth of the other half's end and its own early signal. The level
            // ramp scales the wet part alone; the dry samples stay in the block.
            const float wetLeft = 0.7f * out0[i] + t0[i] + 0.2f * out1[i] + 0.35f * early[i];
            const float wetRight = 0.7f * out1[i] + t1[i] + 0.2f * out0[i] + 0.35f * earlyRight[i];
            left[i] += wetLeft * level[i];
            right[i] += wetRight * level[i];
        }
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            const float wetLeft = 0.7f * out0[i] + t0[i] + 0.2f * out1[i] + 0.35f * early[i];
            const float wetRight = 0.7f * out1[i] + t1[i] + 0.2f * out0[i] + 0.35f * earlyRight[i];
            // With one channel, the average of the two sides is added.
            left[i] += (wetLeft + wetRight) * 0.5f * level[i];
        }
    }
}
} // namespace tamborn64
