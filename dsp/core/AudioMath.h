#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <algorithm>
#include <cmath>
#include <limits>

namespace tamborn64
{
// dB to linear gain; -100 dB or less (and NaN) is silence.
inline float dbToGain (float db) noexcept
{
    return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f;
}

// The comparison newer JUCE uses for smoothed targets: equal, or within the smallest normal float, or
// within float epsilon relative to the larger magnitude. Debian's JUCE compares with ==.
inline bool nearlyEqual (float a, float b) noexcept
{
    if (a == b)
        return true;
    const auto diff = std::abs (a - b);
    if (! (diff == diff))
        return false;
    return diff <= std::numeric_limits<float>::min()
        || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

// Sets a smoother's target unless it is already (nearly) that target, so a repeated value never
// restarts a running ramp.
template <typename Smoothed>
inline void setTargetIfChanged (Smoothed& smoother, float target) noexcept
{
    if (! nearlyEqual (smoother.getTargetValue(), target))
        smoother.setTargetValue (target);
}

// A ramp's next `count` values; a ramp at rest hands out its target without stepping.
template <typename Smoothed>
inline void fillFromRamp (Smoothed& ramp, float* values, int count) noexcept
{
    if (ramp.isSmoothing())
    {
        for (int i = 0; i < count; ++i)
            values[i] = ramp.getNextValue();
        return;
    }
    const float value = ramp.getTargetValue();
    for (int i = 0; i < count; ++i)
        values[i] = value;
}

// Runs process (left, right, count) over a block in runs of at most chunkLength samples; right may be null.
template <typename Process>
inline void forEachChunk (float* left, float* right, int numSamples, int chunkLength, Process&& process) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const int count = std::min (chunkLength, numSamples - done);
        process (left + done, right != nullptr ? right + done : nullptr, count);
        done += count;
    }
}

// A delay length given at 48 kHz, scaled to the rate by `ratio` (rate / 48000) and rounded up.
inline int scaledLength (int lengthAt48k, double ratio) noexcept
{
    return (int) std::ceil ((double) lengthAt48k * ratio);
}

// A 0..1 setting; a non-finite one keeps the previous value.
inline float clampUnit (float x, float previous) noexcept
{
    if (! std::isfinite (x))
        return previous;
    return juce::jlimit (0.0f, 1.0f, x);
}

// Flushes a filter state that has decayed below audibility to exact zero.
inline float flushTiny (float x) noexcept
{
    return std::abs (x) < 1.0e-20f ? 0.0f : x;
}

// flushTiny each sample (the plain form of a unit's filters) or not (the fast form, which flushes its states
// once per block: values between 1e-38 and 1e-20 are ordinary numbers, and the processor flushes
// denormals anyway).
template <bool eachSample>
inline float flushTinyIf (float x) noexcept
{
    if constexpr (eachSample)
        return flushTiny (x);
    else
        return x;
}
} // namespace tamborn64
