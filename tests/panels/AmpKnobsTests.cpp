/*
 * Checks the amplifier's control strip, its knobs, lever switches and input jacks, first alone and
 * then together with the header in the full editor. Positions are given in artwork units and
 * turned into pixels, and the controls are then found and worked by a simulated mouse. Knobs and
 * levers write their parameters directly, while in the lone strip a jack only reports the choice
 * through onInputSelected and the owner has to set ampInput. The rendering tests read either
 * finished pixels or the recorded list of image draws.
 */
#include <gtest/gtest.h>

#include "UiTestHelpers.h"
#include "editor/ArtworkImages.h"
#include "editor/Tamborn64AudioProcessorEditor.h"
#include "panels/AmpHeaderComponent.h"
#include "panels/AmpKnobsComponent.h"
#include "panels/DraggableSwitch.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <cmath>

using namespace tamborn64::ui;

namespace
{
constexpr double pi = 3.14159265358979323846;

// A strip alone, at the width of the 1489-unit artwork unless told otherwise.
struct StripFixture
{
    explicit StripFixture (int width = 1489)
        : processor (testhelpers::makePreparedProcessor (2, 48000.0, 480)), strip (*processor)
    {
        // Keeps the proportions of the 1489 x 288 strip; at a width of 1245 the height is 240.8,
        // rounded to 241.
        strip.setBounds (0, 0, width, (int) std::round (width * 288.0 / 1489.0));
        strip.setVisible (true);
        strip.onInputSelected = [this] (AmpInput i) { selected.push_back (i); };
    }

    float s() const { return (float) strip.getWidth() / 1489.0f; }
    // The strip's top edge is at 736 in the artwork, so y loses that before scaling. At full width
    // (1287.5, 881) becomes (1287.5, 145).
    juce::Point<float> at (float artX, float artY) const { return { artX * s(), (artY - 736.0f) * s() }; }
    DraggableSwitch& lever (int index)
    {
        const auto& row = AmpKnobsComponent::getAmpSwitchRow (index);
        // The component under the mouse may be a child, as the bright lever contains a combo box,
        // so the search goes on to the owning lever.
        auto* found = uitest::ownerOf<DraggableSwitch> (uitest::componentAt (strip, at (row.x, row.y)));
        EXPECT_NE (found, nullptr);
        return *found;
    }

    std::unique_ptr<Tamborn64AudioProcessor> processor;
    AmpKnobsComponent strip;
    std::vector<AmpInput> selected;
};

// Rotation of a transform, in 0..2 pi.
double rotationOf (const juce::AffineTransform& t)
{
    // A uniform scale multiplies both terms alike and drops out of atan2. Its result runs from -pi
    // to pi, so a negative angle gets a whole turn added: -pi / 2 becomes 3 pi / 2.
    const double a = std::atan2 ((double) t.mat10, (double) t.mat00);
    return a < 0.0 ? a + 2.0 * pi : a;
}
} // namespace

TEST (AmpKnobs, GeometryAtTheArtworkWidth)
{
    StripFixture f;
    EXPECT_EQ (f.strip.getHeight(), 288);
    auto* knob0 = dynamic_cast<juce::Slider*> (uitest::componentAt (f.strip, { 447.0f, 118.0f }));
    ASSERT_NE (knob0, nullptr);
    // The 84-pixel square is centred on the knob's axis: 405 + 42 = 447 and 76 + 42 = 118.
    EXPECT_EQ (knob0->getBounds(), juce::Rectangle<int> (405, 76, 84, 84));
    // Levers are 64 pixels square at every scale, centred on their pivots; jacks 56 units square.
    EXPECT_EQ (f.lever (0).getBounds(), juce::Rectangle<int> (139, 86, 64, 64)); // 170.7 - 32, 117.5 - 32, halves to even
    // The jack's centre is at y = 145 in the strip, and half of 56 above it gives the expected top
    // of 117.
    auto* jack3 = uitest::componentAt (f.strip, { 1287.5f, 881.0f - 736.0f });
    EXPECT_EQ (jack3->getBounds(), juce::Rectangle<int> (1260, 117, 56, 56));  // 1259.5 to even
}

TEST (AmpKnobs, KnobCapsTurnWithTheValueAroundTheirAxes)
{
    StripFixture f;
    struct Case
    {
        float proportion;
        double angle;
    };
    // 7 pi / 6 at the minimum, 17 pi / 6 (5 pi / 6 after a turn) at the maximum, a whole turn half-way.
    const Case cases[] { { 0.0f, 7.0 * pi / 6.0 }, { 0.5f, 0.0 }, { 1.0f, 5.0 * pi / 6.0 }, { 0.25f, 7.0 * pi / 6.0 + 5.0 * pi / 12.0 } };
    // The caps sweep 5 pi / 3, or 300 degrees, clockwise from 210. A quarter of the range is 210 +
    // 75 = 285 degrees, and the maximum is 510, seen as 150.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.proportion);
        for (int i = 0; i < AmpKnobsComponent::numKnobs; ++i)
            f.processor->parameters.getParameter (AmpKnobsComponent::getAmpKnobRow (i).parameterId)->setValueNotifyingHost (c.proportion);
        // Records the image draws rather than the pixels, so the angle of each cap can be read
        // from its transform.
        const auto record = uitest::RecordingRenderer::paint (f.strip);
        // Asserted because the caps are indexed by position: draw 0 is the photograph and draw 1 +
        // i belongs to knob row i.
        ASSERT_EQ (record.draws.size(), 1u + AmpKnobsComponent::numKnobs); // the photograph, then the caps
        for (int i = 0; i < AmpKnobsComponent::numKnobs; ++i)
        {
            const auto& draw = record.draws[1 + (size_t) i];
            const auto& row = AmpKnobsComponent::getAmpKnobRow (i);
            double a = rotationOf (draw.added);
            // Half-way the angle is zero, but a tiny negative rounding error comes back from
            // rotationOf as almost 2 pi. Taking off the turn lets it compare as zero.
            if (a > 2.0 * pi - 1.0e-4)
                a -= 2.0 * pi;
            EXPECT_NEAR (a, std::fmod (c.angle, 2.0 * pi), 1.0e-4) << row.parameterId;
            // The cap's centre, the middle of its 68-unit square, lands on the knob's axis.
            float x = 0.0f, y = 0.0f;
            draw.transform.followedBy (draw.added).transformPoint (x, y);
            float cx = (float) draw.imageWidth / 2.0f, cy = (float) draw.imageHeight / 2.0f;
            // The image's own placement is applied first and the transform added to the context
            // second; in the other order the cap's centre would land elsewhere.
            draw.transform.followedBy (draw.added).transformPoint (cx, cy);
            // At width 1489 a unit is one pixel, so the row's position is compared without
            // scaling.
            EXPECT_NEAR (cx, row.x, 0.5f) << row.parameterId;
            EXPECT_NEAR (cy, row.y - 736.0f, 0.5f) << row.parameterId;
        }
    }
}

TEST (AmpKnobs, BrightLeverAndItsComboBoxCarryTheThreePositions)
{
    StripFixture f;
    testhelpers::setPlain (*f.processor, "ampBrightCap", 0.0f);
    auto& lever = f.lever (2);
    ASSERT_EQ (lever.position, 0);
    auto* combo = uitest::findChild<juce::ComboBox> (lever);
    ASSERT_NE (combo, nullptr);

    const auto pivot = f.at (327.7f, 853.5f);
    uitest::ParameterRecorder recorder (*f.processor);
    // Half a step is enough to reach the next position: 16 of 32 pixels moves the lever from 0 to
    // 1.
    uitest::drag (f.strip, pivot, pivot.translated (0.0f, -16.0f)); // half of one 32-pixel step
    EXPECT_EQ (lever.position, 1);
    EXPECT_EQ (combo->getText(), "MEDIUM");
    EXPECT_EQ (f.processor->getParameterValue ("ampBrightCap"), 1.0f);
    EXPECT_EQ (recorder.changedIds(), juce::StringArray ("ampBrightCap"));

    // From the host: the combo box and the lever follow, nothing is written back.
    recorder.clear();
    testhelpers::setPlain (*f.processor, "ampBrightCap", 2.0f);
    EXPECT_EQ (combo->getText(), "FULL");
    EXPECT_EQ (lever.position, 2);
    // The single change is the host's own write, which the recorder also sees; a write back from
    // the lever or the combo box would make it two.
    EXPECT_EQ (recorder.changes.size(), 1u);
}

TEST (AmpKnobs, FatAndBoostLeversIgnoreClicksAndToggleByHalfTheirTravel)
{
    for (int index : { 0, 1 })
    {
        const auto& row = AmpKnobsComponent::getAmpSwitchRow (index);
        SCOPED_TRACE (row.parameterId);
        // A new strip and processor for each lever, so the second starts without anything left by
        // the first.
        StripFixture f;
        testhelpers::setPlain (*f.processor, row.parameterId, 0.0f);
        auto& lever = f.lever (index);
        ASSERT_EQ (lever.position, 0);
        const auto pivot = f.at (row.x, row.y);

        uitest::ParameterRecorder recorder (*f.processor);
        // Unlike the tuner lever, these do not advance on a click.
        uitest::click (f.strip, pivot);
        EXPECT_TRUE (recorder.changes.empty());
        // One pixel short of the threshold, the lever writes nothing. The next drag starts afresh,
        // so the 31 pixels are not carried over into its 32.
        uitest::drag (f.strip, pivot, pivot.translated (0.0f, -31.0f));
        EXPECT_TRUE (recorder.changes.empty());
        uitest::drag (f.strip, pivot, pivot.translated (0.0f, -32.0f));
        EXPECT_EQ (f.processor->getParameterValue (row.parameterId), 1.0f);
        EXPECT_EQ (recorder.changedIds(), juce::StringArray (row.parameterId));
        EXPECT_EQ (recorder.gestureBegins[row.parameterId], 1);

        // The host turns it off: the lever follows without writing.
        recorder.clear();
        testhelpers::setPlain (*f.processor, row.parameterId, 0.0f);
        EXPECT_EQ (lever.position, 0);
        EXPECT_EQ (recorder.changes.size(), 1u);
    }
}

TEST (AmpKnobs, JacksAskTheOwnerAndThePhotographWaitsForIt)
{
    StripFixture f;
    f.strip.ampInput = 1;
    const auto before = uitest::render (f.strip);
    uitest::click (f.strip, f.at (1287.5f, 881.0f));
    EXPECT_EQ (f.selected, std::vector<AmpInput> { AmpInput::channel2Bottom });
    // The click only notifies: the strip keeps its input, and so its photograph, until the owner
    // changes ampInput.
    EXPECT_EQ (f.strip.ampInput, 1);
    // The sampled pixel is 5 below the jack's centre, within the jack's own area.
    EXPECT_TRUE (uitest::render (f.strip).getPixelAt (1287, 150) == before.getPixelAt (1287, 150));
}

TEST (AmpKnobs, EachJackHasItsOwnPhotographAndAnythingElseShowsTheFourth)
{
    StripFixture f (1245);
    std::vector<juce::Image> shots;
    // The last two values are outside 0 to 3, one above and one below, and fill shots 4 and 5,
    // which have to match shot 3.
    for (int input : { 0, 1, 2, 3, 7, -2 })
    {
        f.strip.ampInput = input;
        shots.push_back (uitest::render (f.strip));
    }
    // Compares every third pixel in both directions, enough to tell the photographs apart; the
    // first difference ends the search.
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); y += 3)
            for (int x = 0; x < a.getWidth(); x += 3)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            EXPECT_FALSE (same (shots[(size_t) i], shots[(size_t) j])) << i << " and " << j;
    EXPECT_TRUE (same (shots[4], shots[3]));
    EXPECT_TRUE (same (shots[5], shots[3]));
}

// Every control of the header and the strip, found by a mouse at its artwork position in the editor,
// moves its own parameter and no other.
TEST (AmpPage, EveryControlReachesItsOwnParameterOnly)
{
    // One editor serves all the cases in turn, so each starts from the values the earlier ones
    // left behind.
    uitest::EditorFixture f (2);
    auto& editor = *f.editor;
    auto& p = *f.processor;
    // Start where every control has room to move: levers down, jack 1, knobs at their middles.
    for (auto* id : { "ampFat", "ampBassBoost", "ampBrightCap", "tunerEnabled", "tunerMuteWhileActive" })
        testhelpers::setPlain (p, id, 0.0f);
    testhelpers::setPlain (p, "ampInput", 1.0f);
    for (int i = 0; i < AmpKnobsComponent::numKnobs; ++i)
        p.parameters.getParameter (AmpKnobsComponent::getAmpKnobRow (i).parameterId)->setValueNotifyingHost (0.5f);
    // Brings the header's lever to the values just set. Its click below has to start from off,
    // where the next position is on.
    uitest::findChild<AmpHeaderComponent> (editor)->timerCallback();

    enum class Action { click, dragUp };
    struct Case
    {
        const char* id;
        bool inHeader;
        float x, y;
        Action action;
        float expectedPlain; // NaN: any value above the starting one
    };
    // NaN stands for "greater than before", since a knob's exact value after a drag is not fixed
    // here.
    const float above = std::nanf ("");
    std::vector<Case> cases;
    for (int i = 0; i < AmpKnobsComponent::numKnobs; ++i)
    {
        const auto& row = AmpKnobsComponent::getAmpKnobRow (i);
        cases.push_back ({ row.parameterId, false, row.x, row.y, Action::dragUp, above });
    }
    for (int i = 0; i < AmpKnobsComponent::numSwitches; ++i)
    {
        const auto& row = AmpKnobsComponent::getAmpSwitchRow (i);
        // The 40-pixel drag used below is enough for a two-position lever, which needs 32, and for
        // the three-position one it is 1.25 steps, which rounds to one. All three therefore end at
        // 1.
        cases.push_back ({ row.parameterId, false, row.x, row.y, Action::dragUp, 1.0f });
    }
    const float jackPlain[4] { 0.0f, 1.0f, 2.0f, 3.0f };
    // Starting from input 1, this order makes each click a real change: 1 to 3, 0, 2 and back to
    // 1.
    for (int j : { 3, 0, 2, 1 })
    {
        const auto c = AmpKnobsComponent::getJackCentre (static_cast<AmpInput> (j));
        cases.push_back ({ "ampInput", false, c.x, c.y, Action::click, jackPlain[j] });
    }
    // The mute is off already, so going from off to on writes tunerEnabled alone.
    cases.push_back ({ "tunerEnabled", true, 1313.5f, 342.0f, Action::click, 1.0f });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.x) + ", " + juce::String (c.y));
        const auto point = c.inHeader ? uitest::headerPoint (editor, c.x, c.y) : uitest::stripPoint (editor, c.x, c.y);
        // Read before the mouse action, as the knobs are judged against this value.
        const float before = p.getParameterValue (c.id);
        uitest::ParameterRecorder recorder (p);
        if (c.action == Action::click)
            uitest::click (editor, point);
        else
            uitest::drag (editor, point, point.translated (0.0f, -40.0f));
        const bool unchangedJack = juce::String (c.id) == "ampInput" && before == c.expectedPlain;
        EXPECT_EQ (recorder.changedIds(), unchangedJack ? juce::StringArray() : juce::StringArray (c.id));
        // NaN is unequal to everything, itself included, so it has to be tested for before an
        // equality check.
        if (std::isnan (c.expectedPlain))
            EXPECT_GT (p.getParameterValue (c.id), before);
        else
            EXPECT_EQ (p.getParameterValue (c.id), c.expectedPlain);
        // Each gesture that was begun has to be ended as well, or the host would go on treating
        // the control as held.
        EXPECT_EQ (recorder.gestureBegins[c.id], recorder.gestureEnds[c.id]);
    }
}

TEST (AmpPage, SnapshotsAt75And125Percent)
{
    // Indices 0 and 3 are the 75 % and 125 % sizes: 1245 * 0.75 = 933.75 gives 934 pixels, and
    // 1245 * 1.25 = 1556.25 gives 1556.
    for (int scale : { 0, 3 })
        for (bool maximum : { false, true })
        {
            uitest::EditorFixture f (scale);
            // Normalised 1.0 is the top of each range, whatever its plain units. With both tuner
            // parameters on, the header's lever goes to mute.
            if (maximum)
                for (const char* id : { "ampPresence", "ampBass", "ampMid", "ampTreble", "ampMaster", "ampDriveDb", "ampFat",
                                        "ampBassBoost", "ampBrightCap", "ampInput", "tunerEnabled", "tunerMuteWhileActive" })
                    f.processor->parameters.getParameter (id)->setValueNotifyingHost (1.0f);
            // Without this tick the header would be drawn with the lever where it stood before the
            // parameters changed.
            uitest::findChild<AmpHeaderComponent> (*f.editor)->timerCallback();
            const auto image = uitest::render (*f.editor);
            EXPECT_EQ (image.getWidth(), scale == 0 ? 934 : 1556);
            const auto file = uitest::writeSnapshot (image, juce::String ("amp-page-") + (scale == 0 ? "75" : "125")
                                                                + (maximum ? "-maximum" : "-program0"));
            // Only the size and the written file are checked; the pictures are not compared with a
            // reference.
            EXPECT_TRUE (file.existsAsFile());
        }
}
