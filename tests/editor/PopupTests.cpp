#include <gtest/gtest.h>

#include "MessageLoop.h"
#include "UiTestHelpers.h"
#include "editor/EditorPopupCallOut.h"
#include "editor/Tamborn64AudioProcessorEditor.h"
#include "panels/AmpKnobsComponent.h"
#include "processor/Tamborn64AudioProcessor.h"

using namespace tamborn64::ui;
using Editor = Tamborn64AudioProcessorEditor;
using Popup = Editor::Popup;

namespace
{
// What a pop-up panel brings: a slider on a parameter, a button that starts the panel's own action, and a
// button that only takes the keyboard focus. Its destructor reports as the real panels' do.
struct StandInPanel : juce::Component
{
    explicit StandInPanel (juce::AudioProcessorValueTreeState& state)
    {
        setSize (300, 200);
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        // Tied to a real parameter, a drag of this slider begins and ends a parameter gesture,
        // which the drag tests count.
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, "globalInputGainDb", slider);
        for (auto* c : std::initializer_list<juce::Component*> { &slider, &action, &plain })
            addAndMakeVisible (c);
        slider.setBounds (20, 20, 260, 40);
        action.setBounds (20, 100, 120, 40);
        plain.setBounds (160, 100, 120, 40);
    }
    // The destructor body runs before the members go, so the slider and its attachment are still
    // alive while the callback gets the panel's pointer.
    ~StandInPanel() override
    {
        if (onDestroyed != nullptr)
            onDestroyed (this);
    }

    juce::Slider slider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment; // goes before the slider
    juce::TextButton action { "action" }, plain { "plain" };
    std::function<void (juce::Component*)> onDestroyed;
};

// An editor in a window, with stand-in panels plugged into all four pop-ups: the gain panel's action is
// MORE..., the settings panel's Open Studio, the studio panel's its close button.
struct Popups
{
    Popups()
    {
        // A null look leaves the box with the editor's own look-and-feel; the gain and global
        // controls boxes share one.
        const std::pair<Popup, juce::LookAndFeel*> looks[] { { Popup::gain, &gainLook },
                                                              { Popup::globalControls, &gainLook },
                                                              { Popup::settings, &settingsLook },
                                                              { Popup::studio, nullptr } };
        for (auto [which, look] : looks)
            editor().setPopupPanelMaker (which, [this, which = which] { return makePanel (which); }, look);
    }

    std::unique_ptr<juce::Component> makePanel (Popup which)
    {
        auto panel = std::make_unique<StandInPanel> (f.processor->parameters);
        // The callbacks below can be called when the editor has gone, so they hold it by a
        // SafePointer and test that before each use.
        juce::Component::SafePointer<Editor> safe (&editor());
        panel->onDestroyed = [this, which, safe] (juce::Component* p) {
            ++destroyed;
            if (safe != nullptr)
                safe->popupPanelDestroyed (which, p);
        };
        // The gain and settings actions only post their move, so the panel survives its own click.
        // The studio's action closes at once, destroying the panel while its button is still
        // handling the click. The global controls panel gets no action.
        if (which == Popup::gain)
            panel->action.onClick = [safe] { if (safe != nullptr) safe->postGlobalControlsFromGainPopup(); };
        else if (which == Popup::settings)
            panel->action.onClick = [safe] { if (safe != nullptr) safe->postStudioFromSettings(); };
        else if (which == Popup::studio)
            panel->action.onClick = [safe] { if (safe != nullptr) safe->closeStudioPopup(); };
        ++made;
        return panel;
    }

    Editor& editor() { return *f.editor; }
    // Callers use the result without a null check, so a test asserts that the pop-up is open
    // before it touches the panel.
    StandInPanel* shown (Popup which) { return dynamic_cast<StandInPanel*> (editor().getShownPopupPanel (which)); }
    // Pop-ups are listed in one fixed order, so comparing the result with a one-element vector
    // proves both that this pop-up is open and that the other three are not.
    std::vector<Popup> open()
    {
        std::vector<Popup> result;
        for (auto which : { Popup::gain, Popup::globalControls, Popup::settings, Popup::studio })
            if (editor().isPopupOpen (which))
                result.push_back (which);
        return result;
    }
    // A point of a shown panel's child, in editor coordinates.
    juce::Point<float> pointOn (juce::Component& c) { return editor().getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat(); }
    // Converted to float before the centre is taken, so an area of odd width keeps its half pixel.
    juce::Point<float> gear() { return editor().gearButtonArea().toFloat().getCentre(); }
    juce::Point<float> sliders() { return editor().slidersButtonArea().toFloat().getCentre(); }

    juce::LookAndFeel_V4 gainLook, settingsLook; // outlive the editor, as the editor's own look-and-feels outlive its boxes
    // The recorder and the window are built on this fixture's processor and editor, so it has to
    // stay declared before them; members are destroyed in reverse order.
    uitest::EditorFixture f { 2 };
    uitest::ParameterRecorder recorder { *f.processor };
    uitest::HeadlessWindow window { *f.editor };
    int made = 0, destroyed = 0;
};

const std::vector<Popup> none;
} // namespace

TEST (Popups, WithoutItsPanelAPopupOpensNothing)
{
    uitest::EditorFixture f (2);
    for (auto which : { Popup::gain, Popup::globalControls, Popup::settings, Popup::studio })
        f.editor->setPopupPanelMaker (which, nullptr); // the editor's own panels taken away
    uitest::HeadlessWindow window (*f.editor);
    // The child count would give away an empty box that was added to the editor but not reported
    // as open.
    const int children = f.editor->getNumChildComponents();
    window.click (f.editor->gearButtonArea().toFloat().getCentre());
    window.click (f.editor->slidersButtonArea().toFloat().getCentre());
    EXPECT_FALSE (f.editor->isPopupOpen (Popup::settings));
    EXPECT_FALSE (f.editor->isPopupOpen (Popup::gain));
    EXPECT_EQ (f.editor->getNumChildComponents(), children);
    // False means the key was not used, so it stays available to whoever gets it next.
    EXPECT_FALSE (window.key (juce::KeyPress (juce::KeyPress::escapeKey)));
}

TEST (Popups, GearOpensSettingsAtTheGearAndGearAgainClosesThem)
{
    Popups p;
    p.window.click (p.gear());
    ASSERT_EQ (p.open(), std::vector<Popup> { Popup::settings });
    auto* box = p.editor().getPopupCallOut (Popup::settings);
    EXPECT_EQ (box->getParentComponent(), &p.editor());
    EXPECT_EQ (p.editor().getChildren().getLast(), box) << "in front of everything";
    EXPECT_EQ (&box->getLookAndFeel(), &p.settingsLook);
    EXPECT_TRUE (box->isParentOf (p.shown (Popup::settings)));
    // JUCE places a box below a button at the top: its arrow's tip at the middle of the button's bottom edge.
    EXPECT_GT (box->getY(), p.editor().gearButtonArea().getCentreY());
    // A box may be shifted sideways to fit its area, so only this much is asked: the gear's middle
    // lies between the box's left and right edges.
    EXPECT_LT (std::abs (box->getBounds().getCentreX() - p.editor().gearButtonArea().getCentreX()), box->getWidth() / 2);

    p.window.click (p.gear());
    EXPECT_EQ (p.open(), none);
    EXPECT_EQ (p.destroyed, 1);
    // The box may be destroyed by now; the search only compares addresses and does not look into
    // it.
    EXPECT_EQ (p.editor().getIndexOfChildComponent (box), -1);
}

TEST (Popups, EscapeClosesTheOpenPopupAndTheNextClickOpensItAgain)
{
    Popups p;
    EXPECT_FALSE (p.window.key (juce::KeyPress (juce::KeyPress::escapeKey))) << "nothing open: not used";

    p.window.click (p.gear());
    ASSERT_TRUE (p.editor().isPopupOpen (Popup::settings));
    // Focus inside the box, where JUCE's own box would take Escape and hide itself behind the editor's back.
    p.window.click (p.pointOn (p.shown (Popup::settings)->plain));
    ASSERT_TRUE (p.editor().isPopupOpen (Popup::settings)) << "a press inside keeps it open";
    // Confirms that the focus really is inside the box, without which the Escape below would not
    // test the hard case.
    ASSERT_TRUE (p.shown (Popup::settings)->plain.hasKeyboardFocus (false));

    // A key press with Shift is not equal to a plain Escape key press, so this passes only if the
    // editor compares the key code and not the whole key press.
    EXPECT_TRUE (p.window.key (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (p.open(), none);
    EXPECT_EQ (p.destroyed, 1);

    // Had the editor still taken the box for open, this click would count as closing it and the
    // list would stay empty.
    p.window.click (p.gear());
    EXPECT_EQ (p.open(), std::vector<Popup> { Popup::settings }) << "the next click opens it again";
    EXPECT_FALSE (p.window.key (juce::KeyPress ('a'))) << "other keys are not ours";
    EXPECT_TRUE (p.editor().isPopupOpen (Popup::settings));
}

TEST (Popups, APressOutsideClosesThePopupAndStillTurnsTheKnob)
{
    Popups p;
    p.window.click (p.gear());
    ASSERT_TRUE (p.editor().isPopupOpen (Popup::settings));
    const auto& bass = AmpKnobsComponent::getAmpKnobRow (1);
    const auto at = uitest::stripPoint (p.editor(), bass.x, bass.y);
    // One press has two effects: it closes the pop-up and also reaches the knob under it, which
    // then follows the mouse 30 pixels up.
    p.window.drag (at, at + juce::Point<float> (0.0f, -30.0f));
    EXPECT_EQ (p.open(), none);
    EXPECT_TRUE (p.recorder.changedIds().contains ("ampBass"));
    // One entry for the knob's drag; closing the pop-up adds none.
    EXPECT_EQ (p.editor().getUndoHistorySize(), 1u);
}

TEST (Popups, PressesInTheBoxAndOnItsTransparentCornersKeepItOpen)
{
    Popups p;
    p.window.click (p.gear());
    auto* box = p.editor().getPopupCallOut (Popup::settings);
    ASSERT_NE (box, nullptr);
    // One pixel inside the top left corner lies within the box's rectangle but outside its drawn
    // outline. If the box did not claim that point, the press would fall through to the editor and
    // count as outside.
    const auto corner = box->getPosition().toFloat() + juce::Point<float> (1.0f, 1.0f);
    EXPECT_EQ (uitest::componentAt (p.editor(), corner), box);
    p.window.click (corner);
    EXPECT_TRUE (p.editor().isPopupOpen (Popup::settings));
    p.window.click (p.pointOn (p.shown (Popup::settings)->slider));
    EXPECT_TRUE (p.editor().isPopupOpen (Popup::settings));
}

TEST (Popups, OneAtATimeAndTheButtonsReplaceThePopupsOfTheirAnchor)
{
    Popups p;
    p.window.click (p.gear());
    p.window.click (p.sliders()); // the press outside closes settings, the click opens the gain pop-up
    EXPECT_EQ (p.open(), std::vector<Popup> { Popup::gain });

    // MORE... is posted: the gain panel is not destroyed inside its own click.
    p.window.click (p.pointOn (p.shown (Popup::gain)->action));
    EXPECT_EQ (p.open(), std::vector<Popup> { Popup::gain });
    ASSERT_TRUE (testhelpers::runMessagesUntil ([&] { return p.editor().isPopupOpen (Popup::globalControls); }));
    EXPECT_EQ (p.open(), std::vector<Popup> { Popup::globalControls });
    EXPECT_EQ (&p.editor().getPopupCallOut (Popup::globalControls)->getLookAndFeel(), &p.gainLook);

    // The sliders button anchors both the gain and the global controls pop-up. With global
    // controls open it goes back to gain instead of closing; only the next click, with gain open,
    // closes.
    p.window.click (p.sliders());
    EXPECT_EQ (p.open(), std::vector<Popup> { Popup::gain });
    p.window.click (p.sliders());
    EXPECT_EQ (p.open(), none);
    // Four openings so far: settings, gain, global controls and gain again. Each of their panels
    // must be gone.
    EXPECT_EQ (p.made, p.destroyed);
}

TEST (Popups, OpenStudioReplacesSettingsAndItsCloseButtonClosesAtOnce)
{
    Popups p;
    p.window.click (p.gear());
    p.window.click (p.pointOn (p.shown (Popup::settings)->action));
    ASSERT_TRUE (testhelpers::runMessagesUntil ([&] { return p.editor().isPopupOpen (Popup::studio); }));
    EXPECT_EQ (p.open(), std::vector<Popup> { Popup::studio });
    auto* studio = p.shown (Popup::studio);
    EXPECT_EQ (studio->getWidth(), 460);
    EXPECT_EQ (studio->getHeight(), 767);
    EXPECT_EQ (&p.editor().getPopupCallOut (Popup::studio)->getLookAndFeel(), &p.editor().getLookAndFeel())
        << "the studio box keeps the editor's look";

    // The gear button replaces the studio by the settings.
    p.window.click (p.gear());
    EXPECT_EQ (p.open(), std::vector<Popup> { Popup::settings });
    // Called directly and not posted, so the studio is already there for the click on the next
    // line.
    p.editor().openStudioFromSettings();
    p.window.click (p.pointOn (p.shown (Popup::studio)->action));
    EXPECT_EQ (p.open(), none);
    EXPECT_EQ (p.made, p.destroyed);
}

TEST (Popups, ClosingWhileAPopupSliderIsDraggedEndsItsGesture)
{
    struct Case
    {
        const char* name;
        std::function<void (Popups&)> close;
    };
    const Case cases[] {
        { "Escape", [] (Popups& p) { EXPECT_TRUE (p.window.key (juce::KeyPress (juce::KeyPress::escapeKey))); } },
        { "a new UI scale", [] (Popups& p) { p.editor().setUiScale (tamborn64::prefs::UiPreferences::percent125); } },
        { "the gear's toggle", [] (Popups& p) { p.editor().toggleSettingsPopup(); } },
    };
    // Each way of closing gets a fresh fixture, so the gesture and undo counts start from zero.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Popups p;
        p.window.click (p.gear());
        auto& slider = p.shown (Popup::settings)->slider;
        const auto at = p.pointOn (slider);
        // Pressed and moved but not released, so the gesture is still open when the pop-up closes.
        p.window.press (at);
        p.window.moveTo (at + juce::Point<float> (40.0f, 0.0f));
        ASSERT_EQ (p.editor().getGestureDepth(), 1);
        c.close (p);
        EXPECT_EQ (p.open(), none);
        // The slider disappears before the mouse button comes up, so closing must end the gesture
        // itself; otherwise the host would wait for an end that never comes.
        EXPECT_EQ (p.editor().getGestureDepth(), 0);
        EXPECT_EQ (p.recorder.gestureBegins["globalInputGainDb"], 1);
        EXPECT_EQ (p.recorder.gestureEnds["globalInputGainDb"], 1);
        EXPECT_EQ (p.editor().getUndoHistorySize(), 1u) << "the drag is an edit like any other";
        // The late release must not send a second end for a gesture that is already over.
        p.window.release();
        EXPECT_EQ (p.recorder.gestureEnds["globalInputGainDb"], 1);
    }

    // The editor closed by its host in the middle of a drag.
    Popups p;
    p.window.click (p.gear());
    const auto at = p.pointOn (p.shown (Popup::settings)->slider);
    p.window.press (at);
    p.window.moveTo (at + juce::Point<float> (-40.0f, 0.0f));
    // A host tells the processor first and deletes the editor afterwards; JUCE asserts in the
    // editor's destructor that the processor no longer holds it as active.
    p.f.processor->editorBeingDeleted (p.f.editor.get());
    p.f.editor.reset();
    // Whole maps are compared, so a gesture left open on another parameter would show too. The
    // editor is gone here, so helpers that go through editor() can no longer be used.
    EXPECT_EQ (p.recorder.gestureBegins, p.recorder.gestureEnds);
    EXPECT_EQ (p.made, p.destroyed);
}

TEST (Popups, ANewUiScaleFromThePanelIsAppliedAfterItsHandlerAndClosesThePopup)
{
    Popups p;
    p.window.click (p.gear());
    auto* settings = p.shown (Popup::settings);
    juce::Component::SafePointer<Editor> safe (&p.editor());
    settings->plain.onClick = [safe] { safe->postUiScale (tamborn64::prefs::UiPreferences::percent125); };
    p.window.click (p.pointOn (settings->plain));
    EXPECT_TRUE (p.editor().isPopupOpen (Popup::settings)) << "still open inside the handler";
    // 1245, the width the preset tests give the top bar, times 1.25 is 1556.25, which makes 1556
    // whole pixels.
    ASSERT_TRUE (testhelpers::runMessagesUntil ([&] { return p.editor().getWidth() == 1556; }));
    EXPECT_EQ (p.open(), none);

    // A posted move that arrives after the editor has gone does nothing.
    p.editor().postStudioFromSettings();
    p.f.processor->editorBeingDeleted (p.f.editor.get());
    p.f.editor.reset();
    bool after = false; // posted behind it: once this has run, so has the move
    juce::MessageManager::callAsync ([&after] { after = true; });
    ASSERT_TRUE (testhelpers::runMessagesUntil ([&] { return after; }));
    EXPECT_EQ (p.made, p.destroyed);
}

TEST (Popups, AnAnchorMissingFromTheRegistryIsTheTopBarsOrigin)
{
    Popups p;
    auto& areas = TopBarComponent::getNamedAreas();
    // The registry is one shared object that other tests read too, so a copy is kept. Plain auto
    // drops the reference; with auto& the clear below would empty the saved one as well.
    const auto saved = areas;
    areas.clear();
    // A missing name gives an empty rectangle at 0, 0, and the pop-up then uses that as its
    // anchor.
    EXPECT_EQ (p.editor().gearButtonArea(), juce::Rectangle<int>());
    p.editor().toggleSettingsPopup();
    EXPECT_TRUE (p.editor().isPopupOpen (Popup::settings)) << "it opens all the same";
    // The checks above are EXPECTs, which do not leave the test when they fail, so the registry is
    // put back in that case too.
    areas = saved;
}
