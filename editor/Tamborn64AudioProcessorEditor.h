#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/EditorTypes.h"
#include "panels/AmpHeaderComponent.h"
#include "panels/AmpKnobsComponent.h"
#include "processor/UiPreferences.h"

#include <memory>

class Tamborn64AudioProcessor;

// The processor's user interface: the top bar, the amp header and one of three pages, stacked. The three
// pages are built once and switched by visibility; the width comes from the UI scale and every other
// dimension from the width through the artwork's proportions.
class Tamborn64AudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    using Page = tamborn64::ui::Page;
    using AmpInput = tamborn64::ui::AmpInput;
    using UiScale = tamborn64::prefs::UiPreferences::UiScale;

    explicit Tamborn64AudioProcessorEditor (Tamborn64AudioProcessor&);
    ~Tamborn64AudioProcessorEditor() override;

    void setPage (Page);
    Page getPage() const noexcept { return currentPage; }

    // Height from the page; the width from the UI scale the first time, kept afterwards.
    void updateEditorSize();

    // Writes "ampInput" as one complete gesture; the photograph follows through the attachment.
    void setAmpInput (AmpInput);
    void updateAmpInputDisplay (AmpInput);

    // Applies and saves a new scale; the scale in force changes nothing and writes nothing.
    void setUiScale (UiScale);
    UiScale getUiScale() const noexcept { return uiScale; }
    static int editorWidthForScale (UiScale);

    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    Tamborn64AudioProcessor& audioProcessor;
    juce::Component topBar; // the top bar's place until it is built
    tamborn64::ui::AmpHeaderComponent ampHeader;
    tamborn64::ui::AmpKnobsComponent ampKnobs;
    juce::Component pedals;  // the pedalboard's place until it is built
    juce::Component cabinet; // the cabinet page's place until it is built
    Page currentPage = Page::amp;
    std::unique_ptr<juce::ParameterAttachment> ampInputAttachment;
    bool sizedOnce = false;
    UiScale uiScale = UiScale::percent100;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Tamborn64AudioProcessorEditor)
};
