/*
 * Empty overrides stand in for the stock drawing routines of sliders and buttons.
 */
#include "panels/InvisibleLookAndFeels.h"

namespace tamborn64::ui
{
// The pedal panel gives one look to its linear faders and its rotary knobs, so both slider
// routines must be empty.
void InvisibleKnobLookAndFeel::drawLinearSlider (juce::Graphics&, int, int, int, int, float, float, float,
                                                 juce::Slider::SliderStyle, juce::Slider&)
{
}

void InvisibleKnobLookAndFeel::drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&)
{
}

// JUCE paints a text button's background and label separately.
void InvisibleButtonLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool)
{
}

void InvisibleButtonLookAndFeel::drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool)
{
}

void InvisibleToggleLookAndFeel::drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool, bool)
{
}
} // namespace tamborn64::ui
