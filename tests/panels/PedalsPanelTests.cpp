#include <gtest/gtest.h>

#include "UiTestHelpers.h"
#include "editor/ArtworkImages.h"
#include "editor/Tamborn64AudioProcessorEditor.h"
#include "panels/PedalFootSwitchButton.h"
#include "panels/PedalsPanel.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <cmath>

using namespace tamborn64::ui;

namespace
{
// The pedalboard page alone, at the width it has in an editor of that width.
struct BoardFixture
{
    explicit BoardFixture (int width)
        : processor (testhelpers::makePreparedProcessor (2, 48000.0, 480)), board (*processor)
    {
        board.setBounds (0, 0, width, (int) std::round (width * 1412.5 / 1489.0 * 536.0 / 1488.0354));
        board.setVisible (true);
    }

    juce::Point<float> at (float photoX, float photoY) const { return uitest::pedalboardPoint (board.getWidth(), photoX, photoY); }

    std::unique_ptr<Tamborn64AudioProcessor> processor;
    PedalsPanel board;
};

// The editor showing the pedalboard page, at 100 % or 75 %.
struct PageFixture : uitest::EditorFixture
{
    explicit PageFixture (int scale) : uitest::EditorFixture (scale), editor (*EditorFixture::editor), p (*processor)
    {
        editor.setPage (Page::pedalboard);
    }
    Tamborn64AudioProcessorEditor& editor;
    Tamborn64AudioProcessor& p;
};
constexpr int pageScales[] { 2, 0 };

enum class Kind { knob, fader, footSwitch };

struct Control
{
    const char* id;
    Kind kind;
    float x, y; // photo pixels: knob centre, fader centre line at its centre detent, footswitch centre
};

// Where the photograph has its controls.
constexpr Control controls[] {
    { "phaserAmount", Kind::knob, 160, 373 },       { "flangerManualMs", Kind::knob, 379, 360 },
    { "flangerDepth", Kind::knob, 435, 360 },       { "flangerRateHz", Kind::knob, 488, 360 },
    { "flangerFeedback", Kind::knob, 545, 360 },    { "echoFeedback", Kind::knob, 999, 350 },
    { "echoTimeMs", Kind::knob, 1118, 350 },        { "echoMix", Kind::knob, 1058, 420 },
    { "ampVoltagePercent", Kind::knob, 1350, 440 }, { "eq100Hz", Kind::fader, 685, 436.4f },
    { "eq250Hz", Kind::fader, 718, 436.4f },        { "eq630Hz", Kind::fader, 749, 436.4f },
    { "eq1600Hz", Kind::fader, 781, 436.4f },       { "eq4000Hz", Kind::fader, 813, 436.4f },
    { "eq8000Hz", Kind::fader, 845, 436.4f },       { "phaserEnabled", Kind::footSwitch, 141, 605 },
    { "flangerEnabled", Kind::footSwitch, 449, 605 }, { "eqEnabled", Kind::footSwitch, 749, 607 },
    { "echoEnabled", Kind::footSwitch, 1058, 607 }, { "variacEnabled", Kind::footSwitch, 1367, 610 },
};

// An EQ fader's photo row for a value: 3.5 rows per dB around the centre detent at row 436.4.
float faderRow (float db) { return 436.4f - 3.5f * db; }

float plainOf (Tamborn64AudioProcessor& p, const char* id) { return p.getParameterValue (id); }

void setNormalised (Tamborn64AudioProcessor& p, const char* id, float value)
{
    p.parameters.getParameter (id)->setValueNotifyingHost (value);
}

int changesOf (const uitest::ParameterRecorder& recorder, const char* id)
{
    int n = 0;
    for (const auto& c : recorder.changes)
        n += c.id == id ? 1 : 0;
    return n;
}
} // namespace

TEST (PedalsPanel, KeystoneGeometryAtTheReferenceWidth)
{
    const auto g = PedalsPanel::geometryForWidth (1489);
    EXPECT_FLOAT_EQ (g.artLeft, 39.0f);
    EXPECT_FLOAT_EQ (g.artWidth, 1412.5f);
    EXPECT_EQ (g.artHeight, 509); // round (1412.5 x 536 / 1488.0354) = round (508.79)
    EXPECT_NEAR (g.u, 0.949238f, 1.0e-6f);
    EXPECT_NEAR (g.v, 0.949627f, 1.0e-6f);

    // The leaning board edges stand upright: every photo row's edges land on the art's two sides.
    for (float y = 212.0f; y <= 748.0f; y += 0.5f)
    {
        SCOPED_TRACE (y);
        const float left = 27.82f - 0.02788f * y, right = 1505.62f + 0.0204f * y;
        EXPECT_NEAR (g.pedalToComponent (left, y).x, 39.0f, 1.0e-3f);
        EXPECT_NEAR (g.pedalToComponent (right, y).x, 1451.5f, 1.0e-3f);
        EXPECT_NEAR (g.pedalToComponent (left, y).y, (y - 212.0f) * 509.0f / 536.0f, 1.0e-3f);
    }
    EXPECT_NEAR (g.pedalToComponent (700.0f, 748.0f).y, 509.0f, 1.0e-3f);
}

TEST (PedalsPanel, ControlBoundsAtTwoWidths)
{
    struct Case
    {
        int width;
        float x, y; // photo pixels
        juce::Rectangle<int> bounds;
    };
    // Knob squares 1.15 diameters, footswitch squares 2.3 diameters, wrapped outwards to whole pixels;
    // fader 0 spans rows 373.4..499.4 and is 1.6 x 16 photo pixels wide, rounded to even.
    const Case cases[] {
        { 1245, 160, 373, { 110, 93, 70, 69 } },   // phaser amount
        { 1245, 1350, 440, { 1038, 135, 92, 92 } }, // variac
        { 1245, 685, 436.4f, { 550, 128, 20, 100 } }, // 100 Hz fader
        { 1245, 141, 605, { 98, 275, 74, 74 } },   // phaser footswitch
        { 1489, 160, 373, { 132, 111, 83, 83 } },
        { 1489, 1350, 440, { 1241, 161, 110, 111 } },
        { 1489, 685, 436.4f, { 657, 153, 24, 120 } },
        { 1489, 141, 605, { 117, 329, 88, 88 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + ": " + juce::String (c.x) + ", " + juce::String (c.y));
        BoardFixture f (c.width);
        auto* control = uitest::componentAt (f.board, f.at (c.x, c.y));
        ASSERT_NE (control, &f.board);
        EXPECT_EQ (control->getBounds(), c.bounds);
    }
}

TEST (PedalsPanel, RectifiedPhotographResamplesOnlyTheBoardRows)
{
    const auto& photo = getPedalboardArtwork();
    const auto& rectified = PedalsPanel::getRectifiedPedalboard();
    ASSERT_TRUE (photo.isValid());
    ASSERT_TRUE (rectified.isValid());
    EXPECT_EQ (&rectified, &PedalsPanel::getRectifiedPedalboard()); // made once
    EXPECT_EQ (rectified.getFormat(), photo.getFormat());
    EXPECT_EQ (rectified.getBounds(), photo.getBounds());

    // Row i samples the photo between its own board edges, at the pixel centre of each column.
    auto expected = [&photo] (int column, int row)
    {
        const double yc = row + 0.5, left = 27.82 - 0.02788 * yc, right = 1505.62 + 0.0204 * yc;
        const double sourceX = left + (column + 0.5 - 21.90944) * (right - left) / 1488.0354 - 0.5;
        const int a = (int) std::floor (sourceX);
        const double f = sourceX - a;
        const auto c0 = photo.getPixelAt (juce::jlimit (0, photo.getWidth() - 1, a), row);
        const auto c1 = photo.getPixelAt (juce::jlimit (0, photo.getWidth() - 1, a + 1), row);
        auto mix = [f] (int p, int q) { return (int) std::lround (p + (q - p) * f); };
        return std::array<int, 3> { mix (c0.getRed(), c1.getRed()), mix (c0.getGreen(), c1.getGreen()), mix (c0.getBlue(), c1.getBlue()) };
    };
    for (int row : { 211, 300, 436, 605, 748 })
        for (int column : { 0, 22, 400, 777, 1200, 1510, 1535 })
        {
            SCOPED_TRACE (juce::String (column) + ", " + juce::String (row));
            const auto want = expected (column, row);
            const auto got = rectified.getPixelAt (column, row);
            EXPECT_NEAR (got.getRed(), want[0], 1);
            EXPECT_NEAR (got.getGreen(), want[1], 1);
            EXPECT_NEAR (got.getBlue(), want[2], 1);
        }
    for (int row : { 0, 210, 749, 1023 })
        for (int column : { 0, 700, 1535 })
            EXPECT_EQ (rectified.getPixelAt (column, row).getARGB() & 0x00FFFFFFu, 0u) << column << ", " << row;
}

TEST (PedalsPanel, LampsFollowClicksAndTheHost)
{
    BoardFixture f (1245);
    struct Lamp
    {
        const char* id;
        float switchX, switchY, lampX, lampY;
    };
    const Lamp lamps[] { { "phaserEnabled", 141, 605, 165, 313 },  { "flangerEnabled", 449, 605, 461, 313 },
                         { "eqEnabled", 749, 607, 764, 313 },      { "echoEnabled", 1058, 607, 1059, 313 },
                         { "variacEnabled", 1367, 610, 1352, 313 } };
    testhelpers::setPlain (*f.processor, "flangerMix", 0.3f);
    // A lit lamp is bright red at its centre; a dark one is a deep maroon.
    auto lit = [&f] (const Lamp& lamp)
    {
        const auto c = uitest::render (f.board).getPixelAt ((int) f.at (lamp.lampX, lamp.lampY).x, (int) f.at (lamp.lampX, lamp.lampY).y);
        if (c.getRed() > 200 && c.getGreen() < 110 && c.getBlue() < 100)
            return 1;
        if (c.getRed() < 80 && c.getGreen() < 40 && c.getBlue() < 40)
            return 0;
        return -1;
    };
    for (const auto& lamp : lamps)
    {
        SCOPED_TRACE (lamp.id);
        testhelpers::setPlain (*f.processor, lamp.id, 0.0f);
        EXPECT_EQ (lit (lamp), 0);
        testhelpers::setPlain (*f.processor, lamp.id, 1.0f);
        EXPECT_EQ (lit (lamp), 1);

        uitest::ParameterRecorder recorder (*f.processor);
        auto* hit = uitest::click (f.board, f.at (lamp.switchX, lamp.switchY));
        EXPECT_NE (dynamic_cast<PedalFootSwitchButton*> (hit), nullptr);
        EXPECT_EQ (plainOf (*f.processor, lamp.id), 0.0f);
        EXPECT_EQ (lit (lamp), 0);
        EXPECT_EQ (recorder.changedIds(), juce::StringArray (lamp.id));
        EXPECT_EQ (recorder.gestureBegins[lamp.id], 1);
        EXPECT_EQ (recorder.gestureEnds[lamp.id], 1);
    }
}

TEST (PedalboardPage, ShownOnlyOnItsPageBelowTheHeader)
{
    struct Case
    {
        int scale;
        juce::Rectangle<int> bounds; // below the top bar and the header, the art height tall
    };
    for (const auto& c : { Case { 2, { 0, 699, 1245, 425 } }, Case { 0, { 0, 525, 934, 319 } } })
    {
        SCOPED_TRACE (c.scale);
        PageFixture f (c.scale);
        auto* board = uitest::findChild<PedalsPanel> (f.editor);
        ASSERT_NE (board, nullptr);
        EXPECT_TRUE (board->isVisible());
        EXPECT_EQ (board->getBounds(), c.bounds);
        f.editor.setPage (Page::amp);
        EXPECT_FALSE (board->isVisible());
        f.editor.setPage (Page::cabinet);
        EXPECT_FALSE (board->isVisible());
    }
}

// Every control, found by a mouse at its photo position in the editor showing the pedalboard page,
// moves its own parameter and no other.
TEST (PedalboardPage, EveryControlReachesItsOwnParameterOnly)
{
    for (int scale : pageScales)
    {
        SCOPED_TRACE (scale);
        PageFixture f (scale);
        // Knobs at their middles, faders at the bottom, switches off; a mix that leaves the flanger rule idle.
        for (const auto& c : controls)
            setNormalised (f.p, c.id, c.kind == Kind::knob ? 0.5f : 0.0f);
        testhelpers::setPlain (f.p, "flangerMix", 0.3f);

        for (const auto& c : controls)
        {
            SCOPED_TRACE (c.id);
            const auto point = uitest::pedalPoint (f.editor, c.x, c.y);
            const float before = plainOf (f.p, c.id);
            uitest::ParameterRecorder recorder (f.p);
            if (c.kind == Kind::footSwitch)
                uitest::click (f.editor, point);
            else if (c.kind == Kind::knob)
                uitest::drag (f.editor, point, point.translated (0.0f, -30.0f));
            else // from the centre detent up to the +9 dB row
                uitest::drag (f.editor, point, uitest::pedalPoint (f.editor, c.x, faderRow (9.0f)));

            EXPECT_EQ (recorder.changedIds(), juce::StringArray (c.id));
            EXPECT_EQ (recorder.gestureBegins[c.id], 1);
            EXPECT_EQ (recorder.gestureEnds[c.id], 1);
            if (c.kind == Kind::footSwitch)
                EXPECT_EQ (plainOf (f.p, c.id), 1.0f);
            else if (c.kind == Kind::knob)
                EXPECT_GT (plainOf (f.p, c.id), before);
            else
                EXPECT_NEAR (plainOf (f.p, c.id), 9.0f, 0.5f);
        }
    }
}

// The drag maps the mouse onto the same rows over which the cap is drawn, end to end.
TEST (PedalboardPage, FaderTravelIsTheDrawnCapTravel)
{
    for (int scale : pageScales)
    {
        SCOPED_TRACE (scale);
        PageFixture f (scale);
        for (const auto& c : controls)
        {
            if (c.kind != Kind::fader)
                continue;
            SCOPED_TRACE (c.id);
            auto* parameter = f.p.parameters.getParameter (c.id);
            const auto bottom = uitest::pedalPoint (f.editor, c.x, faderRow (-18.0f));
            const auto top = uitest::pedalPoint (f.editor, c.x, faderRow (18.0f));
            // The bottom end lies on the fader's last pixel edge; the press lands just inside it.
            const auto grip = bottom.translated (0.0f, -0.6f);

            // From the bottom end, pulled past it, to the top end: the whole range, rising from the
            // bottom all the way up, in one gesture.
            testhelpers::setPlain (f.p, c.id, 0.0f);
            uitest::ParameterRecorder recorder (f.p);
            uitest::dragAlong (f.editor, { grip, bottom.translated (0.0f, 10.0f), top }, 24);
            ASSERT_FALSE (recorder.changes.empty());
            EXPECT_EQ (recorder.changedIds(), juce::StringArray (c.id));
            size_t lowest = 0;
            for (size_t i = 0; i < recorder.changes.size(); ++i)
                if (recorder.changes[i].value < recorder.changes[lowest].value)
                    lowest = i;
            EXPECT_EQ (parameter->convertFrom0to1 (recorder.changes[lowest].value), -18.0f);
            EXPECT_EQ (plainOf (f.p, c.id), 18.0f);
            for (size_t i = lowest + 1; i < recorder.changes.size(); ++i)
                EXPECT_GT (recorder.changes[i].value, recorder.changes[i - 1].value);
            EXPECT_GT (recorder.changes.size() - lowest, 20u);
            EXPECT_EQ (recorder.gestureBegins[c.id], 1);
            EXPECT_EQ (recorder.gestureEnds[c.id], 1);

            // Released on the row where a value's cap is drawn, the fader takes that value.
            for (float db : { -12.0f, -6.0f, 0.0f, 4.5f, 9.0f, 15.0f })
            {
                SCOPED_TRACE (db);
                testhelpers::setPlain (f.p, c.id, -18.0f);
                uitest::drag (f.editor, grip, uitest::pedalPoint (f.editor, c.x, faderRow (db)));
                EXPECT_NEAR (plainOf (f.p, c.id), db, 0.5f);
            }
        }
    }
}

TEST (PedalboardPage, FlangerSwitchedOnByItsFootswitchWithNoMixGetsHalf)
{
    enum class How { click, host };
    struct Case
    {
        const char* name;
        float mixBefore;
        bool onBefore;
        How how;
        bool onAfter;
        float mixAfter;
        int mixGestures;
    };
    const Case cases[] {
        { "switched on by a click with no mix", 0.0f, false, How::click, true, 0.5f, 1 },
        { "switched on by a click with some mix", 0.2f, false, How::click, true, 0.2f, 0 },
        { "switched off by a click with no mix", 0.0f, true, How::click, false, 0.0f, 0 },
        { "switched on by the host with no mix", 0.0f, false, How::host, true, 0.0f, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PageFixture f (2);
        auto& p = f.p;
        testhelpers::setPlain (p, "flangerMix", c.mixBefore);
        testhelpers::setPlain (p, "flangerEnabled", c.onBefore ? 1.0f : 0.0f);

        uitest::ParameterRecorder recorder (p);
        if (c.how == How::click)
            uitest::click (f.editor, uitest::pedalPoint (f.editor, 449.0f, 605.0f));
        else
            testhelpers::setPlain (p, "flangerEnabled", 1.0f);

        EXPECT_EQ (plainOf (p, "flangerEnabled"), c.onAfter ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ (plainOf (p, "flangerMix"), c.mixAfter);
        EXPECT_EQ (changesOf (recorder, "flangerMix"), c.mixGestures);
        EXPECT_EQ (recorder.gestureBegins["flangerMix"], c.mixGestures);
        EXPECT_EQ (recorder.gestureEnds["flangerMix"], c.mixGestures);
    }
}

TEST (PedalboardPage, SnapshotsAt100And75Percent)
{
    struct Size
    {
        int scale, width, height;
    };
    for (const Size size : { Size { 2, 1245, 1124 }, Size { 0, 934, 844 } })
        for (const char* variant : { "program0", "minimum", "maximum" })
        {
            uitest::EditorFixture f (size.scale);
            const juce::String name (variant);
            if (name != "program0")
                for (auto* parameter : f.processor->getParameters())
                    parameter->setValueNotifyingHost (name == "maximum" ? 1.0f : 0.0f);
            f.editor->setPage (Page::pedalboard);
            const auto image = uitest::render (*f.editor);
            EXPECT_EQ (image.getWidth(), size.width);
            EXPECT_EQ (image.getHeight(), size.height);
            const auto file = uitest::writeSnapshot (image, "pedalboard-" + juce::String (size.scale == 2 ? "100-" : "75-") + name);
            EXPECT_TRUE (file.existsAsFile());
        }
}
