#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/SettingsLookAndFeel.h"
#include "processor/UiPreferences.h"

#include <array>
#include <functional>
#include <memory>

namespace tamborn64::ui
{
// The settings pop-up, one column of five sections: STUDIO (opens the studio pop-up), UI SCALE, MIDI (not
// available), AUDIO (input source and where the device settings live) and ABOUT. It changes "inputSource"
// itself; the scale and the studio request go to the owner.
class SettingsPanel : public juce::Component
{
public:
    using UiScale = prefs::UiPreferences::UiScale;

    SettingsPanel (UiScale shownScale, juce::AudioProcessor::WrapperType, juce::AudioProcessorValueTreeState&);
    ~SettingsPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Shows a scale in the texts and the combo box without reporting it.
    void setDisplayedUiScale (UiScale);
    UiScale getDisplayedUiScale() const noexcept { return shownScale; }

    std::function<void (UiScale)> onUiScaleChanged; // only a scale other than the one shown
    std::function<void()> onOpenStudio;

    static juce::String audioSettingsNote (juce::AudioProcessor::WrapperType);
    static juce::String makeVersionText();

    static constexpr int panelWidth = 360, panelHeight = 560;

    // The texts, in panel order.
    enum Text
    {
        studioHeading,
        studioSummary,
        uiScaleHeading,
        currentScale,
        midiHeading,
        midiNote,
        audioHeading,
        inputSourceHeading,
        audioNote,
        aboutHeading,
        productName,
        version,
        credit,
        trademarkNote,
        numTexts
    };
    const juce::Label& getText (Text which) const { return texts[(size_t) which]; }

private:
    // The children in panel order, which is the order they are added and laid out in.
    static constexpr int numContents = 17;
    std::array<juce::Component*, numContents> contents();
    void styleSettingsLabel (juce::Label&, float height, bool accent);
    void uiScaleBoxChanged();

    SettingsLookAndFeel lookAndFeel; // before every child, which inherits it
    UiScale shownScale = UiScale::percent100;
    juce::String audioNoteText;
    std::array<int, 4> separatorY {};
    juce::ComboBox uiScaleBox, inputSourceBox;
    juce::TextButton studioButton;
    std::array<juce::Label, numTexts> texts;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> inputSourceAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPanel)
};
} // namespace tamborn64::ui
