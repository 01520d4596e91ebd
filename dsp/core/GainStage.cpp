/*
 * Multiplies a block by a gain that glides to each new value instead of jumping. setGainDecibels
 * hands the target to both smoothers, and process runs them sample by sample during a ramp and
 * uses a constant afterwards. The unity flag lets process return at once while the gain is exactly
 * 1, and process raises it again when a ramp arrives there.
 */
#include "dsp/core/GainStage.h"

#include "dsp/core/AudioMath.h"

namespace tamborn64
{
void GainStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    // One smoother per channel for two channels; any further channel passes unchanged.
    numChannels = juce::jlimit<size_t> (1, smoothers.size(), spec.numChannels);
    // At 48000 Hz the ramp is 48000 x 0.02 = 960 samples.
    const auto rampLength = (int) std::floor (spec.sampleRate * rampSeconds);
    for (auto& s : smoothers)
    {
        s.reset (std::max (rampLength, 0));
        s.setCurrentAndTargetValue (1.0f);
    }
    prepared = true;
    setGainDecibels (gainDb);
}

void GainStage::reset() noexcept
{
    for (auto& s : smoothers)
        s.setCurrentAndTargetValue (gainLinear);
    unity = (gainLinear == 1.0f);
}

void GainStage::setGainDecibels (float newGainDb) noexcept
{
    gainDb = newGainDb;
    gainLinear = dbToGain (newGainDb);
    for (auto& s : smoothers)
        setTargetIfChanged (s, gainLinear);
    // A ramp still heading for 1 keeps this false, so that process plays it out before taking the
    // shortcut.
    unity = (gainLinear == 1.0f && ! smoothers[0].isSmoothing());
}

void GainStage::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    if (! prepared)
        return;

    auto& block = context.getOutputBlock();
    const auto channels = std::min (numChannels, block.getNumChannels());
    const auto samples = block.getNumSamples();
    if (channels == 0 || samples == 0)
        return;

    if (unity)
    {
        if (! smoothers[0].isSmoothing() && smoothers[0].getTargetValue() == 1.0f)
            return;
        unity = false;
    }

    // Steady gain needs no per-sample smoother step.
    if (! smoothers[0].isSmoothing() && (channels < 2 || ! smoothers[1].isSmoothing()))
    {
        for (size_t ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::multiply (block.getChannelPointer (ch), smoothers[ch].getCurrentValue(), (int) samples);
    }
    else
    {
        for (size_t ch = 0; ch < channels; ++ch)
        {
            auto* data = block.getChannelPointer (ch);
            auto& s = smoothers[ch];
            for (size_t i = 0; i < samples; ++i)
                data[i] *= s.getNextValue();
        }
    }

    if (! smoothers[0].isSmoothing() && smoothers[0].getTargetValue() == 1.0f)
    {
        // Both are set, since a block with one channel does not advance the second smoother, which
        // could still be in mid-ramp.
        for (auto& s : smoothers)
            s.setCurrentAndTargetValue (1.0f);
        gainLinear = 1.0f;
        unity = true;
    }
}
} // namespace tamborn64
