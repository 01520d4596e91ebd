#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/core/DelayRing.h"
#include "dsp/core/OnePole.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tamborn64
{
// Delay-line lengths in samples at 48 kHz, indexed by line number; other rates scale them by
// rate / 48000, rounded up.
constexpr std::array<int, 22> plateLineLengths {
    113, 173, 229, 293, 337, 419, // 0-5: tank-feed diffusers
    461,                          // 6: tank-feed last all-pass (right feed)
    31, 23, 53, 41, 67, 47,       // 7-12: early diffusers
    37,                           // 13: early last all-pass (right early)
    211, 307,                     // 14, 15: half 0 all-passes
    263, 353,                     // 16, 17: half 1 all-passes
    997, 811,                     // 18, 19: half 0 delays (18 modulated)
    1061, 733                     // 20, 21: half 1 delays (20 modulated)
};

// Mono-in, stereo-out plate: pre-delay, an early diffuser chain and a two-half modulated tank with
// damping and cross-feedback. Adds its wet signal onto the block; the dry signal stays.
class PlateReverb
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

    void setEnabled (bool shouldBeOn) noexcept { enabled = shouldBeOn; }
    bool isEnabled() const noexcept { return enabled; }

    // Inputs normalised to 0..1 over their parameter ranges (high damping from the top: 18 kHz is 0),
    // then the level as a linear gain.
    void setParameters (float decay, float highDamping, float lowDamping, float diffusion,
                        float highPass, float lowPass, float preDelay, float levelGain) noexcept;

    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    float getLoopGainTarget() const noexcept { return targets[loopGainRamp]; }

private:
    // A mono delay line read before it is written in each sample period, with the linear
    // interpolation and delay clamp of juce::dsp::DelayLine (bit for bit for delays of a sample or
    // more; DelayRing also matches below that), but a power-of-two ring whose runs of reads and writes
    // the all-passes take whole: the plate touches 23 lines per sample.
    class Line
    {
    public:
        void prepare (int maximumDelaySamples, float delaySamples);
        void reset() noexcept;
        void setDelay (float delaySamples) noexcept
        {
            splitDelay (delaySamples, maximumDelay, delay, delayInt, delayFrac);
        }
        float getDelay() const noexcept { return delay; }
        float getMaximumDelay() const noexcept { return maximumDelay; }
        int getWholeDelay() const noexcept { return delayInt; }
        float read() const noexcept
        {
            const auto a = buffer[(write - (unsigned) delayInt) & mask];
            const auto b = buffer[(write - (unsigned) delayInt - 1u) & mask];
            return interpolateLinear (a, b, delayFrac);
        }
        void push (float x) noexcept
        {
            buffer[write] = x;
            write = (write + 1u) & mask;
        }

        // The next `count` reads at delay `whole` (no more than `whole` of them, so that all of them
        // come from before the run) need the samples history[0..count]: history[i] is the older
        // neighbour of read i, history[i + 1] the newer.
        void copyHistory (int whole, float* history, int count) const noexcept
        {
            copyOut (write - (unsigned) whole - 1u, history, count + 1);
        }
        // Pushes `count` samples at once.
        void pushRun (const float* samples, int count) noexcept
        {
            const int first = std::min (count, (int) (mask + 1u - write));
            float* const run = buffer.data() + write;
            for (int i = 0; i < first; ++i)
                run[i] = samples[i];
            for (int i = first; i < count; ++i)
                buffer[(size_t) (i - first)] = samples[i];
            write = (write + (unsigned) count) & mask;
        }
        float fraction() const noexcept { return delayFrac; }

        // The history of copyHistory and the slots the next `count` pushes fill, in place in the
        // ring, when neither wraps and they do not overlap; false otherwise.
        bool findDirectRun (int count, const float*& history, float*& slots) noexcept
        {
            const unsigned size = mask + 1u;
            const unsigned start = (write - (unsigned) delayInt - 1u) & mask;
            const unsigned end = start + (unsigned) count + 1u;
            if (end > size || write + (unsigned) count > size
                || ! (end <= write || write + (unsigned) count <= start))
                return false;
            history = buffer.data() + start;
            slots = buffer.data() + write;
            return true;
        }
        // Accounts for `count` samples written straight into the slots of findDirectRun.
        void skip (int count) noexcept { write = (write + (unsigned) count) & mask; }
        // The reads of a swept line over a chunk, before any push: read i as read() would return it
        // i pushes from now after setDelay (delays[i]). Every delay lies within 1..getMaximumDelay()
        // and is longer than its i, so the clamp of setDelay has nothing to do and truncation is floor.
        void readSwept (const float* delays, float* destination, int count) const noexcept
        {
            const float* const ring = buffer.data();
            for (int i = 0; i < count; ++i)
            {
                const float d = delays[i];
                const int whole = (int) d;
                const float fractional = d - (float) whole;
                const unsigned newer = write + (unsigned) i - (unsigned) whole;
                const auto a = ring[newer & mask];
                const auto b = ring[(newer - 1u) & mask];
                destination[i] = interpolateLinear (a, b, fractional);
            }
        }

    private:
        void copyOut (unsigned start, float* destination, int count) const noexcept
        {
            start &= mask;
            const int first = std::min (count, (int) (mask + 1u - start));
            const float* const run = buffer.data() + start;
            for (int i = 0; i < first; ++i)
                destination[i] = run[i];
            for (int i = first; i < count; ++i)
                destination[i] = buffer[(size_t) (i - first)];
        }

        std::vector<float> buffer { 0.0f };
        unsigned mask = 0, write = 0;
        float maximumDelay = 0.0f, delay = 0.0f, delayFrac = 0.0f;
        int delayInt = 0;
    };

    // Samples run in chunks no longer than the shortest delay the diffusers and the tank read at
    // (including the modulation sweep): within a chunk every read of those lines returns what was
    // written before the chunk, so each all-pass runs over the whole chunk at once, with exactly the
    // per-sample result. Only the pre-delay, the LFO and the one-pole filters go sample by sample.
    static constexpr int maximumChunk = 64;
    void processChunk (float* left, float* right, int count) noexcept;
    int chunkLength = 1;

    enum Ramp { loopGainRamp, lowDampingRamp, highDampingRamp, diffusionRamp, preDelayRamp, levelRamp, numRamps };
    static constexpr std::array<double, numRamps> rampSeconds { 0.08, 0.05, 0.05, 0.05, 0.04, 0.02 };

    static constexpr float tankAllPassGain = 0.53125f;
    static constexpr float maximumDiffusion = 0.625f;
    static constexpr float modulationDepthSamples = 0.6f; // at 48 kHz
    static constexpr float lfoRadiansPerSecond = 2.8274333f; // 0.45 Hz
    static constexpr float dampingDepth = 0.75f;
    static constexpr int modulationHeadroomSamples = 8;

    // The all-pass of one line over a chunk from `in` to `out` (which may be the same array);
    // coefficient (i) gives sample i's.
    template <typename Coefficient>
    static void allPassRun (Line& line, const float* in, float* out, int count, Coefficient&& coefficient) noexcept
    {
        const float* history = nullptr;
        float* slots = nullptr;
        if (line.findDirectRun (count, history, slots))
        {
            allPassSteps (history, slots, in, out, count, line.fraction(), coefficient);
            line.skip (count);
            return;
        }
        alignas (16) float copied[maximumChunk + 1], written[maximumChunk];
        line.copyHistory (line.getWholeDelay(), copied, count);
        allPassSteps (copied, written, in, out, count, line.fraction(), coefficient);
        line.pushRun (written, count);
    }

    template <typename Coefficient>
    static void allPassSteps (const float* __restrict history, float* __restrict written, const float* in, float* out,
                              int count, float fraction, Coefficient& coefficient) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const float a = history[i + 1], b = history[i];
            const float z = interpolateLinear (a, b, fraction);
            const float c = coefficient (i);
            const float w = in[i] + c * z;
            written[i] = w;
            out[i] = z - c * w;
        }
    }

    // Reads of a line at its set delay over a chunk, before any push.
    static void readRun (const Line& line, float* destination, int count) noexcept
    {
        alignas (16) float history[maximumChunk + 1];
        line.copyHistory (line.getWholeDelay(), history, count);
        const float fraction = line.fraction();
        for (int i = 0; i < count; ++i)
        {
            const float a = history[i + 1], b = history[i];
            destination[i] = interpolateLinear (a, b, fraction);
        }
    }

    void updateFilterCoefficients() noexcept;

    Line preDelayLine;
    std::array<Line, plateLineLengths.size()> lines;

    // half 0 high, half 0 low, half 1 high, half 1 low
    std::array<OnePoleLowPass, 4> dampingFilters;
    OnePoleHighPass tankFeedHighPass, earlyHighPass;
    OnePoleLowPass tankFeedLowPass, earlyLowPass;

    std::array<juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>, numRamps> ramps;
    std::array<float, numRamps> targets { 0.62f, 0.35f, 0.3f, 0.72f, 20.0f, 0.4f };

    float highPassHz = 20.0f, lowPassHz = 12000.0f, lowDampingHz = 340.0f, highDampingHz = 9000.0f;

    // Last accepted normalised inputs, kept when a non-finite value arrives.
    std::array<float, 7> inputs { 0.3f, 0.52f, 0.644f, 0.72f, 0.0f, 1.0f, 0.1f };

    std::array<float, 2> feedback { 0.0f, 0.0f };
    std::array<float, 4> baseDelays { 1.0f, 1.0f, 1.0f, 1.0f }; // lines 18, 19, 20, 21
    std::array<float, 2> sweepLimits { 9.0f, 9.0f };  // longest reads of lines 18 and 20
    float tankAllPassSamples = 0.0f; // sum of the four tank all-pass lengths at this rate

    float lfoPhase = 0.0f, lfoIncrement = 0.0f;
    float maximumPreDelaySamples = 0.0f;
    float modulationSamples = 0.0f;
    double sampleRate = 44100.0;

    bool enabled = true;
    bool prepared = false;
};
} // namespace tamborn64
