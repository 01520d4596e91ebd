/*
 * Checks the strip along the top of the editor: where its controls sit and what they are called,
 * how they answer the mouse, how its meters move and what it paints. Layout tests compare
 * components and a static registry of named rectangles with numbers scaled from the artwork. Meter
 * tests call the static level functions, then push blocks through the processor and tick the timer
 * by hand. Painting tests render to an image and compare single pixels with computed blends. The
 * registry is shared across the process, and its areas appear when a top bar is laid out.
 */
#include <gtest/gtest.h>

#include "MessageLoop.h"
#include "UiTestHelpers.h"
#include "editor/ArtworkImages.h"
#include "editor/Tamborn64AudioProcessorEditor.h"
#include "editor/TopBarComponent.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <cmath>
#include <typeinfo>
#include <limits>
#include <map>

using namespace tamborn64::ui;

namespace
{
// In the first table the name is both a child's test name and its key in the registry; in the
// second it is the key alone.
struct NamedRect
{
    const char* name;
    // Width and height follow from the rounded edges. The gear button spans x 1448 to 1514 at full
    // width; these scale to 929.7 and 972.1, so x is 930 and the width is 972 - 930 = 42.
    juce::Rectangle<int> bounds;
};

// Worked out from the artwork rectangles at s = 1245 / 1939, each edge rounded to nearest, ties to even.
const NamedRect controlsAt1245[] {
    { "presetBox", { 487, 4, 294, 69 } },
    { "previousPresetButton", { 485, 29, 39, 42 } },
    { "nextPresetButton", { 749, 24, 39, 35 } },
    { "loadPresetButton", { 328, 25, 28, 33 } },
    { "savePresetButton", { 380, 25, 28, 33 } },
    { "deletePresetButton", { 431, 25, 28, 33 } },
    { "slidersButton", { 814, 24, 35, 35 } },
    { "gearButton", { 930, 28, 42, 35 } },
};
const NamedRect registryOnlyAt1245[] {
    { "rightRail", { 1095, 3, 26, 81 } },
    { "gearGlyph", { 936, 29, 24, 24 } },
    { "inputMeter", { 1087, 37, 13, 39 } },
    { "outputMeter", { 1159, 37, 13, 39 } },
};
// Stands apart from the tables because the test finds this button by its type rather than by a
// test name.
const juce::Rectangle<int> revertAt1245 { 871, 24, 35, 35 };

// The reference points into the editor's component tree, so it must not outlive the fixture.
// EXPECT is used because gtest's ASSERT macros return without a value and do not compile in a
// function that returns one.
TopBarComponent& topBarOf (Tamborn64AudioProcessorEditor& editor)
{
    auto* topBar = uitest::findChild<TopBarComponent> (editor);
    EXPECT_NE (topBar, nullptr);
    return *topBar;
}

// Converting to float first keeps half pixels: x 814 with width 35 gives 831.5.
juce::Point<float> centreOf (const juce::Rectangle<int>& r) { return r.toFloat().getCentre(); }

// One cycle of a 100 Hz square wave of this level on both channels: the processor's input peak is the level.
void playLevel (Tamborn64AudioProcessor& processor, float level)
{
    // At the 48 kHz set in prepare, 480 samples last 10 ms, one cycle of 100 Hz. It is also the
    // prepared block size, so a call delivers exactly one full block.
    juce::AudioBuffer<float> buffer (2, 480);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 480; ++i)
            buffer.setSample (ch, i, (i < 240 ? 1.0f : -1.0f) * level);
    // processBlock works in place and leaves its output in the buffer, so the input is built anew
    // on each call. The empty MIDI buffer is there because the signature needs one.
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

// At unity input gain the input meter reads the samples' own peak.
void prepare (Tamborn64AudioProcessor& processor)
{
    processor.setParameterPlainValue ("globalInputGainDb", 0.0f);
    // Channels, rate and block size are set before prepareToPlay, and both calls get the same
    // 48000 and 480.
    processor.setPlayConfigDetails (2, 2, 48000.0, 480);
    processor.prepareToPlay (48000.0, 480);
}

// A pixel after a fill of `colour` at `alpha` over `base`, as the renderer blends it.
juce::Colour blended (juce::Colour base, juce::Colour colour, int alpha)
{
    // Dividing by 255.0 keeps the fraction until the final rounding. Black at alpha 199 over a
    // channel of 200 gives 200 - 156.08 = 43.92, stored as 44.
    const auto mix = [alpha] (int b, int c) { return (juce::uint8) std::lround (b + (c - b) * alpha / 255.0); };
    return juce::Colour (mix (base.getRed(), colour.getRed()), mix (base.getGreen(), colour.getGreen()),
                         mix (base.getBlue(), colour.getBlue()));
}

// Compares red, green and blue and leaves alpha out. The tolerance of 2 steps allows for a
// renderer that rounds a blend slightly differently from the formula above.
void expectNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance);
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance);
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance);
}
} // namespace

TEST (TopBar, ControlsSitOnTheirArtworkAt1245AndCarryTheirNames)
{
    uitest::EditorFixture f (2);
    auto& topBar = topBarOf (*f.editor);
    // The strip is 131 artwork pixels high, and 131 x 1245 / 1939 = 84.1, hence 84. The rectangles
    // below hold for this size alone, so the test stops here if it differs.
    ASSERT_EQ (topBar.getBounds(), juce::Rectangle<int> (0, 0, 1245, 84));

    for (const auto& c : controlsAt1245)
    {
        SCOPED_TRACE (c.name);
        auto* control = uitest::findByTestName (topBar, c.name);
        ASSERT_NE (control, nullptr);
        EXPECT_EQ (control->getParentComponent(), &topBar);
        EXPECT_EQ (control->getBounds(), c.bounds);
        EXPECT_EQ (TopBarComponent::findNamedArea (c.name), c.bounds);
        // The control under the middle of its rectangle is the one carrying the name.
        auto* found = uitest::componentAt (*f.editor, centreOf (c.bounds));
        // The hit may land on a child of the control, such as the label inside the combo box, so a
        // descendant counts as well.
        EXPECT_TRUE (found == control || control->isParentOf (found)) << typeid (*found).name();
    }
    for (const auto& c : registryOnlyAt1245)
        EXPECT_EQ (TopBarComponent::findNamedArea (c.name), c.bounds) << c.name;

    auto* revert = uitest::findChild<RevertIconButton> (topBar);
    ASSERT_NE (revert, nullptr);
    EXPECT_EQ (revert->getBounds(), revertAt1245);
    EXPECT_EQ (TopBarComponent::findNamedArea ("revertButton"), revertAt1245);
    EXPECT_EQ (revert->getButtonText(), "Revert last edit");
    EXPECT_EQ (revert->getTooltip(), "Undo the last control edit");
    EXPECT_FALSE (revert->getWantsKeyboardFocus());

    // The pop-ups' anchors, in editor coordinates (the top bar sits at the origin).
    EXPECT_EQ (f.editor->gearButtonArea(), juce::Rectangle<int> (930, 28, 42, 35));
    EXPECT_EQ (f.editor->slidersButtonArea(), juce::Rectangle<int> (814, 24, 35, 35));

    auto& box = topBar.getPresetBox();
    // getLookAndFeel returns the base class, so the cast also proves that the box carries the top
    // bar's own look and not an inherited one.
    auto* comboLook = dynamic_cast<TopBarComponent::TopBarComboBoxLookAndFeel*> (&box.getLookAndFeel());
    ASSERT_NE (comboLook, nullptr);
    EXPECT_NEAR (comboLook->fontHeight, 32.0f * 1245.0f / 1939.0f, 1.0e-4f); // 20.55
    // Asks for the font the way the combo box does, which shows that the scaled height in the
    // field reaches the font.
    EXPECT_NEAR (comboLook->getComboBoxFont (box).getHeight(), 20.5467f, 1.0e-3f);
}

// The tooltip doubles as the accessible title and description, so the three are compared with the
// same text. The two arrow buttons are expected to have none of them.
TEST (TopBar, TooltipsTitlesAndTheDisabledDeleteButton)
{
    uitest::EditorFixture f (2);
    auto& topBar = topBarOf (*f.editor);
    const std::pair<const char*, const char*> cases[] {
        { "previousPresetButton", "" },
        { "nextPresetButton", "" },
        { "loadPresetButton", "Load user preset" },
        { "savePresetButton", "Save current settings as user preset" },
        { "deletePresetButton", "Delete selected user preset" },
        { "slidersButton", "Input / Output gain" },
        { "gearButton", "Settings" },
    };
    for (auto [name, tip] : cases)
    {
        SCOPED_TRACE (name);
        // The cast yields null for a missing name and for a component of another type; the
        // assertion below stops on either.
        auto* button = dynamic_cast<juce::TextButton*> (uitest::findByTestName (topBar, name));
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getTooltip(), tip);
        EXPECT_EQ (button->getTitle(), tip);
        EXPECT_EQ (button->getDescription(), tip);
        EXPECT_TRUE (button->getButtonText().isEmpty());
        // Wrapping the name in juce::String compares the text; two plain char pointers would
        // compare addresses. Among these buttons, delete is the one that starts disabled.
        EXPECT_EQ (button->isEnabled(), juce::String (name) != "deletePresetButton");
    }
}

TEST (TopBar, AtFullArtworkWidthTheMappingIsTheShiftedIdentity)
{
    // Declared first so that it is destroyed last, after the processor and the top bar.
    testhelpers::TemporaryHome home;
    auto processor = std::unique_ptr<Tamborn64AudioProcessor> (dynamic_cast<Tamborn64AudioProcessor*> (createPluginFilter()));
    // Editors created by earlier tests in the same process may have left their areas in the static
    // registry, which would spoil the check for an empty one below.
    TopBarComponent::getNamedAreas().clear();
    TopBarComponent topBar (*processor, {}, {});
    // Nothing is registered before the first layout: an anchor then is an empty rectangle at the origin.
    EXPECT_EQ (TopBarComponent::findNamedArea ("gearButton"), juce::Rectangle<int>());
    // setBounds calls resized at once, which fills the registry. With width 1939 the scale is 1,
    // so a rectangle is its artwork position less the strip's origin (21, 331): the gear button at
    // (1448, 44) lies at (1469, 375) in the artwork.
    topBar.setBounds (0, 0, 1939, 131);
    EXPECT_EQ (uitest::findByTestName (topBar, "presetBox")->getBounds(), juce::Rectangle<int> (759, 6, 458, 108));
    EXPECT_EQ (TopBarComponent::findNamedArea ("gearButton"), juce::Rectangle<int> (1448, 44, 66, 54));
    EXPECT_EQ (TopBarComponent::findNamedArea ("inputMeter"), juce::Rectangle<int> (1693, 58, 21, 61));
    // The eight controls, the four registry-only areas and the revert button make 13.
    EXPECT_EQ (TopBarComponent::getNamedAreas().size(), 13u);
}

TEST (TopBar, NamedAreaRegistryReplacesByExactNameAndAppendsOtherwise)
{
    auto& areas = TopBarComponent::getNamedAreas();
    // A copy, not a reference, so the clear below leaves it intact and the shared registry can be
    // put back at the end.
    const auto saved = areas;
    areas.clear();
    TopBarComponent::setNamedArea ("gearButton", { 1, 2, 3, 4 });
    TopBarComponent::setNamedArea ("GearButton", { 5, 6, 7, 8 });
    // Same key as the first call, so it overwrites that entry and the size stays at 2. The
    // capitalised name is a separate key, and the prefix "gear" matches neither.
    TopBarComponent::setNamedArea ("gearButton", { 9, 10, 11, 12 });
    ASSERT_EQ (areas.size(), 2u);
    EXPECT_EQ (TopBarComponent::findNamedArea ("gearButton"), juce::Rectangle<int> (9, 10, 11, 12));
    EXPECT_EQ (TopBarComponent::findNamedArea ("GearButton"), juce::Rectangle<int> (5, 6, 7, 8));
    EXPECT_EQ (TopBarComponent::findNamedArea ("gear"), juce::Rectangle<int>());
    areas = saved;
}

TEST (TopBar, MeterSegmentsFiveDecibelsEachFromMinus60ToFullScale)
{
    struct Case
    {
        // Linear level, where 4.0 is full scale on the meter.
        float level;
        int segments;
    };
    // level = 4 x 10^(dB / 20); segments = round ((max (dB, -60) + 60) / 5).
    const Case cases[] {
        { 0.0f, 0 }, { std::numeric_limits<float>::quiet_NaN(), 0 }, { std::numeric_limits<float>::infinity(), 0 },
        { -1.0f, 0 }, { 1.0e-9f, 0 },
        { 0.004f, 0 },   // -60 dB
        { 0.0071f, 1 },  // -55.02 dB
        { 0.04f, 4 },    // -40 dB
        { 0.4f, 8 },     // -20 dB
        { 1.0f, 10 },    // -12.04 dB: 9.59 segments
        { 2.0f, 11 },    // -6.02 dB: 10.80
        { 4.0f, 12 },    // full scale
        { 8.0f, 12 },
    };
    // The last case shows a ceiling beyond the formula: 8.0 is +6.02 dB, which would make 66.02 /
    // 5 = 13.2 segments, yet 12 is expected. NaN and infinity count as silence, so a broken sample
    // value does not light the meter.
    for (const auto& c : cases)
        EXPECT_EQ (TopBarComponent::meterSegmentsForLevel (c.level), c.segments) << c.level;
}

TEST (TopBar, MeterBallisticsRiseAtOnceAndFallBy072PerTick)
{
    struct Case
    {
        // The previously shown level is multiplied by 0.72, and the larger of that and the new
        // level wins: 3.0 over 4.0 stays 3.0 because the fall reaches just 2.88.
        float newLevel, shown, expected;
    };
    // Both are taken as a new level of 0, so NaN over 1.0 falls to 0.72 and infinity does not jump
    // to the ceiling of 4. The shown level is limited to that range too: 10.0 falls from 4 to
    // 2.88.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Case cases[] {
        { 4.0f, 0.0f, 4.0f },     { 0.0f, 4.0f, 2.88f },    { 0.0f, 2.88f, 2.0736f }, { 0.0f, 2.0736f, 1.492992f },
        { 1.0f, 4.0f, 2.88f },    { 3.0f, 4.0f, 3.0f },     { 5.0f, 0.0f, 4.0f },     { 0.0f, 10.0f, 2.88f },
        { nan, 1.0f, 0.72f },     { -1.0f, 1.0f, 0.72f },   { inf, 0.0f, 0.0f },      { 0.5f, -3.0f, 0.5f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (TopBarComponent::meterBallistics (c.newLevel, c.shown), c.expected, 1.0e-6f)
            << c.newLevel << " over " << c.shown;
}

TEST (TopBar, TheTimerShowsTheProcessorsPeaksAndLetsThemFall)
{
    uitest::EditorFixture f (2);
    auto& topBar = topBarOf (*f.editor);
    prepare (*f.processor);
    playLevel (*f.processor, 1.0f);
    // Calling the callback directly makes one tick per call, so the test does not depend on real
    // time.
    topBar.timerCallback();
    EXPECT_FLOAT_EQ (topBar.getShownLevel (0), 1.0f);
    EXPECT_EQ (topBar.getLitSegments (0), 10);

    // Silence from here on: 0.72, 0.5184, 0.373248, 0.26873856 of the peak on the following ticks.
    const std::pair<float, int> falling[] { { 0.72f, 9 }, { 0.5184f, 8 }, { 0.373248f, 8 }, { 0.26873856f, 7 } };
    for (auto [level, segments] : falling)
    {
        // A silent block before each tick gives the processor a new peak of zero, leaving the fall
        // as the one thing that moves the meter. The levels 0.5184 and 0.373248 come to 8.45 and
        // 7.88 segments, so both show 8.
        playLevel (*f.processor, 0.0f);
        topBar.timerCallback();
        EXPECT_NEAR (topBar.getShownLevel (0), level, 1.0e-6f);
        EXPECT_EQ (topBar.getLitSegments (0), segments) << level;
    }
}

TEST (TopBar, HoverAndPressHighlightTheLoadButtonOnlyAndPressWins)
{
    uitest::EditorFixture f (2);
    auto& topBar = topBarOf (*f.editor);
    std::vector<TopBarComponent::FileDialog> dialogs;
    // Replaces the dialog with a recorder, so no file chooser opens during the test. The callback
    // is dropped, so no preset gets loaded either.
    topBar.showFileDialog = [&] (const TopBarComponent::FileDialog& d, TopBarComponent::FileDialogCallback) { dialogs.push_back (d); };
    uitest::HeadlessWindow window (*f.editor);

    const auto load = juce::Rectangle<int> (328, 25, 28, 33);
    const juce::Point<int> inside (342, 41); // inside the highlight, away from its outline
    // The unlit colour is measured rather than written down, so the blends below do not depend on
    // the artwork's exact pixel.
    const auto base = uitest::render (topBar).getPixelAt (inside.x, inside.y);
    const juce::Colour cream (0xFFE4D9BD);

    window.moveTo (centreOf (load));
    // Index 0 is the load button and -1 means none.
    EXPECT_EQ (topBar.getHoveredButtonIndex(), 0);
    expectNear (uitest::render (topBar).getPixelAt (inside.x, inside.y), blended (base, cream, 28));

    window.press (centreOf (load));
    EXPECT_EQ (topBar.getPressedButtonIndex(), 0);
    EXPECT_EQ (topBar.getHoveredButtonIndex(), 0);
    // Alpha 56 is blended over the unlit base, not over the hover colour: although the hover index
    // is still 0, the two highlights do not add up.
    expectNear (uitest::render (topBar).getPixelAt (inside.x, inside.y), blended (base, cream, 56));

    // Releasing over the button completes the click, which opens the dialog, and the highlight
    // returns to the weaker hover level.
    window.release();
    EXPECT_EQ (topBar.getPressedButtonIndex(), -1);
    EXPECT_EQ (topBar.getHoveredButtonIndex(), 0);
    expectNear (uitest::render (topBar).getPixelAt (inside.x, inside.y), blended (base, cream, 28));
    ASSERT_EQ (dialogs.size(), 1u) << "the click opened the load dialog";
    EXPECT_EQ (dialogs[0].title, "Load user preset");

    // A point below the 84-pixel strip, so the mouse leaves the bar altogether.
    window.moveTo ({ 600.0f, 300.0f });
    EXPECT_EQ (topBar.getHoveredButtonIndex(), -1);
    // Exact equality here, with no tolerance, because nothing may be left of the highlight.
    EXPECT_EQ (uitest::render (topBar).getPixelAt (inside.x, inside.y), base);

    // The gain, gear and revert buttons never get the cream highlight.
    const auto before = uitest::render (topBar);
    for (auto area : { juce::Rectangle<int> (814, 24, 35, 35), juce::Rectangle<int> (930, 28, 42, 35) })
    {
        window.moveTo (centreOf (area));
        EXPECT_EQ (topBar.getHoveredButtonIndex(), -1);
        const auto image = uitest::render (topBar);
        EXPECT_EQ (image.getPixelAt (area.getCentreX(), area.getY() + 2), before.getPixelAt (area.getCentreX(), area.getY() + 2));
    }
}

TEST (TopBar, RevertButtonCoversTheArtworksIconAndOutlinesOnHover)
{
    uitest::EditorFixture f (2);
    auto& topBar = topBarOf (*f.editor);
    auto* revert = uitest::findChild<RevertIconButton> (topBar);
    ASSERT_NE (revert, nullptr);
    uitest::HeadlessWindow window (*f.editor);

    // 35 x 35: d = 5.6, the circle has m = 23.8 and a stroke of 1.547; its left edge crosses the middle row at x 5.6.
    auto image = uitest::render (*revert);
    // The button paints an opaque dark ground, so the icon in the artwork beneath does not show
    // through.
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colour (0xFF181817));
    EXPECT_EQ (image.getPixelAt (17, 17), juce::Colour (0xFF181817)) << "the middle of the circle is empty";
    // The stroke spans about x 4.83 to 6.37, so pixel 5 is fully covered.
    EXPECT_GT (image.getPixelAt (5, 17).getBrightness(), 0.5f) << "the ring";

    window.moveTo (revertAt1245.toFloat().getCentre());
    image = uitest::render (*revert);
    // The ground's brightness is 24 / 255, about 0.09, so passing 0.3 takes something drawn over
    // it.
    EXPECT_GT (image.getPixelAt (1, 17).getBrightness(), 0.3f) << "the hover outline";

    int reverts = 0;
    // Takes the place of the handler that was set, so the click is counted and no edit is
    // reverted.
    topBar.onRevert = [&] { ++reverts; };
    window.click (revertAt1245.toFloat().getCentre());
    EXPECT_EQ (reverts, 1);
}

TEST (TopBar, WithoutArtworkCallbacksUnsetAreSkipped)
{
    uitest::EditorFixture f (2);
    auto& topBar = topBarOf (*f.editor);
    // Calling an empty std::function throws, so the bar has to test each callback before using it.
    topBar.onGainClicked = nullptr;
    topBar.onSettingsClicked = nullptr;
    topBar.onRevert = nullptr;
    uitest::HeadlessWindow window (*f.editor);
    for (auto area : { juce::Rectangle<int> (814, 24, 35, 35), juce::Rectangle<int> (930, 28, 42, 35), revertAt1245 })
        window.click (centreOf (area)); // nothing to call, nothing happens
    // Getting this far without an exception is the result being tested.
    SUCCEED();
}

TEST (TopBar, SnapshotsOfTheMetersAt100Percent)
{
    uitest::EditorFixture f (2);
    auto& topBar = topBarOf (*f.editor);
    prepare (*f.processor);

    struct Case
    {
        const char* name;
        float level, outputGainDb;
        int inputSegments;
    };
    // The output gain drives the output meter as far as the chain lets it, about 0 dBFS.
    const Case cases[] { { "topbar-100-silence", 0.0f, 0.0f, 0 },
                         { "topbar-100-level-1", 1.0f, 24.0f, 10 },
                         { "topbar-100-full-scale", 4.0f, 24.0f, 12 } };
    // The input meter's column at x 1685..1705 and its rows 0 (y 367..370) and 11 (432..436), at s = 1245 / 1939.
    const int column = 1074, top = 24, bottom = 66;
    // The images are kept until the loop is over, because the dark segments are judged against the
    // lit ones from the full-scale run, which comes last.
    std::map<juce::String, juce::Image> images;
    for (const auto& c : cases)
    {
        f.processor->setParameterPlainValue ("globalOutputGainDb", c.outputGainDb);
        // From full scale, 4 x 0.72^21 is about 0.004, so 21 ticks already empty the meter; 40
        // leave a margin.
        for (int i = 0; i < 40; ++i) // long enough for a fall from full scale to silence
        {
            playLevel (*f.processor, c.level);
            topBar.timerCallback();
        }
        EXPECT_EQ (topBar.getLitSegments (0), c.inputSegments) << c.name;
        // With sound, the output meter has a lower bound and no exact count, since its level
        // depends on the whole chain. The actual count is recorded as a test property instead.
        if (c.level == 0.0f)
            EXPECT_EQ (topBar.getLitSegments (1), 0) << c.name;
        else
            EXPECT_GE (topBar.getLitSegments (1), 10) << c.name; // the chain's output stays near 0 dBFS
        RecordProperty (juce::String (c.name).toStdString() + "-output-segments", topBar.getLitSegments (1));
        images[c.name] = uitest::render (topBar);
        EXPECT_TRUE (uitest::writeSnapshot (images[c.name], c.name).existsAsFile());
    }

    // A dark segment is the lit art under black at 0xC7 (78 %); at 1.0 the top row is lit, the bottom one dark.
    const auto& full = images["topbar-100-full-scale"];
    for (int y : { top, bottom })
    {
        SCOPED_TRACE (y);
        // The segments light from the top row down: ten lit at 1.0 include row 0 but leave row 11
        // dark, and twelve at full scale light both sampled rows.
        const auto lit = full.getPixelAt (column, y);
        expectNear (images["topbar-100-silence"].getPixelAt (column, y), blended (lit, juce::Colours::black, 0xC7));
        expectNear (images["topbar-100-level-1"].getPixelAt (column, y),
                    y == top ? lit : blended (lit, juce::Colours::black, 0xC7));
    }
}

TEST (TopBar, TheStripIsTheArtworkDrawnAtTheDevicesPixelScale)
{
    uitest::EditorFixture f (2);
    auto& topBar = topBarOf (*f.editor);
    const auto& art = getTopBarArtwork();
    ASSERT_TRUE (art.isValid());
    // The same top bar serves both scales, so a strip cached at 1.0 and stretched for 2.0 would
    // differ from the reference.
    for (float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const int w = juce::roundToInt (1245 * scale), h = juce::roundToInt (84 * scale);
        juce::Image reference (juce::Image::ARGB, w, h, true);
        {
            juce::Graphics g (reference);
            // The reference needs the same resampling quality as the bar, since the pixels are
            // compared exactly.
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (art, 0, 0, w, h, 21, 331, 1939, 131);
        }
        for (int pass = 0; pass < 2; ++pass) // the first paint fills the cache, the second draws from it
        {
            const auto image = topBar.createComponentSnapshot (topBar.getLocalBounds(), true, scale);
            ASSERT_EQ (image.getWidth(), w);
            // The logo and the load button, away from the meters and any highlight.
            for (auto p : { juce::Point<int> (100, 30), juce::Point<int> (200, 60), juce::Point<int> (340, 30) })
                EXPECT_EQ (image.getPixelAt ((int) (p.x * scale), (int) (p.y * scale)),
                           reference.getPixelAt ((int) (p.x * scale), (int) (p.y * scale)));
        }
    }
}

TEST (TopBar, SnapshotWithThePresetListOpenAt100Percent)
{
    // Declared before the fixture so that the display outlives the editor and its menu.
    uitest::ScopedDisplay display ({ 0, 0, 1920, 1200 }); // pop-up menus need a display, even inside a parent
    uitest::EditorFixture f (2);
    auto& topBar = topBarOf (*f.editor);
    for (auto name : { "Clean Sparkle", "Crunch Rhythm", "Tamborn Lead" })
        ASSERT_TRUE (topBar.saveUserPresetNamed (name).existsAsFile());
    topBar.selectFactoryPreset (1, true);

    // The list the box opens, as the box itself shows it, but inside the editor instead of a desktop window.
    auto& box = topBar.getPresetBox();
    // Run by hand, before the root menu is copied, because the test shows the menu itself instead
    // of letting the box do it.
    box.onBeforeShowPopup();
    auto menu = *box.getRootMenu();
    // Sets the ticks on the copy, so the box's own menu is unchanged. The flag makes the iterator
    // enter submenus, and ID 0 is skipped because JUCE reserves it for entries that cannot be
    // chosen.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID != 0)
            it.getItem().isTicked = it.getItem().itemID == box.getSelectedId();
    menu.setLookAndFeel (&box.getLookAndFeel());
    auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    // The open list becomes a child of the editor, so a count above this one shows that it has
    // appeared, and a return to it that it has gone.
    const int children = f.editor->getNumChildComponents();
    menu.showMenuAsync (box.getLookAndFeel().getOptionsForComboBoxPopupMenu (box, *label).withParentComponent (f.editor.get()));
    ASSERT_TRUE (testhelpers::runMessagesUntil ([&] { return f.editor->getNumChildComponents() > children; })) << "the list is open";

    const auto image = f.editor->createComponentSnapshot ({ 0, 0, 1245, 720 }, true, 1.0f);
    EXPECT_TRUE (uitest::writeSnapshot (image, "topbar-100-preset-list-open").existsAsFile());
    juce::PopupMenu::dismissAllActiveMenus();
    // The menu draws with the box's look and feel, so it has to be gone before the fixture
    // destroys the box.
    EXPECT_TRUE (testhelpers::runMessagesUntil ([&] { return f.editor->getNumChildComponents() == children; }));
}
