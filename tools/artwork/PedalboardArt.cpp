/*
 * Paints a five-pedal guitar pedalboard with JUCE and returns it as a 1536 by 1024 image. Drawing
 * happens on a flat, rectified canvas, in back-to-front order: board, power leads, pedals, signal
 * cables, footswitches and lamp bezels, then a wash of light. Control positions come from the
 * layout header in photo coordinates and are converted on the way in. As the last step, each row
 * of the canvas is resampled into the photo's perspective with the same conversion, which puts the
 * controls back at their photo positions.
 */
#include "ArtworkKit.h"
#include "ArtworkLayout.h"
#include "Generators.h"

#include <cmath>

namespace tamborn64::artwork
{
namespace B = layout::board;
namespace Colours = juce::Colours;
using juce::Justification;
constexpr float pi = juce::MathConstants<float>::pi;

namespace
{
    // Control positions are given in photo pixels; the pedals are drawn in rectified space.
    Point<float> rectified (float x, float y) { return { B::toRectifiedX (x, y), y }; }

    // Angle 0 points straight up and angles grow clockwise, since y increases downwards. With r =
    // 10 and a = pi/2 the result is 10 to the right of c. The knob angles from the layout are read
    // this way, so swapping sin and cos would turn the scales by a quarter.
    Point<float> onCircle (Point<float> c, float r, float a) { return { c.x + r * std::sin (a), c.y - r * std::cos (a) }; }

    // Builds a paint texture pixel by pixel as the base colour times three brightness factors. The
    // result depends only on the arguments, so a given seed repeats the same pattern.
    Image flakePaint (int w, int h, Colour base, int seed, float flake)
    {
        return makeImage (w, h, [=] (int x, int y) {
            const float f = hashNoise (x, y, seed);
            // Only noise values above 0.985 become bright flecks, at 1.6 times the brightness.
            const float spark = f > 0.985f ? 1.6f : 1.0f;
            // flake sets the contrast of the fine grain. With flake = 0.4, a noise value of 0
            // gives 0.72 and a value of 1 gives 1.12.
            const float grain = 0.92f + flake * (f - 0.5f);
            // Dividing by 60 stretches this noise so that it drifts over dozens of pixels, unlike
            // the per-pixel grain.
            const float broad = 0.92f + 0.16f * fbm ((float) x / 60.0f, (float) y / 60.0f, 2, seed + 1);
            return shade (base, grain * broad * spark);
        });
    }

    // Layers one pedal from the back: shadows, front side, painted top, lighting, edge. Callers
    // must run it before their own graphics, because the top face is filled completely.
    void pedalBody (Graphics& g, const B::Pedal& p, const Image& paint, Colour edge)
    {
        const Rectangle<float> top (p.left, p.top, p.right - p.left, p.bottom - p.top);
        const float frontH = 16;
        Path whole;
        // The silhouette reaches 16 pixels below p.bottom, so the visible front side lies outside
        // the pedal's layout rectangle.
        whole.addRoundedRectangle (top.withHeight (top.getHeight() + frontH), 14.0f);
        // Two shadows are stacked: a wide one for the pedal's height above the board and a tight
        // one where it touches.
        softShadow (g, whole, 16, { 10, 18 }, Colours::black.withAlpha (0.95f));
        softShadow (g, whole, 4, { 2, 4 }, Colours::black.withAlpha (0.9f));
        // The front side: we look at the board from slightly above its near edge.
        g.setColour (shade (edge, 0.45f));
        g.fillPath (whole);
        // The gradient spans only the 16 rows of the front side. Above them it holds its first
        // colour, and the top face painted next covers most of that.
        juce::ColourGradient side (Colour (0x30ffffff), 0, top.getBottom(), Colour (0x60000000), 0, top.getBottom() + frontH, false);
        g.setGradientFill (side);
        g.fillPath (whole);
        Path face;
        face.addRoundedRectangle (top, 14.0f);
        // The texture is anchored at the top's own corner, so the pattern moves with the pedal
        // when the layout changes.
        fillWithImage (g, face, paint, top.getTopLeft());
        juce::ColourGradient light (Colour (0x40ffffff), top.getX(), top.getY(), Colour (0x50000000), top.getRight(), top.getBottom(), false);
        // The transparent stop splits the light: a highlight fades out by 45% of the diagonal, and
        // shading builds from there to the lower right.
        light.addColour (0.45, Colour (0x00ffffff));
        g.setGradientFill (light);
        g.fillPath (face);
        // Rounded die-cast edge.
        bevelEdge (g, face, 3.0f, Colour (0x70ffffff), Colour (0x90000000));
        g.setColour (Colour (0xa0000000));
        g.strokePath (face, juce::PathStrokeType (1.0f));
    }

    // A right-angle plug in a jack on a pedal's side; dir +1 for a jack on the right side.
    void sidePlug (Graphics& g, float edgeX, float y, float dir)
    {
        // The nut sits against the pedal's side and the body follows it outwards, so the plug
        // reaches 21 pixels from the edge. The body's centre is 13 pixels out on either side (5 +
        // 8, or -21 + 8), which is where the callers start their cables.
        const Rectangle<float> nut (dir > 0 ? edgeX : edgeX - 5, y - 9, 5, 18);
        Path n;
        n.addRectangle (nut);
        chromeFill (g, n, nut);
        const Rectangle<float> body (dir > 0 ? edgeX + 5 : edgeX - 21, y - 8, 16, 16);
        Path b;
        b.addRoundedRectangle (body, 4);
        softShadow (g, b, 4, { 3, 6 }, Colours::black.withAlpha (0.9f));
        juce::ColourGradient metal (Colour (0xff2a2b2e), 0, body.getY(), Colour (0xff1a1a1b), 0, body.getBottom(), false);
        metal.addColour (0.25, Colour (0xffe9ebee));
        metal.addColour (0.55, Colour (0xff7d8085));
        g.setGradientFill (metal);
        g.fillPath (b);
        g.setColour (Colour (0x90000000));
        g.strokePath (b, juce::PathStrokeType (1.0f));
        // Boot where the cable leaves downwards.
        g.setColour (Colour (0xff121112));
        // The boot covers y + 6 to y + 18. Cables start at y + 16, inside it, so the plug has to
        // be drawn after its cable to hide the cable's end.
        g.fillRoundedRectangle (body.getCentreX() - 6, body.getBottom() - 2, 12, 12, 3);
    }

    // Draws a cable in three passes: shadow, dark jacket and a thin highlight. The caller's path
    // is the centre line.
    void cableAlong (Graphics& g, const Path& c, float width)
    {
        Path shape;
        // The shadow is cast from a filled shape, so the open centre line is first turned into an
        // outline of the cable's width.
        juce::PathStrokeType (width).createStrokedPath (shape, c);
        softShadow (g, shape, 6, { 6, 10 }, Colours::black.withAlpha (0.85f));
        g.setColour (Colour (0xff111012));
        g.strokePath (c, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (Colour (0x38ffffff));
        // The highlight is 0.3 of the width and shifted about 0.25 of it up and left. Its outer
        // edge is then 0.4 of the width from the centre line, inside the jacket's 0.5, so it does
        // not spill over the side.
        g.strokePath (c, juce::PathStrokeType (width * 0.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                      juce::AffineTransform::translation (-width * 0.22f, -width * 0.12f));
    }

    // Takes the facing edges of two neighbouring pedals and the row of their jacks. The plugs
    // extend 21 pixels from each edge, so a gap narrower than 42 makes them overlap.
    void patchCable (Graphics& g, float rightEdge, float leftEdge, float y)
    {
        // Short patch lead from one pedal's output to the next one's input, sagging into the gap.
        const float x1 = rightEdge + 13, x2 = leftEdge - 13;
        Path c;
        c.startNewSubPath (x1, y + 16);
        // Both control points hang at y + 80, but the curve only reaches three quarters of the way
        // there from y + 16. Its lowest point is y + 64, or row 364 for jacks at row 300.
        c.cubicTo (x1, y + 80, x2, y + 80, x2, y + 16);
        cableAlong (g, c, 8.0f);
        sidePlug (g, rightEdge, y, 1.0f);
        sidePlug (g, leftEdge, y, -1.0f);
    }

    // d is the diameter of the cap; the paint ring and the nut are scaled from its radius and
    // extend beyond it.
    void footSwitch (Graphics& g, Point<float> c, float d)
    {
        const float r = d * 0.5f;
        // Worn ring in the paint round the switch, the big nut and the domed cap.
        g.setColour (Colour (0x30000000));
        g.fillEllipse (c.x - r * 1.9f, c.y - r * 1.9f, r * 3.8f, r * 3.8f);
        Path nut;
        for (int i = 0; i < 6; ++i)
        {
            const float a = (float) i * pi / 3.0f;
            // The corners lie at 1.45 r, which puts the flats at about 1.26 r, so a rim of nut
            // shows all round the cap. The first corner points right, leaving flats at the top and
            // bottom.
            const Point<float> q (c.x + r * 1.45f * std::cos (a), c.y + r * 1.45f * std::sin (a));
            if (i == 0)
                nut.startNewSubPath (q);
            else
                nut.lineTo (q);
        }
        nut.closeSubPath();
        softShadow (g, nut, 4, { 2, 5 }, Colours::black.withAlpha (0.85f));
        chromeFill (g, nut, nut.getBounds());
        g.setColour (Colour (0x80000000));
        g.strokePath (nut, juce::PathStrokeType (1.0f));
        Path cap;
        cap.addEllipse (c.x - r, c.y - r, d, d);
        softShadow (g, cap, 4, { 1, 4 }, Colours::black.withAlpha (0.8f));
        // The radial gradient is centred up and to the left of the cap, in line with the
        // upper-left light used on the pedals. The second point only sets the radius, about 1.77
        // r.
        juce::ColourGradient dome (Colour (0xffffffff), c.translated (-r * 0.35f, -r * 0.45f), Colour (0xff34363a), c.translated (r * 0.8f, r * 0.9f), true);
        dome.addColour (0.3, Colour (0xffc9ccd1));
        dome.addColour (0.65, Colour (0xff7b7e83));
        g.setGradientFill (dome);
        g.fillPath (cap);
        g.setColour (Colour (0x90000000));
        g.strokePath (cap, juce::PathStrokeType (1.2f));
        g.setColour (Colour (0x40ffffff));
        g.drawEllipse (c.x - r * 0.7f, c.y - r * 0.7f, r * 1.4f, r * 1.4f, 1.0f);
    }

    // Draws the ring and the dark well but no lit lamp. The well's radius of 1.25 times size
    // matches the last figure passed to chromeRing, so change the two together.
    void lampBezel (Graphics& g, Point<float> c, float size)
    {
        chromeRing (g, c, size * 1.75f, size * 1.25f);
        g.setColour (Colour (0xff0a0606));
        g.fillEllipse (c.x - size * 1.25f, c.y - size * 1.25f, size * 2.5f, size * 2.5f);
    }

    // Draws the scale round a knob and the shadow beneath it, but not the knob itself. ticks
    // counts the intervals, so there is one more mark than its value, and it must be above zero
    // because the angle is divided by it.
    void knobScale (Graphics& g, Point<float> c, float d, Colour ink, int ticks, bool numbers, const juce::StringArray& labels = {})
    {
        const float r = d * 0.5f;
        for (int i = 0; i <= ticks; ++i)
        {
            const float a = B::knobStartAngle + (B::knobEndAngle - B::knobStartAngle) * (float) i / (float) ticks;
            // The first, last and middle marks are longer. The middle is an integer division, so
            // 10 intervals give mark 5 and 6 give mark 3; an odd count has no true centre mark.
            const bool major = i == 0 || i == ticks || i == ticks / 2;
            g.setColour (ink);
            g.drawLine ({ onCircle (c, r + 5, a), onCircle (c, r + (major ? 12.0f : 9.0f), a) }, major ? 2.2f : 1.4f);
        }
        if (numbers)
        {
            const auto f = font (Face::sansBold, juce::jmax (9.0f, d * 0.16f));
            for (int i = 0; i < labels.size(); ++i)
            {
                const float a = B::knobStartAngle + (B::knobEndAngle - B::knobStartAngle) * (float) i / (float) (labels.size() - 1);
                const auto p = onCircle (c, r + 24, a);
                print (g, labels[i], { p.x - 20, p.y - 8, 40, 16 }, Justification::centred, f, ink);
            }
        }
        // Shadow bed under the knob the panel draws.
        g.setColour (Colour (0x38000000));
        // The ellipse starts level with the knob's top and ends 0.3 r below its bottom, so the
        // shadow shows mostly underneath.
        g.fillEllipse (c.x - r * 1.08f, c.y - r * 1.0f, r * 2.16f, r * 2.3f);
    }

    // Fills the whole canvas first, which makes it opaque, so this has to run before anything else
    // is drawn.
    void drawBoard (Graphics& g)
    {
        const float left = B::rectifiedLeft, right = B::rectifiedLeft + B::rectifiedWidth;
        // Floor of the studio around the board.
        juce::ColourGradient floor (Colour (0xff141210), 768, 480, Colour (0xff060505), 0, 1024, true);
        g.setGradientFill (floor);
        g.fillAll();
        const Rectangle<float> board (left, B::topRow, right - left, B::bottomRow - B::topRow);
        Path bp;
        bp.addRectangle (board);
        softShadow (g, bp, 18, { 0, 16 }, Colours::black);
        // Static textures are generated on the first call and reused afterwards. Their arguments
        // count only that once, so they must not depend on values that change between calls.
        static const Image carpet = carpetTexture (1536, 600, 707);
        fillWithImage (g, bp, carpet, { 0, B::topRow });
        // Rails of anodised aluminium at the far and near edges, and the side rails.
        static const Image rail = brushedMetal (1536, 40, 708, Colour (0xff1d1e20), Colour (0xff3d3f43), 120.0f);
        // The far rail gets the stronger highlight. A light line near the top and a dark one on
        // the last row give the rail its thickness.
        auto drawRail = [&] (Rectangle<float> r, bool far) {
            Path p;
            p.addRectangle (r);
            fillWithImage (g, p, rail, r.getTopLeft());
            juce::ColourGradient l (Colour (far ? 0x50ffffff : 0x30ffffff), 0, r.getY(), Colour (0x70000000), 0, r.getBottom(), false);
            g.setGradientFill (l);
            g.fillPath (p);
            g.setColour (Colour (0x60ffffff));
            g.drawHorizontalLine ((int) r.getY() + 1, r.getX(), r.getRight());
            g.setColour (Colour (0xc0000000));
            g.drawHorizontalLine ((int) r.getBottom() - 1, r.getX(), r.getRight());
        };
        drawRail ({ left, B::topRow, right - left, 20 }, true);
        drawRail ({ left, B::bottomRow - 22, right - left, 22 }, false);
        // The side rails run the full height of the board and are drawn second, so they cover the
        // ends of the far and near rails. The translucent black makes them darker than those.
        for (float x : { left, right - 12 })
        {
            Path p;
            p.addRectangle (x, B::topRow, 12, B::bottomRow - B::topRow);
            fillWithImage (g, p, rail, { x, 0 });
            g.setColour (Colour (0x50000000));
            g.fillPath (p);
        }
        for (float x : { left + 40, (left + right) * 0.5f, right - 40 })
        {
            // The screws are centred on their rails: 10 is half of the far rail's 20 rows and 11
            // is half of the near rail's 22.
            screw (g, { x, B::topRow + 10 }, 5, 0.4f);
            screw (g, { x, B::bottomRow - 11 }, 5, 1.1f);
        }
        // Shadow the carpet takes under the far rail.
        juce::ColourGradient under (Colour (0x90000000), 0, B::topRow + 20, Colour (0x00000000), 0, B::topRow + 50, false);
        g.setGradientFill (under);
        g.fillRect (left, B::topRow + 20, right - left, 30.0f);
    }

    // Uses knob 0 of the layout. The pedal painters pick knobs by fixed index (0, then 1 to 4, 5
    // to 7, and 8), so reordering that table would put scales and captions on the wrong pedals.
    void drawPhaser (Graphics& g, const B::Pedal& p)
    {
        static const Image paint = flakePaint (300, 460, Colour (0xffc4511c), 801, 0.35f);
        pedalBody (g, p, paint, Colour (0xffc4511c));
        const float cx = (p.left + p.right) * 0.5f;
        const Colour ink (0xff1d0f07);
        // Swirl graphic: nested arcs sweeping round the name.
        g.saveState();
        for (int i = 0; i < 7; ++i)
        {
            Path arc;
            const float r = 40.0f + (float) i * 11.0f;
            // Angles are measured from the top, so the arcs open downwards. The smallest spans 1.9
            // radians to each side, past the horizontal, and the largest only 1.18, while its
            // radius has grown from 40 to 106.
            arc.addCentredArc (cx, 520, r, r * 0.55f, 0, -1.9f + (float) i * 0.12f, 1.9f - (float) i * 0.12f, true);
            g.setColour (Colour (0xffffd6a8).withAlpha (0.18f + 0.06f * (float) i));
            g.strokePath (arc, juce::PathStrokeType (3.0f - (float) i * 0.25f));
        }
        g.restoreState();
        // Title rows are fixed numbers while the horizontal extent comes from the pedal. Moving a
        // pedal sideways in the layout carries its lettering along; moving it up or down does not.
        print (g, "PHASER", { p.left, 490, p.right - p.left, 60 }, Justification::centred,
               font (Face::captionBold, 58).withExtraKerningFactor (0.06f), Colour (0xfffff1dc), 0.55f, 2.5f);
        print (g, "FOUR STAGE", { p.left, 548, p.right - p.left, 20 }, Justification::centred,
               font (Face::captionBold, 18).withExtraKerningFactor (0.4f), Colour (0xffffe3c2), 0.5f);
        const auto k = rectified (B::knobs[0].x, B::knobs[0].y);
        knobScale (g, k, B::knobs[0].diameter, ink, 10, false);
        print (g, B::knobs[0].caption, { k.x - 60, k.y + 50, 120, 20 }, Justification::centred,
               font (Face::captionBold, 20).withExtraKerningFactor (0.2f), ink);
    }

    void drawFlanger (Graphics& g, const B::Pedal& p)
    {
        static const Image paint = flakePaint (300, 460, Colour (0xff5b3f8c), 802, 0.4f);
        pedalBody (g, p, paint, Colour (0xff5b3f8c));
        const Colour ink (0xfff1e8ff);
        for (int i = 1; i <= 4; ++i)
        {
            const auto k = rectified (B::knobs[i].x, B::knobs[i].y);
            knobScale (g, k, B::knobs[i].diameter, ink.withAlpha (0.8f), 6, false);
            print (g, B::knobs[i].caption, { k.x - 34, k.y + 30, 68, 16 }, Justification::centred,
                   font (Face::captionBold, 16).withExtraKerningFactor (0.12f), ink, 0.5f);
        }
        // A comb of sine sweeps: the flanger's notches.
        for (int w = 0; w < 4; ++w)
        {
            Path s;
            for (float x = p.left + 24; x <= p.right - 24; x += 2)
            {
                const float t = (x - p.left) / (p.right - p.left);
                // Each line makes two full waves across the pedal, and the sin (t * pi) factor
                // flattens them towards the sides. Lines are 9 rows apart with 12 rows of swing,
                // so the group stays within rows 428 to 479, clear of the title at 492.
                const float y = 440 + (float) w * 9 + 12 * std::sin (t * 2 * pi * 2.0f + (float) w * 0.7f) * std::sin (t * pi);
                // x starts from this same expression, so the comparison holds on the first pass,
                // which has to open the path before any lineTo.
                if (x == p.left + 24)
                    s.startNewSubPath (x, y);
                else
                    s.lineTo (x, y);
            }
            g.setColour (Colour (0xffd6c2ff).withAlpha (0.25f + 0.12f * (float) w));
            g.strokePath (s, juce::PathStrokeType (2.0f));
        }
        print (g, "FLANGER", { p.left, 492, p.right - p.left, 60 }, Justification::centred,
               font (Face::captionBold, 60).withExtraKerningFactor (0.1f), Colour (0xfffbf6ff), 0.6f, 2.5f);
        print (g, "THROUGH-ZERO JET", { p.left, 550, p.right - p.left, 18 }, Justification::centred,
               font (Face::caption, 16).withExtraKerningFactor (0.3f), ink.withAlpha (0.75f));
    }

    void drawEq (Graphics& g, const B::Pedal& p)
    {
        static const Image paint = brushedMetal (300, 460, 803, Colour (0xff9da1a6), Colour (0xffe3e6ea), 160.0f);
        pedalBody (g, p, paint, Colour (0xffb9bcc1));
        const Colour ink (0xff141618);
        // Boost goes upwards, so the top of the travel is the smaller row number. The scale loop
        // and the printed +18 and -18 are literals, so a different faderRangeDb means editing
        // those as well.
        const float top = B::faderZeroRow - B::faderRowsPerDb * B::faderRangeDb;
        const float bottom = B::faderZeroRow + B::faderRowsPerDb * B::faderRangeDb;
        // Scale lines across the bank, then the slots.
        for (int db = -18; db <= 18; db += 6)
        {
            const float y = B::faderZeroRow - B::faderRowsPerDb * (float) db;
            // The conversion from photo to rectified x depends on the row, so the ends are worked
            // out afresh for each line, 14 pixels beyond the outer faders.
            const float x0 = B::toRectifiedX (B::faderX[0], y) - 14, x1 = B::toRectifiedX (B::faderX[5], y) + 14;
            g.setColour (ink.withAlpha (db == 0 ? 0.8f : 0.45f));
            g.drawLine (x0, y, x1, y, db == 0 ? 1.6f : 1.0f);
        }
        const auto small = font (Face::sansBold, 11);
        print (g, "+18", { p.left + 4, top - 7, 30, 14 }, Justification::centredLeft, small, ink);
        print (g, "0", { p.left + 4, B::faderZeroRow - 7, 30, 14 }, Justification::centredLeft, small, ink);
        print (g, "-18", { p.left + 4, bottom - 7, 30, 14 }, Justification::centredLeft, small, ink);
        for (int i = 0; i < 6; ++i)
        {
            // The x is converted once, at the zero row, and kept for the whole slot. The slot is
            // therefore upright here and takes on its perspective lean in the final warp.
            const float x = B::toRectifiedX (B::faderX[i], B::faderZeroRow);
            // The slot runs 8 pixels past each end of the travel, and the corner radius of half
            // its width gives it round ends.
            const Rectangle<float> slot (x - 3.5f, top - 8, 7, bottom - top + 16);
            g.setColour (Colour (0xff050505));
            g.fillRoundedRectangle (slot, 3.5f);
            g.setColour (Colour (0x80ffffff));
            // The light outline sits one pixel lower than the slot, so the lower lip seems to
            // catch the light.
            g.drawRoundedRectangle (slot.translated (0, 1), 3.5f, 0.8f);
            print (g, B::faderCaptions[i], { x - 20, bottom + 14, 40, 16 }, Justification::centred, font (Face::sansBold, 12.5f), ink);
        }
        print (g, "Hz", { p.right - 34, bottom + 30, 30, 14 }, Justification::centredRight, small, ink.withAlpha (0.7f));
        print (g, "GRAPHIC EQ", { p.left, 548, p.right - p.left, 40 }, Justification::centred,
               font (Face::captionBold, 40).withExtraKerningFactor (0.1f), ink);
        print (g, "SIX BAND", { p.left, 338, p.right - p.left, 18 }, Justification::centred,
               font (Face::caption, 17).withExtraKerningFactor (0.45f), ink.withAlpha (0.8f));
    }

    void drawEcho (Graphics& g, const B::Pedal& p)
    {
        static const Image paint = flakePaint (300, 460, Colour (0xff1f4a36), 804, 0.3f);
        pedalBody (g, p, paint, Colour (0xff1f4a36));
        const Colour cream (0xffefe4c4);
        // A cream panel for the controls, as on old tape units.
        const Rectangle<float> plate (p.left + 16, 292, p.right - p.left - 32, 180);
        g.setColour (Colour (0x30000000));
        g.fillRoundedRectangle (plate.translated (0, 2), 8);
        g.setColour (cream.withAlpha (0.14f));
        g.fillRoundedRectangle (plate, 8);
        g.setColour (cream.withAlpha (0.5f));
        g.drawRoundedRectangle (plate, 8, 1.2f);
        for (int i = 5; i <= 7; ++i)
        {
            const auto k = rectified (B::knobs[i].x, B::knobs[i].y);
            knobScale (g, k, B::knobs[i].diameter, cream.withAlpha (0.85f), 10, false);
            print (g, B::knobs[i].caption, { k.x - 40, k.y + 32, 80, 16 }, Justification::centred,
                   font (Face::captionBold, 17).withExtraKerningFactor (0.15f), cream, 0.5f);
        }
        // Repeats graphic.
        for (int i = 0; i < 5; ++i)
            g.setColour (cream.withAlpha (0.9f - 0.17f * (float) i)), g.fillEllipse ((p.left + p.right) * 0.5f - 70 + (float) i * 30, 500, 12 - (float) i * 1.5f, 12 - (float) i * 1.5f);
        print (g, "ECHO", { p.left, 515, p.right - p.left, 62 }, Justification::centred,
               font (Face::serif, 54).withExtraKerningFactor (0.12f), cream, 0.6f, 2.5f);
        print (g, "ANALOG  DELAY", { p.left, 570, p.right - p.left, 16 }, Justification::centred,
               font (Face::caption, 15).withExtraKerningFactor (0.4f), cream.withAlpha (0.75f));
    }

    void drawVariac (Graphics& g, const B::Pedal& p)
    {
        // Dividing by 2.3 keeps the noise features only a few pixels wide, which reads as a
        // crinkle finish rather than as broad shading.
        static const Image crinkle = makeImage (300, 460, [] (int x, int y) {
            const float n = fbm ((float) x / 2.3f, (float) y / 2.3f, 3, 805);
            return shade (Colour (0xff26241f), 0.7f + 0.6f * n);
        });
        pedalBody (g, p, crinkle, Colour (0xff26241f));
        // The last argument of screw is derived from x, so the left and right screws do not look
        // identical.
        for (auto c : { Point<float> (p.left + 16, p.top + 16), Point<float> (p.right - 16, p.top + 16),
                        Point<float> (p.left + 16, p.bottom - 16), Point<float> (p.right - 16, p.bottom - 16) })
            screw (g, c, 5.5f, c.x * 0.02f);
        // Brass dial plate with the supply scale.
        const auto k = rectified (B::knobs[8].x, B::knobs[8].y);
        const float r = B::knobs[8].diameter * 0.5f;
        Path plate;
        // The plate extends 44 pixels beyond the knob. Labels are centred at r + 26 and have 16
        // pixels of box to each side, so they reach r + 42 and still fit on the brass.
        plate.addEllipse (k.x - r - 44, k.y - r - 44, (r + 44) * 2, (r + 44) * 2);
        softShadow (g, plate, 4, { 1, 3 }, Colours::black.withAlpha (0.8f));
        static const Image brass = brushedMetal (300, 300, 806, Colour (0xff8d6a2e), Colour (0xffd9b771), 90.0f);
        fillWithImage (g, plate, brass, { k.x - r - 44, k.y - r - 44 });
        g.setColour (Colour (0xff3a2a10));
        g.strokePath (plate, juce::PathStrokeType (1.5f));
        const Colour ink (0xff24190a);
        const juce::StringArray labels { "65", "70", "75", "80", "85", "90", "95", "100" };
        for (int i = 0; i <= 35; ++i)
        {
            // The 35 steps are one percent each, from 65 to 100, with a long mark at each fifth.
            // Mark 15 is 80%, at 15/35 of the sweep, and label 3 is "80" at 3/7, the same angle.
            // Ticks and labels must keep this 5 to 1 ratio.
            const float a = B::knobStartAngle + (B::knobEndAngle - B::knobStartAngle) * (float) i / 35.0f;
            const bool major = i % 5 == 0;
            g.setColour (ink);
            g.drawLine ({ onCircle (k, r + 4, a), onCircle (k, r + (major ? 13.0f : 8.0f), a) }, major ? 2.0f : 1.0f);
        }
        const auto f = font (Face::sansBold, 12.5f);
        for (int i = 0; i < labels.size(); ++i)
        {
            const float a = B::knobStartAngle + (B::knobEndAngle - B::knobStartAngle) * (float) i / 7.0f;
            const auto q = onCircle (k, r + 26, a);
            print (g, labels[i], { q.x - 16, q.y - 8, 32, 16 }, Justification::centred, f, ink);
        }
        print (g, "SUPPLY %", { k.x - 40, k.y + r + 22, 80, 16 }, Justification::centred, font (Face::captionBold, 14).withExtraKerningFactor (0.2f), ink);
        g.setColour (Colour (0x40000000));
        // This dial draws its own scale instead of calling knobScale, so the knob's shadow is
        // repeated here, after the plate so that it falls on the brass.
        g.fillEllipse (k.x - r * 1.08f, k.y - r, r * 2.16f, r * 2.3f);

        const Colour cream (0xffe8dcc0);
        print (g, "VARIAC", { p.left, 555, p.right - p.left, 40 }, Justification::centred,
               font (Face::captionBold, 42).withExtraKerningFactor (0.25f), cream, 0.6f, 2.0f);
        print (g, "AMP ON", { p.left + 150, 306, 100, 16 }, Justification::centred,
               font (Face::caption, 15).withExtraKerningFactor (0.3f), cream.withAlpha (0.8f));
    }

    // Works backwards from the output: for each photo pixel it finds the rectified x and samples
    // there. Controls were placed with the same function, so a control at photo x, drawn at
    // toRectifiedX (x, y), is read back into column x. Rows are not moved.
    Image warpToPhoto (const Image& rect)
    {
        // Each photo row holds the rectified row stretched onto the board's span at that row.
        Image out (Image::ARGB, rect.getWidth(), rect.getHeight(), true);
        const Image::BitmapData src (rect, Image::BitmapData::readOnly);
        Image::BitmapData dst (out, Image::BitmapData::writeOnly);
        const int w = rect.getWidth();
        for (int y = 0; y < rect.getHeight(); ++y)
        {
            const float yc = (float) y + 0.5f;
            for (int x = 0; x < w; ++x)
            {
                // Pixel centres lie at half positions, so 0.5 is added before the conversion and
                // removed after it. If the conversion gives 103.75, xr is 103.25 and the result is
                // 75% of column 103 and 25% of column 104.
                const float xr = B::toRectifiedX ((float) x + 0.5f, yc) - 0.5f;
                // floor is needed for positions left of the image: -0.4 becomes column -1 with f =
                // 0.6, where a plain cast would give column 0 and a negative fraction.
                const int a = (int) std::floor (xr);
                const float f = xr - (float) a;
                // Columns beyond the canvas are clamped, so such pixels repeat the edge column
                // instead of reading out of bounds.
                const auto c0 = src.getPixelColour (juce::jlimit (0, w - 1, a), y);
                const auto c1 = src.getPixelColour (juce::jlimit (0, w - 1, a + 1), y);
                dst.setPixelColour (x, y, c0.interpolatedWith (c1, f).withAlpha ((juce::uint8) 255));
            }
        }
        return out;
    }
} // namespace

// Renders a complete new picture on each call; only the textures are kept between calls.
Image makePedalboard()
{
    Image rect (Image::ARGB, 1536, 1024, true);
    {
        // The inner scope destroys the Graphics object, so drawing is finished before the warp
        // reads the pixels.
        Graphics g (rect);
        drawBoard (g);
        // The table must hold at least five pedals ordered from left to right, matching the
        // painters called below, because the cables join neighbouring entries.
        const auto& P = B::pedals;
        // Power leads: a daisy chain along the far rail, one thin lead down to each pedal's top.
        {
            Path chain;
            chain.startNewSubPath (B::rectifiedLeft + 14, 244);
            for (int i = 0; i < 5; ++i)
            {
                const float x = P[i].left + 46;
                // The chain touches row 244 above each pedal, 46 pixels in from its left side, and
                // sags between. The drops further down start at these same points, so the 46 must
                // agree in both loops.
                chain.quadraticTo (x - 30, 250, x, 244);
            }
            chain.quadraticTo (1495, 250, 1500, 236);
            cableAlong (g, chain, 4.0f);
            for (int i = 0; i < 5; ++i)
            {
                const float x = P[i].left + 46;
                Path drop;
                drop.startNewSubPath (x, 244);
                drop.quadraticTo (x + 6, 252, x + 2, P[i].top - 4);
                cableAlong (g, drop, 4.0f);
                g.setColour (Colour (0xff0c0c0c));
                // The small plug covers the end of the lead and reaches 2 rows into the pedal's
                // area. The pedals are painted afterwards, which hides that part and makes the
                // plug appear to sit behind the pedal.
                g.fillRoundedRectangle (x - 4, P[i].top - 10, 12, 12, 2.5f);
                g.setColour (Colour (0x40ffffff));
                g.drawRoundedRectangle (x - 4, P[i].top - 10, 12, 12, 2.5f, 0.8f);
            }
        }
        drawPhaser (g, P[0]);
        drawFlanger (g, P[1]);
        drawEq (g, P[2]);
        drawEcho (g, P[3]);
        drawVariac (g, P[4]);
        // Signal cables come after the pedals so that the leads and their shadows lie on top. Five
        // pedals give four links.
        for (int i = 0; i < 4; ++i)
            patchCable (g, P[i].right, P[i + 1].left, 300);
        // The guitar lead into the first pedal and the lead out to the amplifier, both off the board.
        {
            Path in;
            in.startNewSubPath (P[0].left - 13, 316);
            // The lead starts 13 pixels out and 16 below the jack row, the spot covered by the
            // plug's boot, and ends at x = -20 so that the canvas edge cuts it off. The output
            // lead does the same on the right, ending at 1560.
            in.cubicTo (P[0].left - 13, 420, 20, 470, -20, 520);
            cableAlong (g, in, 9.0f);
            sidePlug (g, P[0].left, 300, -1.0f);
            Path out;
            out.startNewSubPath (P[4].right + 13, 316);
            out.cubicTo (P[4].right + 13, 400, 1530, 430, 1560, 470);
            cableAlong (g, out, 9.0f);
            sidePlug (g, P[4].right, 300, 1.0f);
        }
        for (auto& f : B::footSwitches)
        {
            // Both the switch and its lamp are converted from photo positions, each with its own
            // row, since the conversion varies with y.
            footSwitch (g, rectified (f.x, f.y), f.diameter);
            lampBezel (g, rectified (f.lampX, f.lampY), f.lampSize);
        }
        // Warm key light from the upper left, falling off to the right.
        juce::ColourGradient key (Colour (0x16fff0d8), 300, 250, Colour (0x00000000), 1300, 700, true);
        // The light goes on last, so it tints pedals, cables and board alike. Its peak alpha of
        // 0x16 is about 9%.
        g.setGradientFill (key);
        g.fillRect (0, 0, 1536, 1024);
    }
    return warpToPhoto (rect);
}
} // namespace tamborn64::artwork
