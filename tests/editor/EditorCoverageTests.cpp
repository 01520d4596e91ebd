#include <gtest/gtest.h>

#include "UiTestHelpers.h"
#include "editor/TopBarComponent.h"
#include "editor/Tamborn64AudioProcessorEditor.h"
#include "panels/AmpKnobsComponent.h"
#include "panels/CabinetPanel.h"
#include "panels/DraggableSwitch.h"
#include "panels/PedalsPanel.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <set>

using namespace tamborn64::ui;
using Editor = Tamborn64AudioProcessorEditor;

namespace
{
// Every control a user can see and press, outside the top bar (presets, meters and revert carry none).
void collectControls (juce::Component& root, std::vector<juce::Component*>& found)
{
    for (auto* child : root.getChildren())
    {
        if (! child->isShowing() || dynamic_cast<TopBarComponent*> (child) != nullptr)
            continue;
        bool takesClicks = true, childrenTakeClicks = true;
        child->getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
        if (dynamic_cast<juce::Slider*> (child) != nullptr && ! takesClicks)
            continue; // a value shown under the control that edits it (the cabinet page's reverb rows)
        if (dynamic_cast<juce::Slider*> (child) != nullptr || dynamic_cast<juce::Button*> (child) != nullptr
            || dynamic_cast<juce::ComboBox*> (child) != nullptr || dynamic_cast<DraggableSwitch*> (child) != nullptr)
            found.push_back (child);
        else
            collectControls (*child, found);
    }
}

// Works a control the way a user would, by mouse where it shows (a list by its items), and returns what it
// could not be pressed at. Plain buttons are pressed only on the pages that use them for a parameter (the
// amp's input jacks): elsewhere they open, close or switch things.
bool workControl (uitest::WindowedEditor& w, juce::Component& control)
{
    auto& editor = *w.editor;
    const auto centre = w.pointOn (control);
    auto* hit = uitest::componentAt (editor, centre);
    if (hit != &control && ! control.isParentOf (hit))
        return false;

    if (auto* combo = dynamic_cast<juce::ComboBox*> (&control))
    {
        if (combo->getComponentID() != "SettingsUiScaleBox") // the editor's size, not a parameter
            for (int i = combo->getNumItems(); --i >= 0;)
                combo->setSelectedItemIndex (i, juce::sendNotificationSync);
        return true;
    }
    if (auto* button = dynamic_cast<juce::Button*> (&control))
    {
        const bool toggles = dynamic_cast<juce::ToggleButton*> (button) != nullptr || button->getClickingTogglesState();
        if (toggles)
            for (int i = 0; i < 2; ++i)
                w.window.click (centre);
        else if (uitest::ownerOf<AmpKnobsComponent> (button) != nullptr)
            w.window.click (centre);
        else if (button->getComponentID() == "reverbValueRow") // its value is edited in the pop-up it opens
        {
            w.window.click (centre);
            auto* popup = uitest::findChild<CabinetPanel::ReverbValuePopupPanel> (editor);
            const bool opened = popup != nullptr && workControl (w, popup->getSlider());
            w.window.click (centre);
            return opened;
        }
        return true;
    }
    for (const auto delta : { juce::Point<float> (0, -150), juce::Point<float> (0, 300), juce::Point<float> (-300, 0),
                              juce::Point<float> (300, 0) })
        w.window.drag (centre, centre + delta);
    if (dynamic_cast<DraggableSwitch*> (&control) != nullptr)
        w.window.click (centre);
    return true;
}

} // namespace

// The pages and the pop-ups together give every parameter a control but four, which only presets, programs
// and the host set: the echo's retired tape character, the amp's sag, the flanger's mix (its footswitch only
// lifts a mix of exactly 0 to half when it switches the flanger on) and the cabinet's top roll.
TEST (EditorCoverage, EveryParameterButFourHasAControlOnAPageOrInAPopup)
{
    uitest::WindowedEditor w (2);
    auto& editor = *w.editor;
    uitest::ParameterRecorder recorder (*w.processor);
    std::vector<juce::String> unreachable;
    auto workAll = [&] (juce::Component& root) {
        std::vector<juce::Component*> controls;
        collectControls (root, controls);
        for (auto* control : controls)
            if (! workControl (w, *control))
                unreachable.push_back (control->getName() + " " + control->getBounds().toString());
        return controls.size();
    };

    for (auto page : { Editor::Page::pedalboard, Editor::Page::amp, Editor::Page::cabinet })
    {
        editor.setPage (page);
        EXPECT_GT (workAll (editor), 0u);
    }
    editor.setPage (Editor::Page::amp);
    for (int popup = 0; popup < 4; ++popup)
    {
        SCOPED_TRACE (popup);
        auto* panel = w.openPopup (popup);
        ASSERT_NE (panel, nullptr);
        EXPECT_GT (workAll (*panel), 0u);
        w.window.key (juce::KeyPress (juce::KeyPress::escapeKey));
        ASSERT_EQ (w.shownPanel (popup), nullptr);
    }
    EXPECT_TRUE (unreachable.empty()) << juce::StringArray (unreachable.data(), (int) unreachable.size()).joinIntoString ("; ");

    std::set<juce::String> carried;
    for (const auto& change : recorder.changes)
        carried.insert (change.id);
    juce::StringArray uncarried;
    for (auto* parameter : w.processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); carried.count (ranged->getParameterID()) == 0)
            uncarried.add (ranged->getParameterID());

    juce::StringArray expected { "echoWowFlutter", "ampSag", "flangerMix", "cabinetTopRollHz" };
    std::sort (expected.begin(), expected.end());
    std::sort (uncarried.begin(), uncarried.end());
    EXPECT_EQ (uncarried, expected);
    EXPECT_EQ (w.processor->getParameters().size(), 91);
}
