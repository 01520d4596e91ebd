#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

#if (defined(__SSE2__) || defined(_M_X64)) && ! defined(TAMBORN64_OVERSAMPLER_SCALAR)
 #define TAMBORN64_OVERSAMPLER_LANES 1
#else
 #define TAMBORN64_OVERSAMPLER_LANES 0
#endif

namespace tamborn64
{
// Four times oversampling through two half-band stages of polyphase IIR allpass filters: the design of
// juce::dsp::Oversampling<float> (2 stages, filterHalfBandPolyphaseIIR, maximum quality, no integer latency),
// same coefficients, same operation order and the same end-of-block snap of tiny states, so its output is
// bit-identical to JUCE's. Unlike JUCE's it can hand one channel's history to the other (copyChannelState),
// so a caller that computes two identical channels once can stop doing so at any block without a seam, and
// it runs both filter paths of both channels side by side in one register.
class PolyphaseOversampler
{
public:
    static constexpr size_t maxChannels = 2;
    static constexpr size_t numStages = 2;

    PolyphaseOversampler();

    // Designs the filters and sizes the buffers for up to maxBlockSize host samples; the only allocation.
    void prepare (size_t numChannels, size_t maxBlockSize);
    void reset() noexcept;

    // Processes as many channels as the block has (at most the prepared count); the other channels keep their
    // state. The returned block is this object's buffer, four times as long, to be processed in place before
    // processSamplesDown reads it back. Blocks longer than the prepared size are cut to it.
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& inputBlock) noexcept;
    void processSamplesDown (juce::dsp::AudioBlock<float>& outputBlock) noexcept;

    // Channel `to` continues exactly as if it had received channel `from`'s input since the last reset.
    void copyChannelState (size_t from, size_t to) noexcept;

    float getLatencyInSamples() const noexcept { return latency; }
    size_t getOversamplingFactor() const noexcept { return 4; }
    size_t getNumChannels() const noexcept { return numChannels; }
    bool isPrepared() const noexcept { return prepared; }

private:
    static constexpr int maxCoefficients = 16;

    // One half-band filter (the upsampling or the downsampling one of a stage). Its allpass sections are
    // numbered as JUCE numbers them: the direct path first, then the delayed path's sections after its pure
    // delay. Row r of the state holds, per channel c, lane 2c = direct section r and lane 2c + 1 = delayed
    // section r, so both paths of both channels fit one four-float register.
    struct HalfBand
    {
        std::array<float, maxCoefficients> coefficients {};
        int numCoefficients = 0;
        int directSections = 0, delayedSections = 0;
        alignas (16) std::array<std::array<float, 4>, maxCoefficients> state {};
        // Per channel: the delayed path's output held for the next output sample (downsampling only).
        std::array<float, maxChannels> delay {};

        // Returns the filter's group delay near DC in its input's samples, computed as JUCE computes it.
        float design (float normalisedTransitionWidth, float stopbandAmplitudedB);
        void clear() noexcept;
        void up (const float* const* input, float* const* output, size_t channels, size_t numSamples) noexcept;
        void down (const float* const* input, float* const* output, size_t channels, size_t numSamples) noexcept;
        void snapToZero (size_t channels) noexcept;
        void copyChannel (size_t from, size_t to) noexcept;

        template <int numCoeffs> void upLanes (const float* const*, float* const*, size_t, size_t) noexcept;
        template <int numCoeffs> void downLanes (const float* const*, float* const*, size_t, size_t) noexcept;
        void upScalar (const float* const*, float* const*, size_t, size_t) noexcept;
        void downScalar (const float* const*, float* const*, size_t, size_t) noexcept;
    };

    std::array<HalfBand, numStages> upFilters, downFilters;
    // buffers[s] holds stage s's output on the way up, 2^(s+1) samples per host sample and channel.
    std::array<std::vector<float>, numStages> buffers;
    std::array<std::array<float*, maxChannels>, numStages> bufferChannels {};
    size_t numChannels = 1, maxSamples = 0;
    float latency = 0.0f;
    bool prepared = false;
};
} // namespace tamborn64
