/*
 * Derives one-pole filter coefficients from a clamped cut-off and sets up delay lines; a rate of
 * zero or less leaves a filter's coefficient as it was.
 */
#include "dsp/core/OnePole.h"

#include <cmath>

namespace tamborn64
{
float clampOnePoleCutoff (double sampleRate, float cutoffHz) noexcept
{
    if (! (cutoffHz >= 10.0f)) // also NaN, which would make the filter's output NaN for good
        return 10.0f;
    return (float) std::min ((double) cutoffHz, 0.45 * sampleRate);
}

float onePoleLowPassCoefficient (double sampleRate, float cutoffHz) noexcept
{
    const auto fc = clampOnePoleCutoff (sampleRate, cutoffHz);
    // 1000 Hz at a rate of 48000 gives exp(-0.1309), about 0.877, the share of the old output kept
    // at each sample.
    return std::exp (-2.0f * juce::MathConstants<float>::pi * fc / (float) sampleRate);
}

float onePoleHighPassCoefficient (double sampleRate, float cutoffHz) noexcept
{
    const auto fc = clampOnePoleCutoff (sampleRate, cutoffHz);
    const auto rc = 1.0f / (2.0f * juce::MathConstants<float>::pi * fc);
    // Equal to 1 / (1 + 2 pi fc / rate): 1000 Hz at 48000 gives about 0.884.
    return rc / (1.0f / (float) sampleRate + rc);
}

void OnePoleLowPass::prepare (double newSampleRate, float cutoffHz) noexcept
{
    sampleRate = newSampleRate;
    if (sampleRate > 0.0)
        coefficient = onePoleLowPassCoefficient (sampleRate, cutoffHz);
    state = 0.0f;
}

void OnePoleLowPass::setCutoff (float cutoffHz) noexcept
{
    // The state stays, so a new cut-off does not restart the filter from zero.
    if (sampleRate > 0.0)
        coefficient = onePoleLowPassCoefficient (sampleRate, cutoffHz);
}

void OnePoleHighPass::prepare (double newSampleRate, float cutoffHz) noexcept
{
    sampleRate = newSampleRate;
    if (sampleRate > 0.0)
        coefficient = onePoleHighPassCoefficient (sampleRate, cutoffHz);
    previousInput = previousOutput = 0.0f;
}

void prepareModulatedDelay (juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>& line,
                            const juce::dsp::ProcessSpec& spec,
                            int delaySamples)
{
    line.prepare (spec);
    // Set before the delay, which setDelay limits to this maximum: 100 samples give 108, and 0
    // gives 8 with a delay of 1.
    line.setMaximumDelayInSamples (std::max (delaySamples + 8, 1));
    line.setDelay ((float) std::max (delaySamples, 1));
    line.reset();
}
} // namespace tamborn64
