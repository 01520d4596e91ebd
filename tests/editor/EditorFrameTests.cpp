/*
 * Opens the plugin editor through a fixture and checks its layout, its saved scale and the way the
 * amp's input choice travels. The size tests compare the editor and its children with one table of
 * pixel sizes, page by page, so a change to the layout rules has to be matched there. The scale
 * tests go through the preferences file, which is written by one editor and read by the next. The
 * input tests cover both directions: a parameter change must reach the strip, and a jack click
 * must reach the parameter and come back to the strip.
 */
#include <gtest/gtest.h>

#include "UiTestHelpers.h"
#include "editor/Tamborn64AudioProcessorEditor.h"
#include "panels/AmpHeaderComponent.h"
#include "panels/AmpKnobsComponent.h"
#include "processor/Tamborn64AudioProcessor.h"
#include "processor/UiPreferences.h"

using namespace tamborn64::ui;
using Editor = Tamborn64AudioProcessorEditor;
namespace prefs = tamborn64::prefs::UiPreferences;

namespace
{
// One row for each scale. The three page heights are for the whole editor, top bar included, while
// topBar and header are the heights of those parts alone.
struct SizeCase
{
    int scale, width, topBar, header, pedalboardHeight, ampHeight, cabinetHeight;
};

// Worked out from the artwork's proportions (top bar 131/1939, header 736/1489, pages by the art span).
constexpr SizeCase sizeCases[] {
    { 0, 934, 63, 462, 844, 706, 846 },
    { 1, 1058, 71, 523, 956, 799, 958 },
    { 2, 1245, 84, 615, 1124, 940, 1127 },
    { 3, 1556, 105, 769, 1406, 1175, 1409 },
};

juce::File preferencesFile()
{
    return prefs::getPreferencesFile();
}
} // namespace

TEST (EditorFrame, OpensAtTheSavedScaleAndTakesEachPageHeight)
{
    for (const auto& c : sizeCases)
    {
        SCOPED_TRACE (c.scale);
        uitest::EditorFixture f (c.scale);
        auto& editor = *f.editor;
        EXPECT_EQ (editor.getPage(), Page::amp);
        EXPECT_EQ (editor.getWidth(), c.width);
        EXPECT_EQ (editor.getHeight(), c.ampHeight);

        auto* header = uitest::findChild<AmpHeaderComponent> (editor);
        auto* strip = uitest::findChild<AmpKnobsComponent> (editor);
        ASSERT_NE (header, nullptr);
        ASSERT_NE (strip, nullptr);
        EXPECT_EQ (header->getBounds(), juce::Rectangle<int> (0, c.topBar, c.width, c.header));
        // The strip gets whatever the top bar and header leave of the amp page: at scale 2 that is
        // 940 - 84 - 615 = 241.
        EXPECT_EQ (strip->getBounds(), juce::Rectangle<int> (0, c.topBar + c.header, c.width, c.ampHeight - c.topBar - c.header));
        EXPECT_TRUE (strip->isVisible());

        editor.setPage (Page::pedalboard);
        // The bottom right corner equals width and height only while the editor sits at 0, 0, so
        // this one comparison covers size and origin.
        EXPECT_EQ (editor.getBounds().getBottomRight(), (juce::Point<int> (c.width, c.pedalboardHeight)));
        EXPECT_FALSE (strip->isVisible());
        editor.setPage (Page::cabinet);
        EXPECT_EQ (editor.getBounds().getBottomRight(), (juce::Point<int> (c.width, c.cabinetHeight)));
        editor.setPage (Page::amp);
        EXPECT_EQ (editor.getBounds().getBottomRight(), (juce::Point<int> (c.width, c.ampHeight)));
        EXPECT_TRUE (strip->isVisible());
        EXPECT_EQ (header->page, Page::amp);
    }
}

TEST (EditorFrame, ChildBoundsAt100Percent)
{
    uitest::EditorFixture f (2);
    EXPECT_EQ (uitest::findChild<AmpHeaderComponent> (*f.editor)->getBounds(), juce::Rectangle<int> (0, 84, 1245, 615));
    EXPECT_EQ (uitest::findChild<AmpKnobsComponent> (*f.editor)->getBounds(), juce::Rectangle<int> (0, 699, 1245, 241));
}

TEST (EditorFrame, WithoutAPreferencesFileOpensAt100PercentWithTheHostLimits)
{
    uitest::EditorFixture f;
    // Stops the test when a display is present, so the sizes below are compared only without one.
    ASSERT_TRUE (juce::Desktop::getInstance().getDisplays().displays.isEmpty()) << "these tests run without a display";
    EXPECT_EQ (f.editor->getBounds().getBottomRight(), (juce::Point<int> (1245, 940)));
    EXPECT_TRUE (f.editor->isResizable());
    auto* limits = f.editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
    // Every size in the table fits inside these limits, from 934 by 706 up to 1556 by 1409.
    EXPECT_EQ (limits->getMinimumWidth(), 840);
    EXPECT_EQ (limits->getMinimumHeight(), 600);
    EXPECT_EQ (limits->getMaximumWidth(), 2900);
    EXPECT_EQ (limits->getMaximumHeight(), 1800);
    EXPECT_TRUE (f.editor->isOpaque());
}

TEST (EditorFrame, WidthForScale)
{
    // Numbers outside 0 to 3 fall back to the width of scale 2, 1245.
    const std::pair<int, int> cases[] { { 0, 934 }, { 1, 1058 }, { 2, 1245 }, { 3, 1556 }, { 4, 1245 }, { -1, 1245 }, { 99, 1245 } };
    for (auto [scale, width] : cases)
        EXPECT_EQ (Editor::editorWidthForScale (static_cast<prefs::UiScale> (scale)), width) << scale;
}

TEST (EditorFrame, ChoosingTheScaleInForceWritesNothingAndAnotherIsSavedAndApplied)
{
    uitest::EditorFixture f;
    // The file has to be absent here, or the check after the call could not tell that nothing was
    // written.
    ASSERT_FALSE (preferencesFile().exists());
    f.editor->setUiScale (prefs::percent100);
    EXPECT_FALSE (preferencesFile().exists());
    EXPECT_EQ (f.editor->getBounds().getBottomRight(), (juce::Point<int> (1245, 940)));

    f.editor->setPage (Page::cabinet);
    // Set while the cabinet page shows, so the new height must be that page's 1409 and not the amp
    // page's 1175.
    f.editor->setUiScale (prefs::percent125);
    EXPECT_EQ (f.editor->getBounds().getBottomRight(), (juce::Point<int> (1556, 1409)));
    // Compares the whole file, so the key, the spacing and the CRLF ending are all fixed by this
    // line.
    EXPECT_EQ (preferencesFile().loadFileAsString(), "uiScalePercent = 125\r\n");
    f.editor->setPage (Page::amp);
    EXPECT_EQ (f.editor->getBounds().getBottomRight(), (juce::Point<int> (1556, 1175)));

    // A new editor opens at the saved scale.
    auto* second = f.processor->createEditor();
    EXPECT_EQ (second->getWidth(), 1556);
    // createEditor leaves ownership with the caller, so the test tells the processor first and
    // then deletes the editor itself.
    f.processor->editorBeingDeleted (second);
    delete second;
}

TEST (EditorFrame, AHostThatMakesTheEditorTallerLeavesTheAmpStripItsHeight)
{
    uitest::EditorFixture f (2);
    auto& editor = *f.editor;
    editor.setSize (1245, 1100);
    auto* strip = uitest::findChild<AmpKnobsComponent> (editor);
    EXPECT_EQ (strip->getBounds(), juce::Rectangle<int> (0, 699, 1245, 241));
    const auto image = uitest::render (editor);
    // The strip ends at 699 + 241 = 940, so both sampled pixels lie in the extra 160 rows, the
    // second in the very last one.
    EXPECT_EQ (image.getPixelAt (600, 1050), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (600, 1099), juce::Colours::black);

    // Only the next page change applies the height rule again.
    editor.setPage (Page::amp);
    // The amp page is already showing, so setPage has to apply the height even when the page stays
    // the same.
    EXPECT_EQ (editor.getBounds().getBottomRight(), (juce::Point<int> (1245, 940)));
}

TEST (EditorFrame, AmpInputShownFollowsTheParameterByNearestIntegerTiesToEven)
{
    uitest::EditorFixture f (2);
    auto* strip = uitest::findChild<AmpKnobsComponent> (*f.editor);
    auto* parameter = f.processor->parameters.getParameter ("ampInput");
    EXPECT_EQ (strip->ampInput, 0) << "factory program 0 plays channel I top";

    // Plain values a host can leave between the choices: 2.5 is a tie and goes to the even 2.
    const std::pair<float, int> cases[] { { 2.5f, 2 }, { 3.0f, 3 }, { 1.49f, 1 }, { 0.5f, 0 }, { 1.5f, 2 } };
    for (auto [plain, shown] : cases)
    {
        // Dividing by 3 normalises the plain range 0 to 3, so 2.5 is sent as about 0.833. The
        // strip is read straight afterwards, so the change must arrive within this call.
        parameter->setValueNotifyingHost (plain / 3.0f);
        EXPECT_EQ (strip->ampInput, shown) << plain;
    }
}

TEST (EditorFrame, AmpInputFromValueRule)
{
    // Rounding comes before the range check, and out-of-range results are not clamped to the
    // nearest jack: 3.5 ties to 4 and gives channel1Bottom, not jack 3. In the same way -0.4
    // rounds to 0 and is valid, while -0.6 rounds to -1 and falls back, as NaN does.
    const std::pair<float, AmpInput> cases[] { { 2.5f, AmpInput::channel2Top }, { 3.5f, AmpInput::channel1Bottom },
                                               { -0.4f, AmpInput::channel1Top }, { -0.6f, AmpInput::channel1Bottom },
                                               { 3.49f, AmpInput::channel2Bottom }, { std::nanf (""), AmpInput::channel1Bottom } };
    for (auto [value, input] : cases)
        EXPECT_EQ (ampInputFromValue (value), input) << value;
}

TEST (EditorFrame, AJackClickWritesAmpInputAsOneGestureAndTheStripFollows)
{
    uitest::EditorFixture f (2);
    auto& editor = *f.editor;
    auto* strip = uitest::findChild<AmpKnobsComponent> (editor);
    // The input starts at 0, so this order makes each click pick a jack other than the current one
    // and there is a change to record.
    for (int jack : { 3, 1, 2, 0 })
    {
        SCOPED_TRACE (jack);
        // A fresh recorder for each jack starts the counts at zero, which the expected single
        // begin and end rely on.
        uitest::ParameterRecorder recorder (*f.processor);
        const auto centre = AmpKnobsComponent::getJackCentre (static_cast<AmpInput> (jack));
        uitest::click (editor, uitest::stripPoint (editor, centre.x, centre.y));
        EXPECT_EQ (recorder.changedIds(), juce::StringArray ("ampInput"));
        EXPECT_EQ (recorder.gestureBegins["ampInput"], 1);
        EXPECT_EQ (recorder.gestureEnds["ampInput"], 1);
        EXPECT_EQ (f.processor->getParameterValue ("ampInput"), (float) jack);
        EXPECT_EQ (strip->ampInput, jack);
    }
}

TEST (EditorFrame, SetAmpInputIsOneGesturePerCall)
{
    uitest::EditorFixture f (2);
    uitest::ParameterRecorder recorder (*f.processor);
    f.editor->setAmpInput (AmpInput::channel2Bottom);
    f.editor->setAmpInput (AmpInput::channel2Bottom); // no change of value, still one gesture
    f.editor->setAmpInput (static_cast<AmpInput> (9));   // outside the jacks: jack 1
    EXPECT_EQ (recorder.gestureBegins["ampInput"], 3);
    EXPECT_EQ (recorder.gestureEnds["ampInput"], 3);
    // The earlier calls left 3, so reading 1 shows that the out-of-range call wrote the fallback
    // jack instead of being ignored.
    EXPECT_EQ (f.processor->getParameterValue ("ampInput"), 1.0f);
}
