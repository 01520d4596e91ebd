#pragma once

#include <juce_dsp/juce_dsp.h>

namespace tamborn64
{
// Cut-off limits shared by both one-poles: at least 10 Hz, at most 0.45 of the rate.
float clampOnePoleCutoff (double sampleRate, float cutoffHz) noexcept;
float onePoleLowPassCoefficient (double sampleRate, float cutoffHz) noexcept;
float onePoleHighPassCoefficient (double sampleRate, float cutoffHz) noexcept;

struct OnePoleLowPass
{
    double sampleRate = 44100.0;
    float coefficient = 0.0f;
    float state = 0.0f;

    void prepare (double newSampleRate, float cutoffHz) noexcept;
    void setCutoff (float cutoffHz) noexcept;
    void reset() noexcept { state = 0.0f; }

    float processSample (float x) noexcept
    {
        state = (1.0f - coefficient) * x + coefficient * state;
        return state;
    }
};

// RC form: y = a (y_prev + x - x_prev).
struct OnePoleHighPass
{
    double sampleRate = 44100.0;
    float coefficient = 0.0f;
    float previousInput = 0.0f;
    float previousOutput = 0.0f;

    void prepare (double newSampleRate, float cutoffHz) noexcept;
    void reset() noexcept { previousInput = previousOutput = 0.0f; }

    float processSample (float x) noexcept
    {
        // The input difference first: a constant input then adds exactly nothing, so no offset is left standing.
        previousOutput = coefficient * ((x - previousInput) + previousOutput);
        previousInput = x;
        return previousOutput;
    }
};

// Prepares a line for a fixed delay with 8 samples of head-room for modulation; never less than 1
// sample, since lines are read before they are written in each sample period.
void prepareModulatedDelay (juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>& line,
                            const juce::dsp::ProcessSpec& spec,
                            int delaySamples);
} // namespace tamborn64
