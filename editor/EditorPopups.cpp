// The pop-up half of the editor: opening and closing the four pop-ups, the posted moves between them, and
// closing on a press outside or on Escape.
#include "editor/Tamborn64AudioProcessorEditor.h"

#include "editor/GainPopupPanel.h"
#include "editor/GlobalControlsPanel.h"
#include "editor/SettingsPanel.h"
#include "editor/StudioPanel.h"
#include "processor/Tamborn64AudioProcessor.h"

namespace
{
using Popup = Tamborn64AudioProcessorEditor::Popup;

// What opening each pop-up closes first, in order.
constexpr Popup othersOf[4][3] {
    { Popup::settings, Popup::globalControls, Popup::studio },  // gain
    { Popup::gain, Popup::settings, Popup::studio },            // global controls
    { Popup::gain, Popup::globalControls, Popup::studio },      // settings
    { Popup::gain, Popup::globalControls, Popup::settings },    // studio
};
// The order in which a press outside and Escape find open pop-ups.
constexpr Popup lookupOrder[4] { Popup::settings, Popup::globalControls, Popup::gain, Popup::studio };

constexpr int studioWidth = tamborn64::ui::StudioPanel::panelWidth, studioHeight = tamborn64::ui::StudioPanel::panelHeight;
constexpr int callOutArrowSize = 16; // the framework's, drawn inside the box's border

// A slider's drag holds its parameter's change gesture until the release: a slider that goes away with its
// pop-up in the middle of a drag is released first, so that the gesture ends while its attachment lives.
void releaseSlidersBeingDragged (juce::Component& box)
{
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        if (! source.isDragging())
            continue;
        auto* slider = dynamic_cast<juce::Slider*> (source.getComponentUnderMouse());
        if (slider == nullptr || ! box.isParentOf (slider))
            continue;
        const auto at = slider->getLocalPoint (nullptr, source.getScreenPosition());
        const auto downAt = slider->getLocalPoint (nullptr, source.getLastMouseDownPosition());
        slider->mouseUp (juce::MouseEvent (source, at, source.getCurrentModifiers(), source.getCurrentPressure(),
                                           source.getCurrentOrientation(), source.getCurrentRotation(),
                                           source.getCurrentTilt (true), source.getCurrentTilt (false), slider, slider,
                                           juce::Time::getCurrentTime(), downAt, source.getLastMouseDownTime(),
                                           source.getNumberOfMultipleClicks(), true));
    }
}
} // namespace

void Tamborn64AudioProcessorEditor::setPopupPanelMaker (Popup which, PopupPanelMaker maker, juce::LookAndFeel* boxLookAndFeel)
{
    closePopup (which);
    slot (which).makePanel = std::move (maker);
    slot (which).boxLookAndFeel = boxLookAndFeel;
}

juce::Rectangle<int> Tamborn64AudioProcessorEditor::slidersButtonArea() const
{
    return tamborn64::ui::TopBarComponent::findNamedArea ("slidersButton") + topBar.getPosition();
}

juce::Rectangle<int> Tamborn64AudioProcessorEditor::gearButtonArea() const
{
    return tamborn64::ui::TopBarComponent::findNamedArea ("gearButton") + topBar.getPosition();
}

juce::Rectangle<int> Tamborn64AudioProcessorEditor::anchorFor (Popup which) const
{
    return which == Popup::gain || which == Popup::globalControls ? slidersButtonArea() : gearButtonArea();
}

void Tamborn64AudioProcessorEditor::togglePopup (Popup which)
{
    auto& s = slot (which);
    if (s.shown != nullptr)
    {
        closePopup (which);
        return;
    }
    if (s.makePanel == nullptr)
        return; // no panel yet: nothing opens, nothing closes

    for (auto other : othersOf[(size_t) which])
        closePopup (other);
    auto panel = s.makePanel();
    if (panel == nullptr)
        return;
    if (which == Popup::studio)
        panel->setSize (studioWidth, studioHeight);

    showPopupBox (which, *panel);
    s.panel = std::move (panel);
    s.shown = s.panel.get();
    addMouseListener (this, true); // sees every press inside the editor while the pop-up is open
}

void Tamborn64AudioProcessorEditor::showPopupBox (Popup which, juce::Component& panel)
{
    auto& s = slot (which);
    const auto anchor = anchorFor (which);
    auto makeBox = [&] (juce::Component& content) {
        s.callOut = std::make_unique<tamborn64::ui::EditorPopupCallOut> (content, anchor, this);
        if (s.boxLookAndFeel != nullptr)
            s.callOut->setLookAndFeel (s.boxLookAndFeel);
    };
    makeBox (panel);

    // Under its button the box starts where its arrow does: the border less the arrow above the button's
    // bottom. A box taller than the room from there down (the studio's at 75 and 85 %, any in a host that
    // makes the editor short) would be pushed up over the top bar and its own button, or out at both ends:
    // it shows the panel through a viewport that fits the room instead, scrolling, so that every control
    // stays reachable and the box hangs from its button.
    const int border = s.callOut->getBorderSize();
    const int room = getHeight() - (anchor.getBottom() - (border - callOutArrowSize));
    if (s.callOut->getHeight() <= room)
        return;
    s.callOut.reset();
    s.scroller = std::make_unique<juce::Viewport>();
    s.scroller->setScrollBarsShown (true, false);
    s.scroller->setViewedComponent (&panel, false);
    // An even height: the framework keeps the box's centre half its height, rounded down, from the edges,
    // so a box of odd height can stick out by a pixel.
    const int viewHeight = std::max (room - 2 * border, 0) / 2 * 2;
    s.scroller->setSize (panel.getWidth() + s.scroller->getScrollBarThickness(), viewHeight);
    makeBox (*s.scroller);
}

void Tamborn64AudioProcessorEditor::closePopup (Popup which)
{
    auto& s = slot (which);
    if (s.callOut == nullptr)
        return;
    // Pointers first, so that the panel's own notice on its destruction finds nothing to forget.
    auto box = std::move (s.callOut);
    s.shown = nullptr;
    removeMouseListener (this);
    releaseSlidersBeingDragged (*box);
    box.reset();
    s.scroller.reset();
    s.panel.reset();
}

void Tamborn64AudioProcessorEditor::popupPanelDestroyed (Popup which, juce::Component* panel)
{
    auto& s = slot (which);
    if (s.panel.get() == panel)
        (void) s.panel.release(); // it is being destroyed already
    if (s.shown != panel || panel == nullptr)
        return;
    s.shown = nullptr;
    removeMouseListener (this);
    s.callOut.reset(); // a box left without its content would point at freed memory
    s.scroller.reset();
}

void Tamborn64AudioProcessorEditor::postGlobalControlsFromGainPopup()
{
    juce::MessageManager::callAsync ([safe = SafePointer<Tamborn64AudioProcessorEditor> (this)] {
        if (safe != nullptr)
            safe->openGlobalControlsFromGainPopup();
    });
}

void Tamborn64AudioProcessorEditor::postStudioFromSettings()
{
    juce::MessageManager::callAsync ([safe = SafePointer<Tamborn64AudioProcessorEditor> (this)] {
        if (safe != nullptr)
            safe->openStudioFromSettings();
    });
}

void Tamborn64AudioProcessorEditor::postUiScale (UiScale scale)
{
    juce::MessageManager::callAsync ([safe = SafePointer<Tamborn64AudioProcessorEditor> (this), scale] {
        if (safe != nullptr)
            safe->setUiScale (scale);
    });
}

void Tamborn64AudioProcessorEditor::openGlobalControlsFromGainPopup()
{
    closeGainPopup();
    if (! isPopupOpen (Popup::globalControls))
        toggleGlobalControlsPopup();
}

void Tamborn64AudioProcessorEditor::openStudioFromSettings()
{
    // The toggle closes the settings pop-up that asked, then opens the studio at the same button.
    if (! isPopupOpen (Popup::studio))
        toggleStudioPopup();
}

void Tamborn64AudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    // The press is never consumed: the component under it still gets it, so one click can close a pop-up
    // and turn a knob. A press on a pop-up's own button is left to the button, which toggles it.
    const auto p = e.getEventRelativeTo (this).position;
    for (auto which : lookupOrder)
    {
        auto* box = slot (which).callOut.get();
        if (box == nullptr)
            continue;
        if (e.eventComponent == box || box->isParentOf (e.eventComponent))
            return;
        if (box->getBounds().toFloat().contains (p) || anchorFor (which).toFloat().contains (p))
            return;
        closePopup (which);
    }
}

bool Tamborn64AudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;
    for (auto which : lookupOrder)
        if (isPopupOpen (which))
        {
            closePopup (which);
            return true;
        }
    return false;
}

void Tamborn64AudioProcessorEditor::installPopupPanels()
{
    using namespace tamborn64::ui;
    using Editor = Tamborn64AudioProcessorEditor;
    const SafePointer<Editor> safe (this);
    // The panels' own controls reach the editor through a pointer that is null once the editor is gone.
    auto hook = [safe] (auto member) {
        return [safe, member] (auto... arguments) {
            if (auto* editor = safe.getComponent())
                (editor->*member) (arguments...);
        };
    };
    auto notice = [safe] (Popup which) {
        return [safe, which] (juce::Component* panel) {
            if (auto* editor = safe.getComponent())
                editor->popupPanelDestroyed (which, panel);
        };
    };

    setPopupPanelMaker (Popup::gain, [this, hook] {
        auto panel = std::make_unique<GainPopupPanel> (audioProcessor.parameters, globalControlsLookAndFeel);
        panel->onMore = hook (&Editor::postGlobalControlsFromGainPopup);
        return panel;
    }, &globalControlsLookAndFeel);

    setPopupPanelMaker (Popup::globalControls, [this, notice] {
        auto panel = std::make_unique<GlobalControlsPanel> (audioProcessor.parameters, globalControlsLookAndFeel);
        panel->onPanelDestroyed = notice (Popup::globalControls);
        return panel;
    }, &globalControlsLookAndFeel);

    setPopupPanelMaker (Popup::settings, [this, hook] {
        auto panel = std::make_unique<SettingsPanel> (uiScale, audioProcessor.wrapperType, audioProcessor.parameters);
        panel->onUiScaleChanged = hook (&Editor::postUiScale);
        panel->onOpenStudio = hook (&Editor::postStudioFromSettings);
        return panel;
    }, &settingsLookAndFeel);

    setPopupPanelMaker (Popup::studio, [this, hook, notice] {
        auto panel = std::make_unique<StudioPanel> (audioProcessor.parameters);
        panel->onPanelDestroyed = notice (Popup::studio);
        panel->onCloseClicked = hook (&Editor::closeStudioPopup); // at once: nothing of the panel is used after it
        return panel;
    }); // the studio's box keeps the editor's own look
}
