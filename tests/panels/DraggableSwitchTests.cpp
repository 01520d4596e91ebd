#include <gtest/gtest.h>

#include "UiTestHelpers.h"
#include "editor/ArtworkImages.h"
#include "panels/DraggableSwitch.h"

#include <vector>

using namespace tamborn64::ui;

namespace
{
// A switch on a parent, so that drags can be sent to it as the framework would.
struct SwitchFixture
{
    explicit SwitchFixture (int positions, bool tuner = false, int height = 64) : lever (positions)
    {
        lever.tunerStyle = tuner;
        parent.setBounds (0, 0, 200, 400);
        lever.setBounds (50, 100, 64, height);
        parent.addAndMakeVisible (lever);
        parent.setVisible (true);
        lever.onPositionChanged = [this] (int p) { reported.push_back (p); };
    }

    // Drags vertically from the switch's centre by dy pixels (negative is up).
    void dragBy (float dy)
    {
        const juce::Point<float> from (82.0f, 100.0f + (float) lever.getHeight() / 2.0f);
        uitest::drag (parent, from, from.translated (0.0f, dy));
    }
    void click() { uitest::click (parent, { 82.0f, 100.0f + (float) lever.getHeight() / 2.0f }); }

    juce::Component parent;
    DraggableSwitch lever;
    std::vector<int> reported;
};
} // namespace

TEST (DraggableSwitch, DragThresholdsAndClamping)
{
    // Normal style: 64 pixels of travel, one step per position interval; upwards raises; half a step
    // rounds away from zero.
    struct Case
    {
        int positions, start;
        float dy;
        int expected;
        float shown;
    };
    const Case cases[] {
        { 2, 0, -31.0f, 0, 0.0f },   // 31 / 64 = 0.484
        { 2, 0, -32.0f, 1, 1.0f },   // exactly half: 0.5 rounds to 1
        { 2, 1, 32.0f, 1, 1.0f },    // down to 0.5, which still rounds to 1
        { 2, 1, 33.0f, 0, 0.0f },
        { 2, 0, -500.0f, 1, 1.0f },  // clamped above
        { 2, 0, 300.0f, 0, 0.0f },   // clamped below
        { 3, 0, -15.0f, 0, 0.0f },   // 15 / 32 = 0.469
        { 3, 0, -16.0f, 1, 1.0f },
        { 3, 0, -48.0f, 2, 2.0f },   // 1.5 rounds to 2
        { 3, 0, -47.0f, 1, 1.0f },
        { 3, 2, 64.0f, 0, 0.0f },
        { 3, 1, -1000.0f, 2, 2.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.positions) + " positions from " + juce::String (c.start) + " by " + juce::String (c.dy));
        SwitchFixture f (c.positions);
        f.lever.setPosition (c.start, false);
        f.dragBy (c.dy);
        EXPECT_EQ (f.lever.position, c.expected);
        EXPECT_EQ (f.lever.dragPosition, c.shown);
        EXPECT_FALSE (f.lever.dragging);
        // The lever reports each committed position once, when it is first reached during the drag.
        std::vector<int> expectedReports;
        for (int p = c.start; p != c.expected; p += c.expected > c.start ? 1 : -1)
            expectedReports.push_back (p + (c.expected > c.start ? 1 : -1));
        EXPECT_EQ (f.reported, expectedReports);
    }
}

TEST (DraggableSwitch, WhileDraggingTheShownPositionIsContinuousAndClamped)
{
    SwitchFixture f (3);
    const juce::Point<float> centre (82.0f, 132.0f);
    auto& lever = f.lever;
    const auto event = [&] (float y, bool dragged)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 32.0f, y }, juce::ModifierKeys::leftButtonModifier,
                                 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &lever, &lever, juce::Time::getCurrentTime(), { 32.0f, 32.0f },
                                 juce::Time::getCurrentTime(), 1, dragged);
    };
    lever.mouseDown (event (32.0f, false));
    lever.mouseDrag (event (32.0f - 40.0f, true)); // 1.25 positions up
    EXPECT_FLOAT_EQ (lever.dragPosition, 1.25f);
    EXPECT_EQ (lever.position, 1);
    lever.mouseDrag (event (32.0f + 10.0f, true)); // below the first position
    EXPECT_EQ (lever.dragPosition, 0.0f);
    EXPECT_EQ (lever.position, 0);
    lever.mouseUp (event (42.0f, true));
    EXPECT_EQ (f.reported, (std::vector<int> { 1, 0 }));
}

TEST (DraggableSwitch, ClicksDoNothingInTheNormalStyleAndCycleTheTunerStyle)
{
    SwitchFixture normal (3);
    normal.click();
    normal.click();
    EXPECT_EQ (normal.lever.position, 0);
    EXPECT_TRUE (normal.reported.empty());

    SwitchFixture tuner (3, true);
    tuner.lever.setPosition (1, false);
    for (int i = 0; i < 3; ++i)
        tuner.click();
    EXPECT_EQ (tuner.reported, (std::vector<int> { 2, 0, 1 }));
    EXPECT_EQ (tuner.lever.position, 1);
}

TEST (DraggableSwitch, TunerStyleMeasuresDragsAgainstItsHeight)
{
    SwitchFixture tall (3, true, 100); // a step of 50 pixels
    tall.dragBy (-24.0f);
    EXPECT_EQ (tall.lever.position, 0);
    tall.dragBy (-25.0f);
    EXPECT_EQ (tall.lever.position, 1);

    // A switch one pixel high has a step of half a pixel: drags are ignored, clicks still cycle.
    SwitchFixture flat (3, true, 1);
    flat.dragBy (-40.0f);
    EXPECT_EQ (flat.lever.position, 0);
    EXPECT_TRUE (flat.reported.empty());
    flat.click();
    EXPECT_EQ (flat.lever.position, 1);
}

TEST (DraggableSwitch, SetPositionClampsAndNotifiesOnlyWhenAskedAndChanged)
{
    SwitchFixture f (3);
    f.lever.setPosition (2, false);
    f.lever.setPosition (-1, true);
    EXPECT_EQ (f.lever.position, 0);
    EXPECT_EQ (f.reported, std::vector<int> { 0 });
    f.lever.setPosition (0, true); // unchanged: nothing reported
    f.lever.setPosition (7, false);
    EXPECT_EQ (f.lever.position, 2);
    EXPECT_EQ (f.lever.dragPosition, 2.0f);
    EXPECT_EQ (f.reported, std::vector<int> { 0 });

    DraggableSwitch one (1); // at least two positions
    EXPECT_EQ (one.numPositions, 2);
}

TEST (DraggableSwitch, AReleaseWithoutAPressDoesNothing)
{
    SwitchFixture f (3, true);
    const juce::MouseEvent up (juce::Desktop::getInstance().getMainMouseSource(), { 32.0f, 32.0f }, juce::ModifierKeys(),
                               1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &f.lever, &f.lever, juce::Time::getCurrentTime(), { 32.0f, 32.0f },
                               juce::Time::getCurrentTime(), 1, false);
    f.lever.mouseUp (up);
    EXPECT_EQ (f.lever.position, 0);
    EXPECT_TRUE (f.reported.empty());
}

namespace
{
uitest::RecordingRenderer::Record paintSwitch (DraggableSwitch& lever)
{
    return uitest::RecordingRenderer::paint (lever);
}

// Frame pivots in SWITCHES.png (column left edge plus pivot x, pivot y) for frames 0, 1, 2.
constexpr float framePivots[3][2] { { 1448.0f + 334.5f, 349.0f }, { 724.0f + 359.0f, 349.0f }, { 381.0f, 349.0f } };

// A three-position lever as the 100 % editor places one: square, at the 1245-wide scale, with its pivot set.
void placeLever (DraggableSwitch& lever, int side, float pivotX, float pivotY)
{
    lever.setBounds (0, 0, side, side);
    lever.artworkScale = 1245.0f / 1489.0f;
    lever.centreX = pivotX;
    lever.centreY = pivotY;
    lever.hasCentre = true;
}
} // namespace

TEST (DraggableSwitch, CrossFadesNeighbouringFramesWithEachPivotOnTheSwitchPivot)
{
    ASSERT_TRUE (getSwitchesArtwork().isValid());
    DraggableSwitch lever (3);
    placeLever (lever, 64, 30.5f, 33.0f);
    const float k = lever.artworkScale * 22.0f / 327.0f;

    struct Case
    {
        float dragPosition;
        std::vector<int> frames;
        std::vector<float> opacities;
    };
    const Case cases[] {
        { 1.25f, { 1, 2 }, { 0.75f, 0.25f } },
        { 0.5f, { 0, 1 }, { 0.5f, 0.5f } },
        { 0.0f, { 0 }, { 1.0f } },
        { 2.0f, { 2 }, { 1.0f } },
        { 1.0f, { 1 }, { 1.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dragPosition);
        lever.dragPosition = c.dragPosition;
        const auto painted = paintSwitch (lever);
        ASSERT_EQ (painted.layers.size(), c.opacities.size());
        ASSERT_EQ (painted.draws.size(), c.frames.size());
        for (size_t i = 0; i < c.frames.size(); ++i)
        {
            EXPECT_NEAR (painted.layers[i], c.opacities[i], 1.0e-6f);
            const auto& t = painted.draws[i].transform;
            EXPECT_NEAR (t.mat00, k, 1.0e-6f);
            EXPECT_NEAR (t.mat11, k, 1.0e-6f);
            float px = framePivots[c.frames[i]][0], py = framePivots[c.frames[i]][1];
            t.transformPoint (px, py);
            EXPECT_NEAR (px, 30.5f, 1.0e-3f);
            EXPECT_NEAR (py, 33.0f, 1.0e-3f);
            // The clip keeps the neighbouring columns out: 168 pixels either side of the pivot at most.
            EXPECT_LE (painted.draws[i].clip.getWidth(), (int) std::ceil (336.0f * k) + 2);
        }
    }
}

TEST (DraggableSwitch, TunerStyleShowsOneLeverColumnAtItsPosition)
{
    ASSERT_TRUE (getSwitchesArtwork().isValid());
    DraggableSwitch lever (3);
    lever.tunerStyle = true;
    placeLever (lever, 54, 27.0f, 30.0f);
    const float e = lever.artworkScale * 18.0f / 155.0f;
    const auto& image = DraggableSwitch::getTransparentSwitchImage();
    // Lever centres in units of a 2048 x 683 image, by position; the pivot height is 340 units.
    const float centres[3] { 1682.0f, 1022.0f, 360.0f };
    for (int p = 0; p < 3; ++p)
    {
        SCOPED_TRACE (p);
        lever.setPosition (p, false);
        const auto painted = paintSwitch (lever);
        EXPECT_TRUE (painted.layers.empty());
        ASSERT_EQ (painted.draws.size(), 1u);
        float x = centres[p] * (float) image.getWidth() / 2048.0f, y = 340.0f * (float) image.getHeight() / 683.0f;
        painted.draws[0].transform.transformPoint (x, y);
        EXPECT_NEAR (x, 27.0f, 1.0e-3f);
        EXPECT_NEAR (y, 30.0f, 1.0e-3f);
        EXPECT_EQ (painted.draws[0].clip, juce::Rectangle<float> (27.0f - 165.0f * e, 30.0f - 260.0f * e, 330.0f * e, 500.0f * e)
                                              .getSmallestIntegerContainer()
                                              .getIntersection ({ 0, 0, 54, 54 }));
    }
}

TEST (DraggableSwitch, TransparentCopyClearsOnlyTheWhiteConnectedToTheBorder)
{
    // SWITCHES.png lies on transparency: no seed qualifies and the copy equals the artwork.
    const auto& art = getSwitchesArtwork();
    const auto& copy = DraggableSwitch::getTransparentSwitchImage();
    ASSERT_EQ (copy.getBounds(), art.getBounds());
    for (int y = 0; y < art.getHeight(); y += 7)
        for (int x = 0; x < art.getWidth(); x += 7)
            ASSERT_EQ (copy.getPixelAt (x, y).getARGB(), art.getPixelAt (x, y).getARGB()) << x << ", " << y;

    // A white frame two pixels wide, a black ring inside it, a white island in the middle, and one
    // near-white pixel (240) touching the frame from inside; (239, 255, 255) does not qualify.
    juce::Image image (juce::Image::ARGB, 20, 20, true);
    image.clear (image.getBounds(), juce::Colours::white);
    image.clear ({ 2, 2, 16, 16 }, juce::Colours::black);
    image.clear ({ 8, 8, 4, 4 }, juce::Colours::white);
    image.setPixelAt (2, 10, juce::Colour (240, 240, 240));
    image.setPixelAt (17, 10, juce::Colour (239, 255, 255));
    const auto cut = DraggableSwitch::createTransparentSwitchImage (image);
    EXPECT_EQ (cut.getPixelAt (0, 0).getARGB(), 0u);
    EXPECT_EQ (cut.getPixelAt (19, 19).getARGB(), 0u);
    EXPECT_EQ (cut.getPixelAt (1, 10).getARGB(), 0u);
    EXPECT_EQ (cut.getPixelAt (2, 10).getARGB(), 0u);                               // reached through the frame
    EXPECT_EQ (cut.getPixelAt (17, 10), juce::Colour (239, 255, 255));             // not white enough
    EXPECT_EQ (cut.getPixelAt (9, 9), juce::Colours::white);                        // the island stays
    EXPECT_EQ (cut.getPixelAt (5, 5), juce::Colours::black);
    EXPECT_FALSE (DraggableSwitch::createTransparentSwitchImage ({}).isValid());
}
