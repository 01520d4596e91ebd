#pragma once

#include <juce_graphics/juce_graphics.h>

// One function per image; each returns the image at its final pixel size.
namespace tamborn64::artwork
{
juce::Image makeTopBar();
juce::Image makeAmpHeader (int page);   // 0 pedals lit, 1 amp lit, 2 cabinet lit
juce::Image makeAmpInput (int input);   // cable in jack 0..3
juce::Image makeKnob();
juce::Image makeSwitches();
juce::Image makePedalboard();
juce::Image makeCabinetPanel();
juce::Image makeCabinetPhoto (int model);
} // namespace tamborn64::artwork
