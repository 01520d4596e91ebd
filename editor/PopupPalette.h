#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "panels/ControlSlots.h"

// The pop-ups' dark, cream-on-brown colours (ARGB), shared by their panels and look-and-feels.
namespace tamborn64::ui::palette
{
constexpr juce::uint32 popupFill = 0xFF1B1815;
constexpr juce::uint32 popupOutline = 0xFF4A3D2C;
constexpr juce::uint32 studioFill = 0xFF171310;
constexpr juce::uint32 studioOutline = 0xFF3A2C1C;
constexpr juce::uint32 cream = 0xFFE4D9BD;
constexpr juce::uint32 accent = 0xFFD98A3D;
constexpr juce::uint32 dimmedText = 0xFF6B6152;
constexpr juce::uint32 inactiveText = 0xFF8A7F6C;
constexpr juce::uint32 buttonFill = 0xFF2B2723; // also the slider thumb

// A panel's fill and its one-pixel frame around the whole component.
inline void fillFramedPanel (juce::Graphics& g, const juce::Component& panel, juce::uint32 fill, juce::uint32 outline)
{
    g.fillAll (juce::Colour (fill));
    g.setColour (juce::Colour (outline));
    g.drawRect (panel.getLocalBounds().toFloat(), 1.0f);
}
// A pop-up's heading: bold 15, cream, at the left of its row.
inline void styleHeading (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setFont (makeFont (15.0f, juce::Font::bold));
    label.setColour (juce::Label::textColourId, juce::Colour (cream));
}
} // namespace tamborn64::ui::palette
