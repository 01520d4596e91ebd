/*
 * Generates textures pixel by pixel and paints shadows, lettering and metal fittings with JUCE
 * graphics. Every texture comes from one integer hash, smoothed and layered into noise and turned
 * into colours by a per-pixel function, so equal arguments, seed included, give equal pictures.
 * Lettering goes from a font to an outline path, which is then filled several times with small
 * offsets to look cut or raised. Shadows are drawn into a temporary image, blurred and composited
 * back. Apart from the cached typefaces, nothing is kept between calls, but several painters leave
 * their last colour or gradient set on the graphics context, so callers should set their own
 * before drawing.
 */
#include "ArtworkKit.h"

#include <cmath>
#include <map>
#include <vector>

namespace tamborn64::artwork
{
//==============================================================================
float hashNoise (int x, int y, int seed) noexcept
{
    // Unsigned arithmetic makes overflow wrap in a defined way, so negative coordinates and seeds
    // are fine too.
    auto h = (uint32_t) x * 374761393u + (uint32_t) y * 668265263u + (uint32_t) seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // The low 24 bits fit a float exactly, so the result covers 0 to 1 with both ends possible.
    return (float) (h & 0xffffffu) / (float) 0xffffffu;
}

// Blends the hashes of the four surrounding lattice points, so the result stays within 0 to 1 and
// equals the raw hash at whole coordinates.
float valueNoise (float x, float y, int seed) noexcept
{
    // Floor, unlike a plain cast, keeps cells continuous below zero: x = -0.25 gives cell -1 and
    // fraction 0.75.
    const auto xi = (int) std::floor (x), yi = (int) std::floor (y);
    const float fx = x - (float) xi, fy = y - (float) yi;
    // The smoothstep weights have zero slope at 0 and 1, which hides creases along the lattice
    // lines.
    const float sx = fx * fx * (3.0f - 2.0f * fx), sy = fy * fy * (3.0f - 2.0f * fy);
    const float a = hashNoise (xi, yi, seed), b = hashNoise (xi + 1, yi, seed);
    const float c = hashNoise (xi, yi + 1, seed), d = hashNoise (xi + 1, yi + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Sums octaves of rising frequency and halving weight, then divides by the total weight to stay
// within 0 to 1. Three octaves weigh 0.5 + 0.25 + 0.125 = 0.875. At least one octave is needed,
// since zero would divide 0 by 0.
float fbm (float x, float y, int octaves, int seed) noexcept
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o)
    {
        // Each octave gets its own seed, so the layers do not repeat one pattern at different
        // sizes.
        sum += amp * valueNoise (x, y, seed + o * 131);
        norm += amp;
        // A step slightly off 2 keeps the lattices of successive octaves from lining up away from
        // the origin.
        x *= 2.03f;
        y *= 2.03f;
        amp *= 0.5f;
    }
    return sum / norm;
}

Colour mix (Colour a, Colour b, float t) noexcept
{
    // The clamp lets callers pass sums that run past the ends, as brushedMetal does.
    return a.interpolatedWith (b, juce::jlimit (0.0f, 1.0f, t));
}

// Scales the colour channels and leaves alpha alone. Factors above 1 brighten until a channel
// saturates: 200 at 1.5 would be 300 and becomes 255.
Colour shade (Colour c, float f) noexcept
{
    auto ch = [f] (juce::uint8 v) { return (juce::uint8) juce::jlimit (0, 255, (int) std::lround (v * f)); };
    return Colour (ch (c.getRed()), ch (c.getGreen()), ch (c.getBlue()), c.getAlpha());
}

//==============================================================================
Image makeImage (int w, int h, const std::function<Colour (int, int)>& fn)
{
    // The function runs once per pixel, row by row, before this returns, so callers may pass
    // lambdas that capture their locals by reference.
    Image img (Image::ARGB, w, h, true);
    Image::BitmapData bd (img, Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bd.setPixelColour (x, y, fn (x, y));
    return img;
}

Image tolexTexture (int w, int h, int seed, Colour base, float grainScale)
{
    // Pebbled vinyl: a bumpy height field lit from above, plus fine speckle.
    std::vector<float> height ((size_t) (w + 2) * (size_t) (h + 2));
    for (int y = 0; y < h + 2; ++y)
        for (int x = 0; x < w + 2; ++x)
        {
            // A larger grainScale widens the pebbles, while the broad undulation keeps its
            // 90-pixel scale. It must not be zero.
            const float fx = (float) x / (2.2f * grainScale), fy = (float) y / (2.2f * grainScale);
            const float cells = valueNoise (fx, fy, seed);
            const float fine = valueNoise (fx * 2.7f, fy * 2.7f, seed + 7);
            const float broad = fbm ((float) x / 90.0f, (float) y / 90.0f, 3, seed + 3);
            height[(size_t) y * (size_t) (w + 2) + (size_t) x] = 0.6f * cells + 0.3f * fine + 0.35f * broad;
        }
    auto H = [&] (int x, int y) { return height[(size_t) y * (size_t) (w + 2) + (size_t) x]; };
    return makeImage (w, h, [&] (int x, int y) {
        // Differences between the neighbours on either side give the local slope, and the vertical
        // slope weighs more than the horizontal in the lighting.
        const float dx = H (x + 2, y + 1) - H (x, y + 1);
        const float dy = H (x + 1, y + 2) - H (x + 1, y);
        const float light = 1.0f + 1.7f * (-dy * 0.8f - dx * 0.3f);
        const float speck = 0.94f + 0.12f * hashNoise (x, y, seed + 11);
        const float broad = 0.9f + 0.2f * H (x + 1, y + 1);
        // Slope, speckle and broad tone multiply together, so the clamp keeps steep spots from
        // going black or burning out.
        return shade (base, juce::jlimit (0.45f, 1.8f, light * speck * broad));
    });
}

Image brushedMetal (int w, int h, int seed, Colour dark, Colour light, float streakLength)
{
    return makeImage (w, h, [&] (int x, int y) {
        // Stretching the noise along x makes the streaks: with streakLength 140 a noise cell is
        // 140 pixels wide but only about 1.1 pixels high.
        const float streak = fbm ((float) x / streakLength, (float) y * 0.9f, 4, seed);
        // Integer division holds each fine value for seven pixels in a row, giving short scratches
        // instead of dots.
        const float fine = hashNoise (x / 7, y, seed + 5);
        const float broad = fbm ((float) x / 400.0f, (float) y / 60.0f, 2, seed + 9);
        // The sum runs from 0.15 to 1.07, and mix clamps the small excess to the light colour.
        const float t = 0.15f + 0.55f * streak + 0.12f * fine + 0.25f * broad;
        return mix (dark, light, t);
    });
}

Image brushedGold (int w, int h, int seed)
{
    return brushedMetal (w, h, seed, Colour (0xffa8823f), Colour (0xffeed9a0), 140.0f);
}

Image basketWeave (int w, int h, float period, Colour warp, Colour weft, Colour gap, int seed)
{
    // Pairs of threads pass over and under in alternate squares; each thread is rounded and has
    // its own slight tone, and a faint fleck breaks the regularity as in real cloth.
    return makeImage (w, h, [&] (int x, int y) {
        // Traced with period 10, pixel (13, 4) gives cell (1, 0). The odd sum makes it a vertical
        // cell, so across is 0.3, sub is 0.6, and the pixel lies 0.6 of the way across thread 0,
        // with threadId 2.
        const float px = (float) x / period, py = (float) y / period;
        const int cx = (int) std::floor (px), cy = (int) std::floor (py);
        const float fx = px - (float) cx, fy = py - (float) cy;
        const bool horizontal = ((cx + cy) & 1) == 0;
        // Two threads per cell.
        const float across = horizontal ? fy : fx;
        const float along = horizontal ? fx : fy;
        const float sub = across * 2.0f;
        const int threadIndex = (int) std::floor (sub);
        const float inThread = sub - (float) threadIndex;
        const float round = std::sin (inThread * juce::MathConstants<float>::pi);
        const float bulge = std::sin (along * juce::MathConstants<float>::pi);
        // The id comes from the row for horizontal threads and the column for vertical ones, so a
        // thread keeps its tone each time it resurfaces. The 1 or 2 in the hash below separates
        // the two directions where ids coincide.
        const int threadId = horizontal ? cy * 2 + threadIndex : cx * 2 + threadIndex;
        const float tone = 0.85f + 0.3f * hashNoise (threadId, horizontal ? 1 : 2, seed);
        // Halving the coordinate along the thread makes each fleck two pixels long in the thread's
        // direction.
        const float fibre = 0.9f + 0.2f * hashNoise (horizontal ? x / 2 : x, horizontal ? y : y / 2, seed + 3);
        Colour c = horizontal ? weft : warp;
        // Round darkens the sides of each thread, and bulge darkens the ends of the cell, where
        // the thread dips under its neighbour.
        const float lit = (0.45f + 0.65f * round) * (0.8f + 0.25f * bulge) * tone * fibre;
        c = shade (c, lit);
        // The outer 8% on each side of a thread fades into the gap colour: edge 0 is pure gap,
        // 0.04 is half and half.
        const float edge = juce::jmin (inThread, 1.0f - inThread);
        if (edge < 0.08f)
            c = mix (gap, c, edge / 0.08f);
        return c;
    });
}

Image carpetTexture (int w, int h, int seed)
{
    return makeImage (w, h, [&] (int x, int y) {
        const float loops = valueNoise ((float) x / 1.6f, (float) y / 1.6f, seed);
        const float fuzz = hashNoise (x, y, seed + 1);
        const float broad = fbm ((float) x / 70.0f, (float) y / 70.0f, 3, seed + 2);
        // The factor runs from 0.55 to 1.45, so the near-black base stays dark at its brightest.
        const float v = 0.55f + 0.35f * loops + 0.25f * fuzz + 0.3f * broad;
        return shade (Colour (0xff1d1d1f), v);
    });
}

// The origin is where the image's top-left corner lands, at one image pixel per drawing unit.
// Saving the state keeps the image fill from leaking into later drawing.
void fillWithImage (Graphics& g, const Path& p, const Image& image, Point<float> origin)
{
    g.saveState();
    g.setFillType (juce::FillType (image, juce::AffineTransform::translation (origin)));
    g.fillPath (p);
    g.restoreState();
}

//==============================================================================
void boxBlur (Image& image, int radius)
{
    // Blurs in place with three box passes, which together come close to a Gaussian. Each pass
    // does rows and then columns, using a running sum so the cost per pixel does not grow with the
    // radius. A radius below 1 leaves the image untouched.
    if (radius < 1)
        return;
    const int w = image.getWidth(), h = image.getHeight();
    Image::BitmapData bd (image, Image::BitmapData::readWrite);
    const int ps = bd.pixelStride;
    // Holds an unmodified copy of one row or column, with four slots per pixel whatever the pixel
    // stride. The running sum still needs original values after their pixels have been
    // overwritten.
    std::vector<int> line ((size_t) juce::jmax (w, h) * 4);
    for (int pass = 0; pass < 3; ++pass)
    {
        for (int y = 0; y < h; ++y)
        {
            auto* row = bd.getLinePointer (y);
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < ps; ++c)
                    line[(size_t) (x * 4 + c)] = row[x * ps + c];
            for (int c = 0; c < ps; ++c)
            {
                int acc = 0;
                // The first window is centred on pixel 0, and clamped indices repeat the edge
                // pixel. For 10, 40, 70 with radius 1 the sum is 10 + 10 + 40 = 60, so the first
                // output is 20.
                for (int k = -radius; k <= radius; ++k)
                    acc += line[(size_t) (juce::jlimit (0, w - 1, k) * 4 + c)];
                for (int x = 0; x < w; ++x)
                {
                    row[x * ps + c] = (juce::uint8) (acc / (2 * radius + 1));
                    // Slides the window to x + 1 by adding the entering value and removing the
                    // leaving one. In that example, 60 + 70 - 10 = 120 gives 40, then 120 + 70 -
                    // 10 = 180 gives 60.
                    acc += line[(size_t) (juce::jlimit (0, w - 1, x + radius + 1) * 4 + c)];
                    acc -= line[(size_t) (juce::jlimit (0, w - 1, x - radius) * 4 + c)];
                }
            }
        }
        // Columns read what the row step has just written, which makes the blur two-dimensional.
        for (int x = 0; x < w; ++x)
        {
            for (int y = 0; y < h; ++y)
                for (int c = 0; c < ps; ++c)
                    line[(size_t) (y * 4 + c)] = bd.getPixelPointer (x, y)[c];
            for (int c = 0; c < ps; ++c)
            {
                int acc = 0;
                for (int k = -radius; k <= radius; ++k)
                    acc += line[(size_t) (juce::jlimit (0, h - 1, k) * 4 + c)];
                for (int y = 0; y < h; ++y)
                {
                    bd.getPixelPointer (x, y)[c] = (juce::uint8) (acc / (2 * radius + 1));
                    acc += line[(size_t) (juce::jlimit (0, h - 1, y + radius + 1) * 4 + c)];
                    acc -= line[(size_t) (juce::jlimit (0, h - 1, y - radius) * 4 + c)];
                }
            }
        }
    }
}

void softShadow (Graphics& g, const Path& p, float blur, Point<float> offset, Colour colour, float oversample)
{
    // The margin leaves room for the blur to fade out before the image edge. With blur 5 and
    // oversample 2 the box radius is 6, so three passes reach 18 pixels or 9 units, inside the
    // 14.5 unit margin.
    const auto bounds = p.getBounds().translated (offset.x, offset.y).expanded (blur * 2.5f + 2.0f);
    const int iw = juce::jmax (1, (int) std::ceil (bounds.getWidth() * oversample));
    const int ih = juce::jmax (1, (int) std::ceil (bounds.getHeight() * oversample));
    Image img (Image::ARGB, iw, ih, true);
    {
        Graphics ig (img);
        // Moves the offset shadow's bounds to the image origin first and scales second. The
        // reverse order would leave the translation unscaled.
        ig.addTransform (juce::AffineTransform::translation (-bounds.getX() + offset.x, -bounds.getY() + offset.y)
                             .scaled (oversample));
        ig.setColour (colour);
        ig.fillPath (p);
    }
    boxBlur (img, juce::jmax (1, (int) std::lround (blur * oversample * 0.58f)));
    // Images are composited at the context's current opacity: draw the shadow at full strength.
    g.saveState();
    g.setOpacity (1.0f);
    // The size comes from the rounded-up pixel counts rather than from bounds, so the image is not
    // squeezed by a fraction of a pixel.
    g.drawImage (img, Rectangle<float> (bounds.getX(), bounds.getY(), (float) iw / oversample, (float) ih / oversample));
    g.restoreState();
}

void glow (Graphics& g, Point<float> centre, float radius, Colour colour)
{
    juce::ColourGradient grad (colour, centre, colour.withAlpha (0.0f), centre.translated (radius, 0), true);
    // Dropping to 45% by 0.4 of the radius, where a straight fade would be at 60%, gives a bright
    // core with a soft tail that reaches zero at the ellipse's edge.
    grad.addColour (0.4, colour.withMultipliedAlpha (0.45f));
    g.setGradientFill (grad);
    g.fillEllipse (centre.x - radius, centre.y - radius, radius * 2, radius * 2);
}

//==============================================================================
namespace
{
    juce::Typeface::Ptr loadFace (const char* path)
    {
        // Both containers last for the whole run and are changed without a lock, so calls need to
        // come from one thread at a time.
        static std::map<juce::String, juce::Typeface::Ptr> cache;
        static std::vector<std::unique_ptr<juce::MemoryBlock>> blocks;
        auto it = cache.find (path);
        if (it != cache.end())
            return it->second;
        juce::File file (path);
        juce::Typeface::Ptr face;
        if (file.existsAsFile())
        {
            auto block = std::make_unique<juce::MemoryBlock>();
            if (file.loadFileAsData (*block))
            {
                face = juce::Typeface::createSystemTypefaceFor (block->getData(), block->getSize());
                // The font bytes are stored beyond this call, so the typeface does not depend on a
                // local block.
                blocks.push_back (std::move (block));
            }
        }
        if (face == nullptr)
            std::fprintf (stderr, "warning: font %s not found, using the default face\n", path);
        // Failures are cached as null too, so a missing font is looked up and warned about only
        // once per path.
        cache[path] = face;
        return face;
    }
} // namespace

juce::Font font (Face face, float height)
{
    const char* path = nullptr;
    switch (face)
    {
        case Face::caption:     path = "/usr/share/fonts/opentype/bebas-neue/BebasNeue-Regular.otf"; break;
        case Face::captionBold: path = "/usr/share/fonts/opentype/bebas-neue/BebasNeue-Bold.otf"; break;
        case Face::script:      path = "/usr/share/fonts/opentype/dancingscript/DancingScript-Bold.otf"; break;
        case Face::sans:        path = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"; break;
        case Face::sansBold:    path = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf"; break;
        case Face::serif:       path = "/usr/share/fonts/opentype/urw-base35/C059-Bold.otf"; break;
    }
    if (auto tf = loadFace (path))
        return juce::Font (tf).withHeight (height);
    // When the typeface cannot be loaded, the default one is used at the same height. Only sans
    // falls back to a plain style; the other faces turn bold.
    return juce::Font (height, face == Face::sans ? juce::Font::plain : juce::Font::bold);
}

// Lays the text out with its baseline at the origin, then moves the outline into the area. Without
// a matching justification flag it goes to the left and top.
Path textPath (const juce::String& text, Rectangle<float> area, juce::Justification j, const juce::Font& f)
{
    juce::GlyphArrangement ga;
    ga.addLineOfText (f, text, 0, 0);
    Path p;
    ga.createPath (p);
    // Place by the font's line box, not the ink, so captions of different letters share a baseline.
    const float textW = ga.getBoundingBox (0, -1, true).getWidth();
    const float ascent = f.getAscent(), descent = f.getDescent();
    const float lineH = ascent + descent;
    float x = area.getX(), y = area.getY() + ascent;
    if (j.testFlags (juce::Justification::horizontallyCentred))
        x = area.getCentreX() - textW * 0.5f;
    else if (j.testFlags (juce::Justification::right))
        x = area.getRight() - textW;
    if (j.testFlags (juce::Justification::verticallyCentred))
        y = area.getCentreY() - lineH * 0.5f + ascent;
    else if (j.testFlags (juce::Justification::bottom))
        y = area.getBottom() - descent;
    const float inkLeft = ga.getBoundingBox (0, -1, true).getX();
    // Removing the left edge of the laid-out box makes the text start exactly at x, even if the
    // first glyph does not begin at zero.
    p.applyTransform (juce::AffineTransform::translation (x - inkLeft, y));
    return p;
}

void engrave (Graphics& g, const juce::String& text, Rectangle<float> area, juce::Justification j,
              const juce::Font& f, Colour ink, Colour lip, float depth)
{
    const auto p = textPath (text, area, j, f);
    // The fill order matters: lip below and dark edge above go first, so the final ink fill leaves
    // only thin slivers of them showing.
    g.setColour (lip);
    g.fillPath (p, juce::AffineTransform::translation (0, depth));
    g.setColour (ink.darker (0.4f).withMultipliedAlpha (0.6f));
    g.fillPath (p, juce::AffineTransform::translation (0, -depth * 0.5f));
    g.setColour (ink);
    g.fillPath (p);
}

void print (Graphics& g, const juce::String& text, Rectangle<float> area, juce::Justification j,
            const juce::Font& f, Colour ink, float shadowAlpha, float shadowOffset)
{
    const auto p = textPath (text, area, j, f);
    if (shadowAlpha > 0)
    {
        g.setColour (juce::Colours::black.withAlpha (shadowAlpha));
        g.fillPath (p, juce::AffineTransform::translation (0, shadowOffset));
    }
    g.setColour (ink);
    g.fillPath (p);
}

//==============================================================================
void screw (Graphics& g, Point<float> c, float r, float slotAngle, bool phillips)
{
    // Countersink shadow, chrome head, slot.
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    // The shadow is larger than the head and centred 0.08 r below it, so it shows most at the
    // bottom.
    g.fillEllipse (c.x - r * 1.18f, c.y - r * 1.1f, r * 2.36f, r * 2.36f);
    juce::ColourGradient head (Colour (0xfff4f1ea), c.translated (-r * 0.45f, -r * 0.5f), Colour (0xff3c3a36),
                               c.translated (r * 0.8f, r * 0.9f), true);
    head.addColour (0.5, Colour (0xff9a968c));
    g.setGradientFill (head);
    g.fillEllipse (c.x - r, c.y - r, r * 2, r * 2);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawEllipse (c.x - r, c.y - r, r * 2, r * 2, juce::jmax (0.5f, r * 0.08f));
    // Draws one slot at an angle in radians. The pale line goes first, slightly lower, and the
    // dark one covers all but its lower rim.
    auto slot = [&] (float a) {
        const Point<float> d (std::cos (a) * r * 0.78f, std::sin (a) * r * 0.78f);
        g.setColour (juce::Colours::white.withAlpha (0.35f));
        g.drawLine ({ c - d + Point<float> (0, r * 0.1f), c + d + Point<float> (0, r * 0.1f) }, r * 0.2f);
        g.setColour (Colour (0xff1a1816));
        g.drawLine ({ c - d, c + d }, r * 0.22f);
    };
    slot (slotAngle);
    if (phillips)
        slot (slotAngle + juce::MathConstants<float>::halfPi);
}

void chromeFill (Graphics& g, const Path& p, Rectangle<float> b)
{
    // The gradient spans b rather than the path's own bounds, so several shapes given the same
    // rectangle share one continuous reflection.
    juce::ColourGradient grad (Colour (0xff5b5d61), b.getX(), b.getY(), Colour (0xff2a2b2e), b.getX(), b.getBottom(), false);
    grad.addColour (0.12, Colour (0xfff7f8fa));
    grad.addColour (0.30, Colour (0xffa9acb2));
    grad.addColour (0.48, Colour (0xff4a4c50));
    grad.addColour (0.55, Colour (0xff6d7075));
    grad.addColour (0.78, Colour (0xffd9dce1));
    grad.addColour (0.92, Colour (0xff7a7d82));
    g.setGradientFill (grad);
    g.fillPath (p);
}

void chromeRing (Graphics& g, Point<float> c, float outer, float inner)
{
    Path ring;
    ring.addEllipse (c.x - outer, c.y - outer, outer * 2, outer * 2);
    ring.addEllipse (c.x - inner, c.y - inner, inner * 2, inner * 2);
    // Even-odd filling leaves the inner circle open; with non-zero winding the two ellipses would
    // fill as a solid disc.
    ring.setUsingNonZeroWinding (false);
    juce::ColourGradient grad (Colour (0xfffafafa), c.translated (-outer * 0.5f, -outer * 0.7f), Colour (0xff303236),
                               c.translated (outer * 0.6f, outer * 0.8f), true);
    grad.addColour (0.35, Colour (0xffb5b8bd));
    grad.addColour (0.7, Colour (0xff55585c));
    g.setGradientFill (grad);
    g.fillPath (ring);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawEllipse (c.x - outer, c.y - outer, outer * 2, outer * 2, juce::jmax (0.6f, outer * 0.03f));
}

void bevelEdge (Graphics& g, const Path& p, float width, Colour light, Colour dark)
{
    g.saveState();
    // Strokes are twice the width because the clip hides the half outside the path.
    g.reduceClipRegion (p);
    g.setColour (dark);
    // Shifting the dark stroke up and left pushes it into the shape at the bottom and right, where
    // it reaches 1.7 widths in at a bottom edge but only 0.3 at a top edge. The light stroke
    // mirrors this and, drawn second, wins where they overlap.
    g.strokePath (p, juce::PathStrokeType (width * 2), juce::AffineTransform::translation (-width * 0.5f, -width * 0.7f));
    g.setColour (light);
    g.strokePath (p, juce::PathStrokeType (width * 2), juce::AffineTransform::translation (width * 0.5f, width * 0.7f));
    g.restoreState();
}

void goldLogo (Graphics& g, const juce::String& text, Rectangle<float> area, const juce::Font& f,
               juce::Justification j, float shadow)
{
    const auto p = textPath (text, area, j, f);
    const auto b = p.getBounds();
    // Offsets are set for a font height of 100 and scale with it: at height 50 the lower rim moves
    // 1.1 units. The shadow argument scales only the blur, not the shadow's offset.
    const float s = f.getHeight() / 100.0f;
    softShadow (g, p, 5.0f * s * shadow, { 2.0f * s, 6.0f * s }, juce::Colours::black.withAlpha (0.85f));
    // Dark rim below, light rim above: a raised, cast badge.
    g.setColour (Colour (0xff3a2a0e));
    g.fillPath (p, juce::AffineTransform::translation (0, 2.2f * s));
    g.setColour (Colour (0xfffff2c8));
    g.fillPath (p, juce::AffineTransform::translation (0, -1.2f * s));
    juce::ColourGradient grad (Colour (0xfffbe7a6), b.getX(), b.getY(), Colour (0xff8a6422), b.getX(), b.getBottom(), false);
    grad.addColour (0.35, Colour (0xffe2bb62));
    grad.addColour (0.55, Colour (0xffa97c30));
    grad.addColour (0.7, Colour (0xffd8b25c));
    g.setGradientFill (grad);
    g.fillPath (p);
    g.saveState();
    // Clipping to the letters confines the pale band, which runs from 8% to 30% of their height,
    // to the gold itself.
    g.reduceClipRegion (p);
    g.setColour (Colour (0x66fffbe8));
    g.fillRect (b.withHeight (b.getHeight() * 0.22f).translated (0, b.getHeight() * 0.08f));
    g.restoreState();
}

bool writePng (const Image& image, const juce::File& file, bool keepAlpha)
{
    // Converting to RGB drops the alpha channel from the written file.
    const Image out = keepAlpha ? image.convertedToFormat (Image::ARGB) : image.convertedToFormat (Image::RGB);
    // JUCE opens an existing file for appending, so the old one must go first or the new PNG would
    // land after its bytes. The old file is therefore gone even if opening then fails and false is
    // returned.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (! stream.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream (out, stream);
}
} // namespace tamborn64::artwork
