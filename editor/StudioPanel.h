#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace tamborn64::ui
{
// The studio pop-up: the 34 parameters that have no place on the artwork, in seven rows of a switch, small
// rotary knobs with captions and value boxes, and in the last row two more switches. Every control carries
// its parameter ID as its name (switches also as component ID). Drawn by LookAndFeel_V4 with a few colours.
class StudioPanel : public juce::Component
{
public:
    explicit StudioPanel (juce::AudioProcessorValueTreeState&);
    ~StudioPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void (StudioPanel*)> onPanelDestroyed; // first thing in the destructor
    std::function<void()> onCloseClicked;

    static constexpr int panelWidth = 460, panelHeight = 767; // set by the owner
    static constexpr int numRows = 7, numControls = 34;

    // One row of the panel's table, in creation order.
    struct Control
    {
        int row;
        bool isKnob;
        const char* caption;
        const char* parameterId;
    };
    static const std::array<Control, numControls>& getControlTable();

private:
    struct StudioRow
    {
        // Each attachment is declared after its control, so that it goes first.
        juce::ToggleButton mainToggle;
        bool mainToggleHasParameter = false;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> mainToggleAttachment;
        std::vector<std::unique_ptr<juce::Slider>> knobs;
        std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> knobAttachments;
        std::vector<std::unique_ptr<juce::Label>> knobLabels;
        std::vector<std::unique_ptr<juce::ToggleButton>> extraToggles;
        std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> extraToggleAttachments;
    };

    void addStudioKnob (StudioRow&, const juce::String& parameterId, const juce::String& caption);
    void addStudioSwitch (StudioRow&, const juce::String& parameterId, const juce::String& caption);

    juce::AudioProcessorValueTreeState* state;
    juce::Label title;
    juce::TextButton closeButton;
    std::array<StudioRow, numRows> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StudioPanel)
};
} // namespace tamborn64::ui
