/*
 * Tests the gain pop-up in two settings: a panel built alone over a prepared processor, and the
 * same panel opened in a call-out box by a complete editor. GainFixture builds the standalone
 * panel; the tests find its sliders and button by hit-testing fixed points, simulate drags and
 * clicks on them, and read the outcome from the processor's parameters and a ParameterRecorder.
 * The rule behind much of it is that the sliders span -12 to +12 dB while the gain parameters
 * reach further, so merely showing a value must leave the parameter alone. The last two tests open
 * the pop-up through WindowedEditor instead.
 */
#include <gtest/gtest.h>

#include "UiTestHelpers.h"
#include "editor/GainPopupPanel.h"
#include "editor/GlobalControlsLookAndFeel.h"
#include "editor/Tamborn64AudioProcessorEditor.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <cmath>

using namespace tamborn64::ui;

namespace
{
// A gain pop-up on a new processor, built the way the editor builds one each time it opens.
struct GainFixture
{
    GainFixture() : processor (testhelpers::makePreparedProcessor (2, 48000.0, 480)) {}

    // Builds a fresh panel and drops an earlier one, so references and slider pointers taken
    // before the call no longer hold. The sliders take up the parameters' values here; a test that
    // needs a special starting value sets it first.
    GainPopupPanel& open()
    {
        panel = std::make_unique<GainPopupPanel> (processor->parameters, lookAndFeel);
        panel->setVisible (true);
        return *panel;
    }
    // The value in the parameter's own unit, dB for the two gains, not the 0 to 1 a host works
    // with.
    float plain (const char* id) const { return processor->getParameterValue (id); }
    // Null when the component at the point is something other than a slider, so callers assert on
    // the result before using it.
    juce::Slider* sliderAt (juce::Point<float> p) { return dynamic_cast<juce::Slider*> (uitest::componentAt (*panel, p)); }

    // Declared first and therefore destroyed last: the panel is built on this processor's
    // parameters and has to go before them.
    std::unique_ptr<Tamborn64AudioProcessor> processor;
    GlobalControlsLookAndFeel lookAndFeel; // outlives the panel, as the editor's does
    std::unique_ptr<GainPopupPanel> panel;
};

// Points in panel coordinates at 170 x 270. The input slider (32, 54, 32, 152) has its centre at x
// 32 + 16 = 48 and y 54 + 76 = 130; the output slider is 73 pixels further right. The drags and
// clicks below miss their targets if the layout moves and these stay.
const juce::Point<float> inputCentre { 48.0f, 130.0f }, outputCentre { 121.0f, 130.0f }, moreCentre { 85.0f, 245.0f };
} // namespace

TEST (GainPopupPanel, SizeAndRectanglesAt170By270)
{
    GainFixture f;
    auto& panel = f.open();
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 170, 270));
    EXPECT_EQ (panel.getComponentID(), "GainPopupPanel");
    EXPECT_TRUE (panel.isOpaque());

    // With an inset of 12 the content is 170 - 24 = 146 wide, split into two columns of 73
    // starting at x 12 and 85. The sliders fill the height between caption and value: 36 + 18 = 54
    // down to 206, which is 152.
    const auto& l = panel.getLayout();
    EXPECT_EQ (l.heading, juce::Rectangle<int> (12, 12, 146, 20));
    EXPECT_EQ (l.input.caption, juce::Rectangle<int> (12, 36, 73, 18));
    EXPECT_EQ (l.output.caption, juce::Rectangle<int> (85, 36, 73, 18));
    EXPECT_EQ (l.input.value, juce::Rectangle<int> (12, 206, 73, 18));
    EXPECT_EQ (l.output.value, juce::Rectangle<int> (85, 206, 73, 18));

    auto* input = f.sliderAt (inputCentre);
    auto* output = f.sliderAt (outputCentre);
    ASSERT_NE (input, nullptr);
    ASSERT_NE (output, nullptr);
    // A 32-pixel slider in a 73-pixel column leaves 41 over; half of that, rounded down, is 20, so
    // x is 12 + 20 = 32 here and 85 + 20 = 105 for the output.
    EXPECT_EQ (input->getBounds(), juce::Rectangle<int> (32, 54, 32, 152));
    EXPECT_EQ (output->getBounds(), juce::Rectangle<int> (105, 54, 32, 152));
    EXPECT_EQ (input->getTitle(), "Input gain (dB)");
    EXPECT_EQ (output->getDescription(), "Output gain (dB)");
    for (auto* slider : { input, output })
    {
        EXPECT_EQ (slider->getSliderStyle(), juce::Slider::LinearVertical);
        EXPECT_EQ (slider->getTextBoxWidth(), 0);
        EXPECT_EQ (&slider->getLookAndFeel(), &f.lookAndFeel);
        EXPECT_FALSE (slider->getVelocityBasedMode());
    }

    auto* more = dynamic_cast<juce::TextButton*> (uitest::componentAt (panel, moreCentre));
    ASSERT_NE (more, nullptr);
    EXPECT_EQ (more->getBounds(), juce::Rectangle<int> (12, 232, 146, 26));
    EXPECT_EQ (more->getButtonText(), "MORE...");
    EXPECT_EQ (more->getTitle(), "More global controls");
    EXPECT_EQ (more->getTooltip(), "Noise gate and other global controls");
    EXPECT_FALSE (more->getWantsKeyboardFocus());
}

// The 12-pixel inset takes 24 from both dimensions. A width of 20 or a height of 23 would leave -4
// or -1, and the children must end up with a size of zero in that direction. The other direction
// is left unasserted, since it may still have room.
TEST (GainPopupPanel, APanelTooSmallForItsInsetLaysItsChildrenOutEmpty)
{
    GainFixture f;
    auto& panel = f.open();
    struct Case
    {
        int width, height;
        bool zeroWidth, zeroHeight;
    };
    for (const Case c : { Case { 20, 270, true, false }, Case { 170, 23, false, true }, Case { 0, 0, true, true } })
    {
        panel.setSize (c.width, c.height);
        for (auto* child : panel.getChildren())
        {
            if (c.zeroWidth)
                EXPECT_EQ (child->getWidth(), 0) << c.width << " x " << c.height;
            if (c.zeroHeight)
                EXPECT_EQ (child->getHeight(), 0) << c.width << " x " << c.height;
        }
    }
}

// Guards the difference between showing and writing. An input gain of 20 dB appears as 12 on the
// slider, yet the parameter keeps 20 through opening, painting and resizing, until a user gesture
// moves the slider.
TEST (GainPopupPanel, AParameterBeyondTwelveDbStaysUntilTheSliderMoves)
{
    GainFixture f;
    testhelpers::setPlain (*f.processor, "globalInputGainDb", 20.0f);
    testhelpers::setPlain (*f.processor, "globalOutputGainDb", -18.5f);
    // Created after the starting values are set and before the panel opens, so a gesture begun
    // while the panel is being built would be recorded as well.
    uitest::ParameterRecorder recorder (*f.processor);
    auto& panel = f.open();
    auto* input = f.sliderAt (inputCentre);
    auto* output = f.sliderAt (outputCentre);
    ASSERT_NE (input, nullptr);
    ASSERT_NE (output, nullptr);

    EXPECT_DOUBLE_EQ (input->getMinimum(), -12.0);
    EXPECT_DOUBLE_EQ (input->getMaximum(), 12.0);
    EXPECT_DOUBLE_EQ (input->getInterval(), 0.1);
    EXPECT_DOUBLE_EQ (input->getValue(), 12.0) << "pinned at the top end";
    EXPECT_DOUBLE_EQ (output->getValue(), -12.0) << "pinned at the bottom end";
    uitest::render (panel);
    panel.setSize (170, 270);
    EXPECT_FLOAT_EQ (f.plain ("globalInputGainDb"), 20.0f);
    EXPECT_FLOAT_EQ (f.plain ("globalOutputGainDb"), -18.5f);

    // Moved elsewhere while the pop-up is open: the slider stays at its end and writes nothing back.
    testhelpers::setPlain (*f.processor, "globalInputGainDb", 16.0f);
    EXPECT_DOUBLE_EQ (input->getValue(), 12.0);
    EXPECT_FLOAT_EQ (f.plain ("globalInputGainDb"), 16.0f);
    EXPECT_TRUE (recorder.gestureBegins.empty());

    // The first move of the slider brings the parameter into its span.
    uitest::drag (panel, inputCentre, inputCentre.translated (0.0f, 10.0f));
    const float moved = f.plain ("globalInputGainDb");
    EXPECT_LE (moved, 12.0f);
    EXPECT_GE (moved, -12.0f);
    // The slider holds a double and the parameter a float, so the two agree only to within
    // rounding.
    EXPECT_NEAR (moved, input->getValue(), 1e-5);
    EXPECT_EQ (recorder.gestureBegins["globalInputGainDb"], 1);
    EXPECT_EQ (recorder.gestureEnds["globalInputGainDb"], 1);
    EXPECT_FLOAT_EQ (f.plain ("globalOutputGainDb"), -18.5f);
}

// The six cases share one panel. They rely on the double click that ends each pass to put the gain
// back to 0 dB for a later drag of the same slider.
TEST (GainPopupPanel, DragsReachExactlyTwelveDbInTenthsAndDoubleClickReturnsToZero)
{
    GainFixture f;
    auto& panel = f.open();
    struct Case
    {
        const char* id;
        juce::Point<float> centre;
        float toY;
        float expected; // NaN: anywhere inside, on a 0.1 dB step
    };
    // NaN compares unequal even to itself, so the loop has to recognise this marker with
    // std::isnan.
    const float inside = std::numeric_limits<float>::quiet_NaN();
    // The sliders cover y 54 to 206. Targets of -80 and -5 lie above that and must give +12
    // exactly, 260 and 400 lie below it and must give -12, while 97 and 171 stop on the track.
    const Case cases[] {
        { "globalInputGainDb", inputCentre, -80.0f, 12.0f },  { "globalInputGainDb", inputCentre, 400.0f, -12.0f },
        { "globalOutputGainDb", outputCentre, -5.0f, 12.0f }, { "globalOutputGainDb", outputCentre, 260.0f, -12.0f },
        { "globalInputGainDb", inputCentre, 97.0f, inside },  { "globalOutputGainDb", outputCentre, 171.0f, inside },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " to " + juce::String (c.toY));
        uitest::ParameterRecorder recorder (*f.processor);
        uitest::drag (panel, c.centre, { c.centre.x, c.toY });
        const float value = f.plain (c.id);
        if (std::isnan (c.expected))
        {
            // Half a step: the smallest value off zero is 0.1, so anything above 0.05 means the
            // slider moved.
            EXPECT_GT (std::abs (value), 0.05f) << "moved away from 0 dB";
            EXPECT_LT (std::abs (value), 12.0f);
            EXPECT_NEAR (value * 10.0f, std::round (value * 10.0f), 1e-3f);
        }
        else
            EXPECT_EQ (value, c.expected);
        // Checked before the double click, so the list holds what the drag alone changed; the
        // other gain must not appear in it.
        EXPECT_EQ (recorder.changedIds(), juce::StringArray (c.id));

        uitest::doubleClick (panel, c.centre);
        EXPECT_FLOAT_EQ (f.plain (c.id), 0.0f) << "the parameter's default";
    }
}

// The value is rounded to tenths before its sign is chosen. So -0.04 becomes plain 0.0 without a
// minus, while -0.06 rounds to -0.1 and keeps it. The text is not limited to the slider's span: 20
// gives +20.0.
TEST (GainPopupPanel, FormatGainDb)
{
    const std::pair<double, const char*> cases[] {
        { 6.0, "+6.0 dB" },     { -12.0, "-12.0 dB" }, { 12.0, "+12.0 dB" }, { -0.04, "0.0 dB" },
        { 0.04, "0.0 dB" },     { 0.0, "0.0 dB" },     { -0.0, "0.0 dB" },   { 0.06, "+0.1 dB" },
        { -0.06, "-0.1 dB" },   { 3.14, "+3.1 dB" },   { -7.86, "-7.9 dB" }, { 20.0, "+20.0 dB" },
        { 1e-12, "0.0 dB" },    { -1e-12, "0.0 dB" },
    };
    for (auto [value, text] : cases)
        EXPECT_EQ (GainPopupPanel::formatGainDb (value), juce::String (text)) << value;
}

TEST (GainPopupPanel, MoreCallsItsCallbackOnceAndNothingWithoutOne)
{
    GainFixture f;
    auto& panel = f.open();
    uitest::click (panel, moreCentre); // nothing assigned: nothing happens
    int calls = 0;
    panel.onMore = [&calls] { ++calls; };
    uitest::click (panel, moreCentre);
    EXPECT_EQ (calls, 1);
    // The value row ends at 206 + 18 = 224 and the button starts at 232, so y 229 hits neither.
    uitest::click (panel, { 85.0f, 229.0f }); // the gap above the button
    EXPECT_EQ (calls, 1);
}

// Follows one pop-up through its life in a real editor: placement, a drag that becomes a single
// undo entry, then replacement by the global controls. The order matters, because the panel
// pointer is no longer valid after the second openPopup.
TEST (GainPopup, OpensAtTheSlidersButtonInItsLookAndMoreLeadsOnToTheGlobalControls)
{
    uitest::WindowedEditor w (2);
    auto& editor = *w.editor;
    auto* panel = dynamic_cast<GainPopupPanel*> (w.openPopup (0));
    ASSERT_NE (panel, nullptr);
    auto* box = editor.getPopupCallOut (Tamborn64AudioProcessorEditor::Popup::gain);
    ASSERT_NE (box, nullptr);
    EXPECT_NE (dynamic_cast<GlobalControlsLookAndFeel*> (&box->getLookAndFeel()), nullptr);
    EXPECT_EQ (&box->getLookAndFeel(), &panel->getLookAndFeel()) << "the panel inherits the box's look";
    EXPECT_EQ (panel->getParentComponent(), box);
    // The framework keeps its 16-pixel arrow as the border around the 170 x 270 panel.
    EXPECT_EQ (box->getBounds().getWidth(), 202);
    EXPECT_EQ (box->getBounds().getHeight(), 302);
    EXPECT_TRUE (editor.getLocalBounds().contains (box->getBounds()));
    // Rectangles that merely touch do not intersect. Growing the box by one pixel lets a box that
    // sits flush against the button pass.
    EXPECT_TRUE (box->getBounds().expanded (1).intersects (editor.slidersButtonArea())) << "beside its button";

    // A drag in the pop-up is one edit of the input gain.
    uitest::ParameterRecorder recorder (*w.processor);
    // From the middle of the 170 x 270 panel, (85, 135), this offset reaches (48, 130), the same
    // point as inputCentre.
    const auto input = w.pointOn (*panel).translated (-37.0f, -5.0f);
    w.window.drag (input, input.translated (0.0f, 400.0f));
    EXPECT_FLOAT_EQ (w.processor->getParameterValue ("globalInputGainDb"), -12.0f);
    EXPECT_EQ (recorder.changedIds(), juce::StringArray ("globalInputGainDb"));
    EXPECT_EQ (editor.getUndoHistorySize(), 1u);

    // MORE... is posted: the panel is still there right after its click, then the global controls replace it.
    juce::Component::SafePointer<juce::Component> gain (panel);
    auto* global = w.openPopup (1);
    // The SafePointer turns null when the component is deleted, so this shows that the gain panel
    // is really gone and not just hidden.
    EXPECT_EQ (gain.getComponent(), nullptr);
    ASSERT_NE (global, nullptr);
    EXPECT_FALSE (editor.isPopupOpen (Tamborn64AudioProcessorEditor::Popup::gain));
    EXPECT_EQ (global->getComponentID(), "GlobalControlsPanel");
}

TEST (GainPopup, SnapshotAt100Percent)
{
    uitest::WindowedEditor w (2);
    testhelpers::setPlain (*w.processor, "globalInputGainDb", 20.0f); // shown pinned at +12.0 dB
    testhelpers::setPlain (*w.processor, "globalOutputGainDb", -3.5f);
    auto* panel = w.openPopup (0);
    ASSERT_NE (panel, nullptr);
    // Opening the pop-up must not write the pinned 12 back over the 20.
    EXPECT_FLOAT_EQ (w.processor->getParameterValue ("globalInputGainDb"), 20.0f);
    const auto image = uitest::render (*w.editor);
    // Asserts that the picture was written, not what it shows.
    EXPECT_TRUE (uitest::writeSnapshot (image, "popup-gain-100").existsAsFile());
}
