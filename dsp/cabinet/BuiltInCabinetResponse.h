#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tamborn64
{
// The synthetic 4x12 cabinet: a unit impulse through a fixed filter chain, faded out and scaled to a 0.9 peak.
// One channel, max(256, 0.09 x rate) samples. Off the audio thread only (it allocates).
juce::AudioBuffer<float> makeBuiltInCabinetResponse (double sampleRate);

int builtInCabinetResponseLength (double sampleRate) noexcept;
} // namespace tamborn64
