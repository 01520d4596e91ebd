/*
 * Paints the cabinet page's background panel and four pictures of speaker cabinets, each returned
 * as an ARGB image with no file written here. The panel takes most of its positions from the
 * layout tables and is drawn in layout units that one transform scales to pixels; the pictures
 * work directly in pixels. The helpers keep no state and paint into the Graphics they are given,
 * later strokes covering earlier ones, so the order of calls matters: shadow first, then fill,
 * then edges and text. Base textures that do not vary between calls are built once and kept in
 * function statics.
 */
#include "ArtworkKit.h"
#include "ArtworkLayout.h"
#include "Generators.h"

#include <cmath>

namespace tamborn64::artwork
{
namespace C = layout::cabinet;
namespace Colours = juce::Colours;
using juce::Justification;
constexpr float pi = juce::MathConstants<float>::pi;

namespace
{
    // Bridges the layout's plain struct to the JUCE type; the layout header includes no JUCE
    // header.
    Rectangle<float> rect (layout::Rect r) { return { r.x, r.y, r.w, r.h }; }
    // Angles run clockwise from twelve o'clock, because y grows downwards: 0 is the top, pi / 2
    // the right, pi the bottom.
    Point<float> onCircle (Point<float> c, float r, float a) { return { c.x + r * std::sin (a), c.y - r * std::cos (a) }; }

    const Colour cream (0xffe4d9bd), orange (0xffd98a3d), dimText (0xff8a7f6c), frameLine (0xff4a3d2c);

    // Draws a sunken read-out box. The depth comes from an inner shadow: a frame 20 units wider
    // than the box, with the box cut out of it, is blurred while the clip lets through just what
    // spills inwards. The outline and the light line under the box are drawn after the clip is
    // lifted, since both reach outside it.
    void valueBox (Graphics& g, Rectangle<float> r, bool chevron)
    {
        Path p;
        p.addRoundedRectangle (r, 4.0f);
        g.setColour (Colour (0xff0b0c0d));
        g.fillRoundedRectangle (r.expanded (1.5f), 5.0f);
        juce::ColourGradient face (Colour (0xff101315), 0, r.getY(), Colour (0xff181c1e), 0, r.getBottom(), false);
        g.setGradientFill (face);
        g.fillPath (p);
        g.saveState();
        g.reduceClipRegion (p);
        Path outer;
        outer.addRectangle (r.expanded (20));
        outer.addRoundedRectangle (r, 4.0f);
        // Even-odd filling turns the second shape into a hole, whichever way the two outlines run.
        // Filled as one solid area, the shadow would darken the whole box instead of its edges.
        outer.setUsingNonZeroWinding (false);
        softShadow (g, outer, 3, { 0, 2 }, Colours::black.withAlpha (0.9f));
        g.restoreState();
        g.setColour (Colour (0xff4f5558));
        g.strokePath (p, juce::PathStrokeType (1.0f));
        g.setColour (Colour (0x30ffffff));
        g.drawHorizontalLine ((int) std::round (r.getBottom() + 1.5f), r.getX() + 3, r.getRight() - 3);
        if (chevron)
        {
            const float cx = r.getX() + r.getWidth() * 0.87f, cy = r.getCentreY();
            // The chevron scales with the box but stops at 6: a box 35.2 high gives 6.3 and is
            // capped, one 17 high would give about 3.
            const float s = juce::jmin (6.0f, r.getHeight() * 0.18f);
            Path ch;
            ch.startNewSubPath (cx - s, cy - s * 0.5f);
            ch.lineTo (cx, cy + s * 0.5f);
            ch.lineTo (cx + s, cy - s * 0.5f);
            g.setColour (orange);
            g.strokePath (ch, juce::PathStrokeType (1.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
        }
    }

    // Draws a framed column with its heading and a rule filling the rest of the heading line. The
    // fills are opaque, so a section has to be drawn before whatever sits on it.
    void section (Graphics& g, Rectangle<float> r, const char* heading)
    {
        Path p;
        p.addRoundedRectangle (r, 8.0f);
        softShadow (g, p, 5, { 0, 3 }, Colours::black.withAlpha (0.7f));
        juce::ColourGradient fill (Colour (0xff201c18), 0, r.getY(), Colour (0xff15120f), 0, r.getBottom(), false);
        g.setGradientFill (fill);
        g.fillPath (p);
        g.setColour (frameLine);
        g.strokePath (p, juce::PathStrokeType (1.4f));
        Path inner;
        inner.addRoundedRectangle (r.reduced (4), 6.0f);
        g.setColour (Colour (0x14ffffff));
        g.strokePath (inner, juce::PathStrokeType (0.8f));
        const auto f = font (Face::captionBold, 22).withExtraKerningFactor (0.22f);
        // The heading strip is inset 14 on both sides and starts 6 below the top. For the section
        // at x 14, 228 wide, it covers x 28 to 242 - 14 = 228.
        const auto head = r.withHeight (34).reduced (14, 0).translated (0, 6);
        print (g, heading, head, Justification::centredLeft, f, cream, 0.6f, 1.5f);
        // Measured with the font that printed the heading, extra kerning included, so the rule
        // starts 10 units after the last letter and ends at the strip's right edge. A different
        // font here would let the rule run into the text or leave a gap.
        const float textW = f.getStringWidthFloat (heading);
        g.setColour (orange);
        g.fillRect (head.getX() + textW + 10, head.getCentreY() - 1, head.getWidth() - textW - 10, 2.0f);
        g.setColour (frameLine);
        g.fillRect (head.getX() + textW + 10, head.getCentreY() + 1, head.getWidth() - textW - 10, 1.0f);
    }

    void caption (Graphics& g, const juce::String& text, Rectangle<float> r, Justification j = Justification::centred, float h = 15)
    {
        print (g, text, r, j, font (Face::caption, h).withExtraKerningFactor (0.18f), dimText.brighter (0.25f), 0.6f, 1.0f);
    }

    // Builds the seat from three stacked discs. The lip gradient is clear at the centre and
    // brightest at 1.12 r, and the last dark disc, at 1.04 r, covers its inner part, leaving a
    // thin lit ring. For a radius of 62 that ring runs from about 64.5 to 69.4.
    void dialWell (Graphics& g, Point<float> c, float r, const char* lo, const char* mid, const char* hi)
    {
        // A recessed seat round the dial the page draws, with its scale captions.
        g.setColour (Colour (0xff0c0a08));
        g.fillEllipse (c.x - r * 1.07f, c.y - r * 1.07f, r * 2.14f, r * 2.14f);
        juce::ColourGradient lip (Colour (0x00ffffff), c, Colour (0x28ffffff), c.translated (0, r * 1.12f), true);
        g.setGradientFill (lip);
        g.fillEllipse (c.x - r * 1.12f, c.y - r * 1.12f, r * 2.24f, r * 2.24f);
        g.setColour (Colour (0xff0c0a08));
        g.fillEllipse (c.x - r * 1.04f, c.y - r * 1.04f, r * 2.08f, r * 2.08f);
        const auto f = font (Face::sansBold, juce::jmax (10.0f, r * 0.2f));
        // The scale sweeps 270 degrees: 1.25 pi is the lower left, 2 pi the top and 2.75 pi the
        // lower right. Going past 2 pi keeps the end angle larger than the start.
        const float a0 = 1.25f * pi, a1 = 2.75f * pi;
        const auto plo = onCircle (c, r * 1.24f, a0), phi = onCircle (c, r * 1.24f, a1), pmid = onCircle (c, r * 1.2f, 2 * pi);
        print (g, lo, { plo.x - 20, plo.y - 2, 40, 14 }, Justification::centred, f, dimText);
        print (g, hi, { phi.x - 20, phi.y - 2, 40, 14 }, Justification::centred, f, dimText);
        print (g, mid, { pmid.x - 20, pmid.y - 12, 40, 14 }, Justification::centred, f, dimText);
    }

    // Draws a round button with an arrowhead. Just the centre of r is used, as the disc is always
    // 34 across; dir is -1 for left or 1 for right and mirrors the triangle, whose tip lies 8
    // units from the centre and whose base lies 5 behind it.
    void arrowButton (Graphics& g, Rectangle<float> r, float dir)
    {
        const auto c = r.getCentre();
        Path disc;
        disc.addEllipse (c.x - 17, c.y - 17, 34, 34);
        softShadow (g, disc, 4, { 0, 3 }, Colours::black.withAlpha (0.9f));
        juce::ColourGradient face (Colour (0xff3e3830), 0, c.y - 17, Colour (0xff1a1612), 0, c.y + 17, false);
        g.setGradientFill (face);
        g.fillPath (disc);
        g.setColour (frameLine.brighter (0.4f));
        g.strokePath (disc, juce::PathStrokeType (1.2f));
        Path tri;
        tri.addTriangle (c.x + dir * 8, c.y, c.x - dir * 5, c.y - 9, c.x - dir * 5, c.y + 9);
        g.setColour (orange);
        g.fillPath (tri);
    }

    void speakerDiagram (Graphics& g, Point<float> c, float r)
    {
        // The speaker seen from the microphone, with the three positions marked.
        for (int i = 0; i < 8; ++i)
        {
            // Eight rings shrink in steps of a tenth, from r down to 0.3 r, which keeps them clear
            // of the filled centre at 0.22 r.
            const float rr = r * (1.0f - (float) i * 0.1f);
            g.setColour (i == 0 ? dimText : dimText.withAlpha (0.35f));
            g.drawEllipse (c.x - rr, c.y - rr, rr * 2, rr * 2, i == 0 ? 1.6f : 0.8f);
        }
        g.setColour (dimText.withAlpha (0.6f));
        g.fillEllipse (c.x - r * 0.22f, c.y - r * 0.22f, r * 0.44f, r * 0.44f);
        // The marks sit at 0, 0.5 r and 0.9 r from the centre, too close together to label in
        // place. The labels therefore stand in a row below, one r apart, and a thin line joins
        // each to its mark.
        const Point<float> marks[3] = { c, c.translated (r * 0.5f, -r * 0.05f), c.translated (r * 0.9f, 0) };
        const char* names[3] = { "ON AXIS", "OFF AXIS", "EDGE" };
        for (int i = 0; i < 3; ++i)
        {
            g.setColour (orange);
            g.drawEllipse (marks[i].x - 5, marks[i].y - 5, 10, 10, 2.0f);
            const Point<float> labelAt (c.x - r + (float) i * r, c.y + r + 12);
            g.setColour (orange.withAlpha (0.5f));
            g.drawLine (marks[i].x, marks[i].y + 5, labelAt.x, labelAt.y - 2, 0.8f);
            caption (g, names[i], { labelAt.x - 40, labelAt.y, 80, 16 }, Justification::centred, 13);
        }
    }
} // namespace

// Paints the page background from back to front: metal, vignette, frame, title bar, the four
// sections, then the contents of each section. Values, dial caps and cabinet pictures are not
// drawn; their seats are left empty.
Image makeCabinetPanel()
{
    // Picked by position: entry 11 is CABINET.png. Inserting or reordering entries in the images
    // table would give this panel another image's size.
    const auto& spec = layout::images[11];
    Image img (Image::ARGB, spec.size.w, spec.size.h, true);
    Graphics g (img);
    // Built on the first call and reused afterwards, which works because the size, seed and
    // colours are the same each time.
    static const Image bg = brushedMetal (spec.size.w, spec.size.h, 901, Colour (0xff18150f), Colour (0xff2a241c), 300.0f);
    g.setOpacity (1.0f);
    g.drawImageAt (bg, 0, 0);
    // From here on coordinates are layout units: 2152 / 1485 = 1.449 across and 731 / 504 = 1.450
    // down, near enough equal for circles to stay round. The metal is drawn before this line so
    // that its texture lands pixel for pixel instead of being stretched.
    g.addTransform (juce::AffineTransform::scale ((float) spec.size.w / C::unitsWide, (float) spec.size.h / C::unitsHigh));
    // A radial gradient's radius is the distance between its two points, here from the middle of
    // the page to the bottom left corner, about 785 units. The centre stays clear and the corners
    // reach half black.
    juce::ColourGradient vign (Colour (0x00000000), C::unitsWide * 0.5f, 250, Colour (0x80000000), 0, C::unitsHigh, true);
    g.setGradientFill (vign);
    g.fillRect (0.0f, 0.0f, C::unitsWide, C::unitsHigh);
    // Outer frame of the page.
    g.setColour (frameLine);
    g.drawRoundedRectangle (2, 2, C::unitsWide - 4, C::unitsHigh - 4, 10, 2.0f);

    // The upper pair sits in the gap between the title bar, which ends at 64, and the sections,
    // which start at 76. The slot angle follows x, so the left and right screws are turned
    // differently: 0.51 against 1.98 radians.
    for (auto c : { Point<float> (9, 70), Point<float> (C::unitsWide - 9, 70), Point<float> (9, C::unitsHigh - 9),
                    Point<float> (C::unitsWide - 9, C::unitsHigh - 9) })
        screw (g, c, 3.6f, 0.5f + c.x * 0.001f);

    // Title bar.
    const Rectangle<float> title (8, 6, C::unitsWide - 16, 58);
    Path tp;
    tp.addRoundedRectangle (title, 8.0f);
    juce::ColourGradient tfill (Colour (0xff2b241b), 0, title.getY(), Colour (0xff120f0c), 0, title.getBottom(), false);
    g.setGradientFill (tfill);
    g.fillPath (tp);
    bevelEdge (g, tp, 1.2f, Colour (0x40ffffff), Colour (0xa0000000));
    goldLogo (g, "Tamborn 64", { 22, 6, 200, 58 }, font (Face::script, 44), Justification::centredLeft, 0.4f);
    // The raw bytes are the two-byte UTF-8 form of a middle dot, hence fromUTF8. The space after
    // each one matters too, as a hex escape swallows any hex digits that follow it.
    print (g, juce::String::fromUTF8 ("CABINET  \xc2\xb7  MICROPHONES  \xc2\xb7  ROOM"), { 230, 18, 700, 34 }, Justification::centredLeft,
           font (Face::captionBold, 30).withExtraKerningFactor (0.2f), cream, 0.7f, 1.5f);
    // Close cross.
    const auto close = rect (C::closeCross);
    Path cb;
    cb.addRoundedRectangle (close.reduced (4), 7.0f);
    softShadow (g, cb, 3, { 0, 2 }, Colours::black.withAlpha (0.9f));
    juce::ColourGradient cf (Colour (0xff3a3129), 0, close.getY(), Colour (0xff1b1612), 0, close.getBottom(), false);
    g.setGradientFill (cf);
    g.fillPath (cb);
    g.setColour (frameLine.brighter (0.5f));
    g.strokePath (cb, juce::PathStrokeType (1.2f));
    const auto cc = close.getCentre();
    g.setColour (cream);
    g.drawLine (cc.x - 11, cc.y - 11, cc.x + 11, cc.y + 11, 3.2f);
    g.drawLine (cc.x - 11, cc.y + 11, cc.x + 11, cc.y - 11, 3.2f);

    // Sections.
    section (g, { 14, 76, 228, 416 }, "LEVEL");
    // The four columns span x 14 to 242, 252 to 884, 894 to 1184 and 1194 to 1471, ten units apart
    // and all from y 76 to 492. These bounds are literals, so moving a control in the layout does
    // not move the frame around it.
    section (g, { 252, 76, 632, 416 }, "CABINET");
    section (g, { 894, 76, 290, 416 }, "MICROPHONES");
    section (g, { 1194, 76, 277, 416 }, "ROOM");

    // Level.
    dialWell (g, { C::dials[0].centre.x, C::dials[0].centre.y }, C::dials[0].radius, "-18", "0", "+18");
    valueBox (g, rect (C::dials[0].value), false);
    caption (g, "CABINET OUTPUT", { 28, 388, 200, 18 });

    // Cabinet selection: the photo window, its arrows and the model box.
    const auto win = rect (C::photoWindow);
    Path wp;
    wp.addRoundedRectangle (win.expanded (6), 12.0f);
    softShadow (g, wp, 5, { 0, 3 }, Colours::black);
    juce::ColourGradient bez (Colour (0xff4a3f31), 0, win.getY() - 6, Colour (0xff17130f), 0, win.getBottom() + 6, false);
    g.setGradientFill (bez);
    g.fillPath (wp);
    g.setColour (Colour (0xff0b0b0b));
    g.fillRoundedRectangle (win, C::photoWindowCorner);
    g.saveState();
    Path wclip;
    // Same inner shadow as in valueBox: clip to the window, then blur a larger frame with the
    // window cut out of it. Without the clip the shadow would blacken the bezel just drawn.
    wclip.addRoundedRectangle (win, C::photoWindowCorner);
    g.reduceClipRegion (wclip);
    Path wout;
    wout.addRectangle (win.expanded (30));
    wout.addRoundedRectangle (win, C::photoWindowCorner);
    wout.setUsingNonZeroWinding (false);
    softShadow (g, wout, 6, { 0, 4 }, Colours::black);
    g.restoreState();
    arrowButton (g, rect (C::previousArrow), -1.0f);
    arrowButton (g, rect (C::nextArrow), 1.0f);
    caption (g, "SPEAKER CABINET", { win.getX(), win.getBottom() + 14, win.getWidth(), 18 });
    caption (g, "MODEL", { C::modelBox.x, C::modelBox.y - 24, C::modelBox.w, 18 }, Justification::centredLeft);
    valueBox (g, rect (C::modelBox), true);
    caption (g, "MIC POSITION", { C::modelBox.x, 244, C::modelBox.w, 18 }, Justification::centredLeft);
    // Centred under the model box: 645.9 + 213.9 / 2 = 752.85.
    speakerDiagram (g, { C::modelBox.x + C::modelBox.w * 0.5f, 340 }, 62);

    // Microphones.
    for (int col = 0; col < 2; ++col)
    {
        // The boxes are stored in pairs, type then position, so the first microphone uses entries
        // 0 and 1 and the second 2 and 3.
        const auto choice = rect (C::micBoxes[col * 2]), pos = rect (C::micBoxes[col * 2 + 1]);
        print (g, col == 0 ? "MIC 1" : "MIC 2", { choice.getX(), 124, choice.getWidth(), 24 }, Justification::centred,
               font (Face::captionBold, 20).withExtraKerningFactor (0.2f), orange, 0.6f);
        caption (g, "TYPE", { choice.getX(), 152, choice.getWidth(), 18 });
        valueBox (g, choice, true);
        caption (g, "POSITION", { pos.getX(), 222, pos.getWidth(), 18 });
        valueBox (g, pos, true);
        // Dial 0 belongs to the level section, so the microphone dials start at 1.
        const auto& d = C::dials[1 + col];
        dialWell (g, { d.centre.x, d.centre.y }, d.radius, "-18", "", "+18");
        valueBox (g, rect (d.value), false);
        caption (g, "LEVEL", { d.value.x, 438, d.value.w, 18 });
    }
    g.setColour (frameLine);
    // Halfway between the two columns of boxes: (1026.8 + 1052.3) / 2 is about 1039.5. It is a
    // literal and has to be changed by hand if those boxes move.
    g.drawLine (1039.5f, 128, 1039.5f, 460, 1.0f);

    // Room reverb rows.
    caption (g, "MODEL", { 1204, C::roomBox.y - 2, 116, 21 }, Justification::centredRight);
    // The count has to match the seven entries of reverbRowY and reverbCaptions. Captions are
    // centred in the full 32-unit row and boxes are trimmed by 3 above and below, so the two stay
    // level.
    for (int i = 0; i < 7; ++i)
    {
        const Rectangle<float> row (C::reverbRowX, C::reverbRowY[i], C::reverbRowW, C::reverbRowH);
        caption (g, C::reverbCaptions[i], { 1200, row.getY(), 120, row.getHeight() }, Justification::centredRight);
        valueBox (g, row.reduced (0, 3), false);
    }
    // Equaliser sub-heading between the two groups of rows.
    const float ey = (C::reverbRowY[4] + C::reverbRowH + C::reverbRowY[5]) * 0.5f;
    // The sub-heading's centre line comes out at (286.4 + 32 + 364.3) / 2 = 341.35, midway between
    // the bottom of the fifth row and the top of the sixth. The font is kept in a variable because
    // the same one must print the word and measure it for the rule that follows.
    const auto eqFont = font (Face::captionBold, 18).withExtraKerningFactor (0.25f);
    print (g, "EQUALISER", { 1208, ey - 10, 120, 20 }, Justification::centredLeft, eqFont, orange, 0.6f);
    const float eqRight = 1208 + eqFont.getStringWidthFloat ("EQUALISER") + 10;
    g.setColour (frameLine);
    g.fillRect (eqRight, ey - 1, 1456.0f - eqRight, 2.0f);
    return img;
}

//==============================================================================
namespace
{
    // One cabinet model. The speaker count does more than set the number of cones: it also chooses
    // the body depth, the border width and between a side handle and a top strap. Grille 3
    // likewise brings chrome corners and a badge plate.
    struct CabinetStyle
    {
        float left, top, width, height;   // front face in photo pixels
        bool slant;
        Colour tolex;
        Colour piping;
        int grille;                        // 0 black basket, 1 tan basket, 2 oxblood, 3 steel mesh
        Colour logo;
        const char* badge;
        int speakers;
    };

    // Indexed by model, in the order of layout::photos::files. The body also needs room for its
    // depth, 22 pixels above and 28 or 34 to the right: the first row reaches x 168 + 368 + 28 =
    // 564 and y 40 - 22 = 18, inside the 720 x 464 picture.
    const CabinetStyle styles[4] = {
        { 168, 40, 368, 376, true, Colour (0xff1f1f1f), Colour (0xffe9e4d6), 0, Colour (0xfff2efe6), "Tamborn", 4 },
        { 168, 40, 368, 376, true, Colour (0xff231f1b), Colour (0xffcdb98a), 1, Colour (0xffd9b870), "Tamborn", 4 },
        { 110, 108, 470, 300, false, Colour (0xffcbbd9a), Colour (0xff6f3a22), 2, Colour (0xfff4ead0), "Tamborn", 2 },
        { 172, 34, 362, 384, false, Colour (0xff141414), Colour (0xff8a8d92), 3, Colour (0xffd4d7dc), "TAMBORN", 4 },
    };

    // Makes a cloth or mesh image of the requested size. Each kind has a fixed seed, so a model
    // gets the same grille each time; a kind other than 0, 1 or 2 gets the steel mesh.
    Image grilleFor (int kind, int w, int h)
    {
        switch (kind)
        {
            case 0: return basketWeave (w, h, 7.0f, Colour (0xff5a5a58), Colour (0xff3a3a39), Colour (0xff060606), 951);
            case 1: return basketWeave (w, h, 7.0f, Colour (0xff8d7650), Colour (0xff6d5a3c), Colour (0xff0d0a06), 952);
            case 2: return basketWeave (w, h, 5.0f, Colour (0xff6e2a22), Colour (0xff55201a), Colour (0xff120605), 953);
            default:
                return makeImage (w, h, [] (int x, int y) {
                    // Perforated steel: staggered round holes.
                    const float pitch = 6.0f;
                    // Rows are 6 x 0.866 = 5.2 pixels high, the spacing of a triangular hole
                    // pattern. Testing just the hole in the pixel's own row is enough, because its
                    // radius of 2.1 is less than half a row.
                    const int row = (int) std::floor ((float) y / (pitch * 0.866f));
                    const float oy = (float) row * pitch * 0.866f + pitch * 0.433f;
                    // Signed distance to the nearest hole centre in the row, with odd rows shifted
                    // by half a pitch. In row 0, x = 3 gives 0, the middle of a hole, while x = 0
                    // gives -3, the steel between two holes. The formula relies on x not being
                    // negative, as fmod keeps the sign.
                    const float ox = std::fmod ((float) x + (row % 2 ? pitch * 0.5f : 0.0f), pitch) - pitch * 0.5f;
                    const float d = std::hypot (ox, (float) y - oy);
                    // Integer division gives each 3 x 3 block one noise value, so the steel varies
                    // in small patches between 0.85 and 1.05 instead of pixel by pixel.
                    const float steel = 0.85f + 0.2f * hashNoise (x / 3, y / 3, 954);
                    return d < 2.1f ? Colour (0xff050505) : shade (Colour (0xff3a3c3f), steel * (d < 2.8f ? 0.7f : 1.0f));
                });
        }
    }
} // namespace

// Paints one cabinet as an oblique box: the front is seen flat and the back is the same outline
// moved right by depthX and up by depthY. Backdrop, ground shadow, top, side and handle go
// straight into the picture. The front is finished on its own layer and laid on last, in one
// piece, or in two for a slant cabinet.
Image makeCabinetPhoto (int model)
{
    // Out-of-range models are clamped, not rejected: -1 draws the first style and 7 the last.
    const auto st = styles[juce::jlimit (0, 3, model)];
    Image img (Image::ARGB, layout::photos::width, layout::photos::height, true);
    Graphics g (img);
    // Seamless black backdrop: the surround stays far below the crop threshold.
    juce::ColourGradient backdrop (Colour (0xff0e0e0e), 360, 440, Colour (0xff080808), 360, 0, false);
    // Runs from grey 14 near the bottom to 8 at the top, against the limit of 22 in
    // layout::photos.
    g.setGradientFill (backdrop);
    g.fillAll();
    // A soft spot on the paper behind the cabinet, kept at brightness 20 at most.
    juce::ColourGradient spot (Colour (0xff141414), 360, 200, Colour (0x00141414), 360 + 330, 200, true);
    // Laying a translucent grey of 20 over a backdrop of at most 14 gives a value between the two,
    // so the spot cannot push the surround past 20.
    g.setGradientFill (spot);
    g.fillAll();

    const Rectangle<float> front (st.left, st.top, st.width, st.height);
    const float L = front.getX(), R = front.getRight(), T = front.getY(), Bm = front.getBottom();
    const float depthX = st.speakers == 2 ? 34.0f : 28.0f, depthY = 22.0f;
    // A slant cabinet's upper front leans back by a third of the depth from the crease up.
    const float setback = st.slant ? 0.38f : 0.0f;
    const float crease = st.slant ? T + st.height * 0.44f : T;
    // For the first style the crease is at 40 + 376 x 0.44 = 205.4 and the top left front corner
    // moves from (168, 40) to (178.6, 31.6). Without a slant the setback is 0 and the crease
    // equals T, so these points fall on the plain front corners and the same paths serve both
    // shapes.
    const Point<float> topFrontL (L + setback * depthX, T - setback * depthY), topFrontR (R + setback * depthX, T - setback * depthY);
    const Point<float> backTopL (L + depthX, T - depthY), backTopR (R + depthX, T - depthY);

    Path foot;
    // Drawn before the body, which then hides all but the part spilling out around its base. Being
    // black, it can darken the surround but not lift it towards the brightness limit.
    foot.addEllipse (L - 10, Bm - 14, st.width + depthX + 30, 34);
    softShadow (g, foot, 12, { 0, 4 }, Colour (0xff000000));

    // One dark grain image is shared by all models and recoloured below, so it is generated once
    // however many pictures are made.
    static const Image tolexA = tolexTexture (720, 464, 961, Colour (0xff242424), 0.8f);
    const Image tolex = makeImage (720, 464, [&] (int x, int y) {
        const auto base = tolexA.getPixelAt (x, y);
        // Light vinyl shows its grain less than black: the same relief, flatter lighting.
        const float contrast = st.tolex.getBrightness() > 0.5f ? 0.3f : 1.0f;
        // Turns the grain into a factor around 1, where a brightness of 0.16 leaves the colour
        // unchanged. A grain pixel of 0.20 gives 1.25 on dark vinyl but 1 + 0.25 x 0.3 = 1.075 on
        // light vinyl. The clamp in the next line limits stray grains to half or one and a half
        // times the colour.
        const float f = 1.0f + ((float) base.getBrightness() / 0.16f - 1.0f) * contrast;
        return shade (st.tolex, juce::jlimit (0.5f, 1.5f, f));
    });

    Path topFace, sideFace;
    topFace.startNewSubPath (topFrontL);
    topFace.lineTo (backTopL);
    topFace.lineTo (backTopR);
    topFace.lineTo (topFrontR);
    topFace.closeSubPath();
    // Goes round the side from the bottom front corner, with a bend at the crease so that it meets
    // the leaning front. On a straight cabinet the crease and top front points coincide and the
    // outline is a plain parallelogram.
    sideFace.startNewSubPath (R, Bm);
    sideFace.lineTo (R, crease);
    sideFace.lineTo (topFrontR);
    sideFace.lineTo (backTopR);
    sideFace.lineTo (R + depthX, Bm - depthY);
    sideFace.closeSubPath();
    fillWithImage (g, topFace, tolex);
    g.setColour (Colour (0x34ffffff));
    g.fillPath (topFace);
    fillWithImage (g, sideFace, tolex);
    // Darkens the side from 44 percent black at the front edge to 63 percent at the back, which
    // sets it apart from the lighter top cut from the same vinyl. The edge lights come after it so
    // that they are not dimmed.
    juce::ColourGradient sideShade (Colour (0x70000000), R, 0, Colour (0xa0000000), R + depthX, 0, false);
    g.setGradientFill (sideShade);
    g.fillPath (sideFace);
    g.setColour (Colour (0x40ffffff));
    g.drawLine ({ topFrontL, topFrontR }, 1.2f);
    g.setColour (Colour (0x22ffffff));
    g.drawLine ({ backTopL, backTopR }, 1.0f);
    g.drawLine ({ topFrontR, backTopR }, 1.0f);
    // Rim light down the back edge: it also keeps the whole side face inside the loader's crop.
    g.setColour (Colour (0x38ffffff));
    g.drawLine (R + depthX - 0.5f, T - depthY, R + depthX - 0.5f, Bm - depthY, 1.2f);
    if (st.speakers == 4)
    {
        // Four-speaker cabinets get a recessed handle in the middle of the side face, 40 pixels
        // above the midpoint between crease and bottom.
        const float hy = (crease + Bm) * 0.5f - 40, hx = R + depthX * 0.5f;
        g.setColour (Colour (0xff0a0a0a));
        g.fillRoundedRectangle (hx - 6, hy - 30, 12, 56, 4);
        g.setColour (Colour (0x30ffffff));
        g.drawRoundedRectangle (hx - 6, hy - 30, 12, 56, 4, 1.0f);
    }
    else
    {
        // Two-speaker cabinets carry a strap, centred between the front left and back right
        // corners of the top face.
        const float hx = (topFrontL.x + backTopR.x) * 0.5f;
        Path strap;
        strap.addRoundedRectangle (hx - 50, T - depthY * 0.65f, 100, 11, 5.5f);
        softShadow (g, strap, 2, { 0, 2 }, Colours::black);
        juce::ColourGradient leather (Colour (0xff4a2c1a), 0, T - depthY * 0.65f, Colour (0xff1e120a), 0, T - depthY * 0.65f + 11, false);
        g.setGradientFill (leather);
        g.fillPath (strap);
        g.setColour (Colour (0x50ffe0c0));
        g.strokePath (strap, juce::PathStrokeType (0.8f));
    }

    // The front, drawn flat, then bent back above the crease.
    Image frontImg (Image::ARGB, img.getWidth(), img.getHeight(), true);
    {
        // The layer has the picture's size and coordinates, so it can be laid on without an
        // offset. The enclosing block ends this context before frontImg is drawn into the picture.
        Graphics f (frontImg);
        Path face;
        face.addRectangle (front);
        fillWithImage (f, face, tolex);
        juce::ColourGradient key (Colour (0x2effffff), L, T, Colour (0x40000000), R, Bm, false);
        f.setGradientFill (key);
        f.fillPath (face);

        const float border = st.speakers == 2 ? 24.0f : 22.0f;
        // For the first style, 368 x 376 less 22 on each side is 324 x 332, and the extra 6 off
        // the bottom leaves 324 x 326.
        const auto baffle = front.reduced (border).withTrimmedBottom (st.speakers == 2 ? 0 : 6);
        Path bp;
        bp.addRoundedRectangle (baffle, 6.0f);
        // Casting to int drops fractions, so two spare pixels make sure the cloth is larger than
        // the baffle it fills.
        const Image cloth = grilleFor (st.grille, (int) baffle.getWidth() + 2, (int) baffle.getHeight() + 2);
        fillWithImage (f, bp, cloth, baffle.getTopLeft());
        f.saveState();
        f.reduceClipRegion (bp);
        const int cols = 2, rows = st.speakers / 2;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
            {
                const float cx = baffle.getX() + baffle.getWidth() * (0.25f + 0.5f * (float) c);
                const float cy = baffle.getY() + baffle.getHeight() * (rows == 1 ? 0.5f : 0.25f + 0.5f * (float) r);
                // The smaller of a width and a height limit keeps the cones apart in both layouts.
                // With 324 x 326 and two rows the height decides, 163 x 0.45 = 73; with 422 x 252
                // and one row the width decides, 422 x 0.23 = 97.
                const float rr = juce::jmin (baffle.getWidth() * 0.23f, baffle.getHeight() / (float) rows * 0.45f);
                // Cone and dust cap show faintly through the cloth.
                juce::ColourGradient spk (Colour (0x10000000), cx, cy, Colour (0x58000000), cx + rr, cy, true);
                // Darkness rises up to 22 percent of the radius and drops back by 26 percent; that
                // sudden step reads as the edge of the dust cap. Beyond it the cone darkens
                // steadily towards the rim.
                spk.addColour (0.22, Colour (0x30000000));
                spk.addColour (0.26, Colour (0x10000000));
                spk.addColour (0.85, Colour (0x20000000));
                f.setGradientFill (spk);
                f.fillEllipse (cx - rr, cy - rr, rr * 2, rr * 2);
                f.setColour (Colour (0x14ffffff));
                f.drawEllipse (cx - rr * 0.96f, cy - rr * 0.96f, rr * 1.92f, rr * 1.92f, 1.0f);
            }
        juce::ColourGradient shadeCloth (Colour (0x1affffff), baffle.getCentreX(), baffle.getY() + 40, Colour (0x70000000), baffle.getX(), baffle.getBottom(), true);
        f.setGradientFill (shadeCloth);
        f.fillPath (bp);
        // The front rim throws a soft shadow on the cloth.
        Path rim;
        rim.addRectangle (baffle.expanded (30));
        rim.addRoundedRectangle (baffle, 6.0f);
        // Even-odd again, so that the baffle is a hole in the rim shape and its shadow falls
        // inwards across the cloth. The clip set above keeps it off the vinyl.
        rim.setUsingNonZeroWinding (false);
        softShadow (f, rim, 4, { 1, 3 }, Colours::black.withAlpha (0.8f));
        // The clip has to go before the piping is drawn: the piping lies 2 pixels outside the
        // baffle and would otherwise be cut away.
        f.restoreState();
        f.setColour (st.piping.withAlpha (0.95f));
        f.drawRoundedRectangle (baffle.expanded (2), 7.0f, st.grille == 3 ? 3.0f : 2.4f);
        f.setColour (Colour (0x50000000));
        f.drawRoundedRectangle (baffle.expanded (4.5f), 8.0f, 1.2f);

        if (st.grille == 3)
        {
            const Rectangle<float> plate (baffle.getCentreX() - 70, baffle.getY() + 14, 140, 30);
            Path pp;
            pp.addRoundedRectangle (plate, 4);
            softShadow (f, pp, 3, { 1, 3 }, Colours::black);
            chromeFill (f, pp, plate);
            print (f, st.badge, plate, Justification::centred, font (Face::captionBold, 24).withExtraKerningFactor (0.35f), Colour (0xff151515));
        }
        else
        {
            const auto area = Rectangle<float> (baffle.getX() + 16, baffle.getY() + 10, baffle.getWidth() * 0.6f, 56);
            const auto tpth = textPath (st.badge, area, Justification::centredLeft, font (Face::script, 46));
            softShadow (f, tpth, 3, { 1, 3 }, Colours::black);
            f.setColour (st.logo);
            f.fillPath (tpth);
        }
        // Draws one corner protector. sx and sy are 1 or -1 and point from the corner into the
        // front. The top right corner at (536, 40) with -1, 1 gives a square from x 506 to 536 and
        // y 40 to 70, with its screw at (524, 52).
        auto corner = [&] (Point<float> c, float sx, float sy) {
            Path p;
            p.addRoundedRectangle (c.x - (sx < 0 ? 30 : 0), c.y - (sy < 0 ? 30 : 0), 30, 30, 6);
            if (st.grille == 3)
                chromeFill (f, p, p.getBounds());
            else
            {
                juce::ColourGradient plastic (Colour (0xff3a3a3a), c.x, c.y - 15, Colour (0xff0a0a0a), c.x, c.y + 15, false);
                f.setGradientFill (plastic);
                f.fillPath (p);
            }
            f.setColour (Colour (0x60000000));
            f.strokePath (p, juce::PathStrokeType (1.0f));
            screw (f, { c.x + sx * 12, c.y + sy * 12 }, 2.6f, 0.5f);
        };
        corner (front.getTopLeft(), 1, 1);
        corner (front.getTopRight(), -1, 1);
        corner (front.getBottomLeft(), 1, -1);
        corner (front.getBottomRight(), -1, -1);
    }
    g.saveState();
    // Images are drawn with the opacity of the current colour, which the last stroke left mostly
    // transparent. Without this reset the front would be barely visible.
    g.setOpacity (1.0f);
    // Lays on the part of the front below the crease, or the whole front when there is no slant.
    // Rounding outwards starts the strip at row 205 for a crease at 205.4, so the bent upper part
    // overlaps it and no gap shows.
    g.reduceClipRegion (Rectangle<float> (L, crease, st.width, Bm - crease).getSmallestIntegerContainer());
    g.drawImageAt (frontImg, 0, 0);
    g.restoreState();
    if (st.slant)
    {
        const float k = setback * depthX / (crease - T);
        const float m = (crease - topFrontL.y) / (crease - T);
        // Shears and stretches about the crease: x gains k x (crease - y), and heights above the
        // crease are multiplied by m. For the first style k is 0.064 and m is 1.05, so a point at
        // y 40 moves 10.6 right and up to 31.6, exactly onto the top front corner, while points on
        // the crease stay put. Both divide by crease - T, which is zero on straight cabinets, so
        // this stays inside the slant branch.
        const juce::AffineTransform bend (1.0f, -k, k * crease, 0.0f, m, crease * (1.0f - m));
        Path upper;
        upper.startNewSubPath (L, crease);
        upper.lineTo (R, crease);
        upper.lineTo (topFrontR);
        upper.lineTo (topFrontL);
        upper.closeSubPath();
        g.saveState();
        // Needed a second time, since restoreState brought back the faint colour from before.
        g.setOpacity (1.0f);
        // The transform bends the whole layer, lower half included, so the clip is what keeps that
        // half from being painted over the straight one.
        g.reduceClipRegion (upper);
        g.drawImageTransformed (frontImg, bend);
        // Leaning back, the upper baffle faces the key light a little more.
        g.setColour (Colour (0x16ffffff));
        g.fillPath (upper);
        g.restoreState();
        g.setColour (Colour (0x48ffffff));
        // A light line just above a dark one makes the fold visible, as both halves carry the same
        // cloth.
        g.drawLine (L, crease - 0.5f, R, crease - 0.5f, 1.0f);
        g.setColour (Colour (0x70000000));
        g.drawLine (L, crease + 1.0f, R, crease + 1.0f, 1.2f);
    }
    g.setColour (Colour (0x30ffffff));
    g.drawLine (L, crease, L, Bm, 1.0f);
    return img;
}

} // namespace tamborn64::artwork
