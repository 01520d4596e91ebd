// Draws the sixteen artwork images into resources/, and optionally a contact sheet with every
// control rectangle, axis, pivot and jack outlined over the art.
//
//   tamborn64_artwork <resources folder> [--contact-sheet <png>] [--sections <folder>]

#include "ArtworkKit.h"
#include "ArtworkLayout.h"
#include "Generators.h"

#include "editor/ArtworkDrawing.h"

#include <cmath>
#include <cstdio>

using namespace tamborn64::artwork;
namespace LY = tamborn64::artwork::layout;
namespace Colours = juce::Colours;

namespace
{
// Three contrasting marker colours, so that shapes overlapping on one spot can be told apart. The
// jack holding the cable, for instance, is boxed in the third colour while its neighbours use the
// first.
const Colour outline (0xff00e5ff), outline2 (0xffff2bd6), outline3 (0xffffee00);

// Marks a point; r is the length of one arm, so the mark spans 2r each way.
void cross (Graphics& g, Point<float> c, float r, Colour col)
{
    g.setColour (col);
    g.drawLine (c.x - r, c.y, c.x + r, c.y, 1.5f);
    g.drawLine (c.x, c.y - r, c.x, c.y + r, 1.5f);
}

// drawRect keeps its stroke inside the rectangle, so the outer edge of the outline is the true
// edge of the control.
void box (Graphics& g, Rectangle<float> r, Colour col)
{
    g.setColour (col);
    g.drawRect (r, 1.5f);
}

// Called with y = 4, the 28 pixel high caption ends at 32, just above the 34 pixel offset at which
// every section starts its art.
void label (Graphics& g, const juce::String& text, float x, float y)
{
    g.setColour (Colours::white);
    g.setFont (juce::Font (22.0f, juce::Font::bold));
    g.drawText (text, juce::Rectangle<float> (x, y, 1400, 28), juce::Justification::centredLeft);
}

// The editor's keystone correction, as the pedalboard panel performs it.
Image rectify (const Image& photo)
{
    namespace B = LY::board;
    // Starts cleared, because the loop below fills just the board's rows and the rest must not
    // hold leftover memory.
    Image out (photo.getFormat(), photo.getWidth(), photo.getHeight(), true);
    const Image::BitmapData src (photo, Image::BitmapData::readOnly);
    Image::BitmapData dst (out, Image::BitmapData::writeOnly);
    const int w = photo.getWidth();
    // The page shows 536 rows starting at 212, that is 212 to 747. Rows 211 and 748 are corrected
    // too, so that smoothing at the top and bottom edges of the scaled image has real neighbours
    // to blend with.
    for (int i = 211; i < juce::jmin (photo.getHeight(), 749); ++i)
    {
        // k is the number of photo pixels per corrected pixel in this row. It is worked out again
        // for each row because the distance between the board's slanted edges changes with height,
        // while the corrected width stays fixed.
        const float yc = (float) i + 0.5f, lc = B::leftEdge (yc), k = (B::rightEdge (yc) - lc) / B::rectifiedWidth;
        for (int j = 0; j < w; ++j)
        {
            // Works backwards from output to source, so no output column is left unfilled. The
            // +0.5 measures from the pixel's centre and the final -0.5 turns the position back
            // into a sample index; without the pair the picture would shift by a fraction of a
            // pixel.
            const float sx = lc + ((float) j + 0.5f - B::rectifiedLeft) * k - 0.5f;
            const int a = (int) std::floor (sx);
            const float f = sx - (float) a;
            // Blends the two samples on either side of sx. Both indices are clamped, so a position
            // beyond the photo repeats its edge column instead of reading outside the bitmap.
            const auto c0 = src.getPixelColour (juce::jlimit (0, w - 1, a), i);
            const auto c1 = src.getPixelColour (juce::jlimit (0, w - 1, a + 1), i);
            dst.setPixelColour (j, i, c0.interpolatedWith (c1, f));
        }
    }
    return out;
}


// The three editor pages at width 1489 as the panels paint them, caps, levers and lamps included:
// the view a guitarist gets.
void drawLever (Graphics& g, const Image& sw, Point<float> pivot, int frame, float s)
{
    namespace S = LY::switches;
    // Scale from sheet pixels to page pixels. At s = 1 the 513 pixel high source window becomes
    // about 34.5 pixels high.
    const float k = s * 0.06727829f;
    // The pivot is stored relative to its frame's column, so the column's left edge is added to
    // get a position on the whole sheet.
    const float px = S::columnLeft[frame] + S::pivotX[frame], top = S::pivotY - 257;
    // The window reaches 168 pixels to each side of the pivot but is cut at the column and sheet
    // edges, so that no part of a neighbouring lever comes along.
    const float left = std::max (px - 168, S::columnLeft[frame]);
    const float right = std::min (px + 168, std::min ((float) sw.getWidth(), S::columnLeft[frame] + 724));
    const float srcW = std::max (right - left, 1.0f);
    // Placed so that the pivot in the sheet lands exactly on the given point. The offset uses px -
    // left rather than a fixed 168, which keeps the lever in place even when the window was cut on
    // the left.
    const Rectangle<float> dest (pivot.x - (px - left) * k, pivot.y - (S::pivotY - top) * k, srcW * k, 513 * k);
    g.saveState();
    // Image drawing takes its opacity from the current colour, so a translucent colour set earlier
    // would otherwise fade the lever.
    g.setOpacity (1.0f);
    // The whole sheet is drawn through the transform below; this clip is what hides the other
    // frames.
    g.reduceClipRegion (dest.getSmallestIntegerContainer());
    g.drawImageTransformed (sw, juce::AffineTransform::translation (-left, -top).scaled (dest.getWidth() / srcW, dest.getHeight() / 513).translated (dest.getX(), dest.getY()));
    g.restoreState();
}

// Stacks top bar, amp header and page body on one canvas. img must be in the order main builds it:
// 0 top bar, 1 to 3 headers, 4 to 7 input strips, 8 knob, 9 switches, 10 pedalboard, 11 cabinet
// panel, 12 to 15 photos. Page 0 is the pedalboard, 1 the amp and 2 the cabinet.
Image editorPage (const std::vector<Image>& img, int page)
{
    const float W = 1489, s = 1;
    // 131 * 1489 / 1939 is about 100.6, so the bar is 101 pixels high.
    const int topH = (int) std::round (131 * W / 1939), headH = 736;
    const float artLeft = 39, artW = 1412.5f;
    // The amp strip keeps its native 288 rows. The other bodies follow from the art width: about
    // 508.8, rounded to 509, for the pedalboard and about 511.7, rounded to 512, for the cabinet
    // with the strip below its panel.
    int pageH = 288;
    if (page == 0)
        pageH = (int) std::round (artW * 536 / 1488.0354f);
    else if (page == 2)
        pageH = (int) std::round (artW * 504 / 1485 * 1.06746032f);
    Image out (Image::ARGB, (int) W, topH + headH + pageH, true);
    Graphics g (out);
    g.fillAll (Colours::black);
    // Takes just the bar out of the larger image: 1939 by 131 pixels starting at (21, 331).
    // contactSheet subtracts the same corner when it maps the bar's control rectangles.
    g.drawImage (img[0], 0, 0, (int) W, topH, 21, 331, 1939, 131);
    {
        // The restore at the end of this block undoes both origin and clip. setOrigin is relative
        // to the current origin, so without it the page body would be placed one top bar too low
        // and cut off by the header's clip.
        g.saveState();
        g.setOrigin (0, topH);
        g.reduceClipRegion (0, 0, (int) W, headH);
        g.drawImageTransformed (img[(size_t) (1 + page)], tamborn64::ui::ampArtworkTransform ((tamborn64::ui::Page) page, W, (float) headH));
        g.setColour (Colour (0xff0a1012));
        const auto& tb = LY::amp::tunerBox;
        g.fillRoundedRectangle (tb.x, tb.y, tb.w, tb.h, 3);
        g.setColour (Colour (0xff5fd970));
        g.setFont (juce::Font (0.6f * tb.h, juce::Font::bold));
        g.drawText ("A", juce::Rectangle<float> (tb.x, tb.y, tb.w * 0.34f, tb.h), juce::Justification::centred);
        // The note name takes the left 34% of the box and the gauge the rest, with 5 pixels of
        // padding at each end. m comes out as the vertical middle of the box.
        const float gl = tb.x + 0.34f * tb.w + 5, G = tb.w - 0.34f * tb.w - 10, m = tb.y + 5 + (tb.h - 10) / 2;
        g.setColour (Colour (0x40ffffff));
        g.drawLine (gl, m, gl + G, m, 1.2f);
        g.setColour (Colour (0xff5fd970));
        // The 7 pixel dot sits a tenth of the half width right of centre, like a note slightly off
        // pitch.
        g.fillEllipse (gl + G / 2 + G / 2 * 0.1f - 3.5f, m - 3.5f, 7, 7);
        // drawLever multiplies s by 0.06727829, so dividing by it here leaves a plain scale of 18
        // / 155, about 0.116. The tuner lever is therefore larger than those in the strip.
        drawLever (g, img[9], { LY::amp::tunerPivot.x, LY::amp::tunerPivot.y + 3 }, 1, 18.0f / 155.0f / 0.06727829f);
        g.restoreState();
    }
    g.setOrigin (0, topH + headH);
    if (page == 1)
    {
        // The strip is stored from row 736 of the input image, so control positions below subtract
        // 736 as well. Image 5 is the one with input 1 plugged in.
        g.drawImage (img[5], 0, 0, (int) W, 288, 0, 736, 1489, 288);
        // Cuts the knob out of its image by drawing it at a negative offset, so that source pixel
        // (83, 91) becomes the sprite's corner. The inner scope ends the drawing context before
        // the sprite is used as a source.
        Image sprite (Image::ARGB, 345, 348, true);
        {
            Graphics sg (sprite);
            sg.drawImageAt (img[8], -83, -91);
        }
        const float values[6] = { 0.62f, 0.45f, 0.72f, 0.68f, 0.55f, 0.72f };
        for (int i = 0; i < 6; ++i)
        {
            // Turns a value of 0 to 1 into 210 to 510 degrees, a sweep of 300. A value of 0.5
            // gives 360, which shows the sprite as drawn; 0.62 gives 396, a turn of 36 degrees
            // from there.
            const float angle = 7 * 3.14159265f / 6 + values[i] * 5 * 3.14159265f / 3;
            g.saveState();
            // Rotation comes first, around the origin, and the move to the knob's position second.
            // The target rectangle below is centred on the origin for this reason; in the other
            // order the knob would swing around the strip's corner.
            g.addTransform (juce::AffineTransform::rotation (angle).translated (LY::amp::knobX[i] * s, (LY::amp::knobY - 736) * s));
            g.drawImage (sprite, Rectangle<float> (-34 * s, -34 * s, 68 * s, 68 * s));
            g.restoreState();
        }
        const int frames[3] = { 1, 0, 1 };
        for (int i = 0; i < 3; ++i)
            drawLever (g, img[9], { LY::amp::switches[i].x + 1, LY::amp::switches[i].y - 736 + 1 }, frames[i], s);
    }
    else if (page == 0)
    {
        namespace B = LY::board;
        // u and v are separate because the page height was rounded to whole pixels: u is about
        // 0.9492 and v about 0.9496.
        const float artH = (float) pageH, u = artW / 1488.0354f, v = artH / 536.0f;
        const auto rect = rectify (img[10]);
        g.saveState();
        g.reduceClipRegion (Rectangle<float> (artLeft, 0, artW, artH).getSmallestIntegerContainer());
        // Moves the corrected board's corner (rectifiedLeft, 212) to the origin, scales it, then
        // shifts it to the art's left edge. The map lambda below applies the same steps to single
        // points and must change together with this.
        g.drawImageTransformed (rect, juce::AffineTransform::translation (-B::rectifiedLeft, -212).scaled (u, v).translated (artLeft, 0));
        g.restoreState();
        // Takes a point in pixels of the uncorrected photo to the page. The x correction needs y
        // as well, since the keystone differs from row to row.
        auto map = [&] (float x, float y) { return Point<float> (artLeft + (B::toRectifiedX (x, y) - B::rectifiedLeft) * u, (y - 212) * v); };
        const float kv[9] = { 0.3f, 0.2f, 0.4f, 0.1f, 0.6f, 0.2f, 0.15f, 0.12f, 0.28f };
        for (int i = 0; i < 9; ++i)
        {
            const auto& k = B::knobs[i];
            // Values 0 to 1 sweep 1.6 pi starting at 1.2 pi, or 216 to 504 degrees; 0.3 gives
            // 302.4.
            tamborn64::ui::drawPedalKnob (g, map (k.x, k.y), u * k.diameter / 2, 1.2f * 3.14159265f + kv[i] * 1.6f * 3.14159265f);
        }
        // Fader settings, at 3.5 photo pixels per unit around a zero line at 436.4. Positive
        // values move up: 4.0 puts the cap at 422.4.
        const float fv[6] = { -2.2f, 0.5f, 4.0f, 2.5f, 2.1f, -3.7f };
        for (int i = 0; i < 6; ++i)
            tamborn64::ui::drawFaderCap (g, map (B::faderX[i], 436.4f - 3.5f * fv[i]), u * 16, u * 16 * 1.15f);
        for (int i = 0; i < 5; ++i)
        {
            const auto& f = B::footSwitches[i];
            const auto c = map (f.lampX, f.lampY);
            // r is the lamp's radius, and the bezel ring reaches 1.32 times as far. The bezel is
            // painted first so that the lamp covers its middle.
            const float r = u * f.lampSize, rb = 1.32f * r;
            juce::ColourGradient bez (Colour (0xff555049), c.x, c.y - rb, Colour (0xff1a1714), c.x, c.y + rb, false);
            g.setGradientFill (bez);
            g.fillEllipse (c.x - rb, c.y - rb, 2 * rb, 2 * rb);
            // The second switch is shown off, so the page includes both lamp states.
            const bool on = i != 1;
            if (on)
            {
                // The glow fades to nothing at 1.6 times the bezel radius, exactly where the
                // ellipse ends, so it has no visible rim. It goes on before the lamp body, which
                // must stay on top.
                juce::ColourGradient glowG (Colour (0x59ff3b2a), c.x, c.y, Colour (0x00000000), c.x, c.y + 1.6f * rb, true);
                g.setGradientFill (glowG);
                g.fillEllipse (c.x - 1.6f * rb, c.y - 1.6f * rb, 3.2f * rb, 3.2f * rb);
                // The gradient's centre lies up and left of the lamp's middle, on the same side as
                // the small white highlight, so both suggest one light source.
                juce::ColourGradient body (Colour (0xffff8b6a), c.x - 0.45f * r, c.y - 0.5f * r, Colour (0xffc8140a), c.x + 0.45f * r, c.y + 0.55f * r, true);
                body.addColour (0.45, Colour (0xffff2a17));
                g.setGradientFill (body);
                g.fillEllipse (c.x - r, c.y - r, 2 * r, 2 * r);
                g.setColour (Colour (0xbfffffff));
                g.fillEllipse (c.x - 0.52f * r, c.y - 0.58f * r, 0.42f * r, 0.36f * r);
            }
            else
            {
                juce::ColourGradient body (Colour (0xff3a1210), c.x, c.y - r, Colour (0xff0a0505), c.x, c.y + r, false);
                g.setGradientFill (body);
                g.fillEllipse (c.x - r, c.y - r, 2 * r, 2 * r);
            }
        }
    }
    else
    {
        namespace C = LY::cabinet;
        // Cabinet positions are measured on a panel 1485 units wide; u scales them to the page.
        // The ratio 2.9464285 is 1485 / 504, giving an art height of about 479.4.
        const float u = artW / 1485, artH = artW / 2.9464285f;
        g.drawImage (img[11], Rectangle<float> (artLeft, 0, artW, artH));
        // Fills the band below the panel with a dark gradient. Its height of 0.06746032 times the
        // art height is the extra share included in pageH, so the band ends at the bottom of the
        // page.
        juce::ColourGradient strip (Colour (0xff3a2c1c), 0, artH, Colour (0xff211914), 0, artH * 1.0675f, false);
        g.setGradientFill (strip);
        g.fillRect (artLeft, artH, artW, artH * 0.06746032f);
        const auto photo = tamborn64::ui::findBrightArea (img[12]);
        const Rectangle<float> win (artLeft + 269.6f * u, 162 * u, 337.8f * u, 240 * u);
        g.saveState();
        Path clip;
        clip.addRoundedRectangle (win, 8 * u);
        g.reduceClipRegion (clip);
        const float a = (float) photo.getWidth() / (float) photo.getHeight();
        // Fits the whole photo into the window without distortion. The window's aspect is about
        // 1.41: a wider photo is limited by the width, a narrower one by the height, and the rest
        // of the window keeps showing the panel.
        const float pw = a > win.getWidth() / win.getHeight() ? win.getWidth() : a * win.getHeight();
        const float ph = a > win.getWidth() / win.getHeight() ? win.getWidth() / a : win.getHeight();
        g.drawImage (photo, Rectangle<float> (pw, ph).withCentre (win.getCentre()));
        g.restoreState();
        const float dv[3] = { 0.5f, 0.5f, 0.39f };
        for (int i = 0; i < 3; ++i)
        {
            const auto& d = C::dials[i];
            // The value 0 to 1 maps to 225 to 495 degrees, the same limits that are passed as the
            // dial's ends. 0.5 gives 360 and 0.39 gives 330.3.
            tamborn64::ui::drawArtworkDial (g, { artLeft + d.centre.x * u, d.centre.y * u }, d.radius * u,
                                            1.25f * 3.14159265f + dv[i] * 1.5f * 3.14159265f, 1.25f * 3.14159265f, 2.75f * 3.14159265f);
        }
        // Scales the font with the panel but never below 8 pixels, so small layouts stay readable.
        // r is in panel units.
        auto text = [&] (const char* t, LY::Rect r) {
            g.setColour (Colour (0xffe4d9bd));
            g.setFont (juce::Font (std::max (15 * u, 8.0f)));
            g.drawText (t, Rectangle<float> (artLeft + r.x * u, r.y * u, r.w * u, r.h * u), juce::Justification::centred);
        };
        text ("0.0 dB", C::dials[0].value);
        text ("0.0 dB", C::dials[1].value);
        text ("-4.0 dB", C::dials[2].value);
        const char* rows[7] = { "80 ms", "2.0 s", "6 kHz", "120 Hz", "75%", "100 Hz", "5 kHz" };
        for (int i = 0; i < 7; ++i)
            text (rows[i], { C::reverbRowX, C::reverbRowY[i], C::reverbRowW, C::reverbRowH });
        auto left = [&] (const char* t, LY::Rect r) {
            g.setColour (Colour (0xffe4d9bd));
            g.setFont (juce::Font (std::max (19 * u, 8.0f)));
            // The text is inset by 0.24 of the box height and limited to 70% of the width, which
            // leaves the right part of the box free.
            g.drawText (t, Rectangle<float> (artLeft + r.x * u + 0.24f * r.h * u, r.y * u, r.w * u * 0.7f, r.h * u), juce::Justification::centredLeft);
        };
        left ("SM57", C::micBoxes[0]);
        left ("On Axis", C::micBoxes[1]);
        left ("R121", C::micBoxes[2]);
        left ("Off Axis", C::micBoxes[3]);
        left ("Classic 4x12 V30", C::modelBox);
        // The opaque fill covers whatever the panel shows at this spot before the new text goes
        // on.
        const auto rb = Rectangle<float> (artLeft + C::roomBox.x * u, C::roomBox.y * u, C::roomBox.w * u, C::roomBox.h * u);
        g.setColour (Colour (0xff131719));
        g.fillRoundedRectangle (rb, std::max (3.5f * u, 1.0f));
        g.setColour (Colour (0xff828a8c));
        g.drawRoundedRectangle (rb, std::max (3.5f * u, 1.0f), std::max (u, 1.0f));
        g.setColour (Colour (0xffe4d9bd));
        g.setFont (juce::Font (std::max (15 * u, 8.0f)));
        g.drawText ("Chamber", rb, juce::Justification::centred);
    }
    return out;
}

// Draws each group of controls into an image of its own, then stacks them all. Outlines come from
// the same layout tables as the art positions, so a marker that misses its control points to a
// mismatch between table and picture. img uses the order described at editorPage.
Image contactSheet (const std::vector<Image>& img)
{
    const float W = 1489.0f;
    const int sheetW = 1489 + 40;
    std::vector<Image> sections;
    // Adds 40 rows to the art height: 34 above for the caption and 6 below. It returns an index
    // because a reference into the vector would dangle once a later section makes it grow.
    auto section = [&] (int h) { sections.emplace_back (Image::ARGB, sheetW, h + 40, true); return sections.size() - 1; };

    // Top bar strip at editor width 1489.
    {
        const float s = W / 1939.0f;
        auto idx = section ((int) std::ceil (131 * s) + 10);
        Graphics g (sections[idx]);
        g.fillAll (Colour (0xff303030));
        label (g, "TopBar.png strip", 20, 4);
        g.addTransform (juce::AffineTransform::translation (20, 34));
        g.drawImage (img[0], 0, 0, (int) W, (int) std::round (131 * s), 21, 331, 1939, 131);
        // Control rectangles are in pixels of the full top bar image, so the crop's corner (21,
        // 331) is subtracted before scaling. A rectangle starting at x = 21 lands at 0.
        auto map = [&] (LY::Rect r) { return Rectangle<float> ((r.x - 21) * s, (r.y - 331) * s, r.w * s, r.h * s); };
        namespace T = LY::topbar;
        for (auto r : { T::presetBox, T::load, T::save, T::remove, T::sliders, T::gear, T::revert })
            box (g, map (r), outline);
        for (auto r : { T::previousPreset, T::nextPreset, T::gearGlyph, T::rightRail })
            box (g, map (r), outline2);
        for (int row = 0; row < 12; ++row)
        {
            // Each meter row stores its first and last pixel row, both included, hence the + 1.
            const float top = (float) T::meterRows[row][0], h = (float) (T::meterRows[row][1] - T::meterRows[row][0] + 1);
            box (g, map ({ T::inputMeterX, top, T::inputMeterW, h }), outline3);
            box (g, map ({ T::outputMeterX, top, T::outputMeterW, h }), outline3);
        }
    }
    // Headers through the editor's own transform.
    for (int page = 0; page < 3; ++page)
    {
        auto idx = section (736);
        Graphics g (sections[idx]);
        g.fillAll (Colour (0xff303030));
        label (g, juce::String (LY::amp::headerFiles[page]) + " through ampArtworkTransform", 20, 4);
        g.addTransform (juce::AffineTransform::translation (20, 34));
        g.saveState();
        // Holds the transformed header inside its 736 rows. The state is restored before the
        // markers are drawn, so these are not clipped.
        g.reduceClipRegion (0, 0, (int) W, 736);
        g.fillAll (Colours::black);
        g.drawImageTransformed (img[(size_t) (1 + page)], tamborn64::ui::ampArtworkTransform ((tamborn64::ui::Page) page, W, 736));
        g.restoreState();
        // Tab, tuner and pivot positions are already in header view coordinates, so they need no
        // mapping.
        for (auto& t : LY::amp::tabs)
            box (g, { t.x, t.y, t.w, t.h }, outline);
        const auto& tb = LY::amp::tunerBox;
        box (g, { tb.x, tb.y, tb.w, tb.h }, outline);
        cross (g, { LY::amp::tunerPivot.x, LY::amp::tunerPivot.y }, 12, outline2);
        box (g, { LY::amp::tunerPivot.x - 32, LY::amp::tunerPivot.y - 32, 64, 64 }, outline2);
        g.setColour (outline3);
        // The two lines mark the left and right edges of the art on the pedalboard and cabinet
        // pages, 39 and 39 + 1412.5 = 1451.5; the second is truncated to 1451.
        g.drawVerticalLine (39, 0, 736);
        g.drawVerticalLine ((int) 1451.5f, 0, 736);
    }
    // The four strips.
    for (int input = 0; input < 4; ++input)
    {
        auto idx = section (288);
        Graphics g (sections[idx]);
        g.fillAll (Colour (0xff303030));
        label (g, juce::String (LY::amp::inputFiles[input]) + " strip (0, 736, 1489, 288)", 20, 4);
        g.addTransform (juce::AffineTransform::translation (20, 34));
        g.drawImage (img[(size_t) (4 + input)], 0, 0, 1489, 288, 0, 736, 1489, 288);
        for (float x : LY::amp::knobX)
        {
            g.setColour (outline);
            // The 68 pixel circle has the size at which editorPage draws the knob sprite, so the
            // art should fill it.
            g.drawEllipse (x - 34, LY::amp::knobY - 736 - 34, 68, 68, 1.5f);
            box (g, { x - 42, LY::amp::knobY - 736 - 42, 84, 84 }, outline2);
            cross (g, { x, LY::amp::knobY - 736 }, 6, outline);
        }
        for (auto& s : LY::amp::switches)
        {
            cross (g, { s.x, s.y - 736 }, 10, outline2);
            box (g, { s.x - LY::amp::leverHalfWidth, s.y - 736 - LY::amp::leverHalfHeight, 2 * LY::amp::leverHalfWidth, 2 * LY::amp::leverHalfHeight }, outline3);
        }
        for (int j = 0; j < 4; ++j)
        {
            const auto& jk = LY::amp::jacks[j];
            // The jack that should hold the cable in this strip gets its own colour, which makes a
            // wrong input image easy to spot.
            box (g, { jk.x - 28, jk.y - 736 - 28, 56, 56 }, j == input ? outline3 : outline);
            cross (g, { jk.x, jk.y - 736 }, 6, outline);
        }
    }
    // Knob, switches and a knob sprite rendered the way the strip renders it.
    {
        auto idx = section (400);
        Graphics g (sections[idx]);
        g.fillAll (Colour (0xff5a5a5a));
        label (g, "KNOB.png (region outlined) and SWITCHES.png (frame rectangles, pivots)", 20, 4);
        g.addTransform (juce::AffineTransform::translation (20, 34));
        g.drawImage (img[8], 0, 0, 360, 360, 0, 0, 512, 512);
        const float ks = 360.0f / 512.0f;
        const auto& kr = LY::amp::knobRegion;
        box (g, { kr.x * ks, kr.y * ks, kr.w * ks, kr.h * ks }, outline);
        const float ss = 1100.0f / 2170.0f;
        g.drawImage (img[9], 380, 0, 1100, (int) (725 * ss), 0, 0, 2170, 725);
        namespace S = LY::switches;
        for (int f = 0; f < 3; ++f)
        {
            // Repeats the source window of drawLever, with its 168 pixel reach and its cuts at the
            // column and sheet edges. Change both together, or the outline no longer shows what is
            // really drawn.
            const float px = S::columnLeft[f] + S::pivotX[f];
            const float left = std::max (px - 168, S::columnLeft[f]), right = std::min (px + 168, std::min (2170.0f, S::columnLeft[f] + 724));
            box (g, { 380 + left * ss, (S::pivotY - 257) * ss, (right - left) * ss, 513 * ss }, outline);
            cross (g, { 380 + px * ss, S::pivotY * ss }, 10, outline2);
            box (g, { 380 + S::columnLeft[f] * ss, 0, 724 * ss, 725 * ss }, outline3);
        }
    }
    // Pedalboard through the keystone correction.
    {
        namespace B = LY::board;
        const float s = 1.0f, artLeft = 39 * s, artW = 1451.5f * s - artLeft;
        const float artH = std::round (artW * 536 / 1488.0354f);
        const float u = artW / 1488.0354f, v = artH / 536.0f;
        auto idx = section ((int) artH);
        Graphics g (sections[idx]);
        g.fillAll (Colour (0xff303030));
        label (g, "PEDALBOARD_WITHOUTBUTTONS.png after the keystone correction", 20, 4);
        g.addTransform (juce::AffineTransform::translation (20, 34));
        g.setColour (Colours::black);
        g.fillRect (0.0f, 0.0f, W, artH);
        const auto rect = rectify (img[10]);
        g.saveState();
        g.reduceClipRegion (Rectangle<float> (artLeft, 0, artW, artH).getSmallestIntegerContainer());
        g.drawImageTransformed (rect, juce::AffineTransform::translation (-B::rectifiedLeft, -212).scaled (u, v).translated (artLeft, 0));
        g.restoreState();
        auto map = [&] (float x, float y) {
            const float xr = B::toRectifiedX (x, y);
            return Point<float> (artLeft + (xr - B::rectifiedLeft) * u, (y - 212) * v);
        };
        for (auto& k : B::knobs)
        {
            const auto c = map (k.x, k.y);
            // 2 pi is the middle of the 1.2 pi to 2.8 pi sweep used in editorPage, so all knobs
            // show their centre setting.
            tamborn64::ui::drawPedalKnob (g, c, u * k.diameter / 2, 2.0f * 3.14159265f);
            g.setColour (outline);
            g.drawEllipse (c.x - u * k.diameter / 2, c.y - u * k.diameter / 2, u * k.diameter, u * k.diameter, 1.5f);
            cross (g, c, 5, outline);
        }
        for (float x : B::faderX)
        {
            // The travel is 18 units each way at 3.5 pixels, or 63 pixels: from 373.4 at the top
            // to 499.4 at the bottom.
            const float yT = 436.4f - 3.5f * 18, yB = 436.4f + 3.5f * 18;
            // The ends are mapped separately because the keystone correction depends on the row;
            // one x for both would hide any lean left in the track.
            const auto a = map (x, yT), b = map (x, yB);
            g.setColour (outline2);
            g.drawLine (a.x, a.y, b.x, b.y, 1.5f);
            box (g, { a.x - u * 8, a.y - 2, u * 16, 4 }, outline2);
            box (g, { b.x - u * 8, b.y - 2, u * 16, 4 }, outline2);
            const auto z = map (x, 436.4f);
            tamborn64::ui::drawFaderCap (g, z, u * 16, u * 16 * 1.15f);
            // 9.2 is half of 16 * 1.15 = 18.4, so the box has the size handed to drawFaderCap.
            box (g, { z.x - u * 8, z.y - u * 9.2f, u * 16, u * 18.4f }, outline3);
        }
        for (auto& f : B::footSwitches)
        {
            const auto c = map (f.x, f.y);
            g.setColour (outline);
            g.drawEllipse (c.x - u * f.diameter / 2, c.y - u * f.diameter / 2, u * f.diameter, u * f.diameter, 1.5f);
            // The square around each foot switch is 2.3 times its diameter, while the circle shows
            // the switch itself.
            const float side = f.diameter * u * 2.3f;
            box (g, { c.x - side / 2, c.y - side / 2, side, side }, outline2);
            const auto l = map (f.lampX, f.lampY);
            g.setColour (outline3);
            // lampSize is a radius here too, as in editorPage, hence the doubling for width and
            // height.
            g.drawEllipse (l.x - u * f.lampSize, l.y - u * f.lampSize, 2 * u * f.lampSize, 2 * u * f.lampSize, 1.5f);
        }
    }
    // Cabinet panel stretched over the art rectangle, with the model 0 photo in its window.
    for (int model = 0; model < 4; ++model)
    {
        namespace C = LY::cabinet;
        const float artLeft = 39, artW = 1412.5f, u = artW / 1485.0f, artH = artW / 2.9464285f;
        // One section per model, so each of the four photos is checked in the same window.
        auto idx = section ((int) std::ceil (artH));
        Graphics g (sections[idx]);
        g.fillAll (Colour (0xff303030));
        label (g, juce::String ("CABINET.png with ") + LY::photos::files[model] + " (cropped) in its window", 20, 4);
        g.addTransform (juce::AffineTransform::translation (20, 34));
        g.drawImage (img[11], Rectangle<float> (artLeft, 0, artW, artH));
        auto map = [&] (LY::Rect r) { return Rectangle<float> (artLeft + r.x * u, r.y * u, r.w * u, r.h * u); };
        // Photo as the page draws it.
        const auto photo = tamborn64::ui::findBrightArea (img[(size_t) (12 + model)]);
        const auto win = map (C::photoWindow);
        {
            g.saveState();
            Path clip;
            clip.addRoundedRectangle (win, 8 * u);
            g.reduceClipRegion (clip);
            // Narrows the width available to this model's photo before the fit; the height and the
            // centre of the window stay the same.
            const float bw = win.getWidth() * C::photoWidthFactor[model], bh = win.getHeight();
            const float a = (float) photo.getWidth() / (float) photo.getHeight();
            float pw, ph;
            if (a > bw / bh) { pw = bw; ph = bw / a; } else { ph = bh; pw = a * bh; }
            g.drawImage (photo, Rectangle<float> (win.getCentreX() - pw / 2, win.getCentreY() - ph / 2, pw, ph));
            g.restoreState();
        }
        for (int i = 0; i < 3; ++i)
        {
            const auto& d = C::dials[i];
            const auto c = Point<float> (artLeft + d.centre.x * u, d.centre.y * u);
            tamborn64::ui::drawArtworkDial (g, c, d.radius * u, 1.25f * 3.14159265f + 0.5f * 1.5f * 3.14159265f, 1.25f * 3.14159265f, 2.75f * 3.14159265f);
            g.setColour (outline2);
            g.drawEllipse (c.x - d.radius * u, c.y - d.radius * u, 2 * d.radius * u, 2 * d.radius * u, 1.5f);
            box (g, map (d.value), outline3);
        }
        for (auto r : C::micBoxes)
            box (g, map (r), outline);
        for (float y : C::reverbRowY)
            box (g, map ({ C::reverbRowX, y, C::reverbRowW, C::reverbRowH }), outline);
        for (auto r : { C::modelBox, C::previousArrow, C::nextArrow, C::roomBox, C::closeCross })
            box (g, map (r), outline2);
        box (g, win, outline3);
    }
    // The four photos as stored, each with the box the loader's crop keeps.
    {
        // Half size lets four 720 pixel wide photos stand side by side: 4 * 360 plus three gaps of
        // 12 is 1476, within the 1489 pixel art width.
        const float ps = 0.5f;
        auto idx = section ((int) (464 * ps) + 10);
        Graphics g (sections[idx]);
        g.fillAll (Colour (0xff303030));
        label (g, "cabinet photos with the bright-area crop (brightness above 22) outlined", 20, 4);
        g.addTransform (juce::AffineTransform::translation (20, 34));
        for (int model = 0; model < 4; ++model)
        {
            const auto& photo = img[(size_t) (12 + model)];
            const float x0 = (float) model * (720 * ps + 12);
            g.setOpacity (1.0f);
            g.drawImage (photo, Rectangle<float> (x0, 0, 720 * ps, 464 * ps));
            // Starts as an inside-out box. If no pixel is bright enough it stays that way, and the
            // bx1 >= bx0 test below skips the outline.
            int bx0 = photo.getWidth(), by0 = photo.getHeight(), bx1 = -1, by1 = -1;
            for (int y = 0; y < photo.getHeight(); ++y)
                for (int x = 0; x < photo.getWidth(); ++x)
                {
                    const auto c = photo.getPixelAt (x, y);
                    // The weighted brightness is cut to a whole number before the comparison, so
                    // 22.9 counts as 22 and stays out.
                    if ((int) (0.299f * c.getRed() + 0.587f * c.getGreen() + 0.114f * c.getBlue()) > 22)
                        bx0 = std::min (bx0, x), by0 = std::min (by0, y), bx1 = std::max (bx1, x), by1 = std::max (by1, y);
                }
            if (bx1 >= bx0)
                box (g, { x0 + (float) bx0 * ps, (float) by0 * ps, (float) (bx1 - bx0 + 1) * ps, (float) (by1 - by0 + 1) * ps }, outline3);
        }
    }
    // The final height is known only after every section exists, so the sheet is allocated here
    // and the sections are copied in from top to bottom.
    int total = 0;
    for (auto& s : sections)
        total += s.getHeight();
    Image sheet (Image::ARGB, sheetW, total, true);
    Graphics g (sheet);
    int y = 0;
    for (auto& s : sections)
    {
        g.drawImageAt (s, 0, y);
        y += s.getHeight();
    }
    return sheet;
}
} // namespace

// Generates all images, checks and writes them, then builds the optional views from the same
// images in memory. Returns 0 on success, 2 when the folder argument is absent, and 1 when an
// image has the wrong size or an image or the sheet cannot be written.
int main (int argc, char** argv)
{
    // Keeps JUCE's GUI services running until main returns, as fonts and drawing rely on them. The
    // variable shares its name with the namespace, but juce:: still resolves, because names before
    // :: are looked up among namespaces and types only.
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <resources folder> [--contact-sheet <png>] [--sections <folder>]\n", argv[0]);
        return 2;
    }
    // Relative paths start from the working directory; getChildFile takes an absolute path as it
    // is.
    const juce::File outDir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    juce::File sheetFile, sectionDir;
    // Options are read in pairs of name and value. A last option without a value is ignored, and
    // an unknown one is skipped together with its value.
    for (int i = 2; i + 1 < argc; i += 2)
    {
        const juce::String opt (argv[i]);
        if (opt == "--contact-sheet")
            sheetFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i + 1]);
        else if (opt == "--sections")
            sectionDir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i + 1]);
    }
    outDir.createDirectory();

    // The order of these calls is a contract: LY::images is matched by index below, and
    // contactSheet and editorPage pick images by fixed position. A new image in the middle shifts
    // all of them.
    std::vector<Image> images;
    images.push_back (makeTopBar());
    for (int page = 0; page < 3; ++page)
        images.push_back (makeAmpHeader (page));
    for (int input = 0; input < 4; ++input)
        images.push_back (makeAmpInput (input));
    images.push_back (makeKnob());
    images.push_back (makeSwitches());
    images.push_back (makePedalboard());
    images.push_back (makeCabinetPanel());
    for (int model = 0; model < 4; ++model)
        images.push_back (makeCabinetPhoto (model));

    bool ok = true;
    for (size_t i = 0; i < images.size(); ++i)
    {
        const auto& spec = LY::images[i];
        auto& im = images[i];
        // A wrong size is reported and makes the exit code 1, but the file is still written, so
        // the result can be looked at.
        if (im.getWidth() != spec.size.w || im.getHeight() != spec.size.h)
        {
            std::fprintf (stderr, "%s has the wrong size\n", spec.fileName);
            ok = false;
        }
        const auto file = outDir.getChildFile (spec.fileName);
        if (! writePng (im, file, spec.alpha))
        {
            std::fprintf (stderr, "could not write %s\n", file.getFullPathName().toRawUTF8());
            ok = false;
        }
        else
            std::printf ("wrote %s\n", file.getFullPathName().toRawUTF8());
    }
    // A default File means that the option was not given. The sections are nested inside this
    // branch, so --sections has an effect only together with --contact-sheet.
    if (sheetFile != juce::File())
    {
        const auto sheet = contactSheet (images);
        // writePng stands on the left of && so that the sheet is written even after an earlier
        // failure.
        ok = writePng (sheet, sheetFile, false) && ok;
        std::printf ("wrote %s\n", sheetFile.getFullPathName().toRawUTF8());
        if (sectionDir != juce::File())
        {
            // Slices of the sheet small enough to inspect one at a time.
            sectionDir.createDirectory();
            for (int page = 0; page < 3; ++page)
                writePng (editorPage (images, page), sectionDir.getChildFile ("editor-page" + juce::String (page) + ".png"), false);
            int y = 0, n = 0;
            while (y < sheet.getHeight())
            {
                // Slices are 900 rows high and the last one takes what remains; a sheet of 2000
                // rows gives 900, 900 and 200.
                const int h = juce::jmin (900, sheet.getHeight() - y);
                writePng (sheet.getClippedImage ({ 0, y, sheet.getWidth(), h }), sectionDir.getChildFile ("sheet-" + juce::String (n++) + ".png"), false);
                y += h;
            }
        }
    }
    return ok ? 0 : 1;
}
