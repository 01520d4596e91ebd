/*
 * Tests the larger pop-up with the full-range gains, the noise gate switch and its threshold.
 * GlobalFixture builds the panel alone; the tests locate its parts by point or by caption name,
 * move them, and compare parameters, colours and rendered pixels. The panel and its look-and-feel
 * share one piece of state, gateThresholdDimmed, which follows the gate and decides how the
 * threshold slider is drawn. The last three tests deal with lifetime and with the pop-up inside a
 * real editor, including a panel that is deleted behind the editor's back.
 */
#include <gtest/gtest.h>

#include "UiTestHelpers.h"
#include "editor/GlobalControlsLookAndFeel.h"
#include "editor/GlobalControlsPanel.h"
#include "editor/Tamborn64AudioProcessorEditor.h"
#include "processor/Tamborn64AudioProcessor.h"

using namespace tamborn64::ui;

namespace
{
struct GlobalFixture
{
    GlobalFixture() : processor (testhelpers::makePreparedProcessor (2, 48000.0, 480)) {}

    // Sets up the panel on the fixture's parameters and look-and-feel. A second call replaces the
    // panel, which ends the life of the references and child pointers obtained from the first.
    GlobalControlsPanel& open()
    {
        panel = std::make_unique<GlobalControlsPanel> (processor->parameters, lookAndFeel);
        panel->setVisible (true);
        return *panel;
    }
    float plain (const char* id) const { return processor->getParameterValue (id); }
    // Gives null both for an empty spot and for a component of another type, so a successful
    // result also confirms what kind of control lies at the point.
    template <typename Type>
    Type* at (juce::Point<float> p) { return dynamic_cast<Type*> (uitest::componentAt (*panel, p)); }
    // Searches the panel's direct children by component name, not by displayed text, and returns
    // the first match or null.
    juce::Label* caption (const juce::String& name)
    {
        for (auto* child : panel->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getName() == name)
                return label;
        return nullptr;
    }

    std::unique_ptr<Tamborn64AudioProcessor> processor;
    // Has to outlive the panel, which uses it for drawing; members are destroyed in reverse order,
    // so it stays above the panel.
    GlobalControlsLookAndFeel lookAndFeel;
    std::unique_ptr<GlobalControlsPanel> panel;
};

constexpr juce::uint32 cream = 0xFFE4D9BD, dimmed = 0xFF6B6152, accent = 0xFFD98A3D;

// One caption and slider pair with the parameter it belongs to. The name serves three checks:
// finding the label, its accessible title and the slider's own name.
struct RowCase
{
    const char* id;
    const char* captionName;
    juce::Rectangle<int> caption, slider;
};
// At 340 x 250: each row a caption over its slider, inset 4 at the left, top and bottom.
const RowCase rows[] {
    { "globalInputGainDb", "Global input gain (dB)", { 14, 38, 312, 18 }, { 18, 60, 308, 28 } },
    { "globalOutputGainDb", "Global output gain (dB)", { 14, 92, 312, 18 }, { 18, 114, 308, 28 } },
    { "noiseGateThresholdDb", "Noise gate threshold (dB)", { 14, 186, 312, 18 }, { 18, 208, 308, 24 } },
};
// The switch lies between the second and third rows and spans the same x range as the sliders, 18
// to 326, which is the panel's width of 340 less its inset of 14.
const juce::Rectangle<int> switchBounds { 18, 154, 308, 28 };

// Pixels near the accent colour (the thumb's outline) inside an area of a rendered panel.
int accentPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    // Counts exact matches, so blended edge pixels are left out. The value fill is left out too:
    // it is drawn partly transparent and comes out darker than the accent, which is why a slider
    // without its thumb can give 0.
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y) == juce::Colour (accent) ? 1 : 0;
    return n;
}
} // namespace

TEST (GlobalControlsPanel, SizeAndRectanglesAt340By250)
{
    GlobalFixture f;
    auto& panel = f.open();
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 340, 250));
    EXPECT_EQ (panel.getComponentID(), "GlobalControlsPanel");
    EXPECT_TRUE (panel.isOpaque());

    auto* heading = f.at<juce::Label> ({ 100.0f, 26.0f });
    ASSERT_NE (heading, nullptr);
    EXPECT_EQ (heading->getBounds(), juce::Rectangle<int> (14, 14, 312, 24));
    EXPECT_EQ (heading->getText(), "GLOBAL CONTROLS");

    // In the first row the caption ends at 38 + 18 = 56 and the slider starts 4 lower, at 60. The
    // last slider is 24 high instead of 28 because it must end at 232, which is 4 above the bottom
    // inset at 250 - 14 = 236.
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.id);
        auto* caption = f.caption (r.captionName);
        ASSERT_NE (caption, nullptr);
        EXPECT_EQ (caption->getBounds(), r.caption);
        EXPECT_EQ (caption->getTitle(), r.captionName);
        auto* slider = f.at<juce::Slider> (r.slider.getCentre().toFloat());
        ASSERT_NE (slider, nullptr);
        EXPECT_EQ (slider->getBounds(), r.slider);
        EXPECT_EQ (slider->getName(), r.captionName);
        EXPECT_EQ (slider->getSliderStyle(), juce::Slider::LinearHorizontal);
        EXPECT_EQ (&slider->getLookAndFeel(), &f.lookAndFeel);
    }
    auto* gate = f.at<juce::ToggleButton> (switchBounds.getCentre().toFloat());
    ASSERT_NE (gate, nullptr);
    EXPECT_EQ (gate->getBounds(), switchBounds);
    EXPECT_EQ (gate->getTitle(), "Noise gate on / off");
    EXPECT_EQ (gate->getButtonText(), "Noise Gate");
}

// The counterpart of the gain pop-up, whose sliders stop at 12 dB: here an input gain of 20 dB is
// shown as it is, and drags reach both ends of the parameters' ranges.
TEST (GlobalControlsPanel, EverySliderAndTheSwitchReachTheirParameterOverTheWholeRange)
{
    GlobalFixture f;
    testhelpers::setPlain (*f.processor, "globalInputGainDb", 20.0f);
    auto& panel = f.open();
    auto* input = f.at<juce::Slider> (rows[0].slider.getCentre().toFloat());
    ASSERT_NE (input, nullptr);
    EXPECT_DOUBLE_EQ (input->getValue(), 20.0) << "out of the gain pop-up's reach, shown here";
    EXPECT_DOUBLE_EQ (input->getMinimum(), -24.0);
    EXPECT_DOUBLE_EQ (input->getMaximum(), 24.0);

    struct Case
    {
        const char* id;
        juce::Rectangle<int> slider;
        float leftEnd, rightEnd;
    };
    const Case cases[] {
        { "globalInputGainDb", rows[0].slider, -24.0f, 24.0f },
        { "globalOutputGainDb", rows[1].slider, -24.0f, 24.0f },
        { "noiseGateThresholdDb", rows[2].slider, -80.0f, -20.0f }, // dimmed while the gate is off, still live
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        uitest::ParameterRecorder recorder (*f.processor);
        const auto centre = c.slider.getCentre().toFloat();
        // The sliders end at x 326 and begin at 18, so 500 and -100 lie well outside on either
        // side. The value has to stop exactly at the end of the range, without wrapping or falling
        // a step short.
        uitest::drag (panel, centre, { 500.0f, centre.y });
        EXPECT_EQ (f.plain (c.id), c.rightEnd);
        uitest::drag (panel, centre, { -100.0f, centre.y });
        EXPECT_EQ (f.plain (c.id), c.leftEnd);
        EXPECT_EQ (recorder.changedIds(), juce::StringArray (c.id));
        // One gesture for each of the two drags, however many value changes a drag makes on its
        // way.
        EXPECT_EQ (recorder.gestureBegins[c.id], 2);
    }

    EXPECT_FLOAT_EQ (f.plain ("noiseGateEnabled"), 0.0f);
    // The first click lands at (172, 168), far to the right of the drawn box, and the second on
    // the box itself. Both must switch the gate, since the whole row takes clicks although only
    // the box is painted.
    uitest::click (panel, switchBounds.getCentre().toFloat());
    EXPECT_FLOAT_EQ (f.plain ("noiseGateEnabled"), 1.0f);
    uitest::click (panel, { 28.0f, 168.0f }); // on the box
    EXPECT_FLOAT_EQ (f.plain ("noiseGateEnabled"), 0.0f);
}

// Dimming is appearance only. With the gate off the threshold row turns dull and loses its thumb,
// but the slider stays enabled so the threshold can be set before the gate is switched on.
TEST (GlobalControlsPanel, ThresholdRowDimsWithTheGateAndFollowsTheHostAtOnce)
{
    GlobalFixture f;
    auto& panel = f.open();
    auto* caption = f.caption ("Noise gate threshold (dB)");
    auto* inputCaption = f.caption ("Global input gain (dB)");
    auto* threshold = f.at<juce::Slider> (rows[2].slider.getCentre().toFloat());
    ASSERT_NE (caption, nullptr);
    ASSERT_NE (threshold, nullptr);
    const auto thresholdArea = rows[2].slider;
    const auto inputArea = rows[0].slider;

    // The gate starts off: dull colours, no thumb, still enabled.
    EXPECT_TRUE (panel.isGateThresholdDimmed());
    // The panel's own state and the flag in the look-and-feel must agree, because the drawing code
    // goes by the flag.
    EXPECT_TRUE (f.lookAndFeel.gateThresholdDimmed);
    EXPECT_EQ (caption->findColour (juce::Label::textColourId), juce::Colour (dimmed));
    EXPECT_EQ (inputCaption->findColour (juce::Label::textColourId), juce::Colour (cream));
    EXPECT_TRUE (threshold->isEnabled());
    auto image = uitest::render (panel);
    EXPECT_EQ (accentPixels (image, thresholdArea), 0);
    EXPECT_GT (accentPixels (image, inputArea), 0) << "the gain sliders keep their thumbs";

    // Host automation switches the gate on: normal colours and the thumb at once.
    f.processor->parameters.getParameter ("noiseGateEnabled")->setValueNotifyingHost (1.0f);
    // Checked straight after the parameter change with no message loop in between; an update that
    // was merely posted would come too late.
    EXPECT_FALSE (panel.isGateThresholdDimmed());
    EXPECT_FALSE (f.lookAndFeel.gateThresholdDimmed);
    EXPECT_EQ (caption->findColour (juce::Label::textColourId), juce::Colour (cream));
    image = uitest::render (panel);
    EXPECT_GT (accentPixels (image, thresholdArea), 0);

    // And off again by a click on the switch.
    uitest::click (panel, switchBounds.getCentre().toFloat());
    EXPECT_EQ (caption->findColour (juce::Label::textColourId), juce::Colour (dimmed));
    EXPECT_EQ (accentPixels (uitest::render (panel), thresholdArea), 0);
}

// Reads single pixels of one rendered panel. The gate is switched on first so that the box carries
// its tick and the threshold row has its normal colours.
TEST (GlobalControlsPanel, ValuesInTheCaptionRowsAndTheSwitchAsItsBoxOnly)
{
    GlobalFixture f;
    testhelpers::setPlain (*f.processor, "noiseGateEnabled", 1.0f);
    auto& panel = f.open();
    const auto image = uitest::render (panel);
    const juce::Colour fill (0xFF1B1815);
    // The box, 20 pixels square at the left of the switch row, ticked; beyond it the panel shows.
    EXPECT_EQ (image.getPixelAt (switchBounds.getX() + 10, switchBounds.getY() + 14), juce::Colour (accent));
    // The box and its outline end about 21 pixels into the row. Starting at 24 keeps clear of that
    // edge, and steps of 3 are narrow enough to meet the letters of a caption if one were drawn.
    for (int x = switchBounds.getX() + 24; x < switchBounds.getRight(); x += 3)
        EXPECT_EQ (image.getPixelAt (x, switchBounds.getY() + 14), fill) << "no caption text at x " << x;

    // Each caption row shows its caption at the left and its value at the right, in the caption's colour.
    for (const auto& r : rows)
    {
        int right = 0;
        // Takes the last 60 columns of the row, x 266 to 325, and counts what differs from the
        // panel's fill. It shows that something is written there, not which number.
        for (int x = r.caption.getRight() - 60; x < r.caption.getRight(); ++x)
            for (int y = r.caption.getY(); y < r.caption.getBottom(); ++y)
                right += image.getPixelAt (x, y) != fill ? 1 : 0;
        EXPECT_GT (right, 20) << r.id << ": its value";
    }
    EXPECT_EQ (image.getPixelAt (0, 100), juce::Colour (0xFF4A3D2C)) << "the frame";
    EXPECT_EQ (image.getPixelAt (339, 249), juce::Colour (0xFF4A3D2C));
}

// Opens and destroys the panel five times over the same processor and look-and-feel, so something
// left behind by one round would meet the next.
TEST (GlobalControlsPanel, DestructionReportsOnceAndTakesItsLabelsAlong)
{
    GlobalFixture f;
    for (int i = 0; i < 5; ++i)
    {
        auto& panel = f.open();
        std::vector<juce::Component::SafePointer<juce::Component>> children;
        for (auto* child : panel.getChildren())
            children.emplace_back (child);
        // Counted before the reset: 1 heading + 3 captions + 3 sliders + 1 switch = 8. Without
        // this check an empty list would let the loop at the end pass unnoticed.
        EXPECT_EQ (children.size(), 8u) << "heading, three captions, three sliders, the switch";
        std::vector<GlobalControlsPanel*> reported;
        panel.onPanelDestroyed = [&reported] (GlobalControlsPanel* p) { reported.push_back (p); };
        // Kept for comparison alone. After the reset it points at a destroyed panel and must not
        // be dereferenced.
        auto* address = &panel;
        f.panel.reset();
        EXPECT_EQ (reported, std::vector<GlobalControlsPanel*> { address });
        for (auto& child : children)
            EXPECT_EQ (child.getComponent(), nullptr);
    }
}

// The editor must notice a panel's destruction by itself, remove the surrounding box and forget
// its pointers; otherwise later presses would reach for a deleted panel.
TEST (GlobalControlsPopup, APanelDestroyedWithoutItsCloseTakesItsBoxAlong)
{
    uitest::WindowedEditor w (2);
    auto& editor = *w.editor;
    // Taken before the pop-up opens, so that the comparison after the deletion reveals a component
    // left behind in the editor.
    const int children = editor.getNumChildComponents();
    auto* panel = w.openPopup (1);
    ASSERT_NE (panel, nullptr);
    // A SafePointer, because the box is expected to be deleted along with the panel and a plain
    // pointer could not tell.
    juce::Component::SafePointer<juce::Component> box (editor.getPopupCallOut (Tamborn64AudioProcessorEditor::Popup::globalControls));
    ASSERT_NE (box.getComponent(), nullptr);

    delete panel; // as if something other than the close routine destroyed it
    EXPECT_EQ (box.getComponent(), nullptr) << "no box left pointing at a panel that is gone";
    EXPECT_FALSE (editor.isPopupOpen (Tamborn64AudioProcessorEditor::Popup::globalControls));
    EXPECT_EQ (editor.getShownPopupPanel (Tamborn64AudioProcessorEditor::Popup::globalControls), nullptr);
    EXPECT_EQ (editor.getNumChildComponents(), children);

    // Presses on the editor and the buttons go on as before.
    w.window.click ({ 600.0f, 500.0f });
    ASSERT_NE (w.openPopup (1), nullptr);
    // The global controls are open at this moment, so the press has to close them and bring up the
    // gain pop-up in their place.
    w.window.click (w.slidersButton());
    EXPECT_TRUE (editor.isPopupOpen (Tamborn64AudioProcessorEditor::Popup::gain)) << "the button replaces them";
}

TEST (GlobalControlsPopup, SnapshotsAt100PercentGateOffAndOn)
{
    for (const bool gateOn : { false, true })
    {
        // A new editor and processor for each gate state, so the second picture carries nothing
        // over from the first.
        uitest::WindowedEditor w (2);
        testhelpers::setPlain (*w.processor, "noiseGateEnabled", gateOn ? 1.0f : 0.0f);
        testhelpers::setPlain (*w.processor, "globalInputGainDb", 20.0f);
        testhelpers::setPlain (*w.processor, "noiseGateThresholdDb", -45.3f);
        auto* panel = w.openPopup (1);
        ASSERT_NE (panel, nullptr);
        auto* box = w.editor->getPopupCallOut (Tamborn64AudioProcessorEditor::Popup::globalControls);
        // The panel's width of 340 plus the call-out box's 16-pixel border on both sides, 372 in
        // all.
        EXPECT_EQ (box->getBounds().getWidth(), 340 + 32);
        EXPECT_TRUE (w.editor->getLocalBounds().contains (box->getBounds()));
        const auto image = uitest::render (*w.editor);
        EXPECT_TRUE (uitest::writeSnapshot (image, gateOn ? "popup-global-100-gate-on" : "popup-global-100-gate-off").existsAsFile());
    }
}
