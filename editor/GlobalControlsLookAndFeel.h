#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tamborn64::ui
{
// The boxes of both pop-up looks: filled and outlined, no shadow, redrawn on every paint.
class PopupBoxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override;
    int getCallOutBoxBorderSize (const juce::CallOutBox&) override;
    float getCallOutBoxCornerSize (const juce::CallOutBox&) override;
};

// A label's text in its colour and font over its whole bounds, nothing else (a disabled label keeps its colour).
void drawPlainLabel (juce::Graphics&, juce::Label&, bool useEllipsesIfTooBig);

// The call-out boxes of the gain and global-controls pop-ups and the sliders, labels and switch inside
// them: a thin orange-filled track with a small thumb, and a switch drawn as its box only.
class GlobalControlsLookAndFeel : public PopupBoxLookAndFeel
{
public:
    // A horizontal slider with this component ID is drawn dull and without its thumb while the flag is set.
    static constexpr const char* gateThresholdComponentId = "globalControlsGateThreshold";
    bool gateThresholdDimmed = true;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
};

// A slider of the gain and global-controls pop-ups: no text box, this look, the description as its name,
// title and description, plain dragging.
void configurePopupSlider (juce::Slider&, juce::Slider::SliderStyle, GlobalControlsLookAndFeel&,
                           const juce::String& description);
} // namespace tamborn64::ui
