#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace tamborn64::ui
{
class GlobalControlsLookAndFeel;

// The global controls, reached through "MORE..." on the gain pop-up: input and output gain over their
// whole range, the noise-gate switch and its threshold, each with its value in dB. The threshold row is
// dimmed while the gate is off but stays operable.
class GlobalControlsPanel : public juce::Component
{
public:
    GlobalControlsPanel (juce::AudioProcessorValueTreeState&, GlobalControlsLookAndFeel&);
    ~GlobalControlsPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Called from the destructor with the panel, so that an owner that did not close it can let go.
    std::function<void (GlobalControlsPanel*)> onPanelDestroyed;

    // Brings the threshold row's look in line with the gate switch.
    void updateGateControls();
    bool isGateThresholdDimmed() const noexcept { return gateThresholdDimmed; }

    static constexpr int panelWidth = 340, panelHeight = 250;

private:
    enum Row
    {
        inputRow,
        outputRow,
        thresholdRow,
        numRows
    };
    void makeCaptionLabel (Row, const juce::String& text, const juce::String& description);
    void configureControlSlider (juce::Slider&, const juce::String& description);

    GlobalControlsLookAndFeel* lookAndFeel;
    juce::Label heading;
    std::array<std::unique_ptr<juce::Label>, numRows> captions;
    std::array<juce::Slider, numRows> sliders;
    juce::ToggleButton gateSwitch;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> inputAttachment, outputAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> gateAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> thresholdAttachment;
    bool gateThresholdDimmed = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalControlsPanel)
};
} // namespace tamborn64::ui
