#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/EditorPopupCallOut.h"
#include "editor/EditorTypes.h"
#include "editor/GlobalControlsLookAndFeel.h"
#include "editor/SettingsLookAndFeel.h"
#include "editor/TopBarComponent.h"
#include "panels/AmpHeaderComponent.h"
#include "panels/AmpKnobsComponent.h"
#include "panels/CabinetPanel.h"
#include "panels/PedalsPanel.h"
#include "processor/UiPreferences.h"

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class Tamborn64AudioProcessor;

// The processor's user interface: the top bar, the amp header and one of three pages, stacked. The three
// pages are built once and switched by visibility; the width comes from the UI scale and every other
// dimension from the width through the artwork's proportions. It keeps the undo history of control edits
// and shows the pop-ups.
class Tamborn64AudioProcessorEditor : public juce::AudioProcessorEditor,
                                      public juce::AudioProcessorParameter::Listener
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

    // Undo of control edits: every complete change gesture made on the message thread is one step, holding
    // the normalised values (by parameter index) that the parameters it changed had before it. Any other
    // message-thread change empties the history; changes from other threads are ignored.
    using UndoEntry = std::vector<std::pair<int, float>>;
    static constexpr size_t maximumUndoSteps = 100;
    void revertLastEdit();
    size_t getUndoHistorySize() const noexcept { return undoHistory.size(); }
    int getGestureDepth() const noexcept { return gestureDepth; }

    // Pop-ups: at most one open, each a panel in an EditorPopupCallOut pointing at the sliders button (gain,
    // global controls) or the gear button (settings, studio). Each opens through its panel maker, which
    // builds the panel and installs its callbacks, which call the hooks below; the editor installs the four
    // makers of its own panels when it is built, and a pop-up without a maker opens nothing.
    enum class Popup
    {
        gain,
        globalControls,
        settings,
        studio
    };
    using PopupPanelMaker = std::function<std::unique_ptr<juce::Component>()>;
    void setPopupPanelMaker (Popup, PopupPanelMaker, juce::LookAndFeel* boxLookAndFeel = nullptr);
    void toggleGainPopup() { togglePopup (Popup::gain); }
    void toggleGlobalControlsPopup() { togglePopup (Popup::globalControls); }
    void toggleSettingsPopup() { togglePopup (Popup::settings); }
    void toggleStudioPopup() { togglePopup (Popup::studio); }
    void closeGainPopup() { closePopup (Popup::gain); }
    void closeGlobalControlsPopup() { closePopup (Popup::globalControls); }
    void closeSettingsPopup() { closePopup (Popup::settings); }
    void closeStudioPopup() { closePopup (Popup::studio); }
    bool isPopupOpen (Popup which) const noexcept { return slot (which).callOut != nullptr; }
    juce::Component* getShownPopupPanel (Popup which) const noexcept { return slot (which).shown; }
    tamborn64::ui::EditorPopupCallOut* getPopupCallOut (Popup which) const noexcept { return slot (which).callOut.get(); }
    // The anchor buttons in editor coordinates, from the top bar's named areas.
    juce::Rectangle<int> slidersButtonArea() const;
    juce::Rectangle<int> gearButtonArea() const;

    // Hooks for the panels' own controls. Moves to another pop-up and a new UI scale are posted, so that the
    // panel that asked is not destroyed inside its own handler; they do nothing once the editor is gone.
    void postGlobalControlsFromGainPopup(); // MORE...
    void postStudioFromSettings();          // Open Studio
    void postUiScale (UiScale);
    void openGlobalControlsFromGainPopup();
    void openStudioFromSettings();
    // A panel's destructor reports here; a panel destroyed other than by closing its pop-up takes its box along.
    void popupPanelDestroyed (Popup, juce::Component* panel);

    void mouseDown (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

private:
    struct PopupSlot
    {
        PopupPanelMaker makePanel;
        juce::LookAndFeel* boxLookAndFeel = nullptr;
        std::unique_ptr<juce::Component> panel;
        juce::Component* shown = nullptr;
        std::unique_ptr<juce::Viewport> scroller; // between box and panel when the panel is too tall for the room
        std::unique_ptr<tamborn64::ui::EditorPopupCallOut> callOut; // set exactly while the pop-up is open
    };
    PopupSlot& slot (Popup which) noexcept { return popups[(size_t) which]; }
    const PopupSlot& slot (Popup which) const noexcept { return popups[(size_t) which]; }
    juce::Rectangle<int> anchorFor (Popup) const;
    void togglePopup (Popup);
    void closePopup (Popup);
    void showPopupBox (Popup, juce::Component& panel);
    void installPopupPanels();
    // The cabinet page's close cross: closes the standalone's window; a host's window is not ours to close.
    void closeRequested();

    std::vector<UndoEntry> undoHistory;
    std::vector<float> gestureSnapshot;
    std::vector<bool> changedInGesture;
    int gestureDepth = 0;
    bool isReverting = false;

    Tamborn64AudioProcessor& audioProcessor;
    tamborn64::ui::TopBarComponent topBar;
    tamborn64::ui::AmpHeaderComponent ampHeader;
    tamborn64::ui::AmpKnobsComponent ampKnobs;
    tamborn64::ui::PedalsPanel pedals;
    tamborn64::ui::CabinetPanel cabinet;
    Page currentPage = Page::amp;
    std::unique_ptr<juce::ParameterAttachment> ampInputAttachment;
    bool sizedOnce = false;
    tamborn64::ui::GlobalControlsLookAndFeel globalControlsLookAndFeel; // both outlive every box (closed first)
    tamborn64::ui::SettingsLookAndFeel settingsLookAndFeel;
    std::array<PopupSlot, 4> popups;
    UiScale uiScale = UiScale::percent100;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Tamborn64AudioProcessorEditor)
};
