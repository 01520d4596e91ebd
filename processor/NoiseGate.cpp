/*
 * Fades a channel to silence while its level stays low, using an envelope follower, a hold counter
 * and a gain ramp kept per channel. prepare turns the times into per-sample values and has to run
 * before process, which until then leaves the audio untouched. Both thresholds are cached as
 * linear gains, so the sample loop compares them with the envelope directly.
 */
#include "processor/NoiseGate.h"

#include "dsp/core/AudioMath.h"

namespace tamborn64
{
void NoiseGate::prepare (double newSampleRate, int channelCount)
{
    const double fs = std::max (newSampleRate, 1.0);
    sampleRate = fs;
    numChannels = (size_t) std::max (channelCount, 1);

    // Fade lengths in samples, at least one so that neither step below can exceed 1. At 48 kHz
    // they are 240 and 5760.
    const double a = std::max (fs * 0.005, 1.0);
    const double r = std::max (fs * 0.12, 1.0);
    attackCoeff = std::exp (-1.0 / a);
    releaseCoeff = std::exp (-1.0 / r);
    openStep = 1.0f / (float) a;
    closeStep = 1.0f / (float) r;
    holdSamples = (int) std::max (fs * 0.03, 0.0);

    clearState();
    prepared = true;
}

void NoiseGate::clearState() noexcept
{
    for (auto& c : channels)
        c = ChannelState {};
    updateThresholds();
}

void NoiseGate::setThresholdDb (float newThresholdDb) noexcept
{
    if (thresholdDb == newThresholdDb)
        return;
    thresholdDb = newThresholdDb;
    updateThresholds();
}

void NoiseGate::updateThresholds() noexcept
{
    openThreshold = dbToGain (thresholdDb);
    closeThreshold = dbToGain (thresholdDb - 4.0f);
}

void NoiseGate::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    // While the gate is disabled its channel states stay frozen, and it resumes from them when
    // enabled again.
    if (! enabled || ! prepared)
        return;

    auto& block = context.getOutputBlock();
    const auto numToProcess = std::min (numChannels, std::min (block.getNumChannels(), channels.size()));
    const auto numSamples = block.getNumSamples();

    for (size_t ch = 0; ch < numToProcess; ++ch)
    {
        auto& s = channels[ch];
        auto* data = block.getChannelPointer (ch);
        for (size_t i = 0; i < numSamples; ++i)
        {
            const float a = std::abs (data[i]);
            const double coef = a > s.envelope ? attackCoeff : releaseCoeff;
            s.envelope = (float) (coef * (double) (s.envelope - a) + (double) a);
            s.holdCounter = std::max (s.holdCounter - 1, 0);

            if (s.isOpen)
            {
                // The counter is loaded only on opening, so the hold is a minimum open time that
                // later peaks do not extend. With a -60 dB threshold the gate opens at 0.001 and
                // closes below about 0.00063; between the two it keeps its state.
                if (s.envelope < closeThreshold && s.holdCounter == 0)
                    s.isOpen = false;
            }
            else if (s.envelope >= openThreshold)
            {
                s.isOpen = true;
                s.holdCounter = holdSamples;
            }

            const float target = s.isOpen ? 1.0f : 0.0f;
            const float step = s.isOpen ? openStep : closeStep;
            if (s.gain < target)
                s.gain = std::min (s.gain + step, target);
            else if (s.gain > target)
                s.gain = std::max (s.gain - step, target);

            if (s.envelope < 1.0e-15f)
                s.envelope = 0.0f;
            if (s.gain < 1.0e-7f)
                s.gain = 0.0f;

            data[i] *= s.gain;
        }

        // A non-finite sample would hold the envelope recursion, and with it the gate, for good.
        if (! std::isfinite (s.envelope))
            s.envelope = 0.0f;
    }
}
} // namespace tamborn64
