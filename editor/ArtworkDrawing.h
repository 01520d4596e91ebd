#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/EditorTypes.h"

#include <functional>

namespace tamborn64::ui
{
// Places a header image in a component of the given size: the amplifier's calibrated left and right
// edges land on 39 and 1451.5 units of the 1489-unit reference width.
juce::AffineTransform ampArtworkTransform (Page variant, float width, float height);

// The cabinet page's gold dial. Angles in radians, clockwise from twelve o'clock.
void drawArtworkDial (juce::Graphics& g, juce::Point<float> centre, float radius, float angle, float startAngle, float endAngle);

void drawFaderCap (juce::Graphics& g, juce::Point<float> centre, float width, float height);
void drawPedalKnob (juce::Graphics& g, juce::Point<float> centre, float radius, float angle);

// The image cropped to the bounding box of its pixels brighter than 22 (of 255), as an independent copy;
// the image itself when nothing is bright or everything is. shouldStop, when given, is asked once per row:
// a thread that was told to stop gets a null image at once.
juce::Image findBrightArea (const juce::Image& image, const std::function<bool()>& shouldStop = {});

// Current index of a choice or integer parameter; 0 when there is no such parameter.
int getChoiceParameterIndex (const juce::AudioProcessorValueTreeState& state, const juce::String& parameterId);
} // namespace tamborn64::ui
