#pragma once

#include <juce_graphics/juce_graphics.h>

#include "editor/EditorTypes.h"

namespace tamborn64::ui
{
// The embedded artwork, each image decoded on first use and shared by every editor of the process.
// Safe to call from any thread; a resource that fails to decode gives a null image for good.
const juce::Image& getTopBarArtwork();
const juce::Image& getAmpHeaderArtwork (Page page);          // 0 pedals, 2 cabinet, anything else amp
const juce::Image& getAmpArtworkForInput (AmpInput input);   // 0..2 as named, anything else cha2 bottom
const juce::Image& getKnobArtwork();
const juce::Image& getSwitchesArtwork();
const juce::Image& getPedalboardArtwork();
const juce::Image& getCabinetArtwork();
const juce::Image& getCabinetPhoto (int index);               // 0..3; any other index a null image
} // namespace tamborn64::ui
