#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

namespace tamborn64
{
// The delay clamp and split of juce::dsp::DelayLine::setDelay, shared by every delay line of ours that
// must sound exactly like it.
inline void splitDelay (float requested, float maximum, float& delay, int& whole, float& fraction) noexcept
{
    delay = requested == requested ? juce::jlimit (0.0f, maximum, requested) : 0.0f; // NaN: no delay
    whole = (int) std::floor (delay);
    fraction = delay - (float) whole;
}

// Linear interpolation in the operation order of juce::dsp::DelayLine: `older` is one sample further back.
inline float interpolateLinear (float newer, float older, float fraction) noexcept
{
    return newer + fraction * (older - newer);
}

// A multi-channel delay line that returns exactly what juce::dsp::DelayLine<float, Interpolation> returns
// for the same calls (same ring length, same backwards-running write and read positions, same clamp and
// interpolation arithmetic), for Linear and Lagrange3rd, without its division per access or its
// out-of-line calls; and one channel can take over another's history, which lets a processor run two
// equal channels once and part them later without a click or a difference.
template <typename Interpolation>
class DelayRing
{
    static constexpr bool lagrange = std::is_same_v<Interpolation, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>;
    static_assert (lagrange || std::is_same_v<Interpolation, juce::dsp::DelayLineInterpolationTypes::Linear>,
                   "Linear or Lagrange3rd");

public:
    DelayRing() = default;
    explicit DelayRing (int maximumDelayInSamples) { setMaximumDelayInSamples (maximumDelayInSamples); }

    // Both allocate and clear the line.
    void setMaximumDelayInSamples (int maximumDelayInSamples)
    {
        totalSize = std::max (4, maximumDelayInSamples + 1);
        allocate();
    }
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        numChannels = (int) spec.numChannels;
        allocate();
    }

    // Clears the history and the positions; the delay stays.
    void reset() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        std::fill (positions.begin(), positions.end(), Position {});
    }

    int getMaximumDelayInSamples() const noexcept { return totalSize - 1; }
    int getNumChannels() const noexcept { return numChannels; }
    float getDelay() const noexcept { return delay; }

    void setDelay (float newDelayInSamples) noexcept
    {
        splitDelay (newDelayInSamples, (float) (totalSize - 1), delay, delayInt, delayFrac);
        if constexpr (lagrange)
        {
            if (delayInt >= 1)
            {
                delayFrac++;
                delayInt--;
            }
        }
    }

    void pushSample (int channel, float sample) noexcept
    {
        auto& p = positions[(size_t) channel];
        buffer[(size_t) (channel * totalSize + p.write)] = sample;
        p.write = previous (p.write);
    }

    // A negative delay keeps the one set before.
    float popSample (int channel, float delayInSamples = -1.0f, bool updateReadPointer = true) noexcept
    {
        if (delayInSamples >= 0.0f)
            setDelay (delayInSamples);

        auto& p = positions[(size_t) channel];
        const auto* samples = buffer.data() + channel * totalSize;
        const int index1 = wrap (p.read + delayInt);
        float result;
        if constexpr (lagrange)
        {
            const auto value1 = samples[index1];
            const auto value2 = samples[wrap (index1 + 1)];
            const auto value3 = samples[wrap (index1 + 2)];
            const auto value4 = samples[wrap (index1 + 3)];

            const auto d1 = delayFrac - 1.f;
            const auto d2 = delayFrac - 2.f;
            const auto d3 = delayFrac - 3.f;

            const auto c1 = -d1 * d2 * d3 / 6.f;
            const auto c2 = d2 * d3 * 0.5f;
            const auto c3 = -d1 * d3 * 0.5f;
            const auto c4 = d1 * d2 / 6.f;

            result = value1 * c1 + delayFrac * (value2 * c2 + value3 * c3 + value4 * c4);
        }
        else
        {
            result = interpolateLinear (samples[index1], samples[wrap (index1 + 1)], delayFrac);
        }

        if (updateReadPointer)
            p.read = previous (p.read);
        return result;
    }

    // Channel `to` continues exactly as `from` would: same history, same read and write positions.
    void copyChannel (int from, int to) noexcept
    {
        if (from == to || from < 0 || to < 0 || from >= numChannels || to >= numChannels)
            return;
        const auto source = buffer.begin() + from * totalSize;
        std::copy (source, source + totalSize, buffer.begin() + to * totalSize);
        positions[(size_t) to] = positions[(size_t) from];
    }

private:
    struct Position
    {
        int write = 0, read = 0;
    };

    void allocate()
    {
        buffer.assign ((size_t) (numChannels * totalSize), 0.0f);
        positions.assign ((size_t) numChannels, Position {});
    }

    // Every index is below twice the ring length, so one subtraction is the remainder.
    int wrap (int index) const noexcept { return index >= totalSize ? index - totalSize : index; }
    int previous (int position) const noexcept { return position == 0 ? totalSize - 1 : position - 1; }

    std::vector<float> buffer; // channel after channel, totalSize samples each
    std::vector<Position> positions;
    int numChannels = 0, totalSize = 4;
    float delay = 0.0f, delayFrac = 0.0f;
    int delayInt = 0;
};
} // namespace tamborn64
