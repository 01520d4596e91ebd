/*
 * Small factories and one helper through which panels get fonts, bind widgets to parameters and
 * repaint on a change. Each factory gives the caller sole ownership of a new attachment, which has
 * to go before the control it refers to.
 */
#include "panels/ControlSlots.h"

namespace tamborn64::ui
{
juce::Font makeFont (float height, int styleFlags)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, styleFlags);
}

std::unique_ptr<SliderAttachment> makeSliderAttachment (juce::AudioProcessorValueTreeState& state,
                                                        const char* parameterId, juce::Slider& slider)
{
    return std::make_unique<SliderAttachment> (state, parameterId, slider);
}

std::unique_ptr<ButtonAttachment> makeButtonAttachment (juce::AudioProcessorValueTreeState& state,
                                                        const char* parameterId, juce::Button& button)
{
    return std::make_unique<ButtonAttachment> (state, parameterId, button);
}

std::unique_ptr<ComboBoxAttachment> makeComboBoxAttachment (juce::AudioProcessorValueTreeState& state,
                                                            const char* parameterId, juce::ComboBox& combo)
{
    return std::make_unique<ComboBoxAttachment> (state, parameterId, combo);
}

void setRepaintOnValueChange (juce::Slider& slider, juce::Component& owner)
{
    // Takes the slider's single onValueChange slot, replacing any earlier handler. The owner is
    // captured by reference, so it must outlive the callback.
    slider.onValueChange = [&owner] { owner.repaint(); };
}
} // namespace tamborn64::ui
