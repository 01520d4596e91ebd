/*
 * Tests the studio panel against one table of control ids, places and captions. On a bare panel,
 * controls are found by hit-testing at points worked out from that table, so one that is covered
 * or misplaced fails even though it exists. The pop-up tests use the same table inside a windowed
 * editor, where the panel sits straight in the call-out box or, at the two smaller scales, in a
 * viewport that has to be scrolled. Results are read from the processor's parameters, which shows
 * that a press got all the way through.
 */
#include <gtest/gtest.h>

#include <set>

#include "UiTestHelpers.h"
#include "editor/StudioPanel.h"
#include "MessageLoop.h"
#include "editor/Tamborn64AudioProcessorEditor.h"
#include "processor/Tamborn64AudioProcessor.h"

using namespace tamborn64::ui;

namespace
{
struct StudioFixture
{
    StudioFixture() : processor (testhelpers::makePreparedProcessor (2, 48000.0, 480)) {}

    // The default height is made up of 36 pixels above the rows, seven rows of 103 and 10 below:
    // 36 + 721 + 10 = 767. The table's places hold for this size, as a shorter panel moves the
    // rows.
    StudioPanel& open (int height = 767)
    {
        panel = std::make_unique<StudioPanel> (processor->parameters);
        panel->setSize (460, height); // as the owner sizes it
        panel->setVisible (true);
        return *panel;
    }

    std::unique_ptr<Tamborn64AudioProcessor> processor;
    std::unique_ptr<StudioPanel> panel;
};

enum class Kind { knob, toggle };

// Where each control is at 460 x 767, worked from the row tops 36 + 103 r: a switch at (10, top + 2) or,
// after k knobs, (120 + 66 k + 110 j, top + 17); knob k at (120 + 66 k, top + 19), 60 x 76, under its caption.
struct Expected
{
    const char* id;
    Kind kind;
    juce::Rectangle<int> bounds;
    const char* caption;
};
// Rows follow the layout and not the ids: toneMatchAmount sits in the Post EQ row,
// cabinetRoomLevelDb in the Slapback row. For postEqAttack, row 3 starts at 36 + 309 = 345 and
// knob 2 is at (120 + 132, 345 + 19) = (252, 364). Mic 2 follows two knobs at x 252, and Stereo
// Out is 110 further on at 362.
const Expected expected[] {
    { "ampChannelBridge", Kind::toggle, { 10, 38, 104, 24 }, "Channel Bridge" },
    { "ampPowerMaster", Kind::knob, { 120, 55, 60, 76 }, "POWER MASTER" },
    { "preCompEnabled", Kind::toggle, { 10, 141, 104, 24 }, "Pre Comp" },
    { "preCompThreshold", Kind::knob, { 120, 158, 60, 76 }, "THRESH" },
    { "preCompRatio", Kind::knob, { 186, 158, 60, 76 }, "RATIO" },
    { "preCompAttack", Kind::knob, { 252, 158, 60, 76 }, "ATTACK" },
    { "preCompRelease", Kind::knob, { 318, 158, 60, 76 }, "RELEASE" },
    { "preCompMakeup", Kind::knob, { 384, 158, 60, 76 }, "MAKEUP" },
    { "odEnabled", Kind::toggle, { 10, 244, 104, 24 }, "Overdrive" },
    { "odDrive", Kind::knob, { 120, 261, 60, 76 }, "DRIVE" },
    { "odTone", Kind::knob, { 186, 261, 60, 76 }, "TONE" },
    { "odLevel", Kind::knob, { 252, 261, 60, 76 }, "LEVEL" },
    { "postEqEnabled", Kind::toggle, { 10, 347, 104, 24 }, "Post EQ" },
    { "postEqHighPass", Kind::knob, { 120, 364, 60, 76 }, "LOW CUT" },
    { "postEqLowMid", Kind::knob, { 186, 364, 60, 76 }, "LOW-MID" },
    { "postEqAttack", Kind::knob, { 252, 364, 60, 76 }, "ATTACK" },
    { "postEqShelf", Kind::knob, { 318, 364, 60, 76 }, "SHELF" },
    { "toneMatchAmount", Kind::knob, { 384, 364, 60, 76 }, "MATCH" },
    { "postCompEnabled", Kind::toggle, { 10, 450, 104, 24 }, "Post Comp" },
    { "postCompThreshold", Kind::knob, { 120, 467, 60, 76 }, "THRESH" },
    { "postCompRatio", Kind::knob, { 186, 467, 60, 76 }, "RATIO" },
    { "postCompAttack", Kind::knob, { 252, 467, 60, 76 }, "ATTACK" },
    { "postCompRelease", Kind::knob, { 318, 467, 60, 76 }, "RELEASE" },
    { "postCompMakeup", Kind::knob, { 384, 467, 60, 76 }, "MAKEUP" },
    { "slapbackEnabled", Kind::toggle, { 10, 553, 104, 24 }, "Slapback" },
    { "slapbackTimeMs", Kind::knob, { 120, 570, 60, 76 }, "TIME" },
    { "slapbackMix", Kind::knob, { 186, 570, 60, 76 }, "MIX" },
    { "slapbackFeedback", Kind::knob, { 252, 570, 60, 76 }, "REPEATS" },
    { "cabinetRoomLevelDb", Kind::knob, { 318, 570, 60, 76 }, "REVERB" },
    { "cabinetMic1Enabled", Kind::toggle, { 10, 656, 104, 24 }, "Mic 1" },
    { "cabinetMic1Pan", Kind::knob, { 120, 673, 60, 76 }, "MIC 1 PAN" },
    { "cabinetMic2Pan", Kind::knob, { 186, 673, 60, 76 }, "MIC 2 PAN" },
    { "cabinetMic2Enabled", Kind::toggle, { 252, 671, 104, 24 }, "Mic 2" },
    { "cabinetMicStereo", Kind::toggle, { 362, 671, 104, 24 }, "Stereo Out" }, // clipped at the panel's edge
};

// The centre of what a mouse can press: a knob's dial above its 16-pixel value box, a switch's visible part.
juce::Point<float> pressPoint (const Expected& e)
{
    // The clip matters for Stereo Out: from x 362 it is 104 wide, so 6 pixels lie beyond 460. The
    // centre of the rest is x 411 instead of 414.
    const auto visible = e.bounds.getIntersection ({ 0, 0, 460, 767 });
    // 76 pixels less the value box leave a 60-pixel dial, so 30 down is its middle: ampPowerMaster
    // is pressed at (150, 85).
    if (e.kind == Kind::knob)
        return { (float) visible.getCentreX(), (float) visible.getY() + 30.0f };
    return visible.getCentre().toFloat();
}

// Captions let clicks through, so hit-testing never finds them: the label whose area holds the point.
juce::Label* captionAbove (StudioPanel& panel, const Expected& e)
{
    // A caption runs from 17 to 2 pixels above its knob, so 9 above falls inside it: for
    // ampPowerMaster y 46, in a label from 38 to 53.
    const juce::Point<int> at { e.bounds.getCentreX(), e.bounds.getY() - 9 };
    for (auto* child : panel.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getBounds().contains (at))
            return label;
    return nullptr;
}
} // namespace

TEST (StudioPanel, TitleCloseButtonAndRowsAt460By767)
{
    StudioFixture f;
    auto& panel = f.open();
    EXPECT_EQ (panel.getComponentID(), "StudioPanel");
    EXPECT_TRUE (panel.isOpaque());
    auto* close = uitest::findChild<juce::TextButton> (panel);
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (428, 9, 22, 22));
    EXPECT_EQ (close->getComponentID(), "studioCloseButton");
    EXPECT_EQ (close->getProperties()["tb64TestName"].toString(), "studioCloseButton");
    EXPECT_EQ (close->getButtonText(), "X");
    EXPECT_EQ (close->getTooltip(), "Close the Studio panel");
    EXPECT_FALSE (close->getWantsKeyboardFocus());
    auto* title = dynamic_cast<juce::Label*> (uitest::componentAt (panel, { 100.0f, 20.0f }));
    ASSERT_NE (title, nullptr);
    EXPECT_EQ (title->getBounds(), juce::Rectangle<int> (10, 10, 418, 20));
    EXPECT_EQ (title->getText(), "STUDIO");

    int knobs = 0, toggles = 0;
    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.id);
        // Going by the press point, and not by a search for the id, also checks that nothing lies
        // over the control.
        auto* control = uitest::componentAt (panel, pressPoint (e));
        ASSERT_NE (control, nullptr);
        if (e.kind == Kind::knob)
        {
            auto* knob = uitest::ownerOf<juce::Slider> (control);
            ASSERT_NE (knob, nullptr);
            EXPECT_EQ (knob->getName(), e.id);
            EXPECT_EQ (knob->getBounds(), e.bounds);
            EXPECT_EQ (knob->getTitle(), e.caption);
            EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
            EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::TextBoxBelow);
            EXPECT_TRUE (knob->isTextBoxEditable());
            auto* caption = captionAbove (panel, e);
            ASSERT_NE (caption, nullptr);
            EXPECT_EQ (caption->getText(), e.caption);
            EXPECT_EQ (caption->getBounds(), juce::Rectangle<int> (e.bounds.getX(), e.bounds.getY() - 17, 60, 15));
            bool clicks = true, childClicks = true;
            caption->getInterceptsMouseClicks (clicks, childClicks);
            EXPECT_FALSE (clicks || childClicks) << "clicks pass through";
            ++knobs;
        }
        else
        {
            auto* toggle = dynamic_cast<juce::ToggleButton*> (control);
            ASSERT_NE (toggle, nullptr);
            EXPECT_EQ (toggle->getComponentID(), e.id);
            EXPECT_EQ (toggle->getName(), e.id);
            EXPECT_EQ (toggle->getButtonText(), e.caption);
            EXPECT_EQ (toggle->getBounds(), e.bounds);
            ++toggles;
        }
    }
    EXPECT_EQ (knobs, 25);
    EXPECT_EQ (toggles, 9);
    // Comes to 61. A control added to the panel but not to the table shows up here.
    EXPECT_EQ (panel.getNumChildComponents(), 2 + 25 + 25 + 9) << "title, close button, knobs, captions, switches";
}

TEST (StudioPanel, EveryControlReachesItsOwnParameterByMouse)
{
    StudioFixture f;
    auto& panel = f.open();
    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.id);
        auto* parameter = f.processor->parameters.getParameter (e.id);
        ASSERT_NE (parameter, nullptr);
        const float before = parameter->getValue();
        // A new recorder for each control, gone before the next, so a stray change is put down to
        // the control that caused it.
        uitest::ParameterRecorder recorder (*f.processor);
        const auto at = pressPoint (e);
        if (e.kind == Kind::knob)
        {
            // Dragging towards the farther end leaves room to move even if the default is at a
            // limit: a value of 0 is dragged up, a value of 1 down. y grows downwards, hence -60
            // for up.
            const bool up = before < 0.5f; // a vertical drag turns the knob; up raises it
            uitest::drag (panel, at, at.translated (0.0f, up ? -60.0f : 60.0f));
            // For a downward drag this also holds if nothing moved; the next check rules that out.
            EXPECT_EQ (parameter->getValue() > before, up);
            EXPECT_NE (parameter->getValue(), before);
        }
        else
        {
            uitest::click (panel, at);
            EXPECT_EQ (parameter->getValue() >= 0.5f, before < 0.5f) << "toggled";
        }
        EXPECT_EQ (recorder.changedIds(), juce::StringArray (e.id)) << "and nothing else";
        // However many values a drag passes through, one begin and one end make it a single edit
        // for the host.
        EXPECT_EQ (recorder.gestureBegins[e.id], 1);
        EXPECT_EQ (recorder.gestureEnds[e.id], 1);
    }
}

TEST (StudioPanel, TypedValuesAndDoubleClicksGoThroughTheAttachment)
{
    StudioFixture f;
    auto& panel = f.open();
    struct Case
    {
        const char* id;
        const char* typed;
        float plain, defaultPlain;
    };
    // Values are in the parameter's own units, not 0 to 1. The odDrive row types 99, which is
    // beyond the range, and expects 10.
    const Case cases[] { { "preCompRatio", "8", 8.0f, 4.0f }, { "slapbackTimeMs", "72", 72.0f, 65.0f },
                         { "cabinetRoomLevelDb", "-21.5", -21.5f, -15.0f }, { "odDrive", "99", 10.0f, 4.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto& e = *std::find_if (std::begin (expected), std::end (expected), [&] (const Expected& x) { return juce::String (x.id) == c.id; });
        auto* knob = uitest::ownerOf<juce::Slider> (uitest::componentAt (panel, pressPoint (e)));
        ASSERT_NE (knob, nullptr);
        auto* box = uitest::findChild<juce::Label> (*knob);
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getBounds().getHeight(), 16);
        box->setText (c.typed, juce::sendNotificationSync); // as the box's editor hands over what was typed
        EXPECT_FLOAT_EQ (f.processor->getParameterValue (c.id), c.plain);
        // Aimed at the dial, since the value box below it is editable and would take the clicks
        // itself.
        uitest::doubleClick (panel, pressPoint (e));
        EXPECT_FLOAT_EQ (f.processor->getParameterValue (c.id), c.defaultPlain);
    }
}

TEST (StudioPanel, AShortPanelPullsTheRowsTogetherFromTheBottom)
{
    StudioFixture f;
    auto& panel = f.open (400);
    // 354 pixels under the title: rows at 36, 139, 242, then 345 with the last 45, and 390 for the rest.
    const int tops[] { 36, 139, 242, 345, 390, 390, 390 };
    std::vector<int> switchTops;
    // x 10 picks the switch that starts a row. Mic 2 and Stereo Out stand further right and are
    // left out, which leaves seven. Taking 2 off a switch's y gives the top of its row.
    for (auto* child : panel.getChildren())
        if (auto* toggle = dynamic_cast<juce::ToggleButton*> (child); toggle != nullptr && toggle->getX() == 10)
        {
            switchTops.push_back (toggle->getY() - 2);
            EXPECT_EQ (toggle->getHeight(), 24) << "controls keep their size";
        }
    EXPECT_EQ (switchTops, std::vector<int> (std::begin (tops), std::end (tops)));
}

TEST (StudioPanel, CloseButtonAndDestructionNotice)
{
    StudioFixture f;
    auto& panel = f.open();
    const juce::Point<float> closeAt { 439.0f, 20.0f };
    uitest::click (panel, closeAt); // nothing assigned: nothing happens

    int children = -1;
    std::vector<StudioPanel*> reported;
    // The children have to be counted in here, because the panel is gone by the time the click
    // returns.
    panel.onPanelDestroyed = [&] (StudioPanel* p) {
        reported.push_back (p);
        children = p->getNumChildComponents();
    };
    // Kept for comparison alone: after the second click it points at a destroyed panel and must
    // not be followed.
    auto* address = &panel;
    // The owner's close destroys the panel from inside the button's own click.
    panel.onCloseClicked = [&f] { f.panel.reset(); };
    uitest::click (panel, closeAt);
    EXPECT_EQ (f.panel, nullptr);
    EXPECT_EQ (reported, std::vector<StudioPanel*> { address });
    EXPECT_EQ (children, 61) << "reported first, before any control goes";
}

namespace
{
using Popup = Tamborn64AudioProcessorEditor::Popup;

// The studio pop-up in an editor at a scale, reached as a user reaches it: gear, then Open Studio.
struct StudioPopupFixture
{
    // The cast leaves `panel` null if the pop-up did not open or holds something else, so the
    // tests assert on it before going on.
    explicit StudioPopupFixture (int scale) : w (scale), panel (dynamic_cast<StudioPanel*> (w.openPopup (3))) {}

    juce::Component* box() const { return w.editor->getPopupCallOut (Popup::studio); }
    // Null when the panel sits straight in the box, which the callers take to mean that there is
    // nothing to scroll.
    juce::Viewport* scroller() const { return panel != nullptr ? uitest::ownerOf<juce::Viewport> (panel) : nullptr; }

    // A control's press point and its whole visible part, in the editor.
    juce::Point<float> pressPointInEditor (const Expected& e) const
    {
        return w.editor->getLocalPoint (panel, pressPoint (e));
    }
    // Brings the control and the area that shows it into editor coordinates and asks whether one
    // holds the other. The scroll bar's strip is left out, as a press there goes to the bar.
    bool fullyShown (const Expected& e) const
    {
        // Clipped first, or the check could fail on the 6 pixels of Stereo Out that lie past the
        // panel's edge and are never visible.
        const auto visible = e.bounds.getIntersection (panel->getLocalBounds());
        const auto inEditor = w.editor->getLocalArea (panel, visible);
        const auto window = scroller() != nullptr ? w.editor->getLocalArea (scroller(), scroller()->getLocalBounds().withTrimmedRight (scroller()->getScrollBarThickness()))
                                                  : w.editor->getLocalArea (box(), box()->getLocalBounds());
        return window.contains (inEditor);
    }
    // Drags the scroll bar's thumb, as a user does, to the top or the bottom of the panel.
    void scrollTo (bool bottom)
    {
        auto& bar = scroller()->getVerticalScrollBar();
        const double total = bar.getMaximumRangeLimit() - bar.getMinimumRangeLimit();
        // The middle of the visible range as a share of the whole, scaled to the bar's length.
        // With, say, 600 of 767 pixels in view at the top and a bar 600 long, that is 300 / 767 x
        // 600, about 235 pixels down.
        const float thumbCentre = (float) ((bar.getCurrentRangeStart() + bar.getCurrentRangeSize() / 2.0) / total * bar.getHeight());
        const auto from = w.editor->getLocalPoint (&bar, juce::Point<float> ((float) bar.getWidth() / 2.0f, thumbCentre));
        // 2000 is more than the whole height of the panel, so the thumb runs up against its end at
        // any of the scales.
        w.window.drag (from, from.translated (0.0f, bottom ? 2000.0f : -2000.0f));
        // The bar tells the viewport through the message loop.
        const int target = bottom ? panel->getHeight() - scroller()->getViewHeight() : 0;
        EXPECT_TRUE (testhelpers::runMessagesUntil ([&] { return scroller()->getViewPositionY() == target; }));
    }

    // Has to stay declared ahead of `panel`: members are initialised in order of declaration, and
    // the initialiser of `panel` calls w.openPopup.
    uitest::WindowedEditor w;
    StudioPanel* panel;
};
} // namespace

TEST (StudioPopup, OpenStudioReplacesTheSettingsAndItsCloseButtonClosesAtOnce)
{
    StudioPopupFixture f (2);
    ASSERT_NE (f.panel, nullptr);
    auto& editor = *f.w.editor;
    EXPECT_FALSE (editor.isPopupOpen (Popup::settings));
    EXPECT_EQ (f.panel->getBounds().getWidth(), 460);
    EXPECT_EQ (f.panel->getBounds().getHeight(), 767);
    EXPECT_EQ (f.panel->getParentComponent(), f.box()) << "room enough at 100 %: no scrolling";
    EXPECT_EQ (&f.box()->getLookAndFeel(), &editor.getLookAndFeel()) << "the editor's own look";

    auto* close = uitest::findByTestName (*f.panel, "studioCloseButton");
    ASSERT_NE (close, nullptr);
    // From this click on f.panel must be taken as gone. The checks ask the editor instead, with no
    // messages run in between.
    f.w.window.click (f.w.pointOn (*close));
    EXPECT_FALSE (editor.isPopupOpen (Popup::studio)) << "at once, not posted";
    EXPECT_EQ (editor.getShownPopupPanel (Popup::studio), nullptr);
}

TEST (StudioPopup, FitsInsideTheEditorAtEveryScaleAndEveryControlStaysReachable)
{
    struct Case
    {
        int scale, editorHeight;
        bool scrolls; // the 807-pixel box is taller than the editor at 75 and 85 %
    };
    // The panel's 767 pixels and a 20-pixel border above and below make 807: more than 706 and
    // 799, less than 940 and 1175.
    for (const Case c : { Case { 0, 706, true }, Case { 1, 799, true }, Case { 2, 940, false }, Case { 3, 1175, false } })
    {
        SCOPED_TRACE (c.scale);
        StudioPopupFixture f (c.scale);
        ASSERT_NE (f.panel, nullptr);
        auto& editor = *f.w.editor;
        ASSERT_EQ (editor.getHeight(), c.editorHeight);
        EXPECT_TRUE (editor.getLocalBounds().contains (f.box()->getBounds())) << f.box()->getBounds().toString();
        EXPECT_EQ (f.scroller() != nullptr, c.scrolls);
        EXPECT_EQ (f.panel->getBounds().getHeight(), 767) << "the panel keeps its layout; the box scrolls it";
        // It hangs from the gear, its 20-pixel border reaching 4 pixels above the button's bottom edge for the
        // arrow, and leaves the button free.
        EXPECT_EQ (f.box()->getY(), editor.gearButtonArea().getBottom() - 4);
        EXPECT_FALSE (f.box()->getBounds().contains (editor.gearButtonArea().getCentre()));

        // Every control, at the top of the panel and then at its bottom, pressed where it shows.
        std::set<juce::String> reached;
        for (const bool bottom : { false, true })
        {
            if (bottom && f.scroller() != nullptr)
                f.scrollTo (true);
            for (const auto& e : expected)
            {
                if (reached.count (e.id) != 0 || ! f.fullyShown (e))
                    continue;
                SCOPED_TRACE (e.id);
                auto* parameter = f.w.processor->parameters.getParameter (e.id);
                const float before = parameter->getValue();
                const auto at = f.pressPointInEditor (e);
                // Hit-testing from the editor down means that anything lying over the control
                // would be found in its place.
                auto* hit = uitest::componentAt (editor, at);
                if (e.kind == Kind::knob)
                {
                    auto* knob = uitest::ownerOf<juce::Slider> (hit);
                    ASSERT_NE (knob, nullptr);
                    EXPECT_EQ (knob->getName(), e.id);
                    f.w.window.drag (at, at.translated (0.0f, before < 0.5f ? -60.0f : 60.0f));
                    EXPECT_NE (parameter->getValue(), before);
                }
                else
                {
                    ASSERT_NE (hit, nullptr);
                    EXPECT_EQ (hit->getComponentID(), e.id);
                    f.w.window.click (at);
                    EXPECT_EQ (parameter->getValue() >= 0.5f, before < 0.5f);
                }
                reached.insert (e.id);
            }
        }
        // The table and numControls have to agree, so a control added to the panel needs a row in
        // the table too.
        EXPECT_EQ (reached.size(), (size_t) StudioPanel::numControls);
        EXPECT_TRUE (editor.isPopupOpen (Popup::studio)) << "presses inside keep it open";
    }
}

TEST (StudioPopup, SnapshotsAt100And75Percent)
{
    for (const int scale : { 2, 0 })
    {
        StudioPopupFixture f (scale);
        ASSERT_NE (f.panel, nullptr);
        const juce::String name = scale == 2 ? "popup-studio-100" : "popup-studio-75";
        EXPECT_TRUE (uitest::writeSnapshot (uitest::render (*f.w.editor), name).existsAsFile());
        // At 75 % one picture cannot show the whole panel, so a second is taken from the bottom.
        // At 100 % there is no viewport and the first is complete.
        if (f.scroller() != nullptr)
        {
            f.scrollTo (true);
            EXPECT_TRUE (uitest::writeSnapshot (uitest::render (*f.w.editor), name + "-scrolled").existsAsFile());
        }
    }
}
