// The pop-up half of the editor: opening and closing the four pop-ups, the posted moves between them, and
// closing on a press outside or on Escape.
#include "editor/Tamborn64AudioProcessorEditor.h"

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

constexpr int studioWidth = 460, studioHeight = 767;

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

    s.callOut = std::make_unique<tamborn64::ui::EditorPopupCallOut> (*panel, anchorFor (which), this);
    if (s.boxLookAndFeel != nullptr)
        s.callOut->setLookAndFeel (s.boxLookAndFeel);
    s.panel = std::move (panel);
    s.shown = s.panel.get();
    addMouseListener (this, true); // sees every press inside the editor while the pop-up is open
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
