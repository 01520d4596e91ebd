/*
 * Checks the amplifier header on its own and inside the editor: tuner readout, tuner lever, page
 * tabs and painted photograph. The pixel tests draw the component into an image and compare it
 * with positions worked out from artwork units, so the constants below have to follow the header's
 * own layout. Data reaches the header in two steps: a test sets parameters or plays a tone through
 * the processor, then calls timerCallback by hand, which moves the lever and the readout fields.
 * The lever works the other way, from simulated mouse to parameters, with a recorder catching the
 * writes and gestures.
 */
#include <gtest/gtest.h>

#include "UiTestHelpers.h"
#include "editor/ArtworkDrawing.h"
#include "editor/ArtworkImages.h"
#include "editor/Tamborn64AudioProcessorEditor.h"
#include "panels/AmpHeaderComponent.h"
#include "panels/DraggableSwitch.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <cmath>
#include <limits>

using namespace tamborn64::ui;

namespace
{
// Pixels per artwork unit when the 1489-unit front is 1245 pixels wide, about 0.836. The lever
// pivot at 1313.5 units, for example, falls at pixel 1098.3.
constexpr float s1245 = 1245.0f / 1489.0f;

// A header alone at the 100 % editor width, on a processor as a wrapper makes it.
struct HeaderFixture
{
    HeaderFixture()
        : processor (testhelpers::makePreparedProcessor (2, 48000.0, 480)),
          header (*processor, [this] (Page p) { selected.push_back (p); })
    {
        header.setBounds (0, 0, 1245, 615);
        header.setVisible (true);
    }

    // Looks the lever up by position instead of by type, so a lever that is misplaced or covered
    // by another component fails the test.
    DraggableSwitch& lever()
    {
        auto* found = dynamic_cast<DraggableSwitch*> (uitest::componentAt (header, { AmpHeaderComponent::leverPivotX * s1245,
                                                                                      AmpHeaderComponent::leverPivotY * s1245 }));
        EXPECT_NE (found, nullptr);
        return *found;
    }

    void setTuner (bool enabled, bool mute)
    {
        testhelpers::setPlain (*processor, "tunerEnabled", enabled ? 1.0f : 0.0f);
        testhelpers::setPlain (*processor, "tunerMuteWhileActive", mute ? 1.0f : 0.0f);
    }

    void play (double frequency, double seconds)
    {
        // Rate and block size match those the processor was prepared with; half a second is 24000
        // samples, or 50 blocks of 480.
        auto tone = testhelpers::makeSine (2, (int) (48000.0 * seconds), 48000.0, frequency, 0.3f);
        testhelpers::processInBlocks (*processor, tone, 480);
    }

    // Declared first because the header is built on *processor and has to be destroyed before it.
    // selected also precedes the header whose callback fills it.
    std::unique_ptr<Tamborn64AudioProcessor> processor;
    std::vector<Page> selected;
    AmpHeaderComponent header;
};

// Readout geometry at 1245, from the box (1102, 309, 168, 68) of the 1489-unit front.
constexpr float boxX = 1102.0f * s1245, boxY = 309.0f * s1245, boxW = 168.0f * s1245, boxH = 68.0f * s1245;
// The note name takes the left 34 % of the box and the meter the rest, less 5 pixels at each end.
// In numbers the meter starts near x = 974.2 and is about 82.7 long.
constexpr float meterLeft = boxX + 0.34f * boxW + 5.0f, meterLength = boxW - 0.34f * boxW - 10.0f;
constexpr float meterY = boxY + 5.0f + (boxH - 10.0f) / 2.0f;

// Zero cents is the middle of the meter and 50 cents either way its ends; anything beyond stays at
// the end. For 46.58 cents the centre is 974.2 + 41.4 + 41.4 * 0.93, about 1054.1, and 80 cents
// gives the same place as 50.
float dotCentreX (float cents)
{
    return meterLeft + meterLength / 2.0f + meterLength / 2.0f * std::clamp (cents, -50.0f, 50.0f) / 50.0f;
}

// Only exact matches count, so antialiased edge pixels, which are blends, are left out.
int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) == colour)
                ++n;
    return n;
}

// Centre of the pixel centres that have exactly this colour.
juce::Point<float> centroidOf (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) == colour)
                sx += x + 0.5, sy += y + 0.5, ++n;
    // With no match the result is (-1, -1), far from the readout, so the position checks of the
    // caller fail instead of dividing by zero.
    return n == 0 ? juce::Point<float> (-1.0f, -1.0f) : juce::Point<float> ((float) (sx / n), (float) (sy / n));
}

const juce::Colour green (0xFF5FD970), yellow (0xFFD9C23D), red (0xFFD94D3D);
} // namespace

TEST (AmpHeader, NoteAndCentsForAFrequency)
{
    // pitch is the expected return value; note and cents are compared only where it is true.
    struct Case
    {
        float hz;
        bool pitch;
        const char* note;
        float cents;
    };
    // n = 12 log2 (f / 440), rounded half away from zero; the name by (r + 69) mod 12.
    const Case cases[] {
        { 440.0f, true, "A", 0.0f },
        { 452.0f, true, "A", 46.5831f },
        { 7.0f, true, "A", 31.1943f },     // n = -71.69 rounds to -72, index 9
        { 8.0f, true, "C", -37.6317f },    // n = -69.38 rounds to -69, index 0
        { 100.0f, true, "G", 34.9958f },
        { 1000.0f, true, "B", 21.3095f },
        { 0.0f, false, "", 0.0f },
        { -110.0f, false, "", 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), false, "", 0.0f },
        { std::numeric_limits<float>::infinity(), false, "", 0.0f },
        { -std::numeric_limits<float>::infinity(), false, "", 0.0f },
    };
    // Worked case: 100 Hz gives n = -25.65, rounded to -26, so the name index is 43 mod 12 = 7, G,
    // and the rest is +35 cents. At 7 Hz the index starts from -72 + 69 = -3, so the remainder has
    // to be brought up to 9; a plain C++ % would leave it negative.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        // Start values that no case expects, so a function that returns true without writing its
        // outputs is caught.
        juce::String note = "unchanged";
        float cents = 123.0f;
        EXPECT_EQ (AmpHeaderComponent::noteForFrequency (c.hz, note, cents), c.pitch);
        if (c.pitch)
        {
            EXPECT_EQ (note, c.note);
            EXPECT_NEAR (cents, c.cents, 2.0e-3f);
        }
    }
}

TEST (AmpHeader, ReadoutColourAndDotPosition)
{
    HeaderFixture f;
    f.setTuner (true, false);
    struct Case
    {
        float cents;
        juce::Colour colour;
    };
    // Five cents either way still counts as in tune, limits included. Beyond that flat is red and
    // sharp is yellow, and 80 cents tests the clamp at the right end.
    const Case cases[] { { 0.0f, green }, { -5.0f, green }, { 5.0f, green }, { -5.5f, red }, { 46.58f, yellow },
                         { -50.0f, red }, { 80.0f, yellow } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cents);
        // The readout fields are set by hand and no tick runs before the render, because
        // timerCallback would replace them with the tuner's own reading.
        f.header.hasPitch = true;
        f.header.noteName = "A";
        f.header.cents = c.cents;
        const auto image = uitest::render (f.header);
        // The 7-pixel dot, in the readout's colour, is centred where the meter puts it.
        const auto band = juce::Rectangle<float> (meterLeft - 6.0f, meterY - 5.0f, meterLength + 12.0f, 10.0f).toNearestInt();
        // The band extends 6 pixels past both ends of the meter, so a dot at -50 or +50 cents,
        // which overhangs by 3.5, is still whole and its centroid is not pulled inwards.
        const auto centre = centroidOf (image, band, c.colour);
        EXPECT_NEAR (centre.x, dotCentreX (c.cents), 0.6f);
        EXPECT_NEAR (centre.y, meterY, 0.6f);
        // The note name is drawn in the same colour in the left third of the box.
        EXPECT_GT (countPixels (image, juce::Rectangle<float> (boxX, boxY, 0.34f * boxW, boxH).toNearestInt(), c.colour), 20);
    }
}

TEST (AmpHeader, TimerTickReadsThePitchThatThePlayedToneGives)
{
    HeaderFixture f;
    f.setTuner (true, false);
    // 110 Hz lies two octaves below 440, so n = -24 and the expected reading is A at 0 cents.
    f.play (110.0, 0.5);
    ASSERT_GT (f.processor->getTuner().frequencyHz.load(), 0.0f);
    f.header.timerCallback();
    EXPECT_TRUE (f.header.hasPitch);
    EXPECT_EQ (f.header.noteName, "A");
    EXPECT_NEAR (f.header.cents, 0.0f, 3.0f);
    EXPECT_EQ (f.lever().position, 2);

    // Switched off by the host: the processor still publishes its last pitch, the box says OFF.
    testhelpers::setPlain (*f.processor, "tunerEnabled", 0.0f);
    // Shows that the pitch is still there to be read, so the false hasPitch below comes from the
    // switched-off parameter and not from a silent tuner.
    ASSERT_GT (f.processor->getTuner().frequencyHz.load(), 0.0f);
    f.header.timerCallback();
    EXPECT_FALSE (f.header.hasPitch);
    EXPECT_EQ (f.lever().position, 1);
    const auto image = uitest::render (f.header);
    const auto box = juce::Rectangle<float> (boxX, boxY, boxW, boxH).toNearestInt();
    // The 110 Hz note was within 5 cents and so would be drawn green; no green pixel means neither
    // name nor dot remains.
    EXPECT_EQ (countPixels (image, box, green), 0);
}

TEST (AmpHeader, LeverWritesTheTwoTunerParametersInOrderAsGestures)
{
    HeaderFixture f;
    f.setTuner (false, false);
    // The lever takes its position from the parameters on a tick, so one is needed before the
    // start position can be relied on.
    f.header.timerCallback();
    auto& lever = f.lever();
    ASSERT_EQ (lever.position, 1);
    const auto pivot = juce::Point<float> (AmpHeaderComponent::leverPivotX * s1245, AmpHeaderComponent::leverPivotY * s1245);
    // Three positions are two steps apart from end to end, hence half the height for one step.
    // From bottom to top they are 0 mute, 1 off and 2 on.
    const float step = (float) lever.getHeight() / 2.0f;

    struct Case
    {
        const char* action;
        float dy;  // 0 for a click
        int position;
        std::vector<std::pair<juce::String, float>> writes;
    };
    // The cases form a chain, each starting where the last one ended: 1, 0, 1, 2, 0, 1. A click
    // goes up one position and wraps from 2 to 0. Entering mute from off writes the mute before
    // the enable, so the tuner is not on unmuted in between, and a parameter that already has its
    // value is not written.
    const Case cases[] {
        { "down to mute", step, 0, { { "tunerMuteWhileActive", 1.0f }, { "tunerEnabled", 1.0f } } },
        { "up to off", -step, 1, { { "tunerEnabled", 0.0f }, { "tunerMuteWhileActive", 0.0f } } },
        { "click to on", 0.0f, 2, { { "tunerEnabled", 1.0f } } },
        { "click to mute", 0.0f, 0, { { "tunerMuteWhileActive", 1.0f } } },
        { "click to off", 0.0f, 1, { { "tunerEnabled", 0.0f }, { "tunerMuteWhileActive", 0.0f } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.action);
        uitest::ParameterRecorder recorder (*f.processor);
        if (c.dy == 0.0f)
            uitest::click (f.header, pivot);
        else
            uitest::drag (f.header, pivot, pivot.translated (0.0f, c.dy));
        EXPECT_EQ (lever.position, c.position);
        // Asserted, since the loop below indexes the recorded changes by the expected ones.
        ASSERT_EQ (recorder.changes.size(), c.writes.size());
        for (size_t i = 0; i < c.writes.size(); ++i)
        {
            EXPECT_EQ (recorder.changes[i].id, c.writes[i].first);
            EXPECT_EQ (recorder.changes[i].value, c.writes[i].second);
            // Each write needs one complete gesture of its own; the recorder is new for each case,
            // so the counts start from zero.
            EXPECT_EQ (recorder.gestureBegins[c.writes[i].first], 1);
            EXPECT_EQ (recorder.gestureEnds[c.writes[i].first], 1);
        }
    }
}

TEST (AmpHeader, ParameterChangesMoveTheLeverWithinATickWithoutWritingBack)
{
    HeaderFixture f;
    struct Case
    {
        bool enabled, mute;
        int position;
    };
    // With the tuner disabled the mute flag makes no difference: both last cases put the lever at
    // 1.
    const Case cases[] { { true, false, 2 }, { true, true, 0 }, { false, true, 1 }, { false, false, 1 } };
    for (const auto& c : cases)
    {
        f.setTuner (c.enabled, c.mute);
        // Created after setTuner so that the host's own writes are not recorded; whatever it
        // catches was written by the tick.
        uitest::ParameterRecorder recorder (*f.processor);
        f.header.timerCallback();
        EXPECT_EQ (f.lever().position, c.position);
        EXPECT_TRUE (recorder.changes.empty());
    }
}

TEST (AmpHeader, TabsSelectTheirPagesInTheEditor)
{
    uitest::EditorFixture f (2);
    auto& editor = *f.editor;
    struct Case
    {
        float x, y;
        Page page;
    };
    // From the second case on, each click leads to a different page from the one before, so a dead
    // tab cannot pass by chance.
    const Case cases[] {
        { 300.0f, 650.0f, Page::pedalboard },
        { 577.0f + 337.0f / 2.0f, 612.0f + 61.0f, Page::amp },
        { 930.0f + 353.0f / 2.0f, 612.0f + 61.0f, Page::cabinet },
        { 244.0f + 149.0f, 612.0f + 61.0f, Page::pedalboard },
        { 577.0f + 168.5f, 612.0f + 61.0f, Page::amp },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        uitest::ParameterRecorder recorder (*f.processor);
        // click returns the component it hit, which lets the test check that a button and not the
        // bare header took the mouse.
        auto* tab = uitest::click (editor, uitest::headerPoint (editor, c.x, c.y));
        EXPECT_NE (dynamic_cast<juce::TextButton*> (tab), nullptr);
        EXPECT_EQ (editor.getPage(), c.page);
        EXPECT_EQ (uitest::findChild<AmpHeaderComponent> (editor)->page, c.page);
        EXPECT_TRUE (recorder.changes.empty());
    }
}

TEST (AmpHeader, PaintsThePhotographAsTheArtworkTransformPlacesItAtEveryPixelScale)
{
    HeaderFixture f;
    // The lever and the readout are drawn over the photograph, so their areas, with a margin
    // around them, are left out of the comparison.
    const auto lever = juce::Rectangle<float> (1313.5f - 40.0f, 342.0f - 40.0f, 80.0f, 80.0f);
    const auto box = juce::Rectangle<float> (1102.0f, 309.0f, 168.0f, 68.0f);
    for (float pixelScale : { 1.0f, 2.0f })
        for (auto page : { Page::pedalboard, Page::amp, Page::cabinet, Page::amp })
        {
            SCOPED_TRACE (juce::String (pixelScale) + " page " + juce::String ((int) page));
            f.header.page = page;
            f.header.repaint();
            const auto shown = f.header.createComponentSnapshot (f.header.getLocalBounds(), true, pixelScale);

            juce::Image expected (juce::Image::RGB, shown.getWidth(), shown.getHeight(), true);
            {
                juce::Graphics g (expected);
                // The pixel scale goes on the context and the artwork transform stays in logical
                // 1245 x 615 units, so at scale 2 the photograph is resampled once, straight to
                // 2490 pixels, rather than enlarged from a finished 1245-pixel picture.
                g.addTransform (juce::AffineTransform::scale (pixelScale));
                g.fillAll (juce::Colours::black);
                g.drawImageTransformed (getAmpHeaderArtwork (page), ampArtworkTransform (page, 1245.0f, 615.0f));
            }
            int compared = 0, differing = 0;
            for (int y = 0; y < shown.getHeight(); y += 3)
                for (int x = 0; x < shown.getWidth(); x += 3)
                {
                    // Back from a physical pixel to artwork units: x = 2196 at scale 2 is 1098
                    // logical pixels, or about 1313 units, which is inside the lever area.
                    const juce::Point<float> art ((float) x / pixelScale / s1245, (float) y / pixelScale / s1245);
                    if (lever.contains (art) || box.expanded (2.0f).contains (art))
                        continue;
                    ++compared;
                    differing += shown.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;
                }
            // Guards against exclusions that swallow the picture, which would let zero differences
            // pass. At scale 1 the grid has 415 x 205 = 85075 points.
            EXPECT_GT (compared, 10000);
            EXPECT_EQ (differing, 0);
        }
}

TEST (AmpHeader, ArtworkFillsTheHeaderAndTheReadoutBoxSitsOnIt)
{
    HeaderFixture f;
    for (auto page : { Page::pedalboard, Page::amp, Page::cabinet })
    {
        SCOPED_TRACE ((int) page);
        f.header.page = page;
        const auto image = uitest::render (f.header);
        // The box is filled over the art's tuner window.
        EXPECT_EQ (image.getPixelAt ((int) (boxX + 4.0f), (int) (boxY + boxH - 4.0f)), juce::Colour (0xFF0A1012));
        // The amplifier's edges at 39 and 1451.5 units: art inside, the black background outside.
        const int left = (int) std::round (39.0f * s1245), right = (int) std::round (1451.5f * s1245);
        // The edges round to pixels 33 and 1214, so the samples are at x = 39 and 1208, six pixels
        // inside the amplifier.
        EXPECT_NE (image.getPixelAt (left + 6, 300), juce::Colours::black);
        EXPECT_NE (image.getPixelAt (right - 6, 300), juce::Colours::black);
    }
}
