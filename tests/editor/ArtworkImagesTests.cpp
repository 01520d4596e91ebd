/*
 * Checks the pictures embedded as binary data and the getters that decode them. The first tests
 * walk resourceTable, which pairs the raw PNG bytes with a getter, to compare header, size and
 * format and to show that callers share one decoded image. The later tests read pixels at fixed
 * coordinates to confirm the layout that drawing depends on, such as pivots, crops, tabs, jacks
 * and meter rows, with brightness and meanBrightness as the measure of light. Those coordinates
 * were taken for these pictures, so a replaced picture needs its numbers measured again.
 */
#include <gtest/gtest.h>

#include "ArtworkData.h"
#include "editor/ArtworkDrawing.h"
#include "editor/ArtworkImages.h"

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

using namespace tamborn64::ui;

namespace
{
// One row ties the embedded bytes to the getter that should decode them. The getter is held as a
// callable, so building the table decodes nothing.
struct ResourceCase
{
    const char* name;
    const char* data;
    int size;
    std::function<const juce::Image&()> getter;
    int width, height;
    bool rgba;
};

const std::vector<ResourceCase>& resourceTable()
{
    // Each lambda spells out its reference return type; without it the lambda would return an
    // Image by value, and the address comparisons would no longer concern the stored object.
    static const std::vector<ResourceCase> table {
        { "TopBar.png", BinaryData::TopBar_png, BinaryData::TopBar_pngSize, [] () -> const juce::Image& { return getTopBarArtwork(); }, 1983, 793, true },
        { "amp_pedals.png", BinaryData::amp_pedals_png, BinaryData::amp_pedals_pngSize, [] () -> const juce::Image& { return getAmpHeaderArtwork (Page::pedalboard); }, 1536, 1024, true },
        { "amp_amp.png", BinaryData::amp_amp_png, BinaryData::amp_amp_pngSize, [] () -> const juce::Image& { return getAmpHeaderArtwork (Page::amp); }, 1503, 1024, true },
        { "amp_cabinet.png", BinaryData::amp_cabinet_png, BinaryData::amp_cabinet_pngSize, [] () -> const juce::Image& { return getAmpHeaderArtwork (Page::cabinet); }, 1536, 1024, true },
        { "amp_cha1_top.png", BinaryData::amp_cha1_top_png, BinaryData::amp_cha1_top_pngSize, [] () -> const juce::Image& { return getAmpArtworkForInput (AmpInput::channel1Top); }, 1536, 1024, false },
        { "amp_cha1_bot.png", BinaryData::amp_cha1_bot_png, BinaryData::amp_cha1_bot_pngSize, [] () -> const juce::Image& { return getAmpArtworkForInput (AmpInput::channel1Bottom); }, 1536, 1024, false },
        { "amp_cha2_top.png", BinaryData::amp_cha2_top_png, BinaryData::amp_cha2_top_pngSize, [] () -> const juce::Image& { return getAmpArtworkForInput (AmpInput::channel2Top); }, 1536, 1024, false },
        { "amp_cha2_bot.png", BinaryData::amp_cha2_bot_png, BinaryData::amp_cha2_bot_pngSize, [] () -> const juce::Image& { return getAmpArtworkForInput (AmpInput::channel2Bottom); }, 1536, 1024, false },
        { "KNOB.png", BinaryData::KNOB_png, BinaryData::KNOB_pngSize, [] () -> const juce::Image& { return getKnobArtwork(); }, 512, 512, true },
        { "SWITCHES.png", BinaryData::SWITCHES_png, BinaryData::SWITCHES_pngSize, [] () -> const juce::Image& { return getSwitchesArtwork(); }, 2170, 725, true },
        { "PEDALBOARD_WITHOUTBUTTONS.png", BinaryData::PEDALBOARD_WITHOUTBUTTONS_png, BinaryData::PEDALBOARD_WITHOUTBUTTONS_pngSize, [] () -> const juce::Image& { return getPedalboardArtwork(); }, 1536, 1024, false },
        { "CABINET.png", BinaryData::CABINET_png, BinaryData::CABINET_pngSize, [] () -> const juce::Image& { return getCabinetArtwork(); }, 2152, 731, false },
        { "cabinet-classic-4x12-v30.png", BinaryData::cabinetclassic4x12v30_png, BinaryData::cabinetclassic4x12v30_pngSize, [] () -> const juce::Image& { return getCabinetPhoto (0); }, 720, 464, true },
        { "cabinet-vintage-4x12-greenback.png", BinaryData::cabinetvintage4x12greenback_png, BinaryData::cabinetvintage4x12greenback_pngSize, [] () -> const juce::Image& { return getCabinetPhoto (1); }, 720, 464, true },
        { "cabinet-vintage-2x12-alnico.png", BinaryData::cabinetvintage2x12alnico_png, BinaryData::cabinetvintage2x12alnico_pngSize, [] () -> const juce::Image& { return getCabinetPhoto (2); }, 720, 464, true },
        { "cabinet-modern-4x12-v30.png", BinaryData::cabinetmodern4x12v30_png, BinaryData::cabinetmodern4x12v30_pngSize, [] () -> const juce::Image& { return getCabinetPhoto (3); }, 720, 464, true },
    };
    return table;
}

uint32_t bigEndian32 (const char* p)
{
    // Going through unsigned char stops a byte such as 0x89 from being sign-extended into the
    // upper bits. The bytes 00 00 06 00 then combine to 1536.
    auto b = [p] (int i) { return (uint32_t) (unsigned char) p[i]; };
    return (b (0) << 24) | (b (1) << 16) | (b (2) << 8) | b (3);
}

// Brightness as the photo loader judges it, computed here on its own.
int brightness (juce::Colour c)
{
    // Alpha plays no part, and the cast truncates: (200, 150, 100) sums to 159.25 and gives 159.
    return (int) (0.299f * (float) c.getRed() + 0.587f * (float) c.getGreen() + 0.114f * (float) c.getBlue());
}

// The area should lie inside the image, because getPixelAt returns transparent black outside it
// and would pull the mean down. An empty area gives 0 instead of a division by zero.
double meanBrightness (const juce::Image& image, juce::Rectangle<int> area)
{
    double sum = 0;
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x, ++n)
            sum += brightness (image.getPixelAt (x, y));
    return n > 0 ? sum / n : 0.0;
}
} // namespace

TEST (ArtworkImagesTests, AllSixteenResourcesDecodeAtTheirTableSizeAndFormat)
{
    // A row dropped from the table would otherwise quietly shrink this test and the next one.
    ASSERT_EQ (resourceTable().size(), 16u);
    for (const auto& r : resourceTable())
    {
        SCOPED_TRACE (r.name);
        // The PNG header itself: signature, IHDR width and height, 8-bit RGBA (6) or RGB (2).
        ASSERT_GT (r.size, 33);
        // The size check above keeps these reads in bounds: 8 signature bytes and a 25-byte IHDR
        // chunk make 33.
        EXPECT_EQ (std::memcmp (r.data, "\x89PNG\r\n\x1a\n", 8), 0);
        // After the signature come four length bytes, so the chunk type starts at 12, width at 16,
        // height at 20, bit depth at 24 and colour type at 25.
        EXPECT_EQ (std::memcmp (r.data + 12, "IHDR", 4), 0);
        EXPECT_EQ (bigEndian32 (r.data + 16), (uint32_t) r.width);
        EXPECT_EQ (bigEndian32 (r.data + 20), (uint32_t) r.height);
        EXPECT_EQ ((int) (unsigned char) r.data[24], 8);
        EXPECT_EQ ((int) (unsigned char) r.data[25], r.rgba ? 6 : 2);

        const auto& image = r.getter();
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), r.width);
        EXPECT_EQ (image.getHeight(), r.height);
        EXPECT_EQ (image.getFormat(), r.rgba ? juce::Image::ARGB : juce::Image::RGB);
    }
}

TEST (ArtworkImagesTests, EachImageIsDecodedOnceAndSharedByEveryCaller)
{
    for (const auto& r : resourceTable())
    {
        SCOPED_TRACE (r.name);
        const auto& first = r.getter();
        const auto& second = r.getter();
        // The getters return references, so equal addresses mean one stored Image and not two
        // handles to the same pixels.
        EXPECT_EQ (&first, &second);
        const juce::Image::BitmapData a (first, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (second, juce::Image::BitmapData::readOnly);
        EXPECT_EQ (a.data, b.data);
    }

    // Threads racing for the cabinet photos all see the same four decoded images.
    std::array<const juce::Image*, 8> seen {};
    std::vector<std::thread> threads;
    // Two threads ask for each photo, for example t = 1 and t = 5 for photo 1. t is captured by
    // value because the loop variable moves on, and each thread writes its own slot, so no lock is
    // needed.
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back ([&seen, t] { seen[t] = &getCabinetPhoto ((int) (t % 4)); });
    // The joins must come before seen is read, since they make the threads' writes visible here.
    for (auto& th : threads)
        th.join();
    for (size_t t = 0; t < seen.size(); ++t)
        EXPECT_EQ (seen[t], &getCabinetPhoto ((int) (t % 4)));
}

TEST (ArtworkImagesTests, OutOfRangeArgumentsGiveTheDocumentedImages)
{
    // A photo index outside 0 to 3 gives a null image and is not clamped to the nearest photo.
    EXPECT_TRUE (getCabinetPhoto (-1).isNull());
    EXPECT_TRUE (getCabinetPhoto (4).isNull());
    EXPECT_TRUE (getCabinetPhoto (std::numeric_limits<int>::min()).isNull());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE (getCabinetPhoto (i).isValid());
        for (int j = 0; j < i; ++j)
            EXPECT_NE (getCabinetPhoto (i), getCabinetPhoto (j));
    }
    // Unlike the photos, a header request outside the known pages falls back to a valid picture,
    // the amp page's.
    EXPECT_EQ (&getAmpHeaderArtwork ((Page) 5), &getAmpHeaderArtwork (Page::amp));
    EXPECT_EQ (&getAmpHeaderArtwork ((Page) -1), &getAmpHeaderArtwork (Page::amp));
    EXPECT_NE (getAmpHeaderArtwork (Page::pedalboard), getAmpHeaderArtwork (Page::amp));
    // The fallback here is channel2Bottom, whereas ampInputFromValue turns an out-of-range number
    // into channel1Bottom.
    EXPECT_EQ (&getAmpArtworkForInput ((AmpInput) 7), &getAmpArtworkForInput (AmpInput::channel2Bottom));
    EXPECT_NE (getAmpArtworkForInput (AmpInput::channel1Top), getAmpArtworkForInput (AmpInput::channel2Bottom));
}

TEST (ArtworkImagesTests, SwitchLeversLieOnTransparencyInsideTheirFrameRectangles)
{
    const auto& image = getSwitchesArtwork();
    ASSERT_TRUE (image.isValid());
    const int w = image.getWidth(), h = image.getHeight();

    // No near-white pixel on the border, so the tuner's flood fill finds no seed.
    auto nearWhite = [] (juce::Colour c) { return c.getAlpha() > 0 && c.getRed() > 239 && c.getGreen() > 239 && c.getBlue() > 239; };
    // The two loops both visit the corners, so a corner pixel would count twice; that does not
    // matter while the expected totals are zero.
    int nearWhiteOnBorder = 0, opaqueOnBorder = 0;
    for (int x = 0; x < w; ++x)
        for (int y : { 0, h - 1 })
        {
            nearWhiteOnBorder += nearWhite (image.getPixelAt (x, y)) ? 1 : 0;
            opaqueOnBorder += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        }
    for (int y = 0; y < h; ++y)
        for (int x : { 0, w - 1 })
        {
            nearWhiteOnBorder += nearWhite (image.getPixelAt (x, y)) ? 1 : 0;
            opaqueOnBorder += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        }
    EXPECT_EQ (nearWhiteOnBorder, 0);
    // This is the stricter of the two checks: nearWhite needs some alpha, so a fully transparent
    // border has no near-white pixels either.
    EXPECT_EQ (opaqueOnBorder, 0);

    // Each frame's source rectangle (column left + pivot x +- 168, pivot y - 257, 513 high) holds
    // its lever whole: nothing opaque lies outside the three rectangles, and each pivot is covered.
    const float columnLeft[3] = { 1448, 724, 0 }, pivotX[3] = { 334.5f, 359, 381 };
    std::array<juce::Rectangle<int>, 3> frames;
    for (int f = 0; f < 3; ++f)
    {
        // Columns are stored right to left: frame 0 has its pivot at 1448 + 334.5 = 1782.5, and
        // frame 2 at 381.
        const float px = columnLeft[f] + pivotX[f];
        const float left = std::max (px - 168.0f, columnLeft[f]);
        // The column's own limits keep a frame out of its neighbour. The image width matters as
        // well, because the last column would end at 1448 + 724 = 2172 in an image 2170 wide.
        const float right = std::min (px + 168.0f, std::min ((float) w, columnLeft[f] + 724.0f));
        // Rows 92 to 605 are covered. Rounding outwards keeps pixels that a fractional edge cuts
        // through: frame 0 spans 1614.5 to 1950.5 and becomes 1614 to 1951.
        frames[(size_t) f] = juce::Rectangle<float> (left, 349.0f - 257.0f, std::max (right - left, 1.0f), 513.0f).getSmallestIntegerContainer();
        EXPECT_GT (image.getPixelAt ((int) px, 349).getAlpha(), 200) << "frame " << f;
    }
    int strays = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0
                && ! (frames[0].contains (x, y) || frames[1].contains (x, y) || frames[2].contains (x, y)))
                ++strays;
    EXPECT_EQ (strays, 0);

    // Lever up (frame 2) reaches well above its pivot, lever down (frame 0) well below it.
    EXPECT_GT (image.getPixelAt (381, 349 - 200).getAlpha(), 200);
    // The samples lie 200 rows either side of the pivot, at 149 and 549, both inside the frame's
    // rows. The side away from the lever must be fully transparent.
    EXPECT_EQ (image.getPixelAt (381, 349 + 200).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (1448 + 334, 349 + 200).getAlpha(), 200);
    EXPECT_EQ (image.getPixelAt (1448 + 334, 349 - 200).getAlpha(), 0);
}

TEST (ArtworkImagesTests, KnobFillsItsRegionOnTransparencyWithThePointerAtTwelve)
{
    const auto& image = getKnobArtwork();
    ASSERT_TRUE (image.isValid());
    const juce::Rectangle<int> region (83, 91, 345, 348);
    int outside = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (! region.contains (x, y) && image.getPixelAt (x, y).getAlpha() != 0)
                ++outside;
    EXPECT_EQ (outside, 0);

    // The round knob reaches the region's four sides.
    const auto c = region.getCentre();
    EXPECT_EQ (image.getPixelAt (c.x, c.y).getAlpha(), 255);
    EXPECT_GT (image.getPixelAt (region.getX() + 4, c.y).getAlpha(), 200);
    // getRight is one past the last column, so subtracting 5 samples column 423, four pixels
    // inside the edge, just as adding 4 does on the left. The inset avoids the softened rim.
    EXPECT_GT (image.getPixelAt (region.getRight() - 5, c.y).getAlpha(), 200);
    EXPECT_GT (image.getPixelAt (c.x, region.getY() + 4).getAlpha(), 200);
    EXPECT_GT (image.getPixelAt (c.x, region.getBottom() - 5).getAlpha(), 200);
    // Pointer: the light stripe above the centre has no twin below it.
    const int reach = region.getHeight() * 3 / 10;
    // The reach is 348 * 3 / 10 = 104 pixels, so row 161 is compared with row 369. A knob picture
    // turned upside down would fail here.
    EXPECT_GT (brightness (image.getPixelAt (c.x, c.y - reach)), brightness (image.getPixelAt (c.x, c.y + reach)) + 30);
}

TEST (ArtworkImagesTests, CabinetPhotosSitOnNearBlackSoTheCropFindsEachCabinet)
{
    // The photo window (cabinet units) and the arrow buttons either side of it.
    const juce::Rectangle<float> window (269.6f, 162, 337.8f, 240);
    const juce::Rectangle<float> previousArrow (263, 256, 44, 46), nextArrow (570, 256, 44, 46);
    // The photo at index 2 is fitted into 0.66 of the window's width, about 223 units instead of
    // 337.8.
    const float widthFactor[4] = { 1, 1, 0.66f, 1 };
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        const auto& photo = getCabinetPhoto (i);
        ASSERT_TRUE (photo.isValid());
        const int w = photo.getWidth(), h = photo.getHeight();
        int maxBorder = 0;
        for (int x = 0; x < w; ++x)
            maxBorder = std::max ({ maxBorder, brightness (photo.getPixelAt (x, 0)), brightness (photo.getPixelAt (x, h - 1)) });
        for (int y = 0; y < h; ++y)
            maxBorder = std::max ({ maxBorder, brightness (photo.getPixelAt (0, y)), brightness (photo.getPixelAt (w - 1, y)) });
        // The crop keeps pixels above 22, so a single brighter pixel on the border would stretch
        // the box out to that edge.
        EXPECT_LE (maxBorder, 22);

        // Bounding box of the bright pixels, found here independently of findBrightArea.
        int x0 = w, y0 = h, x1 = -1, y1 = -1;
        // The box starts inverted, with x0 = w and x1 = -1, so the first bright pixel sets all
        // four sides. A photo without one leaves x1 below x0, which the assertion after the loop
        // catches.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (brightness (photo.getPixelAt (x, y)) > 22)
                    x0 = std::min (x0, x), y0 = std::min (y0, y), x1 = std::max (x1, x), y1 = std::max (y1, y);
        ASSERT_GE (x1, x0);
        // Both ends are inclusive, hence the + 1.
        const int cw = x1 - x0 + 1, ch = y1 - y0 + 1;
        EXPECT_GT (cw, 250);
        EXPECT_GT (ch, 200);
        EXPECT_LT (cw * ch, w * h * 3 / 4); // the surround really is cut away

        const auto cropped = findBrightArea (photo);
        EXPECT_EQ (cropped.getWidth(), cw);
        EXPECT_EQ (cropped.getHeight(), ch);
        // A crop of the right size could still be shifted; comparing the corner pixel ties it to
        // its offset.
        EXPECT_EQ (cropped.getPixelAt (0, 0), photo.getPixelAt (x0, y0));

        // Fitted into the window as the cabinet page draws it, the cabinet leaves both arrows clear.
        const float bw = window.getWidth() * widthFactor[i], bh = window.getHeight();
        const float a = (float) cw / (float) ch;
        // The photo takes the full width when it is wider in proportion than the box, and the full
        // height otherwise. A square photo in the 337.8 by 240 window becomes 240 by 240; one of
        // ratio 1.3 in the narrowed box becomes about 223 by 171.
        const float pw = a > bw / bh ? bw : a * bh, ph = a > bw / bh ? bw / a : bh;
        // The window's centre is at x = 438.5, and the arrows begin 131.5 units away on either
        // side, at 307 and 570. A fitted photo up to 263 units wide therefore clears both, while
        // one filling the window would not.
        const auto fitted = juce::Rectangle<float> (pw, ph).withCentre (window.getCentre());
        EXPECT_FALSE (fitted.intersects (previousArrow)) << fitted.toString();
        EXPECT_FALSE (fitted.intersects (nextArrow)) << fitted.toString();
    }
    // The 2x12 is wider than tall; the three 4x12s are close to square.
    const auto wide = findBrightArea (getCabinetPhoto (2));
    EXPECT_GT ((float) wide.getWidth() / (float) wide.getHeight(), 1.3f);
}

TEST (ArtworkImagesTests, EachHeaderLightsItsOwnPageTab)
{
    // Tab rectangles in reference units, mapped into each header image by its calibration.
    const juce::Rectangle<float> tabs[3] = { { 244, 612, 298, 122 }, { 577, 612, 337, 122 }, { 930, 612, 353, 122 } };
    // The order is that of the Page values: pedalboard, amp, cabinet. These are the same
    // calibration columns that the header transform is tested with.
    const float left[3] = { 40.1f, 39.2f, 39.7f }, right[3] = { 1487.5f, 1454.5f, 1487.8f };
    for (int page = 0; page < 3; ++page)
    {
        SCOPED_TRACE (page);
        const auto& image = getAmpHeaderArtwork ((Page) page);
        ASSERT_TRUE (image.isValid());
        // Image pixels per reference unit, where 1412.5 is the shared span 1451.5 - 39. For the
        // pedalboard, 1447.4 / 1412.5 is about 1.025.
        const float k = (right[page] - left[page]) / 1412.5f;
        double level[3];
        for (int t = 0; t < 3; ++t)
        {
            // Taking 20 units off each side leaves the tab's inside, so a 298 by 122 tab is
            // measured over 258 by 82 and its edges do not count.
            const auto r = tabs[t].reduced (20, 20);
            // Reference column 39 lands on left[page], and other columns scale from there: 264 on
            // the pedalboard header maps to about 270.7. Rows are used unscaled.
            const auto mapped = juce::Rectangle<float> (left[page] - 39 * k + r.getX() * k, r.getY(), r.getWidth() * k, r.getHeight());
            level[t] = meanBrightness (image, mapped.toNearestInt());
        }
        // The tabs are compared within one picture, so the result does not hang on how bright that
        // header is overall.
        for (int t = 0; t < 3; ++t)
            if (t != page)
                EXPECT_GT (level[page], level[t] + 15);
    }
}

TEST (ArtworkImagesTests, EachInputPhotographShowsThePlugInItsOwnJack)
{
    const juce::Point<int> jacks[4] = { { 1163, 811 }, { 1163, 881 }, { 1287, 811 }, { 1287, 881 } };
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        // The same jack in the other channel's photo of the same row carries no plug.
        const auto& with = getAmpArtworkForInput ((AmpInput) i);
        // Flipping bit 1 swaps the channel and keeps the row: 0 pairs with 2, and 1 with 3.
        const auto& without = getAmpArtworkForInput ((AmpInput) (i ^ 2));
        double difference = 0;
        int n = 0;
        // The patch is 25 by 25 pixels around the jack. Absolute differences are summed so that
        // lighter and darker pixels cannot cancel out.
        for (int y = jacks[i].y - 12; y <= jacks[i].y + 12; ++y)
            for (int x = jacks[i].x - 12; x <= jacks[i].x + 12; ++x, ++n)
                difference += std::abs (brightness (with.getPixelAt (x, y)) - brightness (without.getPixelAt (x, y)));
        EXPECT_GT (difference / n, 20.0);
        // Away from the jacks the four photographs are the same amplifier.
        for (auto p : { juce::Point<int> (447, 940), juce::Point<int> (170, 800), juce::Point<int> (800, 300) })
            EXPECT_EQ (with.getPixelAt (p.x, p.y), without.getPixelAt (p.x, p.y));
    }
}

TEST (ArtworkImagesTests, TopBarStripLiesOnTransparencyWithEveryMeterRowLit)
{
    const auto& image = getTopBarArtwork();
    ASSERT_TRUE (image.isValid());
    const juce::Rectangle<int> strip (21, 331, 1939, 131);
    int outside = 0;
    // Every third row and column is read, about one pixel in nine of the 1983 by 793 picture.
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            if (! strip.contains (x, y) && image.getPixelAt (x, y).getAlpha() != 0)
                ++outside;
    EXPECT_EQ (outside, 0);
    EXPECT_EQ (image.getPixelAt (strip.getCentreX(), strip.getCentreY()).getAlpha(), 255);

    // The top bar darkens unlit rows, so every row of both meters is drawn lit, with darker gaps.
    const int rows[12][2] = { { 367, 370 }, { 372, 376 }, { 378, 381 }, { 384, 387 }, { 390, 393 }, { 396, 399 },
                              { 402, 405 }, { 408, 411 }, { 414, 417 }, { 420, 424 }, { 426, 430 }, { 432, 436 } };
    // Each pair holds a meter's left column and its width.
    for (auto [x, w] : { std::pair<int, int> { 1685, 20 }, { 1811, 19 } })
        for (int r = 0; r < 12; ++r)
        {
            SCOPED_TRACE (r);
            // Two columns are trimmed from each side, so the first meter is read from 1687 to
            // 1702. The row limits are inclusive, hence the + 1: 367 to 370 is four rows.
            const double lit = meanBrightness (image, { x + 2, rows[r][0], w - 4, rows[r][1] - rows[r][0] + 1 });
            EXPECT_GT (lit, 110.0);
            // The gap is the single row just below, such as 371 between the first two lit rows.
            // The last row has no successor, so it is left out.
            if (r < 11)
                EXPECT_LT (meanBrightness (image, { x + 2, rows[r][1] + 1, w - 4, 1 }), lit - 20.0);
        }
}

TEST (ArtworkImagesTests, PedalEdgesStandUprightAfterTheKeystoneCorrection)
{
    // The phaser's left edge, found in two photo rows, lands on one rectified column although
    // the photograph shows it leaning.
    const auto& photo = getPedalboardArtwork();
    ASSERT_TRUE (photo.isValid());
    // Both edges are straight lines in y that move apart down the photo: at row 330.5 the left one
    // is near 18.6, and at 640.5 near 10.
    auto leftEdge = [] (float y) { return 27.82f - 0.02788f * y; };
    auto rightEdge = [] (float y) { return 1505.62f + 0.0204f * y; };
    // Returns the first column among the leftmost 400 whose red is strong and well above blue, or
    // -1 if the row has none; the assertions below stop the test in that case.
    auto firstOrange = [&photo] (int y) {
        for (int x = 0; x < 400; ++x)
        {
            const auto c = photo.getPixelAt (x, y);
            if (c.getRed() > 140 && c.getRed() > c.getBlue() + 70)
                return x;
        }
        return -1;
    };
    const int rowA = 330, rowB = 640;
    const int xa = firstOrange (rowA), xb = firstOrange (rowB);
    ASSERT_GE (xa, 0);
    ASSERT_GE (xb, 0);
    // Each row is stretched separately, so its left edge lands on 21.9 and its right edge on about
    // 1509.9 whatever the row.
    auto rectified = [&] (float x, float y) { return (x - leftEdge (y)) * 1488.0354f / (rightEdge (y) - leftEdge (y)) + 21.90944f; };
    // The photo itself must lean by at least six pixels between the rows; otherwise the next check
    // would pass without any correction.
    EXPECT_GT (xa - xb, 5);
    // Adding 0.5 measures from pixel centres, in x and y alike.
    EXPECT_NEAR (rectified ((float) xa + 0.5f, (float) rowA + 0.5f), rectified ((float) xb + 0.5f, (float) rowB + 0.5f), 1.5f);

    // Each EQ fader runs in a dark slot along its whole travel (rows 373.4 to 499.4).
    for (int x : { 685, 718, 749, 781, 813, 845 })
        for (int y = 376; y <= 497; y += 11)
            EXPECT_LT (brightness (photo.getPixelAt (x, y)), 40) << x << ", " << y;
}

TEST (ArtworkImagesTests, CabinetPanelHasABlackPhotoWindowAndACloseCross)
{
    const auto& panel = getCabinetArtwork();
    ASSERT_TRUE (panel.isValid());
    // Panel coordinates are in units of 1485 by 504, so the 2152-pixel width gives about 1.449
    // pixels per unit.
    const float sx = (float) panel.getWidth() / 1485.0f, sy = (float) panel.getHeight() / 504.0f;
    auto toPixels = [&] (juce::Rectangle<float> r) {
        return juce::Rectangle<float> (r.getX() * sx, r.getY() * sy, r.getWidth() * sx, r.getHeight() * sy).toNearestInt();
    };
    // Away from its rounded corners the photo window is an empty black pane.
    EXPECT_LT (meanBrightness (panel, toPixels (juce::Rectangle<float> (269.6f, 162, 337.8f, 240).reduced (50, 12))), 20.0);
    // The cross is drawn inside the close button's rectangle: its centre is light.
    const auto close = toPixels ({ 1392, 8, 51, 52 });
    EXPECT_GT (brightness (panel.getPixelAt (close.getCentreX(), close.getCentreY())), 150);
    // The same-sized patch three button widths to the left serves as the reference, so the light
    // strokes must raise the whole button's mean.
    EXPECT_GT (meanBrightness (panel, close), meanBrightness (panel, close.translated (-close.getWidth() * 3, 0)) + 10);
}
