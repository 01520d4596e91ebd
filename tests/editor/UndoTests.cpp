/*
 * Runs short scripts of edits against a real editor and checks what the undo history and the
 * parameters hold afterwards. A script is a list of plain Step values built by small helper
 * functions; Script plays them in order through mouse events or direct calls on the processor. A
 * mark stores the parameter values under a name, and later steps compare against it or restore it,
 * so a mark has to come before its use. History and marks last as long as the Script object, and
 * after each run the gestures must balance.
 */
#include <gtest/gtest.h>

#include "UiTestHelpers.h"
#include "editor/Tamborn64AudioProcessorEditor.h"
#include "panels/AmpKnobsComponent.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <map>
#include <thread>

using namespace tamborn64::ui;

namespace
{
// One scripted step: real mouse events on the amp page's knobs and jacks, host-side changes, program and
// state loads, reverts, and checks of what the editor and the parameters show at that point.
struct Step
{
    // The remark beside each kind tells which fields it reads; the remaining fields keep their
    // defaults and are ignored.
    enum Kind
    {
        mark,              // name: remember every normalised value and the state block
        drag,              // knob, pixels up
        dragAndReturn,     // knob: press, move away, come back, release
        holdTwo,           // knob, other: both held at once (mouse and finger), both moved, released
        dragWhileHostSets, // knob, id, value: another thread sets id while the knob is held
        revertWhileHeld,   // knob: revert pressed in the middle of a drag
        jack,              // knob = jack 0..3
        host,              // id, value, onMessageThread
        program,           // knob = program index
        restore,           // name: the state block of that mark, restored as a preset load does
        strayGestureEnd,   // id: a gesture end without its start
        drags,             // knob, count: that many edits, up and down in turn
        reverts,           // count
        expectState,       // name, and optionally id/value: every parameter as at the mark, id at value
        expectHistory,     // count
        expectJackShown,   // knob = jack
    };
    Kind kind;
    // Also carries the jack number or the program index, depending on the kind.
    int knob = 0;
    // Pixels for a drag, positive upwards; for holdTwo it is the second knob's index stored as a
    // float.
    float amount = 0.0f;
    const char* name = nullptr;
    const char* id = nullptr;
    // Normalised, 0 to 1, as it goes straight to setValueNotifyingHost and is compared with
    // getValue.
    float value = 0.0f;
    bool onMessageThread = false;
    int count = 0;
};

// These helpers fill Step by position, so a new or moved field has to be carried through all of
// them.
Step mark (const char* name) { return { Step::mark, 0, 0, name }; }
Step drag (int knob, float up = 30.0f) { return { Step::drag, knob, up }; }
Step dragAndReturn (int knob) { return { Step::dragAndReturn, knob }; }
// The index goes through a float and is cast back in runStep; small whole numbers survive that
// exactly.
Step holdTwo (int knob, int other) { return { Step::holdTwo, knob, (float) other }; }
Step dragWhileHostSets (int knob, const char* id, float v) { return { Step::dragWhileHostSets, knob, 0, nullptr, id, v }; }
Step revertWhileHeld (int knob) { return { Step::revertWhileHeld, knob }; }
Step jack (int input) { return { Step::jack, input }; }
Step host (const char* id, float v, bool onMessageThread) { return { Step::host, 0, 0, nullptr, id, v, onMessageThread }; }
Step program (int index) { return { Step::program, index }; }
Step restore (const char* name) { return { Step::restore, 0, 0, name }; }
Step strayGestureEnd (const char* id) { return { Step::strayGestureEnd, 0, 0, nullptr, id }; }
Step drags (int knob, int count) { return { Step::drags, knob, 0, nullptr, nullptr, 0, false, count }; }
Step reverts (int count) { return { Step::reverts, 0, 0, nullptr, nullptr, 0, false, count }; }
Step revert() { return reverts (1); }
Step expectState (const char* name, const char* id = nullptr, float v = 0.0f) { return { Step::expectState, 0, 0, name, id, v }; }
Step expectHistory (int count) { return { Step::expectHistory, 0, 0, nullptr, nullptr, 0, false, count }; }
Step expectJackShown (int input) { return { Step::expectJackShown, input }; }

struct Case
{
    const char* name;
    std::vector<Step> steps;
};

// Members are built in declaration order, so the fixture exists before the recorder and the window
// that use it, and it is destroyed after them. The constructor's initialiser relies on this.
class Script
{
public:
    Script() : window (*f.editor)
    {
        strip = uitest::findChild<AmpKnobsComponent> (*f.editor);
    }

    // May be called more than once on the same object: the history, marks and recorded gestures
    // carry over, so a second call continues where the first stopped.
    void run (const std::vector<Step>& steps)
    {
        for (size_t i = 0; i < steps.size(); ++i)
        {
            SCOPED_TRACE ("step " + std::to_string (i));
            runStep (steps[i]);
        }
        EXPECT_EQ (f.editor->getGestureDepth(), 0);
        // Compares the counts per parameter, so a missing end on one knob is not hidden by an
        // extra one on another.
        EXPECT_EQ (recorder.gestureBegins, recorder.gestureEnds) << "every gesture the host saw was ended";
    }

private:
    struct Mark
    {
        std::vector<float> values;
        juce::MemoryBlock state;
    };

    juce::Point<float> knobCentre (int knob) const
    {
        const auto& row = AmpKnobsComponent::getAmpKnobRow (knob);
        return uitest::stripPoint (*f.editor, row.x, row.y);
    }

    // The reference belongs to the processor. A wrong ID is reported by name through the
    // expectation.
    juce::AudioProcessorParameter& parameter (const char* id) const
    {
        auto* p = f.processor->parameters.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // JUCE calls parameter listeners on the thread that sets the value, so the choice of thread
    // decides how the editor sees the change. The immediate join means the value is set on return
    // and keeps the captured reference valid.
    void hostSets (const char* id, float value, bool onMessageThread)
    {
        auto& p = parameter (id);
        if (onMessageThread)
            p.setValueNotifyingHost (value);
        else
            std::thread ([&p, value] { p.setValueNotifyingHost (value); }).join();
    }

    // A failed ASSERT leaves this function but not run, so the remaining steps are still played.
    void runStep (const Step& s)
    {
        // Worked out for each step, whatever its kind, so jack and program numbers pass through
        // the knob lookup too; the scripts keep them within 0 to 5.
        const auto at = knobCentre (s.knob);
        // Screen y grows downwards, so an amount of 30 becomes (0, -30), and -20 drags down.
        const juce::Point<float> up (0.0f, -s.amount);
        switch (s.kind)
        {
            case Step::mark:
            {
                auto& m = marks[s.name];
                // A name can be marked again: the entry is reused, so the old values have to go
                // first.
                m.values.clear();
                for (auto* p : f.processor->getParameters())
                    m.values.push_back (p->getValue());
                f.processor->getStateInformation (m.state);
                break;
            }
            case Step::drag:
                window.drag (at, at + up, 6);
                break;
            case Step::dragAndReturn:
                window.press (at);
                window.moveTo (at + juce::Point<float> (0.0f, -40.0f));
                // Going back to the exact starting point restores the starting value, although the
                // parameter changed in between.
                window.moveTo (at);
                window.release();
                break;
            case Step::holdTwo:
            {
                const auto other = knobCentre ((int) s.amount);
                window.press (at, 0);
                window.press (other, 1);
                window.moveTo (at + juce::Point<float> (0.0f, -25.0f), 0);
                window.moveTo (other + juce::Point<float> (0.0f, 35.0f), 1);
                // The finger lifts first while the mouse still holds its knob. The pair is
                // expected to become one history entry, so the edit may not be closed until the
                // last knob is let go.
                window.release (1);
                window.release (0);
                break;
            }
            case Step::dragWhileHostSets:
                window.press (at);
                window.moveTo (at + juce::Point<float> (0.0f, -20.0f));
                // Falls between two moves, so the host's change arrives while the gesture is open
                // and the drag carries on after it.
                hostSets (s.id, s.value, false);
                window.moveTo (at + juce::Point<float> (0.0f, -30.0f));
                window.release();
                break;
            case Step::revertWhileHeld:
            {
                window.press (at);
                window.moveTo (at + juce::Point<float> (0.0f, -30.0f));
                const auto before = f.editor->getUndoHistorySize();
                // Uses pointer 1 because pointer 0 is still holding the knob.
                window.click (TopBarComponent::findNamedArea ("revertButton").toFloat().getCentre(), 1);
                EXPECT_EQ (f.editor->getUndoHistorySize(), before) << "nothing reverted while a knob is held";
                // The release ends the drag, which then becomes a history entry of its own. In its
                // script, one earlier drag plus this one make 2, and two reverts restore the
                // start.
                window.release();
                break;
            }
            case Step::jack:
            {
                const auto c = AmpKnobsComponent::getJackCentre ((AmpInput) s.knob);
                window.click (uitest::stripPoint (*f.editor, c.x, c.y));
                break;
            }
            case Step::host:
                hostSets (s.id, s.value, s.onMessageThread);
                break;
            case Step::program:
                f.processor->setCurrentProgram (s.knob);
                break;
            case Step::restore:
            {
                const auto& state = marks[s.name].state;
                ASSERT_TRUE (f.processor->restoreState (state.getData(), (int) state.getSize()));
                break;
            }
            case Step::strayGestureEnd:
                // Delivered as the framework delivers it to listeners; its own endChangeGesture would also
                // trip the framework's debug check for an unmatched end, which is the point of the step.
                f.editor->parameterGestureChanged (parameter (s.id).getParameterIndex(), false);
                // The depth must stay at 0 and not drop to -1, which would put the count off by
                // one for the gestures that follow.
                EXPECT_EQ (f.editor->getGestureDepth(), 0);
                break;
            case Step::drags:
                // Alternating 12 pixels up and down keeps the knob from running into the end of
                // its range, where a drag would change nothing and so add no entry.
                for (int i = 0; i < s.count; ++i)
                    window.drag (at, at + juce::Point<float> (0.0f, i % 2 == 0 ? 12.0f : -12.0f), 3);
                break;
            case Step::reverts:
                for (int i = 0; i < s.count; ++i)
                    window.click (TopBarComponent::findNamedArea ("revertButton").toFloat().getCentre());
                break;
            case Step::expectState:
            {
                const auto& m = marks[s.name];
                const auto& parameters = f.processor->getParameters();
                // An unknown name creates an empty mark in the map, and this size check catches it
                // before the loop reads past its end.
                ASSERT_EQ (m.values.size(), (size_t) parameters.size());
                for (int i = 0; i < parameters.size(); ++i)
                {
                    const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
                    const auto id = ranged->getParameterID();
                    // The optional ID replaces the marked value for one parameter. After the host
                    // sets ampTreble to 0.375, a revert must restore the rest and leave that at
                    // 0.375.
                    const float expected = s.id != nullptr && id == s.id ? s.value : m.values[(size_t) i];
                    EXPECT_EQ (parameters[i]->getValue(), expected) << id << " against " << s.name;
                }
                break;
            }
            case Step::expectHistory:
                EXPECT_EQ (f.editor->getUndoHistorySize(), (size_t) s.count);
                break;
            case Step::expectJackShown:
                // Reads the strip's own field, so it checks that the display followed the
                // parameter and not just the parameter itself.
                EXPECT_EQ (strip->ampInput, s.knob);
                break;
        }
    }

public:
    uitest::EditorFixture f { 2 };
    uitest::ParameterRecorder recorder { *f.processor };

private:
    uitest::HeadlessWindow window;
    AmpKnobsComponent* strip = nullptr;
    std::map<std::string, Mark> marks;
};

// Knobs of the amp page: 0 presence, 1 bass, 2 mid, 3 treble, 4 master, 5 drive.
const Case cases[] {
    { "a drag is one step and its revert restores the exact values",
      { mark ("a"), drag (1), expectHistory (1), revert(), expectState ("a"), expectHistory (0), revert(), expectState ("a") } },
    { "a knob released where it started records nothing, so revert undoes the edit before",
      { mark ("a"), drag (1), mark ("b"), dragAndReturn (2), expectState ("b"), expectHistory (1), revert(), expectState ("a") } },
    { "two knobs held at once are one step and one revert restores both",
      { mark ("a"), holdTwo (1, 2), expectHistory (1), revert(), expectState ("a") } },
    { "a revert pressed while a knob is held does nothing",
      { mark ("a"), drag (1), revertWhileHeld (2), expectHistory (2), reverts (2), expectState ("a") } },
    { "after 101 edits the first cannot be reverted: 100 reverts restore the state before the second",
      { drag (1), mark ("first"), drags (2, 100), expectHistory (100), reverts (100), expectState ("first"),
        expectHistory (0), revert(), expectState ("first") } },
    { "reverts go back one edit at a time", { mark ("a"), drag (1), mark ("b"), drag (4, -20.0f), revert(), expectState ("b"), revert(),
                                              expectState ("a") } },
    { "a factory program empties the history",
      { drag (1), program (1), expectHistory (0), mark ("p"), revert(), expectState ("p") } },
    { "a state load that changes a parameter empties the history",
      { mark ("a"), drag (1), restore ("a"), expectHistory (0), expectState ("a") } },
    { "a jack click is one step and its revert moves the jack back",
      { mark ("a"), jack (2), expectJackShown (2), expectHistory (1), revert(), expectState ("a"), expectJackShown (0) } },
    { "host changes on another thread neither join a gesture nor clear the history",
      { mark ("a"), dragWhileHostSets (1, "ampTreble", 0.125f), expectHistory (1), host ("ampTreble", 0.375f, false),
        expectHistory (1), revert(), expectState ("a", "ampTreble", 0.375f) } },
    { "a host change on the message thread outside a gesture empties the history",
      { drag (1), drag (2), host ("ampMid", 0.25f, true), expectHistory (0) } },
    { "a gesture end without its start is ignored",
      { strayGestureEnd ("ampMid"), mark ("a"), drag (1), expectHistory (1), revert(), expectState ("a") } },
};
} // namespace

TEST (Undo, ScriptedGesturesThroughRealMouseEvents)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new editor and processor for each case, so no history or mark passes from one script
        // to the next.
        Script script;
        script.run (c.steps);
    }
}

TEST (Undo, TheRevertsGesturesReachTheHostAsOrdinaryOnes)
{
    Script script;
    // Drags down, because an upward drag from the top of the range would change nothing and leave
    // nothing to revert.
    script.run (std::vector<Step> { drag (5, -30.0f) }); // the drive starts at its top
    // Forgets the drag's own gesture, so the counts below belong to the revert alone. The undo
    // history is not touched by this.
    script.recorder.clear();
    script.run (std::vector<Step> { revert() });
    EXPECT_EQ (script.recorder.gestureBegins["ampDriveDb"], 1);
    EXPECT_EQ (script.recorder.gestureEnds["ampDriveDb"], 1);
    // The revert may notify the host about the one parameter it changes and no other.
    EXPECT_EQ (script.recorder.changedIds(), juce::StringArray ({ "ampDriveDb" }));
}
