#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "panels/DraggableSwitch.h"

#include <memory>

namespace tamborn64::ui
{
using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

// One invisible knob. The attachment is declared after the slider so that it goes first.
struct KnobSlot
{
    juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
    std::unique_ptr<SliderAttachment> attachment;
};

// A lever with the hidden controls that carry its parameter: the toggle for two positions, the combo
// box for three. Members go in reverse order, so each attachment goes before its control.
struct AmpSwitchSlot
{
    explicit AmpSwitchSlot (int numberOfPositions) : lever (numberOfPositions) {}

    DraggableSwitch lever;
    juce::ToggleButton toggle;
    std::unique_ptr<ButtonAttachment> toggleAttachment;
    juce::ComboBox combo;
    std::unique_ptr<ComboBoxAttachment> comboAttachment;
};

// The default sans-serif face; bold 1, italic 2, underlined 4; the height is limited to 0.1..10000.
juce::Font makeFont (float height, int styleFlags);

// The attachment sets the control from the parameter at once and keeps both in step from then on.
std::unique_ptr<SliderAttachment> makeSliderAttachment (juce::AudioProcessorValueTreeState&, const char* parameterId,
                                                        juce::Slider&);
std::unique_ptr<ButtonAttachment> makeButtonAttachment (juce::AudioProcessorValueTreeState&, const char* parameterId,
                                                        juce::Button&);
std::unique_ptr<ComboBoxAttachment> makeComboBoxAttachment (juce::AudioProcessorValueTreeState&, const char* parameterId,
                                                            juce::ComboBox&);

template <typename Attachment>
void assignAttachment (std::unique_ptr<Attachment>& holder, std::unique_ptr<Attachment> replacement)
{
    holder = std::move (replacement);
}

// Caps are drawn by the owner from the slider's value, so a value change repaints the owner.
void setRepaintOnValueChange (juce::Slider&, juce::Component& owner);
} // namespace tamborn64::ui
