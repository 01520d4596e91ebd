/*
 * Paints an amplifier front, a knob and a strip of three lever positions with vector drawing, and
 * returns each as an ARGB image. makeAmpHeader and makeAmpInput both lay down a backdrop and then
 * run drawFront, which paints from the cabinet body up to the control panel, so later parts cover
 * earlier ones. The front is drawn without its moving parts: knob seats and switch holes stay
 * empty, and makeKnob and makeSwitches supply caps and levers as separate pictures. Positions
 * shared between these pictures come from the layout constants, while the rest are fixed numbers
 * here. The generated textures are built once and reused by every front.
 */
#include "Generators.h"
#include "ArtworkKit.h"
#include "ArtworkLayout.h"

#include <cmath>

namespace tamborn64::artwork
{
namespace L = layout::amp;
namespace Colours = juce::Colours;
using juce::Justification;
constexpr float pi = juce::MathConstants<float>::pi;

namespace
{
    // Engraved marks on the gold panel use this pair: the translucent cream lip goes down first,
    // slightly offset, and the dark ink covers it, so a lit lower edge remains.
    const Colour engraveInk (0xff2e210c), engraveLip (0x9afff2cf);

    // Angles are radians clockwise from twelve o'clock, because y grows downwards: angle 0 gives
    // (c.x, c.y - r) and pi / 2 gives (c.x + r, c.y). hexNut measures from three o'clock instead,
    // so angles cannot be swapped between the two.
    Point<float> onCircle (Point<float> c, float r, float angle)
    {
        return { c.x + r * std::sin (angle), c.y - r * std::cos (angle) };
    }

    // Each texture is made a little larger than the part it fills, such as 1400 x 560 of cloth for
    // the 1322 x 532 grille. Enlarging a part means checking its texture size here too.
    struct AmpTextures
    {
        Image tolex = tolexTexture (1536, 1024, 101, Colour (0xff232222), 1.0f);
        Image gold = brushedGold (1536, 300, 202);
        Image cloth = basketWeave (1400, 560, 11.0f, Colour (0xff6b5636), Colour (0xff544329), Colour (0xff0d0a07), 303);
        Image plate = brushedMetal (340, 180, 404, Colour (0xff2a2a2c), Colour (0xff55565a), 90.0f);
        Image glass = brushedMetal (1330, 140, 505, Colour (0xff0b0b0c), Colour (0xff1a1a1c), 300.0f);
    };
    const AmpTextures& textures()
    {
        // Built on the first call and kept until the program ends. Every later front shares these
        // images, so they are handed out as const and must not be painted on.
        static AmpTextures t;
        return t;
    }

    // Takes the size in pixels, since it runs before makeAmpHeader adds its scaling. The fill is
    // opaque and covers the whole canvas, so no transparent pixels are left round the cabinet.
    void drawBackdrop (Graphics& g, float w, float h)
    {
        // The radial gradient reaches its end colour at the bottom corners. On a 1536 x 1024
        // canvas the centre is (768, 358) and the radius about 1016, while the top corners lie
        // only about 848 away and so stay slightly lighter.
        juce::ColourGradient bg (Colour (0xff1b1a19), w * 0.5f, h * 0.35f, Colour (0xff050505), 0, h, true);
        g.setGradientFill (bg);
        g.fillRect (0.0f, 0.0f, w, h);
    }

    void cornerProtector (Graphics& g, Point<float> c, float size, bool top, bool left)
    {
        // A pressed-steel corner cap wrapping the cabinet edge.
        Path p;
        // The signs mirror one outline into all four corners, always growing inwards from c. For
        // the top right corner with size 44, sx is -1 and sy is 1, so the cap runs from 44 left of
        // c, through a point 24.2 in on both axes, to 44 below it.
        const float sx = left ? 1.0f : -1.0f, sy = top ? 1.0f : -1.0f;
        p.startNewSubPath (c);
        p.lineTo (c.x + sx * size, c.y);
        p.quadraticTo (c.x + sx * size * 0.95f, c.y + sy * size * 0.4f, c.x + sx * size * 0.55f, c.y + sy * size * 0.55f);
        p.quadraticTo (c.x + sx * size * 0.4f, c.y + sy * size * 0.95f, c.x, c.y + sy * size);
        p.closeSubPath();
        // The shadow comes before the fill, here and for the other raised parts, so that the shape
        // covers whatever falls beneath it and only the spill outside shows.
        softShadow (g, p, 5, { 2, 4 }, Colours::black.withAlpha (0.7f));
        chromeFill (g, p, p.getBounds());
        g.setColour (Colours::black.withAlpha (0.45f));
        g.strokePath (p, juce::PathStrokeType (1.2f));
        screw (g, { c.x + sx * size * 0.3f, c.y + sy * size * 0.3f }, size * 0.09f, 0.6f);
    }

    void drawBody (Graphics& g)
    {
        const auto& t = textures();
        Path body;
        // The body runs from y = 8 to 8 + 1004 = 1012. drawFront places the corner caps at those
        // same heights, so the two must be changed together.
        body.addRoundedRectangle (L::spanLeft, 8.0f, L::spanRight - L::spanLeft, 1004.0f, 26.0f);
        softShadow (g, body, 14, { 0, 10 }, Colours::black.withAlpha (0.9f));
        fillWithImage (g, body, t.tolex);
        // Studio light from above: brighter top, falling off towards the floor, darker flanks.
        juce::ColourGradient light (Colour (0x28ffffff), 0, 8, Colour (0x40000000), 0, 1012, false);
        // The gradient spans 1004 units, so this clear stop sits at y = 8 + 0.3 * 1004, about 309.
        // Above it the overlay lightens the tolex, below it the overlay darkens it.
        light.addColour (0.3, Colour (0x00ffffff));
        g.setGradientFill (light);
        g.fillPath (body);
        juce::ColourGradient flank (Colour (0x50000000), L::spanLeft, 0, Colour (0x50000000), L::spanRight, 0, false);
        // Only the outer 8 percent on each side is darkened; between the two clear stops the
        // texture is untouched.
        flank.addColour (0.08, Colour (0x00000000));
        flank.addColour (0.92, Colour (0x00000000));
        g.setGradientFill (flank);
        g.fillPath (body);
        // Rolled tolex edge.
        g.setColour (Colour (0x30ffffff));
        // The light stroke is shifted 1.5 down and the dark one then drawn over the true edge,
        // which leaves a thin bright line just inside the top of the cabinet.
        g.strokePath (body, juce::PathStrokeType (2.0f), juce::AffineTransform::translation (0, 1.5f));
        g.setColour (Colour (0xc0000000));
        g.strokePath (body, juce::PathStrokeType (1.5f));
    }

    void drawGrille (Graphics& g)
    {
        const auto& t = textures();
        const Rectangle<float> frame (84, 50, 1322, 532);
        Path baffle;
        baffle.addRoundedRectangle (frame, 16.0f);
        fillWithImage (g, baffle, t.cloth, frame.getTopLeft());
        // The speakers behind the cloth and the cloth's own sag in the light.
        g.saveState();
        // Holds the speaker shading and the frame's shadow on the cloth. It has to be restored
        // before the piping, which lies outside the frame and would otherwise be cut away.
        g.reduceClipRegion (baffle);
        // Both speakers sit 290 from the frame's centre at x = 745, and 316 is its vertical
        // centre, 50 + 532 / 2. Moving the frame means moving these numbers as well.
        for (float cx : { 455.0f, 1035.0f })
        {
            // The gradient radius is 240, so the stops below fall at radius 180 and about 221. The
            // second is the darkest, which gives a faint ring where the speaker's edge would be.
            // The ellipse is 10 wider than the gradient and keeps its end colour there.
            juce::ColourGradient spk (Colour (0x00000000), cx, 316, Colour (0x38000000), cx + 240, 316, true);
            spk.addColour (0.75, Colour (0x14000000));
            spk.addColour (0.92, Colour (0x50000000));
            g.setGradientFill (spk);
            g.fillEllipse (cx - 250, 316 - 250, 500, 500);
        }
        juce::ColourGradient vign (Colour (0x18fff0d0), frame.getCentreX(), 220, Colour (0x90000000), frame.getX(), frame.getBottom(), true);
        g.setGradientFill (vign);
        g.fillPath (baffle);
        // Inner shadow of the frame on the cloth.
        Path outer;
        // The shadow is cast by a border 60 wide lying round the frame, not by the cloth. That
        // width keeps the border's own outer edge, and any shadow from it, well away from the
        // clipped area.
        outer.addRectangle (frame.expanded (60));
        outer.addRoundedRectangle (frame, 16.0f);
        // Even-odd filling turns the inner outline into a hole whatever direction it was drawn in.
        // If the hole were filled, the shadow would cover the whole cloth.
        outer.setUsingNonZeroWinding (false);
        softShadow (g, outer, 10, { 0, 6 }, Colours::black.withAlpha (0.9f));
        g.restoreState();
        // Gold piping round the baffle.
        Path piping;
        // The path lies 3 outside the frame and the gold stroke is 5 wide, so the piping covers
        // 0.5 to 5.5 beyond the cloth's edge. The corner radius grows from 16 to 18 to follow the
        // frame's curve.
        piping.addRoundedRectangle (frame.expanded (3), 18.0f);
        g.setColour (Colour (0xa0000000));
        g.strokePath (piping, juce::PathStrokeType (7.0f), juce::AffineTransform::translation (0, 3));
        juce::ColourGradient pg (Colour (0xfff3dc97), 0, frame.getY(), Colour (0xff7d5b22), 0, frame.getBottom(), false);
        pg.addColour (0.5, Colour (0xffc59c4c));
        g.setGradientFill (pg);
        g.strokePath (piping, juce::PathStrokeType (5.0f));
        g.setColour (Colour (0x80fff8e0));
        g.strokePath (piping, juce::PathStrokeType (1.4f), juce::AffineTransform::translation (-0.6f, -1.2f));
    }

    void drawLogo (Graphics& g)
    {
        goldLogo (g, "Tamborn 64", { 200, 170, 820, 230 }, font (Face::script, 200.0f), Justification::centred, 1.3f);
        const auto f = font (Face::caption, 30.0f).withExtraKerningFactor (0.35f);
        // The escapes are the UTF-8 bytes of a middle dot, so the text must go through fromUTF8. A
        // space has to follow each escape: a hex escape takes in every hex digit after it, so a
        // letter such as A would become part of it.
        print (g, juce::String::fromUTF8 ("HAND WIRED  \xc2\xb7  TWO CHANNEL  \xc2\xb7  ALL TUBE"), { 200, 400, 820, 36 }, Justification::centred, f,
               Colour (0xffd7b870), 0.8f, 2.0f);
    }

    void drawTunerPlate (Graphics& g)
    {
        const auto& t = textures();
        const Rectangle<float> plate (1080, 262, 316, 160);
        Path p;
        p.addRoundedRectangle (plate, 10.0f);
        softShadow (g, p, 9, { 0, 7 }, Colours::black.withAlpha (0.9f));
        fillWithImage (g, p, t.plate, plate.getTopLeft());
        juce::ColourGradient sheen (Colour (0x30ffffff), 0, plate.getY(), Colour (0x40000000), 0, plate.getBottom(), false);
        g.setGradientFill (sheen);
        g.fillPath (p);
        bevelEdge (g, p, 2.0f, Colour (0x70ffffff), Colour (0x90000000));
        // The screws sit 14 in from each edge of the plate. The last argument grows with x, from
        // 11.64 on the left to 14.52 on the right, so the two columns do not look stamped from one
        // picture.
        for (auto c : { Point<float> (1094, 276), Point<float> (1382, 276), Point<float> (1094, 408), Point<float> (1382, 408) })
            screw (g, c, 5.5f, 0.7f + c.x * 0.01f);

        const auto caption = font (Face::caption, 19.0f).withExtraKerningFactor (0.2f);
        // The caption takes its x and width from the readout box and so stays centred over it, but
        // its height on the plate is fixed.
        print (g, "CHROMATIC TUNER", { L::tunerBox.x, 282, L::tunerBox.w, 22 }, Justification::centred, caption, Colour (0xffd9cfb6), 0.7f);

        // Readout window: a recessed pane of dark glass.
        const Rectangle<float> box (L::tunerBox.x, L::tunerBox.y, L::tunerBox.w, L::tunerBox.h);
        // The opaque bezel is 5 larger on every side and the pane is painted over its middle, so
        // the visible rim needs no cut-out. The pane itself stays blank apart from the reflection.
        Path bezel;
        bezel.addRoundedRectangle (box.expanded (5), 6.0f);
        g.setColour (Colour (0xff0d0d0e));
        g.fillPath (bezel);
        bevelEdge (g, bezel, 2.0f, Colour (0x60ffffff), Colour (0xb0000000));
        g.setColour (Colour (0xff0a1012));
        g.fillRoundedRectangle (box, 3.0f);
        // The reflection fades out along a diagonal and is painted on the left 60 percent of the
        // pane only, so the right side stays dark.
        juce::ColourGradient reflection (Colour (0x22ffffff), box.getX(), box.getY(), Colour (0x00ffffff), box.getX() + 60, box.getBottom(), false);
        g.setGradientFill (reflection);
        g.fillRoundedRectangle (box.withWidth (box.getWidth() * 0.6f), 3.0f);

        // Lever mounting: washer and the three positions.
        const auto pv = Point<float> (L::tunerPivot.x, L::tunerPivot.y);
        g.setColour (Colours::black.withAlpha (0.6f));
        // This disc is centred 2 below the pivot. The chrome ring hides its top and leaves up to
        // 3.5 showing underneath, which reads as a contact shadow.
        g.fillEllipse (pv.x - 14, pv.y - 12, 28, 28);
        chromeRing (g, pv, 12.5f, 8.5f);
        const auto small = font (Face::caption, 15.0f).withExtraKerningFactor (0.1f);
        // The three words are 29 apart at fixed coordinates, while the ring follows L::tunerPivot.
        // If the pivot moves in the layout, these have to be moved by hand.
        print (g, "ON", { 1336, 305, 50, 16 }, Justification::centredLeft, small, Colour (0xffd9cfb6), 0.7f);
        print (g, "OFF", { 1336, 334, 50, 16 }, Justification::centredLeft, small, Colour (0xffd9cfb6), 0.7f);
        print (g, "MUTE", { 1336, 363, 50, 16 }, Justification::centredLeft, small, Colour (0xffd9cfb6), 0.7f);
    }

    // litTab is compared with the tab index 0 to 2, so any other value leaves all three tabs dark.
    void drawTabBand (Graphics& g, int litTab)
    {
        const auto& t = textures();
        const Rectangle<float> band (84, 598, 1322, 136);
        Path p;
        p.addRoundedRectangle (band, 12.0f);
        softShadow (g, p, 8, { 0, 5 }, Colours::black.withAlpha (0.85f));
        fillWithImage (g, p, t.glass, band.getTopLeft());
        // The gloss fades out over the top 50 of the band's 136 units, and the clear end colour
        // leaves the rest unchanged.
        juce::ColourGradient gloss (Colour (0x26ffffff), 0, band.getY(), Colour (0x00ffffff), 0, band.getY() + 50, false);
        g.setGradientFill (gloss);
        g.fillPath (p);
        // Chrome trim.
        Path trim;
        // The path is pulled in by 1.5 because a stroke straddles its line: at 2.5 wide it covers
        // 0.25 to 2.75 inside the edge and never sticks out of the glass.
        trim.addRoundedRectangle (band.reduced (1.5f), 11.0f);
        g.setColour (Colour (0xff5d6066));
        g.strokePath (trim, juce::PathStrokeType (2.5f));
        g.setColour (Colour (0x60ffffff));
        g.strokePath (trim, juce::PathStrokeType (0.8f), juce::AffineTransform::translation (0, -0.8f));
        for (auto c : { Point<float> (104, 666), Point<float> (1386, 666) })
            screw (g, c, 6.5f, 0.4f);
        print (g, "SELECT", { 130, 652, 100, 28 }, Justification::centred, font (Face::caption, 22.0f).withExtraKerningFactor (0.3f),
               Colour (0xff8a7f6c), 0.0f);
        print (g, "PAGE", { 1295, 652, 80, 28 }, Justification::centred, font (Face::caption, 22.0f).withExtraKerningFactor (0.3f),
               Colour (0xff8a7f6c), 0.0f);

        for (int i = 0; i < 3; ++i)
        {
            // The key is smaller than its layout rectangle by 12 at each side and 14 at top and
            // bottom, which leaves a gap of dark glass between neighbours.
            const auto r = Rectangle<float> (L::tabs[i].x, L::tabs[i].y, L::tabs[i].w, L::tabs[i].h).reduced (12, 14);
            const bool lit = i == litTab;
            Path key;
            key.addRoundedRectangle (r, 9.0f);
            softShadow (g, key, 5, { 0, 4 }, Colours::black.withAlpha (0.9f));
            juce::ColourGradient face (lit ? Colour (0xff3a3128) : Colour (0xff26231f), 0, r.getY(),
                                       lit ? Colour (0xff1a1510) : Colour (0xff100f0d), 0, r.getBottom(), false);
            g.setGradientFill (face);
            g.fillPath (key);
            bevelEdge (g, key, 1.6f, Colour (0x50ffffff), Colour (0xc0000000));
            const auto f = font (Face::captionBold, 46.0f).withExtraKerningFactor (0.18f);
            // Trimming 14 from the top lowers the centre of the text by 7, making room for the
            // indicator bar. Lit and unlit tabs use the same area and font, so the caption does
            // not shift between pages.
            const auto textArea = r.withTrimmedTop (14);
            if (lit)
            {
                // Back-lit lettering and the warm spill round it.
                g.saveState();
                // The glow's radius is 0.55 of the key's width, more than half of it, so without
                // the clip the light would run over the key's sides onto the glass.
                g.reduceClipRegion (key);
                glow (g, textArea.getCentre().translated (0, -2), r.getWidth() * 0.55f, Colour (0x66ff9a3c));
                g.restoreState();
                const auto tp = textPath (L::tabCaptions[i], textArea, Justification::centred, f);
                // A shadow in bright orange with no offset works as a halo. The cream lettering
                // has to be filled afterwards, or the halo would tint it.
                softShadow (g, tp, 6, {}, Colour (0xffff8a2a));
                g.setColour (Colour (0xfffff0cf));
                g.fillPath (tp);
                // Lit indicator bar.
                const Rectangle<float> led (r.getCentreX() - 34, r.getY() + 9, 68, 6);
                // softShadow takes a path, so the lambda builds one for the bar in place. The bar
                // itself is filled afterwards with the simpler rectangle call.
                softShadow (g, Path ([&] { Path q; q.addRoundedRectangle (led, 3.0f); return q; }()), 5, {}, Colour (0xffff7a22));
                g.setColour (Colour (0xffffc27a));
                g.fillRoundedRectangle (led, 3.0f);
            }
            else
            {
                engrave (g, L::tabCaptions[i], textArea, Justification::centred, f, Colour (0xff6f675a), Colour (0x40000000), 1.5f);
                g.setColour (Colour (0xff2b2622));
                // The dark bar has the same place and size as the lit one, so switching pages
                // looks like a lamp going on or off.
                g.fillRoundedRectangle (r.getCentreX() - 34, r.getY() + 9, 68, 6, 3.0f);
            }
            g.saveState();
            // The sheen is filled as a plain rectangle, and this clip gives it the key's rounded
            // corners. It comes after the lettering so that captions lie under the same surface
            // light.
            g.reduceClipRegion (key);
            juce::ColourGradient sheen (Colour (0x1cffffff), 0, r.getY(), Colour (0x00ffffff), 0, r.getCentreY(), false);
            g.setGradientFill (sheen);
            g.fillRect (r);
            g.restoreState();
        }
    }

    // Draws only what stays still when a knob turns: ticks, numbers and shadow. Nothing is filled
    // where the cap goes, since makeKnob paints that separately.
    void drawKnobSeat (Graphics& g, Point<float> c)
    {
        // Scale printed on the panel, and the shadow the cap throws on it.
        const float start = L::knobStartAngle, end = L::knobEndAngle;
        // Twenty steps give 21 ticks, with the even ones longer. Tick 2k lies at the same angle as
        // number k in the loop below, for example tick 14 and number 7, both at 0.7 of the sweep,
        // so the two divisors must keep their 2 to 1 ratio.
        for (int i = 0; i <= 20; ++i)
        {
            const float a = start + (end - start) * (float) i / 20.0f;
            const bool major = i % 2 == 0;
            const auto p1 = onCircle (c, major ? 37.0f : 38.5f, a), p2 = onCircle (c, 42.5f, a);
            // The lip is moved down rather than outwards along the radius, so the light seems to
            // come from above at every angle round the scale.
            g.setColour (engraveLip);
            g.drawLine ({ p1.translated (0, 0.8f), p2.translated (0, 0.8f) }, major ? 2.0f : 1.2f);
            g.setColour (engraveInk);
            g.drawLine ({ p1, p2 }, major ? 2.0f : 1.2f);
        }
        const auto f = font (Face::sansBold, 10.5f);
        for (int i = 0; i <= 10; ++i)
        {
            const float a = start + (end - start) * (float) i / 10.0f;
            const auto p = onCircle (c, 48.5f, a);
            // The box is 20 x 14 and centred on p, so one and two digit numbers both sit evenly
            // round the circle.
            engrave (g, juce::String (i), { p.x - 10, p.y - 7, 20, 14 }, Justification::centred, f, engraveInk, engraveLip, 0.8f);
        }
        Path disc;
        // The disc's radius of 34 stays inside the ticks, which begin at 37. It serves only as the
        // outline that casts the shadow.
        disc.addEllipse (c.x - 34, c.y - 34, 68, 68);
        softShadow (g, disc, 7, { 2, 7 }, Colours::black.withAlpha (0.75f));
        g.setColour (Colour (0x55000000));
        g.drawEllipse (c.x - 35.5f, c.y - 35.5f, 71, 71, 1.5f);
    }

    // The angle turns the first corner from three o'clock. With 0, as drawJack uses, corners point
    // left and right and the flats lie at top and bottom; with pi / 6, as drawLeverFrame uses,
    // corners point up and down.
    void hexNut (Graphics& g, Point<float> c, float r, float angle)
    {
        Path nut;
        for (int i = 0; i < 6; ++i)
        {
            const float a = angle + (float) i * pi / 3.0f;
            const Point<float> q (c.x + r * std::cos (a), c.y + r * std::sin (a));
            if (i == 0)
                nut.startNewSubPath (q);
            else
                nut.lineTo (q);
        }
        nut.closeSubPath();
        softShadow (g, nut, 4, { 1.5f, 4 }, Colours::black.withAlpha (0.8f));
        chromeFill (g, nut, nut.getBounds());
        g.setColour (Colours::black.withAlpha (0.55f));
        g.strokePath (nut, juce::PathStrokeType (1.0f));
        // Facet lines.
        for (int i = 0; i < 6; ++i)
        {
            const float a = angle + (float) i * pi / 3.0f;
            // Because y grows downwards, the first three corners lie on the lower side and get
            // dark lines, and the last three on the upper side get light ones. This matches the
            // light from above for both angles in use.
            g.setColour (i < 3 ? Colour (0x30000000) : Colour (0x30ffffff));
            g.drawLine (c.x + r * 0.72f * std::cos (a), c.y + r * 0.72f * std::sin (a), c.x + r * std::cos (a), c.y + r * std::sin (a), 0.8f);
        }
    }

    // Painted from the outside in, nut, ring, then hole. The hole's radius of 8.5 equals the
    // ring's inner radius, so no nut shows between them.
    void drawJack (Graphics& g, Point<float> c)
    {
        hexNut (g, c, 19.0f, 0.0f);
        chromeRing (g, c, 13.5f, 8.5f);
        juce::ColourGradient hole (Colour (0xff000000), c, Colour (0xff2a2826), c.translated (8.5f, 0), true);
        g.setGradientFill (hole);
        g.fillEllipse (c.x - 8.5f, c.y - 8.5f, 17, 17);
        g.setColour (Colour (0xff050505));
        g.fillEllipse (c.x - 4.6f, c.y - 4.6f, 9.2f, 9.2f);
        g.setColour (Colour (0x60ffffff));
        g.drawEllipse (c.x - 6.5f, c.y - 6.5f, 13, 13, 0.8f);
    }

    // The caller passes the input's index as seed, and it only chooses the side the cable drifts
    // to: even goes right, odd goes left.
    void drawPlug (Graphics& g, Point<float> c, int seed)
    {
        // The plug points at the camera, which looks down a little: its barrel runs down the
        // picture from the jack to the near end, where the cable leaves and falls to the floor.
        const float side = (seed % 2 == 0) ? 1.0f : -1.0f;
        const Point<float> nearEnd (c.x, c.y + 30);
        Path cable;
        cable.startNewSubPath (nearEnd);
        // The cable ends at y = 1040, below the 1024 canvas, so its cut end is never seen. The
        // lower control point and the end scale with side, which mirrors the curve.
        cable.cubicTo (nearEnd.x + 2 * side, nearEnd.y + 60, c.x + 40 * side, 1000 - 40, c.x + 55 * side, 1040);
        Path cableShape;
        // The cable is an open line, and this turns it into a closed outline that can cast a
        // shadow. At 15 it is slightly wider than the 14 drawn below.
        juce::PathStrokeType (15.0f).createStrokedPath (cableShape, cable);
        softShadow (g, cableShape, 9, { 12, 14 }, Colours::black.withAlpha (0.8f));
        Path shell;
        shell.addRoundedRectangle (c.x - 16, c.y - 16, 32, 48, 15.0f);
        // Both shadows are laid down before any part of the plug is painted. Casting this one
        // later would darken the cable that has already been drawn.
        softShadow (g, shell, 8, { 8, 12 }, Colours::black.withAlpha (0.85f));

        g.setColour (Colour (0xff0c0c0d));
        g.strokePath (cable, juce::PathStrokeType (14.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (Colour (0x2effffff));
        // The highlight covers 5.5 left to 0.5 right of the centre line and the next, thinner one
        // 4.3 to 2.7 left. Both stay within the cable's half width of 7, so no light falls outside
        // it.
        g.strokePath (cable, juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                      juce::AffineTransform::translation (-2.5f, 0));
        g.setColour (Colour (0x50ffffff));
        g.strokePath (cable, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                      juce::AffineTransform::translation (-3.5f, 0));

        // Knurled chrome barrel.
        juce::ColourGradient barrel (Colour (0xff3a3c40), c.x - 16, 0, Colour (0xff2a2b2e), c.x + 16, 0, false);
        barrel.addColour (0.2, Colour (0xfff4f6f8));
        barrel.addColour (0.42, Colour (0xff8d9095));
        barrel.addColour (0.72, Colour (0xffd2d5d9));
        g.setGradientFill (barrel);
        g.fillPath (shell);
        g.saveState();
        g.reduceClipRegion (shell);
        // Seven grooves, 3.2 apart, run from c.y - 4 to c.y + 15.2. Each dark line has a light one
        // 1.2 below it, and the clip trims their ends to the shell.
        for (int k = 0; k < 7; ++k)
        {
            const float y = c.y - 4 + (float) k * 3.2f;
            g.setColour (Colour (0x48000000));
            g.drawLine (c.x - 16, y, c.x + 16, y, 1.2f);
            g.setColour (Colour (0x30ffffff));
            g.drawLine (c.x - 16, y + 1.2f, c.x + 16, y + 1.2f, 0.8f);
        }
        // The far collar meets the jack nut.
        juce::ColourGradient collar (Colour (0xff6a6d72), c.x, c.y - 16, Colour (0xffe8eaed), c.x, c.y - 6, false);
        g.setGradientFill (collar);
        g.fillRect (c.x - 16, c.y - 16, 32.0f, 9.0f);
        g.restoreState();
        g.setColour (Colour (0x90000000));
        g.strokePath (shell, juce::PathStrokeType (1.0f));
        // Rubber strain relief at the near end, where the cable leaves.
        juce::ColourGradient boot (Colour (0xff3a3a3c), nearEnd.translated (-5, -4), Colour (0xff050505), nearEnd.translated (9, 9), true);
        g.setGradientFill (boot);
        // Painted after the barrel and the cable, this ellipse is centred on the cable's start and
        // hides the join.
        g.fillEllipse (nearEnd.x - 13, nearEnd.y - 11, 26, 22);
        g.setColour (Colour (0x40ffffff));
        g.drawEllipse (nearEnd.x - 13, nearEnd.y - 11, 26, 22, 1.0f);
        g.setColour (Colour (0xff0c0c0d));
        g.fillEllipse (nearEnd.x - 7.5f, nearEnd.y - 6, 15, 12);
    }

    void drawJewel (Graphics& g, Point<float> c)
    {
        chromeRing (g, c, 19, 12);
        // The glow follows the ring so that red light also falls on the chrome. The lens comes
        // next, fills the ring's opening of radius 12 exactly and covers the middle of the glow.
        glow (g, c, 40, Colour (0x70ff2a10));
        juce::ColourGradient jewel (Colour (0xffffb09a), c.translated (-4, -5), Colour (0xff7a0804), c.translated (10, 11), true);
        jewel.addColour (0.4, Colour (0xffe5261a));
        g.setGradientFill (jewel);
        g.fillEllipse (c.x - 12, c.y - 12, 24, 24);
        // Facets.
        for (int i = 0; i < 8; ++i)
        {
            const float a = (float) i * pi / 4.0f;
            g.setColour (i % 2 ? Colour (0x40000000) : Colour (0x40ffffff));
            g.drawLine (c.x, c.y, c.x + 11 * std::cos (a), c.y + 11 * std::sin (a), 0.8f);
        }
        g.setColour (Colour (0xd0ffffff));
        g.fillEllipse (c.x - 6, c.y - 8, 5, 4);
    }

    // input is the index of the jack that gets a plug; a value outside 0 to 3 leaves all jacks
    // empty.
    void drawPanel (Graphics& g, int input)
    {
        const auto& t = textures();
        const Rectangle<float> panel (62, 748, 1366, 238);
        Path p;
        p.addRoundedRectangle (panel, 9.0f);
        softShadow (g, p, 10, { 0, 7 }, Colours::black.withAlpha (0.9f));
        fillWithImage (g, p, t.gold, { 0, 748 });
        juce::ColourGradient light (Colour (0x38fffbe8), 0, panel.getY(), Colour (0x50201000), 0, panel.getBottom(), false);
        light.addColour (0.45, Colour (0x00ffffff));
        g.setGradientFill (light);
        g.fillPath (p);
        // A soft spill of the studio light across the middle of the panel.
        g.saveState();
        // The glow has a radius of 600 and its centre is only 42 below the panel's top edge, so it
        // would wash over the tabs and grille without this clip.
        g.reduceClipRegion (p);
        glow (g, { 700, 790 }, 600, Colour (0x1effffff));
        g.restoreState();
        bevelEdge (g, p, 2.2f, Colour (0x90fff8e0), Colour (0xa0402a08));
        g.setColour (Colour (0xc0000000));
        g.strokePath (p, juce::PathStrokeType (1.2f));
        // Engraved border line inside the panel's edge, broken by the corner screws.
        Path border;
        border.addRoundedRectangle (panel.reduced (20, 8), 5.0f);
        g.setColour (engraveLip);
        g.strokePath (border, juce::PathStrokeType (1.6f), juce::AffineTransform::translation (0, 1.0f));
        g.setColour (engraveInk.withAlpha (0.85f));
        g.strokePath (border, juce::PathStrokeType (1.6f));
        // The screws must come after the border: their centres are 2 outside its vertical lines at
        // x = 82 and 1408, and their radius of 6 covers a piece of each line.
        for (auto c : { Point<float> (80, 766), Point<float> (1410, 766), Point<float> (80, 968), Point<float> (1410, 968) })
            screw (g, c, 6.0f, 0.3f + c.x * 0.003f);

        const auto caption = font (Face::captionBold, 24.0f).withExtraKerningFactor (0.16f);
        const auto small = font (Face::caption, 17.0f).withExtraKerningFactor (0.1f);

        // Power lamp and the model badge at the ends.
        drawJewel (g, { 112, 850 });
        engrave (g, "POWER", { 72, 884, 80, 22 }, Justification::centred, small, engraveInk, engraveLip);

        // Each switch gets only its hole and lettering here; no lever is drawn.
        for (auto& s : L::switches)
        {
            const Point<float> c (s.x, s.y);
            engrave (g, s.caption, { c.x - 40, 778, 80, 22 }, Justification::centred,
                     font (Face::captionBold, 20.0f).withExtraKerningFactor (0.1f), engraveInk, engraveLip);
            g.setColour (Colour (0x70000000));
            // Centred 2 below the switch, so part of the dark disc shows under the ring as a
            // shadow.
            g.fillEllipse (c.x - 13, c.y - 11, 26, 26);
            chromeRing (g, c, 12, 7.5f);
            g.setColour (Colour (0xff151412));
            g.fillEllipse (c.x - 7.5f, c.y - 7.5f, 15, 15);
            // A two-position switch prints mid at the top and low at the bottom, and its high text
            // is ignored. Its upper label must therefore be stored in mid.
            if (s.positions == 3)
            {
                engrave (g, s.high, { c.x - 30, 810, 60, 16 }, Justification::centred, small, engraveInk, engraveLip);
                engrave (g, s.mid, { c.x + 15, c.y - 8, 40, 16 }, Justification::centredLeft, small, engraveInk, engraveLip);
            }
            else
                engrave (g, s.mid, { c.x - 30, 810, 60, 16 }, Justification::centred, small, engraveInk, engraveLip);
            engrave (g, s.low, { c.x - 30, 878, 60, 16 }, Justification::centred, small, engraveInk, engraveLip);
        }
        engrave (g, "VOICING", { 150, 914, 200, 22 }, Justification::centred, small.withExtraKerningFactor (0.4f), engraveInk, engraveLip);

        // The count is fixed, so L::knobX and L::knobCaptions must both hold at least six entries
        // in the same order.
        for (int i = 0; i < 6; ++i)
        {
            const Point<float> c (L::knobX[i], L::knobY);
            drawKnobSeat (g, c);
            engrave (g, L::knobCaptions[i], { c.x - 56, 906, 112, 26 }, Justification::centred, caption, engraveInk, engraveLip);
        }
        // Engraved rule between groups.
        for (float x : { 388.0f, 1085.0f })
        {
            // For a vertical groove the lip is moved 1 to the right, since a downward shift would
            // hide it almost completely behind the ink.
            g.setColour (engraveLip);
            g.drawLine (x + 1, 780, x + 1, 940, 1.2f);
            g.setColour (engraveInk.withAlpha (0.7f));
            g.drawLine (x, 780, x, 940, 1.2f);
        }

        // The order of L::jacks matters. Entries 0 and 2 place the two channel captions, entries 0
        // and 1 set the heights of HI and LO, and the input index picks from the same array.
        engrave (g, "CHANNEL I", { L::jacks[0].x - 55, 762, 110, 22 }, Justification::centred, small.withExtraKerningFactor (0.2f), engraveInk, engraveLip);
        engrave (g, "CHANNEL II", { L::jacks[2].x - 55, 762, 110, 22 }, Justification::centred, small.withExtraKerningFactor (0.2f), engraveInk, engraveLip);
        engrave (g, "HI", { 1206, L::jacks[0].y - 9, 40, 18 }, Justification::centred, small, engraveInk, engraveLip);
        engrave (g, "LO", { 1206, L::jacks[1].y - 9, 40, 18 }, Justification::centred, small, engraveInk, engraveLip);
        engrave (g, "INPUTS", { 1125, 914, 200, 22 }, Justification::centred, small.withExtraKerningFactor (0.4f), engraveInk, engraveLip);
        for (auto& j : L::jacks)
            drawJack (g, { j.x, j.y });

        // Model badge: a small cast plate.
        const Rectangle<float> badge (1340, 812, 74, 84);
        Path b;
        b.addRoundedRectangle (badge, 6.0f);
        softShadow (g, b, 4, { 1, 3 }, Colours::black.withAlpha (0.7f));
        g.setColour (Colour (0xff1b1712));
        g.fillPath (b);
        bevelEdge (g, b, 1.4f, Colour (0x60fff0d0), Colour (0xa0000000));
        // The badge is 84 tall: the numeral is centred in the upper 58, and the word below takes
        // the strip from 56 to 76.
        goldLogo (g, "64", badge.withTrimmedBottom (26), font (Face::script, 52), Justification::centred, 0.4f);
        print (g, "MODEL", badge.withTrimmedTop (56).withTrimmedBottom (8), Justification::centred,
               font (Face::caption, 15).withExtraKerningFactor (0.3f), Colour (0xffc9a75a));

        // The plug comes last so that its cable and shadow lie over the jacks, the lettering and
        // the lower edge of the cabinet. makeAmpHeader passes -1 to leave it out.
        if (input >= 0 && input < 4)
            drawPlug (g, { L::jacks[input].x, L::jacks[input].y }, input);
    }

    // Draws the whole front in reference units (1489 x 1024).
    void drawFront (Graphics& g, int litTab, int input)
    {
        drawBody (g);
        // Caps follow the body because they sit on its edge, and their flags must match the corner
        // given, or a cap would grow outwards away from the cabinet.
        cornerProtector (g, { L::spanLeft, 8 }, 44, true, true);
        cornerProtector (g, { L::spanRight, 8 }, 44, true, false);
        cornerProtector (g, { L::spanLeft, 1012 }, 44, false, true);
        cornerProtector (g, { L::spanRight, 1012 }, 44, false, false);
        drawGrille (g);
        drawLogo (g);
        drawTunerPlate (g);
        drawTabBand (g, litTab);
        drawPanel (g, input);
    }
} // namespace

Image makeAmpHeader (int page)
{
    // The page images start at entry 1 of the table. The same page number also selects the
    // calibration and the lit tab, so it must be valid for all three.
    const auto& spec = layout::images[1 + page];
    Image img (Image::ARGB, spec.size.w, spec.size.h, true);
    Graphics g (img);
    // The backdrop is sized in pixels and so has to be painted before the transform below, which
    // would stretch and shift it.
    drawBackdrop (g, (float) spec.size.w, (float) spec.size.h);
    const auto cal = L::calibration[page];
    // Horizontal scale that fits the cabinet's width to this page's calibration. The transform
    // scales first and then shifts, so spanLeft lands on cal.left and spanRight on cal.left +
    // (cal.right - cal.left), which is cal.right. Heights are left alone, so circles become
    // slightly oval when k is not 1.
    const float k = (cal.right - cal.left) / (L::spanRight - L::spanLeft);
    g.addTransform (juce::AffineTransform::scale (k, 1.0f).translated (cal.left - L::spanLeft * k, 0));
    drawFront (g, page, -1);
    return img;
}

Image makeAmpInput (int input)
{
    Image img (Image::ARGB, 1536, 1024, true);
    Graphics g (img);
    drawBackdrop (g, 1536, 1024);
    // With no transform one reference unit is one pixel. The second tab is lit in every one of
    // these pictures, and only the plug differs.
    drawFront (g, 1, input);
    return img;
}

//==============================================================================
Image makeKnob()
{
    // A gold cap on a black knurled skirt, seen from above; lit evenly so it can turn freely.
    Image img (Image::ARGB, 512, 512, true);
    Graphics g (img);
    const auto region = L::knobRegion;
    const Point<float> c (region.cx(), region.cy());
    // Half the shorter side, less one pixel so that the smooth edge of the skirt is not cut by the
    // clip. A region of 400 x 380 would give 189.
    const float R = juce::jmin (region.w, region.h) * 0.5f - 1.0f;
    g.saveState();
    g.reduceClipRegion (juce::Rectangle<int> ((int) region.x, (int) region.y, (int) region.w, (int) region.h));
    // Skirt with knurling.
    juce::ColourGradient skirt (Colour (0xff3a3633), c, Colour (0xff0c0b0a), c.translated (R, 0), true);
    skirt.addColour (0.8, Colour (0xff1f1d1b));
    g.setGradientFill (skirt);
    g.fillEllipse (c.x - R, c.y - R, R * 2, R * 2);
    // Lines are 5 degrees apart. The count must stay even, or the last line and the first would
    // have the same shade and leave a visible seam. They start at 0.80 of R, just outside the cap
    // at 0.76.
    for (int i = 0; i < 72; ++i)
    {
        const float a = (float) i * 2.0f * pi / 72.0f;
        g.setColour (i % 2 ? Colour (0x50000000) : Colour (0x30ffffff));
        g.drawLine ({ onCircle (c, R * 0.80f, a), onCircle (c, R * 0.985f, a) }, 3.0f);
    }
    g.setColour (Colour (0xff000000));
    g.drawEllipse (c.x - R + 1, c.y - R + 1, R * 2 - 2, R * 2 - 2, 2.0f);
    // Gold cap: concentric machining, a bevel and a shallow dish.
    const float capR = R * 0.76f;
    Path cap;
    cap.addEllipse (c.x - capR, c.y - capR, capR * 2, capR * 2);
    // The shadow has no offset, because one thrown to a side would travel round with the knob.
    softShadow (g, cap, 10, {}, Colours::black.withAlpha (0.9f));
    juce::ColourGradient capGrad (Colour (0xfff3dc9a), c, Colour (0xffa77c35), c.translated (capR, 0), true);
    capGrad.addColour (0.55, Colour (0xffd8b364));
    capGrad.addColour (0.9, Colour (0xffc09448));
    g.setGradientFill (capGrad);
    g.fillPath (cap);
    // Fine lathe marks, too faint to read as rings once the cap is drawn at knob size.
    for (int ring = 0; ring < 260; ++ring)
    {
        // The radii are evenly spaced from 0 to just under the cap's edge, and the noise value
        // decides whether each ring lightens or darkens.
        const float rr = capR * (float) ring / 260.0f;
        const float v = hashNoise (ring, 1, 77);
        g.setColour (v > 0.5f ? Colour (0x0cffffff) : Colour (0x0a000000));
        g.drawEllipse (c.x - rr, c.y - rr, rr * 2, rr * 2, 0.7f);
    }
    // Clear at the centre and again from 0.8 outwards, with its peak at 0.55, so the sheen forms a
    // soft ring that looks the same at every rotation.
    juce::ColourGradient sheen (Colour (0x00ffffff), c, Colour (0x00ffffff), c.translated (capR, 0), true);
    sheen.addColour (0.55, Colour (0x30fff6d8));
    sheen.addColour (0.8, Colour (0x00ffffff));
    g.setGradientFill (sheen);
    g.fillEllipse (c.x - capR, c.y - capR, capR * 2, capR * 2);
    g.setColour (Colour (0xff6e4f1c));
    g.drawEllipse (c.x - capR, c.y - capR, capR * 2, capR * 2, 4.0f);
    g.setColour (Colour (0x90fff0c0));
    g.drawEllipse (c.x - capR + 5, c.y - capR + 5, capR * 2 - 10, capR * 2 - 10, 2.0f);
    // Pointer: an engraved black line with a cream fill from the centre to the skirt.
    Path ptr;
    // The line spans 0.97 down to 0.25 of R above the centre. It points straight up, the zero of
    // onCircle, so the unrotated picture matches angle 0 on the scale of drawKnobSeat.
    ptr.addRoundedRectangle (c.x - 7, c.y - R * 0.97f, 14, R * 0.72f, 7.0f);
    g.setColour (Colour (0xff140f08));
    g.fillPath (ptr);
    Path fill;
    fill.addRoundedRectangle (c.x - 3.5f, c.y - R * 0.94f, 7, R * 0.66f, 3.5f);
    g.setColour (Colour (0xfffff4d8));
    g.fillPath (fill);
    g.restoreState();
    return img;
}

//==============================================================================
namespace
{
    // Position 0 is lever down, 2 is lever up, and any other value gives the middle position
    // facing the viewer. makeSwitches passes its column number, so this also fixes the order in
    // the strip.
    void drawLeverFrame (Graphics& g, Point<float> pivot, int position)
    {
        // Hex nut and threaded bushing.
        const float nutR = 88;
        hexNut (g, pivot, nutR, pi / 6.0f);
        // The ring's opening of radius 40 is filled exactly by the bushing drawn next.
        chromeRing (g, pivot, 62, 40);
        juce::ColourGradient bush (Colour (0xffd8dbe0), pivot.translated (-15, -20), Colour (0xff3b3d41), pivot.translated (30, 35), true);
        g.setGradientFill (bush);
        g.fillEllipse (pivot.x - 40, pivot.y - 40, 80, 80);
        g.setColour (Colour (0xff1a1b1d));
        g.fillEllipse (pivot.x - 26, pivot.y - 26, 52, 52);

        auto bat = [&] (float dir) {
            // The lever's shaft widens into a rounded bat tip; dir -1 up, +1 down.
            const float len = 215;
            // The tip's centre is 215 from the pivot and its radius 30, so the down lever reaches
            // 245 and has only 11 left before the frame ends. Lengthening the lever would cut off
            // its tip.
            const Point<float> tip (pivot.x, pivot.y + dir * len);
            Path shaft;
            shaft.startNewSubPath (pivot.x - 20, pivot.y);
            shaft.lineTo (pivot.x + 20, pivot.y);
            // The shaft stops 20 short of the tip's centre and is 26 wide there. At that distance
            // the ball is about 45 wide, so it hides the shaft's square end.
            shaft.lineTo (tip.x + 13, tip.y - dir * 20);
            shaft.lineTo (tip.x - 13, tip.y - dir * 20);
            shaft.closeSubPath();
            Path tipPath;
            tipPath.addEllipse (tip.x - 30, tip.y - 30, 60, 60);
            // Joining both shapes gives the lever a single shadow; two separate ones would add up
            // to a darker patch where they overlap.
            Path whole (shaft);
            whole.addPath (tipPath);
            // The frame ends 256 pixels below the pivot: keep the down lever's shadow inside it.
            if (dir > 0)
                softShadow (g, whole, 6, { 10, 5 }, Colours::black.withAlpha (0.7f));
            else
                softShadow (g, whole, 14, { 16, 30 }, Colours::black.withAlpha (0.7f));
            juce::ColourGradient metal (Colour (0xff4a4c50), pivot.x - 22, 0, Colour (0xff33353a), pivot.x + 22, 0, false);
            metal.addColour (0.25, Colour (0xfff7f8fa));
            metal.addColour (0.5, Colour (0xff9ea1a7));
            metal.addColour (0.8, Colour (0xffd7dade));
            g.setGradientFill (metal);
            g.fillPath (shaft);
            juce::ColourGradient ball (Colour (0xffffffff), tip.translated (-10, -12), Colour (0xff2f3135), tip.translated (26, 28), true);
            ball.addColour (0.35, Colour (0xffc9ccd1));
            ball.addColour (0.7, Colour (0xff6a6d72));
            g.setGradientFill (ball);
            g.fillPath (tipPath);
            g.setColour (Colour (0x80000000));
            g.strokePath (tipPath, juce::PathStrokeType (2.0f));
        };
        if (position == 0)
            bat (1.0f);
        else if (position == 2)
            bat (-1.0f);
        else
        {
            // Pointing at the camera, which looks down a little: a short foreshortened shaft runs
            // down from the bushing to the tip.
            const Point<float> tip (pivot.x, pivot.y + 26);
            // The shaft is only 34 long, and the ball that follows covers most of it. The ball's
            // radius is 36 instead of 30, so the tip looks closer than in the other two frames.
            Path shaft;
            shaft.addRoundedRectangle (pivot.x - 19, pivot.y - 6, 38, 34, 12.0f);
            Path tipPath;
            tipPath.addEllipse (tip.x - 36, tip.y - 36, 72, 72);
            Path whole (shaft);
            whole.addPath (tipPath);
            softShadow (g, whole, 14, { 16, 30 }, Colours::black.withAlpha (0.75f));
            juce::ColourGradient metal (Colour (0xff4a4c50), pivot.x - 20, 0, Colour (0xff33353a), pivot.x + 20, 0, false);
            metal.addColour (0.25, Colour (0xfff7f8fa));
            metal.addColour (0.5, Colour (0xff9ea1a7));
            metal.addColour (0.8, Colour (0xffd7dade));
            g.setGradientFill (metal);
            g.fillPath (shaft);

            juce::ColourGradient ball (Colour (0xffffffff), tip.translated (-12, -16), Colour (0xff2f3135), tip.translated (30, 30), true);
            ball.addColour (0.3, Colour (0xffd4d7db));
            ball.addColour (0.7, Colour (0xff65686d));
            g.setGradientFill (ball);
            g.fillPath (tipPath);
            g.setColour (Colour (0x80000000));
            g.strokePath (tipPath, juce::PathStrokeType (2.0f));
            g.setColour (Colour (0xe0ffffff));
            // A small bright spot up and left of the tip's centre, on the same side as the light
            // part of the ball's gradient.
            g.fillEllipse (tip.x - 18, tip.y - 24, 16, 11);
        }
    }
} // namespace

Image makeSwitches()
{
    namespace S = layout::switches;
    Image img (Image::ARGB, 2170, 725, true);
    Graphics g (img);
    for (int frame = 0; frame < 3; ++frame)
    {
        // S::pivotX is measured from the left edge of its own column, so the column's offset has
        // to be added to get a position in the strip.
        const Point<float> pivot (S::columnLeft[frame] + S::pivotX[frame], S::pivotY);
        // Clipping can only shrink the drawable area, so each frame needs its own save and
        // restore. Without them the second lever would be limited to the first one's rectangle.
        g.saveState();
        // Keep every frame inside the rectangle the lever switch cuts out of its column.
        const float left = juce::jmax (pivot.x - S::frameHalfWidth, S::columnLeft[frame]);
        const float right = juce::jmin (pivot.x + S::frameHalfWidth, juce::jmin (2170.0f, S::columnLeft[frame] + S::columnWidth));
        // The clip is 2 pixels smaller on every side, which leaves a transparent margin. Shadows
        // therefore cannot touch the border of the frame or show up in the next one.
        g.reduceClipRegion (juce::Rectangle<float> (left + 2, S::pivotY - S::frameUp + 2, right - left - 4, S::frameHeight - 4).toNearestIntEdges());
        drawLeverFrame (g, pivot, frame);
        g.restoreState();
    }
    return img;
}
} // namespace tamborn64::artwork
