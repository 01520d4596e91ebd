/*
 * Draws the artwork helpers into off-screen images and inspects the resulting pixels, then checks
 * the functions that place header artwork, crop dark surrounds and turn parameter values into
 * choices. The shape tests pass a lambda to render, which hands it a Graphics on a cleared square
 * image; anythingDrawn or isGold then judges the pixels, at positions that onDial works out for
 * the dial. The parameter test builds a whole processor, while the others need no plug-in state.
 */
#include <gtest/gtest.h>

#include "editor/ArtworkDrawing.h"
#include "processor/Tamborn64AudioProcessor.h"

using namespace tamborn64::ui;

namespace
{
bool anythingDrawn (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return true;
    return false;
}

template <typename Draw>
juce::Image render (int size, Draw&& draw)
{
    // The final true clears the image to transparent, so any alpha found later was put there by
    // draw.
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

juce::Point<float> onDial (juce::Point<float> c, float distance, float angle)
{
    // Angles run clockwise from twelve o'clock, with y growing downwards: 0 gives (0, -1),
    // straight up, and pi / 2 gives (1, 0), to the right.
    return c + juce::Point<float> (std::sin (angle), -std::cos (angle)) * distance;
}

bool isGold (juce::Colour c)
{
    // The lead of red over blue tells gold from grey and cream, and the alpha limit leaves out
    // faint edge pixels.
    return c.getAlpha() > 100 && c.getRed() > 120 && c.getRed() > c.getBlue() + 40;
}
} // namespace

TEST (ArtworkDrawingTests, SmallShapesDrawNothingAndTheSmallestRealOnesDraw)
{
    const juce::Point<float> c (20.0f, 20.0f);
    EXPECT_FALSE (anythingDrawn (render (40, [&] (juce::Graphics& g) { drawArtworkDial (g, c, 3.9f, 0.0f, -2.0f, 2.0f); })));
    EXPECT_TRUE (anythingDrawn (render (40, [&] (juce::Graphics& g) { drawArtworkDial (g, c, 4.0f, 0.0f, -2.0f, 2.0f); })));
    EXPECT_FALSE (anythingDrawn (render (40, [&] (juce::Graphics& g) { drawFaderCap (g, c, 10.0f, 1.5f); })));
    EXPECT_FALSE (anythingDrawn (render (40, [&] (juce::Graphics& g) { drawFaderCap (g, c, 1.9f, 10.0f); })));
    EXPECT_TRUE (anythingDrawn (render (40, [&] (juce::Graphics& g) { drawFaderCap (g, c, 2.0f, 2.0f); })));
    EXPECT_FALSE (anythingDrawn (render (40, [&] (juce::Graphics& g) { drawPedalKnob (g, c, 1.9f, 0.0f); })));
    EXPECT_TRUE (anythingDrawn (render (40, [&] (juce::Graphics& g) { drawPedalKnob (g, c, 2.0f, 0.0f); })));
}

TEST (ArtworkDrawingTests, DialMajorTicksStandAtStartMiddleAndEnd)
{
    const float pi = juce::MathConstants<float>::pi;
    const float r = 200.0f;
    const juce::Point<float> c (250.0f, 250.0f);
    const auto image = render (500, [&] (juce::Graphics& g) { drawArtworkDial (g, c, r, 2.0f * pi, 1.25f * pi, 2.75f * pi); });

    // Only major ticks reach in to 0.879 r; minor ones start at 0.905 r.
    for (int i = 0; i <= 8; ++i)
    {
        // The sweep is 1.5 pi from 1.25 pi, so i = 4 falls on 2 pi, straight up, and i = 8 on 2.75
        // pi.
        const float a = 1.25f * pi + (float) i / 8.0f * 1.5f * pi;
        // At r = 200 this is 179.4 pixels out, between the major ticks' inner end (175.8) and the
        // minor ones' (181), which leaves room for rounding to whole pixels.
        const auto inner = onDial (c, 0.897f * r, a).roundToInt();
        const auto outer = onDial (c, 0.96f * r, a).roundToInt();
        SCOPED_TRACE (i);
        EXPECT_TRUE (isGold (image.getPixelAt (outer.x, outer.y)));
        EXPECT_EQ (isGold (image.getPixelAt (inner.x, inner.y)), i % 4 == 0);
    }
    // The pointer at twelve o'clock is cream-white.
    const auto tip = onDial (c, 0.5f * r, 2.0f * pi).roundToInt();
    const auto pointer = image.getPixelAt (tip.x, tip.y);
    EXPECT_GT (pointer.getRed(), 230);
    EXPECT_GT (pointer.getBlue(), 200);
}

TEST (ArtworkDrawingTests, HeaderCalibrationPointsLandOnTheSharedSpan)
{
    // left and right are the columns of each header image that must land on 39 and 1451.5 in the
    // shared 1489-unit width; a cast value of 5 takes the cabinet's pair.
    struct Case { Page variant; float left, right; };
    const Case cases[] = { { Page::amp, 39.2f, 1454.5f },
                           { Page::pedalboard, 40.1f, 1487.5f },
                           { Page::cabinet, 39.7f, 1487.8f },
                           { static_cast<Page> (5), 39.7f, 1487.8f } };
    const float width = 1245.0f, height = 615.0f;
    const float s = width / 1489.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.variant);
        const auto t = ampArtworkTransform (c.variant, width, height);
        float x = c.left, y = 0.0f;
        t.transformPoint (x, y);
        EXPECT_NEAR (x, 39.0f * s, 1.0e-3f);
        // transformPoint overwrites both coordinates, so y is set again here; source row 736 must
        // reach the full height of 615.
        x = c.right, y = 736.0f;
        t.transformPoint (x, y);
        EXPECT_NEAR (x, 1451.5f * s, 1.0e-3f);
        EXPECT_NEAR (y, height, 1.0e-3f);
        EXPECT_EQ (t.mat01, 0.0f);
        EXPECT_EQ (t.mat10, 0.0f);
        EXPECT_EQ (t.mat12, 0.0f);
    }
}

TEST (ArtworkDrawingTests, BrightAreaCropsToPixelsAboveTwentyTwo)
{
    // All black: the same image comes back, shared.
    juce::Image black (juce::Image::RGB, 64, 48, true);
    // Image equality compares the shared pixel data, not the colours, so a lookalike copy would
    // fail.
    EXPECT_TRUE (findBrightArea (black) == black);

    // One bright pixel: a 1 x 1 copy of it, independent of the original.
    juce::Image one (juce::Image::RGB, 64, 48, true);
    one.setPixelAt (10, 20, juce::Colour (200, 150, 100));
    const auto cropped = findBrightArea (one);
    ASSERT_EQ (cropped.getWidth(), 1);
    ASSERT_EQ (cropped.getHeight(), 1);
    EXPECT_EQ (cropped.getPixelAt (0, 0), juce::Colour (200, 150, 100));
    // A crop that was a view into the original would turn black here too.
    one.setPixelAt (10, 20, juce::Colours::black);
    EXPECT_EQ (cropped.getPixelAt (0, 0), juce::Colour (200, 150, 100));

    // Pure green 39 has brightness 22 (22.89 truncated), 40 has 23.
    juce::Image edge (juce::Image::RGB, 30, 30, true);
    edge.setPixelAt (5, 5, juce::Colour (0, 39, 0));
    edge.setPixelAt (12, 7, juce::Colour (0, 40, 0));
    edge.setPixelAt (14, 9, juce::Colour (0, 40, 0));
    // The box runs from (12, 7) to (14, 9) inclusive, hence 14 - 12 + 1 = 3; counting the dimmer
    // pixel at (5, 5) would make it 10 by 5.
    const auto box = findBrightArea (edge);
    EXPECT_EQ (box.getWidth(), 3);
    EXPECT_EQ (box.getHeight(), 3);

    // Transparent pixels count as black whatever their colour; a fully bright image is returned itself.
    juce::Image argb (juce::Image::ARGB, 20, 20, true);
    argb.setPixelAt (2, 2, juce::Colour (255, 255, 255).withAlpha ((juce::uint8) 0));
    argb.setPixelAt (8, 9, juce::Colour (255, 255, 255));
    const auto argbBox = findBrightArea (argb);
    EXPECT_EQ (argbBox.getWidth(), 1);
    EXPECT_EQ (argbBox.getHeight(), 1);
    juce::Image white (juce::Image::RGB, 8, 8, false);
    white.clear (white.getBounds(), juce::Colours::white);
    EXPECT_TRUE (findBrightArea (white) == white);
}

TEST (ArtworkDrawingTests, ChoiceParameterIndexFollowsTheParameter)
{
    Tamborn64AudioProcessor processor;
    auto& state = processor.parameters;
    EXPECT_EQ (getChoiceParameterIndex (state, "ampInput"), 1);
    EXPECT_EQ (getChoiceParameterIndex (state, "cabinetRoomChoice"), 2);
    EXPECT_EQ (getChoiceParameterIndex (state, "ampBrightCap"), 1);
    // An unknown ID gives 0, which is also the index of a first choice.
    EXPECT_EQ (getChoiceParameterIndex (state, "noSuchParameter"), 0);
    auto* room = state.getParameter ("cabinetRoomChoice");
    room->setValueNotifyingHost (room->convertTo0to1 (3.0f));
    EXPECT_EQ (getChoiceParameterIndex (state, "cabinetRoomChoice"), 3);
}

TEST (ArtworkDrawingTests, AmpInputFromAPlainValueRoundsTiesToEven)
{
    struct Case { float value; AmpInput jack; };
    // Ties go to the even neighbour, so 1.5 and 2.5 both become 2. Results outside 0 to 3, such as
    // 4 from 3.6 or -1 from -0.6, and NaN all give channel1Bottom.
    const Case cases[] = { { 0.0f, AmpInput::channel1Top }, { 0.5f, AmpInput::channel1Top }, { 1.5f, AmpInput::channel2Top },
                           { 2.5f, AmpInput::channel2Top }, { 3.4f, AmpInput::channel2Bottom }, { 3.6f, AmpInput::channel1Bottom },
                           { -0.4f, AmpInput::channel1Top }, { -0.6f, AmpInput::channel1Bottom },
                           { std::numeric_limits<float>::quiet_NaN(), AmpInput::channel1Bottom } };
    for (const auto& c : cases)
        EXPECT_EQ (ampInputFromValue (c.value), c.jack) << c.value;
}
