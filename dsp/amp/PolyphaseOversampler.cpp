/*
 * Raises a block to four times its rate and brings it back through two half-band stages, each a
 * pair of allpass chains whose outputs are interleaved on the way up and averaged on the way down.
 * prepare comes first: it designs the filters, adds up their delays and allocates the buffers.
 * processSamplesUp leaves its result in the second buffer, where the caller may alter it, and
 * processSamplesDown reads it from there, reusing the first buffer for the halfway rate. The
 * filter memories carry over from block to block, in one layout shared by the scalar and the
 * register loops.
 */
#include "dsp/amp/PolyphaseOversampler.h"

#include <algorithm>
#include <type_traits>

#if TAMBORN64_OVERSAMPLER_LANES
 #include <emmintrin.h>
#endif

namespace tamborn64
{
namespace
{
using Structure = juce::dsp::FilterDesign<float>::IIRPolyphaseAllpassStructure;

// The single IIR filter equivalent to the two allpass paths, in float as JUCE forms it: its phase near DC
// gives the latency JUCE reports, so the same products and sums must be taken in the same order.
juce::dsp::IIR::Coefficients<float> equivalentFilter (const Structure& structure)
{
    using Poly = juce::dsp::Polynomial<float>;
    constexpr auto one = 1.0f;

    // Each path is kept as a fraction that starts at 1 / 1, so a path without sections has unity
    // gain.
    Poly numerator1 ({ one }), denominator1 ({ one }), numerator2 ({ one }), denominator2 ({ one });

    const auto multiplyIn = [] (const juce::ReferenceCountedArray<juce::dsp::IIR::Coefficients<float>>& path,
                                Poly& numerator, Poly& denominator)
    {
        for (auto* section : path)
        {
            auto c = section->getRawCoefficients();
            // JUCE stores a section without its leading denominator term, which is normalised to
            // 1: b0, b1, a1 for first order and b0, b1, b2, a1, a2 for second. The denominators
            // below put that 1 back.
            if (section->getFilterOrder() == 1)
            {
                numerator = numerator.getProductWith (Poly ({ c[0], c[1] }));
                denominator = denominator.getProductWith (Poly ({ one, c[2] }));
            }
            else
            {
                numerator = numerator.getProductWith (Poly ({ c[0], c[1], c[2] }));
                denominator = denominator.getProductWith (Poly ({ one, c[3], c[4] }));
            }
        }
    };
    multiplyIn (structure.directPath, numerator1, denominator1);
    multiplyIn (structure.delayedPath, numerator2, denominator2);

    // Adds the two paths over a common denominator: n1/d1 + n2/d2 = (n1 d2 + n2 d1) / (d1 d2). The
    // factor of one half is left out; it would change the gain but not the phase, which is what
    // design reads.
    auto numeratorf1 = numerator1.getProductWith (denominator2);
    auto numeratorf2 = numerator2.getProductWith (denominator1);
    auto numerator = numeratorf1.getSumWith (numeratorf2);
    auto denominator = denominator1.getProductWith (denominator2);

    juce::dsp::IIR::Coefficients<float> result;
    // Drops the default contents so that the values added below start at index 0.
    result.coefficients.clear();
    const auto inversion = one / denominator[0];
    for (int i = 0; i <= numerator.getOrder(); ++i)
        result.coefficients.add (numerator[i] * inversion);
    // Starts at 1 because the leading term is 1 after the scaling, and JUCE's format leaves it
    // out.
    for (int i = 1; i <= denominator.getOrder(); ++i)
        result.coefficients.add (denominator[i] * inversion);
    return result;
}

#if TAMBORN64_OVERSAMPLER_LANES
// Takes a where the mask bits are set and b elsewhere, so each mask lane must be all ones or all
// zeros.
inline __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}

// Puts p[0] and p[1] in lanes 0 and 1 and zeros in lanes 2 and 3. The double type only carries the
// 64 bits; nothing is converted, and p need not be 16-byte aligned.
inline __m128 loadPair (const float* p) noexcept
{
    return _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p)));
}

inline __m128 loadPairs (const float* low, const float* high) noexcept
{
    return _mm_castpd_ps (_mm_loadh_pd (_mm_load_sd (reinterpret_cast<const double*> (low)),
                                        reinterpret_cast<const double*> (high)));
}

inline void storeLow (float* p, __m128 v) noexcept { _mm_store_sd (reinterpret_cast<double*> (p), _mm_castps_pd (v)); }
inline void storeHigh (float* p, __m128 v) noexcept { _mm_storeh_pd (reinterpret_cast<double*> (p), _mm_castps_pd (v)); }

// The allpass sections of both paths of both channels, one register row per section: out = a x + s,
// s = x - a out, as in JUCE. Where the direct path has one section more, the delayed lanes skip it.
template <int numCoeffs>
struct LaneChain
{
    // An odd count gives the extra section to the direct path: 5 coefficients make 2 delayed
    // sections and 3 rows, the last row being direct only. HalfBand::design splits the same way.
    static constexpr int delayed = numCoeffs / 2;
    static constexpr int rows = numCoeffs - delayed;

    __m128 alpha[rows], state[rows];
    __m128 directLanes;

    // Works on a copy of the state, so a block's progress is lost unless store is called at its
    // end.
    LaneChain (const float* coefficients, const std::array<std::array<float, 4>, 16>& stored, bool twoChannels) noexcept
    {
        directLanes = _mm_castsi128_ps (_mm_setr_epi32 (-1, 0, -1, 0));
        for (int r = 0; r < rows; ++r)
        {
            const float d = coefficients[r];
            // The delayed path's coefficients follow all the direct ones: with 5 in total, rows 0
            // and 1 take indices 3 and 4. The 0 in the last row is a filler whose result run
            // discards.
            const float e = r < delayed ? coefficients[rows + r] : 0.0f;
            alpha[r] = _mm_setr_ps (d, e, d, e);
            // With one channel, lanes 2 and 3 start at zero and are not written back by store, so
            // the second channel's history stays as it was.
            state[r] = twoChannels ? _mm_loadu_ps (stored[(size_t) r].data()) : loadPair (stored[(size_t) r].data());
        }
    }

    void store (std::array<std::array<float, 4>, 16>& stored, bool twoChannels) const noexcept
    {
        for (int r = 0; r < rows; ++r)
        {
            if (twoChannels)
                _mm_storeu_ps (stored[(size_t) r].data(), state[r]);
            else
                storeLow (stored[(size_t) r].data(), state[r]);
        }
    }

    // With one channel only lane 0 runs the extra section: a scalar move keeps the other lanes.
    template <bool twoChannels>
    inline __m128 run (__m128 x) noexcept
    {
        for (int r = 0; r < rows; ++r)
        {
            // For a = 0.5 and s = 0, an input of 1 gives out = 0.5 and s = 0.75; a following 0
            // gives out = 0.75 and s = -0.375. The new state needs the section's input, so x may
            // be replaced only after next is formed.
            const __m128 out = _mm_add_ps (_mm_mul_ps (alpha[r], x), state[r]);
            const __m128 next = _mm_sub_ps (x, _mm_mul_ps (alpha[r], out));
            if (r < delayed)
            {
                state[r] = next;
                x = out;
            }
            else if (twoChannels)
            {
                // The filler coefficient 0 would not make the section transparent: out = s
                // followed by s = x is a one-sample delay. The mask therefore keeps the delayed
                // lanes' signal and state untouched.
                state[r] = select (directLanes, next, state[r]);
                x = select (directLanes, out, x);
            }
            else
            {
                state[r] = _mm_move_ss (state[r], next);
                x = _mm_move_ss (x, out);
            }
        }
        return x;
    }
};
#endif
} // namespace

//==============================================================================
float PolyphaseOversampler::HalfBand::design (float normalisedTransitionWidth, float stopbandAmplitudedB)
{
    const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (
        normalisedTransitionWidth, stopbandAmplitudedB);
    const auto equivalent = equivalentFilter (structure);
    // Phase lag divided by angular frequency gives a delay in samples, taken at 0.0001 of the
    // sample rate to be close to DC. A phase of -0.0012566 over 0.00062832 is a delay of 2
    // samples.
    const auto phaseDelay = static_cast<float> (-(equivalent.getPhaseForFrequency (0.0001, 1.0))
                                                / (0.0001 * juce::MathConstants<double>::twoPi));

    // Restarts the list, so that designing again replaces the old coefficients instead of
    // appending to them.
    numCoefficients = 0;
    // One number per section is enough: each is (a + z^-2) / (1 + a z^-2), with a as its
    // coefficient 0. Two samples at the high rate are one at the low rate, where the chains run,
    // hence a single state per section.
    const auto add = [this] (float c)
    {
        jassert (numCoefficients < maxCoefficients);
        if (numCoefficients < maxCoefficients)
            coefficients[(size_t) numCoefficients++] = c;
    };
    // The delayed path starts with its pure one-sample delay, which the polyphase form applies by
    // interleaving rather than as a section.
    for (int i = 0; i < structure.directPath.size(); ++i)
        add (structure.directPath.getObjectPointer (i)->coefficients[0]);
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        add (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    // Both counts follow from the total: 7 coefficients mean 3 delayed and 4 direct sections. The
    // loops use directSections as the index of the first delayed coefficient, so the order of the
    // two loops above matters.
    delayedSections = numCoefficients / 2;
    directSections = numCoefficients - delayedSections;
    // States left from earlier coefficients would not fit the new ones.
    clear();
    return phaseDelay;
}

void PolyphaseOversampler::HalfBand::clear() noexcept
{
    for (auto& row : state)
        row.fill (0.0f);
    delay.fill (0.0f);
}

// Covers just the lanes of the channels processed, two per channel. Counting rows by
// directSections reaches the delayed path too, as it never has more sections. The held sample in
// delay is not snapped.
void PolyphaseOversampler::HalfBand::snapToZero (size_t channels) noexcept
{
    for (int r = 0; r < directSections; ++r)
        for (size_t lane = 0; lane < 2 * channels; ++lane)
            juce::dsp::util::snapToZero (state[(size_t) r][lane]);
}

// Copies both paths' lanes and the held downsampling output. Without the latter, the target's
// first output after the copy would be averaged with its own old sample.
void PolyphaseOversampler::HalfBand::copyChannel (size_t from, size_t to) noexcept
{
    for (auto& row : state)
    {
        row[2 * to] = row[2 * from];
        row[2 * to + 1] = row[2 * from + 1];
    }
    delay[to] = delay[from];
}

// Feeds each input sample to both chains and writes the direct result to the even output and the
// delayed one to the odd output. No gain correction is needed: at DC each allpass has gain (a + 1)
// / (1 + a) = 1, so a steady 1 settles to 1 in both positions. Output must not overlap input,
// since the sample is read again after the first write.
void PolyphaseOversampler::HalfBand::upScalar (const float* const* input, float* const* output, size_t channels,
                                               size_t numSamples) noexcept
{
    for (size_t c = 0; c < channels; ++c)
    {
        const float* samples = input[c];
        float* out = output[c];
        for (size_t i = 0; i < numSamples; ++i)
        {
            auto x = samples[i];
            for (int n = 0; n < directSections; ++n)
            {
                const auto alpha = coefficients[(size_t) n];
                auto& s = state[(size_t) n][2 * c];
                const auto y = alpha * x + s;
                s = x - alpha * y;
                x = y;
            }
            out[i << 1] = x;

            // The paths are parallel, so the second chain starts from the input again and not from
            // the direct result.
            x = samples[i];
            for (int n = 0; n < delayedSections; ++n)
            {
                const auto alpha = coefficients[(size_t) (directSections + n)];
                auto& s = state[(size_t) n][2 * c + 1];
                const auto y = alpha * x + s;
                s = x - alpha * y;
                x = y;
            }
            out[(i << 1) + 1] = x;
        }
    }
}

// Sends even input samples through the direct chain and odd ones through the delayed chain, then
// averages the direct result with the delayed result of the previous pair. After clear, the first
// output is averaged with 0.
void PolyphaseOversampler::HalfBand::downScalar (const float* const* input, float* const* output, size_t channels,
                                                 size_t numSamples) noexcept
{
    for (size_t c = 0; c < channels; ++c)
    {
        const float* in = input[c];
        float* samples = output[c];
        auto held = delay[c];
        for (size_t i = 0; i < numSamples; ++i)
        {
            auto x = in[i << 1];
            for (int n = 0; n < directSections; ++n)
            {
                const auto alpha = coefficients[(size_t) n];
                auto& s = state[(size_t) n][2 * c];
                const auto y = alpha * x + s;
                s = x - alpha * y;
                x = y;
            }
            const auto directOut = x;

            x = in[(i << 1) + 1];
            for (int n = 0; n < delayedSections; ++n)
            {
                const auto alpha = coefficients[(size_t) (directSections + n)];
                auto& s = state[(size_t) n][2 * c + 1];
                const auto y = alpha * x + s;
                s = x - alpha * y;
                x = y;
            }
            samples[i] = (held + directOut) * 0.5f;
            held = x;
        }
        // Carries the last delayed output into the next block, so that splitting a signal into
        // blocks leaves no gap in the averaging.
        delay[c] = held;
    }
}

#if TAMBORN64_OVERSAMPLER_LANES
// Register form of upScalar for a section count fixed at compile time. It handles one or two
// channels; with one, the second input and output pointers are not touched and may be null.
template <int numCoeffs>
void PolyphaseOversampler::HalfBand::upLanes (const float* const* input, float* const* output, size_t channels,
                                              size_t numSamples) noexcept
{
    const bool two = channels == 2;
    LaneChain<numCoeffs> chain (coefficients.data(), state, two);
    const float* in0 = input[0];
    float* out0 = output[0];
    if (two)
    {
        const float* in1 = input[1];
        float* out1 = output[1];
        for (size_t i = 0; i < numSamples; ++i)
        {
            // Each sample fills both path lanes of its channel. The result is already in output
            // order: lanes 0 and 1 are samples 2i and 2i + 1 of the first channel, lanes 2 and 3
            // those of the second.
            const __m128 y = chain.template run<true> (_mm_setr_ps (in0[i], in0[i], in1[i], in1[i]));
            storeLow (out0 + 2 * i, y);
            storeHigh (out1 + 2 * i, y);
        }
    }
    else
    {
        for (size_t i = 0; i < numSamples; ++i)
            storeLow (out0 + 2 * i, chain.template run<false> (_mm_setr_ps (in0[i], in0[i], 0.0f, 0.0f)));
    }
    chain.store (state, two);
}

// Register form of downScalar. A pair loaded from memory falls into place by itself: the even
// sample in the direct lane, the odd one in the delayed lane.
template <int numCoeffs>
void PolyphaseOversampler::HalfBand::downLanes (const float* const* input, float* const* output, size_t channels,
                                                size_t numSamples) noexcept
{
    const bool two = channels == 2;
    LaneChain<numCoeffs> chain (coefficients.data(), state, two);
    const __m128 half = _mm_set1_ps (0.5f);
    // Lanes 1 and 3 hold each channel's delayed-path output of the previous sample.
    __m128 previous = _mm_setr_ps (0.0f, delay[0], 0.0f, two ? delay[1] : 0.0f);
    const float* in0 = input[0];
    float* out0 = output[0];
    if (two)
    {
        const float* in1 = input[1];
        float* out1 = output[1];
        for (size_t i = 0; i < numSamples; ++i)
        {
            const __m128 y = chain.template run<true> (loadPairs (in0 + 2 * i, in1 + 2 * i));
            // Moves each delayed output next to its channel's direct lane: (p0, p1, p2, p3)
            // becomes (p1, p1, p3, p3). Only lanes 0 and 2 of the sum below are meaningful.
            const __m128 held = _mm_shuffle_ps (previous, previous, _MM_SHUFFLE (3, 3, 1, 1));
            const __m128 out = _mm_mul_ps (_mm_add_ps (held, y), half);
            out0[i] = _mm_cvtss_f32 (out);
            // Brings lane 2, the second channel's result, down to lane 0, from which it can be
            // extracted.
            out1[i] = _mm_cvtss_f32 (_mm_movehl_ps (out, out));
            previous = y;
        }
    }
    else
    {
        for (size_t i = 0; i < numSamples; ++i)
        {
            const __m128 y = chain.template run<false> (loadPair (in0 + 2 * i));
            const __m128 held = _mm_shuffle_ps (previous, previous, _MM_SHUFFLE (3, 3, 1, 1));
            out0[i] = _mm_cvtss_f32 (_mm_mul_ps (_mm_add_ps (held, y), half));
            previous = y;
        }
    }
    // With zero samples, previous still has its initial value, so the held output is written back
    // unchanged.
    delay[0] = _mm_cvtss_f32 (_mm_shuffle_ps (previous, previous, _MM_SHUFFLE (1, 1, 1, 1)));
    if (two)
        delay[1] = _mm_cvtss_f32 (_mm_shuffle_ps (previous, previous, _MM_SHUFFLE (3, 3, 3, 3)));
    chain.store (state, two);
}
#endif

#if TAMBORN64_OVERSAMPLER_LANES
namespace
{
// run (std::integral_constant<int, n>) for the section counts the lane code is compiled for, else fallback().
template <typename Run, typename Fallback>
void withSectionCount (int count, Run&& run, Fallback&& fallback) noexcept
{
    // Turns the run-time count into a type, so each lane loop is compiled with a fixed number of
    // rows. Counts of 0, 1 or more than 8 take the fallback.
    switch (count)
    {
        case 2: run (std::integral_constant<int, 2> {}); break;
        case 3: run (std::integral_constant<int, 3> {}); break;
        case 4: run (std::integral_constant<int, 4> {}); break;
        case 5: run (std::integral_constant<int, 5> {}); break;
        case 6: run (std::integral_constant<int, 6> {}); break;
        case 7: run (std::integral_constant<int, 7> {}); break;
        case 8: run (std::integral_constant<int, 8> {}); break;
        default: fallback(); break;
    }
}
} // namespace
#endif

void PolyphaseOversampler::HalfBand::up (const float* const* input, float* const* output, size_t channels,
                                         size_t numSamples) noexcept
{
#if TAMBORN64_OVERSAMPLER_LANES
    // The argument n is an integral_constant; its type, not its value, selects the instantiation.
    withSectionCount (
        numCoefficients, [&] (auto n) { upLanes<decltype (n)::value> (input, output, channels, numSamples); },
        [&] { upScalar (input, output, channels, numSamples); });
#else
    upScalar (input, output, channels, numSamples);
#endif
    // JUCE's per-block snap of tiny states (a no-op where its build disables it).
    snapToZero (channels);
}

void PolyphaseOversampler::HalfBand::down (const float* const* input, float* const* output, size_t channels,
                                           size_t numSamples) noexcept
{
#if TAMBORN64_OVERSAMPLER_LANES
    withSectionCount (
        numCoefficients, [&] (auto n) { downLanes<decltype (n)::value> (input, output, channels, numSamples); },
        [&] { downScalar (input, output, channels, numSamples); });
#else
    downScalar (input, output, channels, numSamples);
#endif
    snapToZero (channels);
}

//==============================================================================
PolyphaseOversampler::PolyphaseOversampler() = default;

// Out-of-range requests are clamped: 0 channels become 1, 5 become 2, and a block size of 0
// becomes 1.
void PolyphaseOversampler::prepare (size_t newNumChannels, size_t maxBlockSize)
{
    numChannels = juce::jlimit ((size_t) 1, maxChannels, newNumChannels);
    maxSamples = std::max ((size_t) 1, maxBlockSize);

    // Transition widths and stopbands per stage as juce::dsp::Oversampling sets them at maximum quality.
    latency = 0.0f;
    size_t order = 1;
    for (size_t n = 0; n < numStages; ++n)
    {
        // Stage 0 gets widths of 0.05 up and 0.06 down with -90 and -75 dB; stage 1 gets 0.10 and
        // 0.12 with -80 and -65 dB. The second stage can be less steep because the first has
        // already confined the signal to about the lower half of its band.
        const auto twUp = 0.10f * (n == 0 ? 0.5f : 1.0f);
        const auto twDown = 0.12f * (n == 0 ? 0.5f : 1.0f);
        auto stageLatency = upFilters[n].design (twUp, -90.0f + 10.0f * (float) n);
        stageLatency += downFilters[n].design (twDown, -75.0f + 10.0f * (float) n);

        order *= 2;
        // The delays count samples at the stage's higher rate, twice and then four times the
        // host's, so dividing by order gives host samples. Delays of 4 samples in each stage would
        // add 2 + 1 = 3.
        latency += stageLatency / static_cast<float> (order);

        const size_t length = maxSamples * order;
        // Sized for both channels even if one is prepared, so both pointers are valid. For 512
        // host samples a channel gets 1024 floats in stage 0 and 2048 in stage 1. The pointers are
        // set again after assign because it may move the storage.
        buffers[n].assign (maxChannels * length, 0.0f);
        for (size_t c = 0; c < maxChannels; ++c)
            bufferChannels[n][c] = buffers[n].data() + c * length;
    }
    prepared = true;
    reset();
}

// Clears histories and buffers but keeps the design, the latency and the prepared sizes.
void PolyphaseOversampler::reset() noexcept
{
    for (size_t n = 0; n < numStages; ++n)
    {
        upFilters[n].clear();
        downFilters[n].clear();
        std::fill (buffers[n].begin(), buffers[n].end(), 0.0f);
    }
}

// Returns an empty block if prepare has not run or the input has no channels; that check must
// precede the request for channel 0's pointer.
juce::dsp::AudioBlock<float> PolyphaseOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& inputBlock) noexcept
{
    const size_t channels = std::min (inputBlock.getNumChannels(), numChannels);
    jassert (inputBlock.getNumSamples() <= maxSamples);
    const size_t numSamples = std::min (inputBlock.getNumSamples(), maxSamples);
    if (! prepared || channels == 0)
        return {};

    const float* input[maxChannels] = { inputBlock.getChannelPointer (0),
                                        channels > 1 ? inputBlock.getChannelPointer (1) : nullptr };
    upFilters[0].up (input, bufferChannels[0].data(), channels, numSamples);
    const float* middle[maxChannels] = { bufferChannels[0][0], bufferChannels[0][1] };
    // The first stage has doubled the length, so this one reads 2 and writes 4 samples per host
    // sample.
    upFilters[1].up (middle, bufferChannels[1].data(), channels, 2 * numSamples);
    return { bufferChannels[1].data(), channels, 4 * numSamples };
}

// Undoes the stages in reverse order, overwriting the first buffer, whose upward contents are no
// longer needed. The channel count and length come from outputBlock, so they should match the
// block given to processSamplesUp. If not prepared, outputBlock is left unchanged.
void PolyphaseOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& outputBlock) noexcept
{
    const size_t channels = std::min (outputBlock.getNumChannels(), numChannels);
    jassert (outputBlock.getNumSamples() <= maxSamples);
    const size_t numSamples = std::min (outputBlock.getNumSamples(), maxSamples);
    if (! prepared || channels == 0)
        return;

    const float* top[maxChannels] = { bufferChannels[1][0], bufferChannels[1][1] };
    downFilters[1].down (top, bufferChannels[0].data(), channels, 2 * numSamples);
    const float* middle[maxChannels] = { bufferChannels[0][0], bufferChannels[0][1] };
    float* output[maxChannels] = { outputBlock.getChannelPointer (0),
                                   channels > 1 ? outputBlock.getChannelPointer (1) : nullptr };
    downFilters[0].down (middle, output, channels, numSamples);
}

// Does nothing for an index out of range or equal indices. The filter memories are copied but not
// the sample buffers, so the call belongs between blocks: after processSamplesUp, the target
// channel would have no matching samples for the way down.
void PolyphaseOversampler::copyChannelState (size_t from, size_t to) noexcept
{
    jassert (from < maxChannels && to < maxChannels);
    if (from >= maxChannels || to >= maxChannels || from == to)
        return;
    for (size_t n = 0; n < numStages; ++n)
    {
        upFilters[n].copyChannel (from, to);
        downFilters[n].copyChannel (from, to);
    }
}
} // namespace tamborn64
