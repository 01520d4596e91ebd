#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tamborn64::ui
{
class GlobalControlsLookAndFeel;

// The gain pop-up: global input and output gain as two vertical sliders limited to +-12 dB, with their
// values in dB, and "MORE..." on to the global controls. Built each time the pop-up opens.
class GainPopupPanel : public juce::Component
{
public:
    GainPopupPanel (juce::AudioProcessorValueTreeState&, GlobalControlsLookAndFeel&);
    ~GainPopupPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void()> onMore;

    // "+6.0 dB", "-12.0 dB"; a magnitude below 0.05 reads "0.0 dB", never with a sign.
    static juce::String formatGainDb (double valueDb);

    static constexpr int panelWidth = 170, panelHeight = 270;

    // Filled by resized for paint: the heading, and each column's caption and value rows.
    struct Column
    {
        juce::Rectangle<int> caption, value;
    };
    struct Layout
    {
        juce::Rectangle<int> heading;
        Column input, output;
    };
    const Layout& getLayout() const noexcept { return layout; }
    static constexpr double sliderLimitDb = 12.0, sliderStepDb = 0.1;

private:
    void configureGainSlider (juce::Slider&, const juce::String& text);

    GlobalControlsLookAndFeel* lookAndFeel;
    Layout layout;

    juce::Slider inputSlider { juce::Slider::LinearVertical, juce::Slider::NoTextBox };
    juce::Slider outputSlider { juce::Slider::LinearVertical, juce::Slider::NoTextBox };
    juce::TextButton moreButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> inputAttachment, outputAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainPopupPanel)
};
} // namespace tamborn64::ui
