/*
 * Paints a whole top bar into one ARGB image: metal strip, logo, buttons, preset window, level
 * meters and screws. makeTopBar works back to front on a single Graphics, so the order of its
 * steps decides what covers what. Positions come partly from the layout::topbar rectangles and
 * partly from pixel numbers written in the code, and both are in the coordinates of the full
 * image. A button is built from a key face, a glyph drawn over it and a caption printed below it.
 */
#include "ArtworkKit.h"
#include "ArtworkLayout.h"
#include "Generators.h"

#include <cmath>

namespace tamborn64::artwork
{
namespace T = layout::topbar;
namespace Colours = juce::Colours;
using juce::Justification;

namespace
{
    // Turns a layout rectangle into a JUCE one, so that calls such as reduced, expanded and
    // getCentreX can be used on it.
    Rectangle<float> rect (layout::Rect r) { return { r.x, r.y, r.w, r.h }; }

    const Colour cream (0xffe4d9bd), dim (0xff8a7f6c);

    // The dark surround reaches 2 px beyond r on every side and is filled first, so the gradient
    // face covers its middle and leaves a thin rim. Neighbouring art must allow for that overhang.
    void key (Graphics& g, Rectangle<float> r)
    {
        Path p;
        p.addRoundedRectangle (r, 7.0f);
        g.setColour (Colour (0xff0c0b0a));
        g.fillRoundedRectangle (r.expanded (2), 8.0f);
        juce::ColourGradient face (Colour (0xff34302b), 0, r.getY(), Colour (0xff171513), 0, r.getBottom(), false);
        g.setGradientFill (face);
        g.fillPath (p);
        bevelEdge (g, p, 1.2f, Colour (0x50ffffff), Colour (0xa0000000));
    }

    // Strokes the path twice: a translucent black copy 1.2 px lower, then the cream line. The
    // shadow must come first or it would darken the glyph. The colour of g is left at cream
    // afterwards.
    void glyphStroke (Graphics& g, const Path& p, float w)
    {
        g.setColour (Colours::black.withAlpha (0.6f));
        g.strokePath (p, juce::PathStrokeType (w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                      juce::AffineTransform::translation (0, 1.2f));
        g.setColour (cream);
        g.strokePath (p, juce::PathStrokeType (w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    void folderGlyph (Graphics& g, Rectangle<float> r)
    {
        // The insets are fixed pixels, 9 at each side and 13 at top and bottom, so a key needs to
        // be larger than 18 by 26 for the outline to keep an area.
        const auto b = r.reduced (9, 13);
        Path p;
        p.startNewSubPath (b.getX(), b.getBottom());
        p.lineTo (b.getX(), b.getY());
        // The tab runs along the top for 38% of the width, then slopes down to the folder's main
        // edge at half the width and a fifth of the height.
        p.lineTo (b.getX() + b.getWidth() * 0.38f, b.getY());
        p.lineTo (b.getX() + b.getWidth() * 0.5f, b.getY() + b.getHeight() * 0.2f);
        p.lineTo (b.getRight(), b.getY() + b.getHeight() * 0.2f);
        p.lineTo (b.getRight(), b.getBottom());
        p.closeSubPath();
        glyphStroke (g, p, 2.4f);
        Path arrow;
        // The arrow sits 3 px below the centre to balance the tab. Since y grows downwards, cy - 7
        // is the tip and the arrow points up.
        const float cx = b.getCentreX(), cy = b.getCentreY() + 3;
        arrow.startNewSubPath (cx, cy + 7);
        arrow.lineTo (cx, cy - 7);
        arrow.startNewSubPath (cx - 6, cy - 1);
        arrow.lineTo (cx, cy - 7);
        arrow.lineTo (cx + 6, cy - 1);
        glyphStroke (g, arrow, 2.2f);
    }

    void diskGlyph (Graphics& g, Rectangle<float> r)
    {
        const auto b = r.reduced (10, 12);
        Path p;
        p.startNewSubPath (b.getX(), b.getY());
        // Stopping 6 px short of the right edge and resuming 6 px down cuts the top right corner
        // at 45 degrees.
        p.lineTo (b.getRight() - 6, b.getY());
        p.lineTo (b.getRight(), b.getY() + 6);
        p.lineTo (b.getRight(), b.getBottom());
        p.lineTo (b.getX(), b.getBottom());
        p.closeSubPath();
        glyphStroke (g, p, 2.4f);
        Path shutter;
        // Starting 6 px in and being 14 px narrower than the body, the shutter ends 8 px from the
        // right edge, 2 px clear of the cut corner.
        shutter.addRectangle (b.getX() + 6, b.getY(), b.getWidth() - 14, 9);
        glyphStroke (g, shutter, 1.8f);
        Path label;
        label.addRoundedRectangle (b.getX() + 5, b.getBottom() - 13, b.getWidth() - 10, 9, 1.5f);
        glyphStroke (g, label, 1.8f);
    }

    void binGlyph (Graphics& g, Rectangle<float> r)
    {
        const auto b = r.reduced (11, 12);
        Path p;
        // The body is left open at the top, because the lid is a separate path. Its sides lean
        // inwards from 3 px at the top to 5 px at the bottom.
        p.startNewSubPath (b.getX() + 3, b.getY() + 6);
        p.lineTo (b.getX() + 5, b.getBottom());
        p.lineTo (b.getRight() - 5, b.getBottom());
        p.lineTo (b.getRight() - 3, b.getY() + 6);
        glyphStroke (g, p, 2.4f);
        Path lid;
        lid.startNewSubPath (b.getX(), b.getY() + 4);
        lid.lineTo (b.getRight(), b.getY() + 4);
        // A new sub-path lifts the pen, so the handle and the three ribs share one path with the
        // lid without lines joining them.
        lid.startNewSubPath (b.getCentreX() - 5, b.getY() + 4);
        lid.lineTo (b.getCentreX() - 4, b.getY());
        lid.lineTo (b.getCentreX() + 4, b.getY());
        lid.lineTo (b.getCentreX() + 5, b.getY() + 4);
        for (float dx : { -5.0f, 0.0f, 5.0f })
        {
            lid.startNewSubPath (b.getCentreX() + dx, b.getY() + 10);
            lid.lineTo (b.getCentreX() + dx, b.getBottom() - 4);
        }
        glyphStroke (g, lid, 2.0f);
    }

    void slidersGlyph (Graphics& g, Rectangle<float> r)
    {
        const auto b = r.reduced (12, 11);
        const float xs[] = { b.getX() + 4, b.getCentreX(), b.getRight() - 4 };
        // Cap heights as fractions of the track measured from its top, so 0.3 is the highest of
        // the three. Entries pair by index with xs, and the loop bound must match both arrays.
        const float caps[] = { 0.65f, 0.3f, 0.55f };
        for (int i = 0; i < 3; ++i)
        {
            Path track;
            track.startNewSubPath (xs[i], b.getY());
            track.lineTo (xs[i], b.getBottom());
            glyphStroke (g, track, 1.8f);
            const float y = b.getY() + b.getHeight() * caps[i];
            // The caps are filled, not stroked, so glyphStroke cannot serve here; the same shadow
            // colour and 1.2 px drop are repeated by hand to match the tracks.
            g.setColour (Colours::black.withAlpha (0.6f));
            g.fillRoundedRectangle (xs[i] - 5, y - 3 + 1.2f, 10, 6, 2);
            g.setColour (cream);
            g.fillRoundedRectangle (xs[i] - 5, y - 3, 10, 6, 2);
        }
    }

    void revertGlyph (Graphics& g, Rectangle<float> r)
    {
        const auto b = r.reduced (13, 12);
        Path arc;
        // Angles are radians clockwise from twelve o'clock. From -2.2 to 2.6 is 4.8 radians, about
        // 275 degrees, which leaves a gap at the bottom.
        arc.addCentredArc (b.getCentreX(), b.getCentreY(), b.getWidth() * 0.5f, b.getHeight() * 0.5f, 0, -2.2f, 2.6f, true);
        glyphStroke (g, arc, 2.4f);
        Path head;
        // The arrowhead is placed on the first point of the arc, at the lower left. Its tip points
        // back against the drawing direction, so the arrow reads as anticlockwise.
        const auto s = arc.getPointAlongPath (0);
        head.startNewSubPath (s.translated (-7, -2));
        head.lineTo (s);
        head.lineTo (s.translated (-1, -8));
        glyphStroke (g, head, 2.4f);
    }

    void gearGlyph (Graphics& g, Rectangle<float> r)
    {
        const auto c = r.getCentre();
        const float ro = r.getWidth() * 0.5f - 1, ri = ro * 0.74f;
        Path gear;
        const int teeth = 8;
        // Each tooth takes four points: two on the outer radius, then two on the inner one. With 8
        // teeth that makes 32 points, 11.25 degrees apart.
        for (int i = 0; i < teeth * 4; ++i)
        {
            const float a = (float) i * juce::MathConstants<float>::twoPi / (float) (teeth * 4);
            const float rad = (i % 4 == 0 || i % 4 == 1) ? ro : ri;
            const Point<float> p (c.x + rad * std::cos (a), c.y + rad * std::sin (a));
            if (i == 0)
                gear.startNewSubPath (p);
            else
                gear.lineTo (p);
        }
        gear.closeSubPath();
        gear.addEllipse (c.x - ro * 0.34f, c.y - ro * 0.34f, ro * 0.68f, ro * 0.68f);
        // Even-odd filling turns the inner ellipse into a hole. It is set before both fills, so
        // the shadow has the same hole as the metal.
        gear.setUsingNonZeroWinding (false);
        g.setColour (Colours::black.withAlpha (0.6f));
        g.fillPath (gear, juce::AffineTransform::translation (0, 1.5f));
        juce::ColourGradient metal (Colour (0xfff3ead2), 0, r.getY(), Colour (0xffb8ab8c), 0, r.getBottom(), false);
        g.setGradientFill (metal);
        g.fillPath (gear);
    }
} // namespace

Image makeTopBar()
{
    // The image starts out cleared, so whatever lies outside the painted shapes stays transparent.
    Image img (Image::ARGB, 1983, 793, true);
    Graphics g (img);
    const auto strip = rect (T::strip);

    Path body;
    body.addRoundedRectangle (strip, 10.0f);
    // The texture is made at the strip's size, with fractions cut off, and then anchored at the
    // strip's top left corner.
    const auto metal = brushedMetal ((int) strip.getWidth(), (int) strip.getHeight(), 611, Colour (0xff141312), Colour (0xff2e2c29), 220.0f);
    fillWithImage (g, body, metal, strip.getTopLeft());
    juce::ColourGradient light (Colour (0x1effffff), 0, strip.getY(), Colour (0x50000000), 0, strip.getBottom(), false);
    // The clear stop at 40% separates the highlight from the shade. Without it the white at the
    // top would blend directly into the black at the bottom.
    light.addColour (0.4, Colour (0x00000000));
    g.setGradientFill (light);
    g.fillPath (body);
    bevelEdge (g, body, 1.5f, Colour (0x40ffffff), Colour (0xc0000000));
    Path pin;
    pin.addRoundedRectangle (strip.reduced (6), 7.0f);
    g.setColour (Colour (0x70c9a75a));
    g.strokePath (pin, juce::PathStrokeType (1.0f));

    // Product logo.
    goldLogo (g, "Tamborn 64", { 40, 336, 450, 96 }, font (Face::script, 86), Justification::centred, 0.7f);
    print (g, "BOUTIQUE AMPLIFIER", { 40, 428, 450, 24 }, Justification::centred,
           font (Face::caption, 20).withExtraKerningFactor (0.5f), Colour (0xffb4955a), 0.6f);

    auto groove = [&] (float x) {
        g.setColour (Colour (0xa0000000));
        g.drawLine (x, strip.getY() + 14, x, strip.getBottom() - 14, 1.4f);
        g.setColour (Colour (0x20ffffff));
        g.drawLine (x + 1.4f, strip.getY() + 14, x + 1.4f, strip.getBottom() - 14, 1.0f);
    };
    groove (508);
    groove (760);
    groove (1262);
    groove (1560);

    const auto capF = font (Face::caption, 17).withExtraKerningFactor (0.25f);
    // Shared by both button lists below. The glyph number is matched by the if chain in each loop,
    // whose last branch takes every remaining value, so a new glyph needs its own branch.
    struct Btn
    {
        layout::Rect r;
        const char* caption;
        int glyph;
    };
    const Btn buttons[] = { { T::load, "LOAD", 0 }, { T::save, "SAVE", 1 }, { T::remove, "DELETE", 2 } };
    for (auto& b : buttons)
    {
        const auto r = rect (b.r);
        key (g, r);
        if (b.glyph == 0)
            folderGlyph (g, r);
        else if (b.glyph == 1)
            diskGlyph (g, r);
        else
            binGlyph (g, r);
        print (g, b.caption, { r.getCentreX() - 40, r.getBottom() + 5, 80, 18 }, Justification::centred, capF, dim);
    }

    // Preset window.
    const auto box = rect (T::presetBox);
    Path window;
    window.addRoundedRectangle (box, 9.0f);
    g.setColour (Colour (0xff060606));
    g.fillRoundedRectangle (box.expanded (3), 11.0f);
    juce::ColourGradient pane (Colour (0xff1d1a16), 0, box.getY(), Colour (0xff0b0a09), 0, box.getBottom(), false);
    g.setGradientFill (pane);
    g.fillPath (window);
    bevelEdge (g, window, 2.0f, Colour (0x38ffffff), Colour (0xe0000000));
    juce::ColourGradient glass (Colour (0x18ffffff), 0, box.getY(), Colour (0x00ffffff), 0, box.getY() + box.getHeight() * 0.45f, false);
    g.setGradientFill (glass);
    // The sheen starts 4 px down but keeps the full 45% height, so it ends 4 px past the gradient,
    // where the colour is already clear. For a box 100 px high the gradient ends at 45 and the
    // fill at 49, leaving no visible lower edge.
    g.fillRoundedRectangle (box.reduced (4).withHeight (box.getHeight() * 0.45f), 7.0f);
    print (g, "PRESET", { box.getX() + 70, box.getY() + 10, 120, 16 }, Justification::centredLeft,
           font (Face::caption, 15).withExtraKerningFactor (0.4f), Colour (0xff6b6152));
    // dir is 1 for a right-pointing chevron and -1 for a left-pointing one: with -1 the tip lies
    // at cx - 7 and the ends at cx + 7.
    auto chevron = [&] (float cx, float cy, float dir) {
        Path p;
        p.startNewSubPath (cx - dir * 7, cy - 14);
        p.lineTo (cx + dir * 7, cy);
        p.lineTo (cx - dir * 7, cy + 14);
        g.setColour (Colour (0xffd98a3d));
        g.strokePath (p, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    // Only x follows the layout here. The height of 396 is fixed, so moving the preset rectangles
    // vertically means changing it too.
    chevron (rect (T::previousPreset).getCentreX() + 2, 396, -1.0f);
    chevron (rect (T::nextPreset).getCentreX() - 2, 396, 1.0f);

    const Btn tools[] = { { T::sliders, "GAIN", 3 }, { T::revert, "REVERT", 4 } };
    for (auto& b : tools)
    {
        const auto r = rect (b.r);
        key (g, r);
        if (b.glyph == 3)
            slidersGlyph (g, r);
        else
            revertGlyph (g, r);
        print (g, b.caption, { r.getCentreX() - 40, r.getBottom() + 5, 80, 18 }, Justification::centred, capF, dim);
    }
    const auto gear = rect (T::gear);
    // The key gives up 8 px at the bottom, so the caption, which starts 2 px above the full
    // rectangle's end, still sits 6 px below the key.
    key (g, gear.withTrimmedBottom (8));
    gearGlyph (g, rect (T::gearGlyph).translated (5, 3));
    print (g, "SETTINGS", { gear.getCentreX() - 45, gear.getBottom() - 2, 90, 18 }, Justification::centred, capF, dim);

    // Level meters: twelve LED rows; the top row lights first and the red ones sit above 0 dBFS.
    auto meter = [&] (float x, float w, const char* caption) {
        const Rectangle<float> housing (x - 5, 361, w + 10, 82);
        g.setColour (Colour (0xff050505));
        g.fillRoundedRectangle (housing, 4.0f);
        Path hp;
        hp.addRoundedRectangle (housing, 4.0f);
        bevelEdge (g, hp, 1.2f, Colour (0x30ffffff), Colour (0xe0000000));
        for (int row = 0; row < 12; ++row)
        {
            // The second number of a row is its last pixel, inclusive, hence the added 1: a row
            // from 370 to 374 is drawn 5 px tall.
            const float top = (float) T::meterRows[row][0], bottom = (float) T::meterRows[row][1] + 1.0f;
            // Rows 0 to 7 are green, 8 and 9 yellow, 10 and 11 red, which agrees with the scale
            // label 0 at row 9.
            const Colour led = row < 8 ? Colour (0xff5fe070) : row < 10 ? Colour (0xffe8c23a) : Colour (0xffff4a32);
            const Rectangle<float> seg (x, top, w, bottom - top);
            // The faint, slightly larger rectangle is a glow and has to lie under the solid
            // segment.
            g.setColour (led.withAlpha (0.35f));
            g.fillRect (seg.expanded (1.5f, 0.8f));
            juce::ColourGradient body2 (led.brighter (0.5f), seg.getCentreX(), seg.getY(), led.darker (0.2f), seg.getCentreX(), seg.getBottom(), false);
            g.setGradientFill (body2);
            g.fillRect (seg);
        }
        print (g, caption, { x - 44, 392, 36, 18 }, Justification::centredRight, capF.withHeight (19), dim);
    };
    meter (T::inputMeterX, T::inputMeterW, "IN");
    meter (T::outputMeterX, T::outputMeterW, "OUT");
    const auto scaleF = font (Face::sans, 11);
    // Naming the pair type on the first entry lets the plain braces of the others convert to it.
    // Each number is an index into meterRows, so labels follow the rows vertically, while their
    // two x positions are fixed.
    for (auto [row, label] : { std::pair<int, const char*> { 0, "-60" }, { 5, "-30" }, { 9, "0" }, { 11, "+12" } })
    {
        const float y = (float) (T::meterRows[row][0] + T::meterRows[row][1]) * 0.5f;
        print (g, label, { 1713, y - 6, 24, 12 }, Justification::centredLeft, scaleF, Colour (0xff6b6152));
        print (g, label, { 1837, y - 6, 24, 12 }, Justification::centredLeft, scaleF, Colour (0xff6b6152));
    }
    // Rail between the two meters.
    const auto rail = rect (T::rightRail);
    g.setColour (Colour (0x90000000));
    // The dark slot covers 2 to 5 px right of the rail's centre and the light line the next pixel,
    // so the two touch without overlapping.
    g.fillRoundedRectangle (rail.getCentreX() + 2, rail.getY() + 10, 3, rail.getHeight() - 20, 1.5f);
    g.setColour (Colour (0x24ffffff));
    g.fillRoundedRectangle (rail.getCentreX() + 5, rail.getY() + 10, 1, rail.getHeight() - 20, 0.5f);
    screw (g, { 1906, 363 }, 6, 0.5f);
    screw (g, { 1906, 430 }, 6, 1.2f);
    print (g, "LEVEL", { 1870, 388, 72, 18 }, Justification::centred, capF, dim);
    return img;
}
} // namespace tamborn64::artwork
