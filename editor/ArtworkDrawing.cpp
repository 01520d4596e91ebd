/*
 * Paints dials, fader caps and pedal knobs as stacked vector shapes, back to front, so the order
 * of the calls inside each painter decides what stays visible. Nearly every size is a fraction of
 * the radius or box passed in, with minimum stroke widths that keep thin lines visible on small
 * controls. The painters leave their last colour or gradient set in the graphics context. Separate
 * helpers place the artwork in a panel, crop dark borders off a picture and turn a parameter's
 * value into a choice index.
 */
#include "editor/ArtworkDrawing.h"

namespace tamborn64::ui
{
namespace
{
using P = juce::Point<float>;

// Angles are in radians, clockwise from twelve o'clock, with y pointing down: 0 gives (0, -1),
// straight up, and pi/2 gives (1, 0), right. addCentredArc measures the same way, so arcs and
// pointers share angles.
P unit (float a) noexcept { return { std::sin (a), -std::cos (a) }; }
// A quarter turn clockwise from unit (a); offsets along it give a pointer its width.
P normal (float a) noexcept { return { std::cos (a), std::sin (a) }; }

juce::Path circle (P c, float radius)
{
    juce::Path p;
    p.addEllipse (c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius);
    return p;
}

void strokeCircle (juce::Graphics& g, P c, float radius, juce::uint32 colour, float thickness)
{
    g.setColour (juce::Colour (colour));
    g.drawEllipse (c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius, thickness);
}

void fillCircleWith (juce::Graphics& g, P c, float radius, const juce::ColourGradient& gradient)
{
    g.setGradientFill (gradient);
    g.fillEllipse (c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius);
}

void strokeArc (juce::Graphics& g, P c, float radius, float from, float to, juce::uint32 colour, float thickness)
{
    juce::Path arc;
    arc.addCentredArc (c.x, c.y, radius, radius, 0.0f, from, to, true);
    g.setColour (juce::Colour (colour));
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

void strokeLine (juce::Graphics& g, P from, P to, juce::uint32 colour, float thickness,
                 juce::PathStrokeType::JointStyle joint, juce::PathStrokeType::EndCapStyle end)
{
    juce::Path line;
    line.startNewSubPath (from);
    line.lineTo (to);
    g.setColour (juce::Colour (colour));
    g.strokePath (line, juce::PathStrokeType (thickness, joint, end));
}

// Only the distance from centre to edge matters, as it sets the radius at which the outer colour
// is reached; beyond it that colour continues.
juce::ColourGradient radial (P centre, juce::uint32 inner, P edge, juce::uint32 outer)
{
    return juce::ColourGradient (juce::Colour (inner), centre, juce::Colour (outer), edge, true);
}
} // namespace

juce::AffineTransform ampArtworkTransform (Page variant, float width, float height)
{
    float left = 39.7f, right = 1487.8f;
    if (variant == Page::amp)
        left = 39.2f, right = 1454.5f;
    else if (variant == Page::pedalboard)
        left = 40.1f, right = 1487.5f;

    // left and right are two reference positions in the variant's picture. k is their distance
    // relative to 1412.5, so dividing by it brings each variant to a common horizontal scale.
    const float k = (right - left) / 1412.5f;
    const float s = width / 1489.0f;
    // Puts left at 39 and right at 1451.5 on a panel 1489 wide, whichever variant is shown. For x
    // = left the sum is (39 * k) * s / k = 39 * s. Height scales independently, so the aspect
    // ratio may change.
    return juce::AffineTransform (s / k, 0.0f, -(left - 39.0f * k) * s / k,
                                  0.0f, height / 736.0f, 0.0f);
}

void drawArtworkDial (juce::Graphics& g, P c, float r, float angle, float startAngle, float endAngle)
{
    if (r < 4.0f)
        return;

    // Ticks: 0, 4 and 8 major.
    for (int i = 0; i <= 8; ++i)
    {
        const bool major = i % 4 == 0;
        // Eight equal steps over the sweep: from -2.4 to 2.4, tick 2 sits at -1.2 and tick 4 at 0,
        // straight up.
        const float a = startAngle + (float) i / 8.0f * (endAngle - startAngle);
        const float inner = (major ? 0.879f : 0.905f) * r;
        const float thickness = (major ? 0.026f : 0.019f) * r;
        const P from = c + unit (a) * inner, to = c + unit (a) * (0.995f * r);
        const P shadow { 0.0f, 0.012f * r };
        // The shadow goes first, wider and slightly lower, so that a dark edge remains around the
        // tick.
        strokeLine (g, from + shadow, to + shadow, major ? 0xC7000000 : 0xA8000000, 1.5f * thickness,
                    juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        strokeLine (g, from, to, major ? 0xF2D9BD85 : 0xB8D9BD85, thickness,
                    juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    }

    juce::Path ring;
    ring.addEllipse (c.x - 0.88f * r, c.y - 0.88f * r, 1.76f * r, 1.76f * r);
    ring.addEllipse (c.x - 0.745f * r, c.y - 0.745f * r, 1.49f * r, 1.49f * r);
    // Even-odd filling makes the inner ellipse a hole; with non-zero winding both ellipses,
    // running the same way, would fill as one disc.
    ring.setUsingNonZeroWinding (false);

    // Two shadows, a faint one further down and a stronger one close in; the ring body painted
    // next leaves just their lower edges showing.
    g.setColour (juce::Colour (0x4C000000));
    g.fillPath (ring, juce::AffineTransform::translation (0.0f, 0.055f * r));
    g.setColour (juce::Colour (0x9E000000));
    g.fillPath (ring, juce::AffineTransform::translation (0.0f, 0.018f * r));

    auto body = radial (c + P (-0.44f * r, -0.5456f * r), 0xFFA88A55, c + P (0.484f * r, 0.616f * r), 0xFF2E2315);
    body.addColour (0.55, juce::Colour (0xFF6E5A35));
    g.setGradientFill (body);
    g.fillPath (ring);

    // Insets the grooves by 14 % of the ring's width at both edges, so they run from about 0.764 r
    // to 0.861 r.
    const float knurlFrom = 0.745f * r + 0.14f * (0.88f * r - 0.745f * r);
    const float knurlTo = 0.88f * r - 0.14f * (0.88f * r - 0.745f * r);
    for (int k = 0; k < 40; ++k)
    {
        const float a = (float) k * juce::MathConstants<float>::twoPi / 40.0f;
        strokeLine (g, c + unit (a) * knurlFrom, c + unit (a) * knurlTo, 0x42000000, std::max (0.014f * r, 0.5f),
                    juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    }

    strokeCircle (g, c, 0.88f * r, 0xA8000000, std::max (0.022f * r, 0.6f));
    strokeCircle (g, c, 0.745f * r, 0x6BD2BA88, std::max (0.016f * r, 0.5f));

    // The cap is wider than the ring's hole (0.775 r against 0.745 r), so no gap can show between
    // them.
    const float h = 0.775f * r;
    auto cap = radial (c + P (-0.2f * h, -0.24f * h), 0xFF948873, c + P (0.62f * h, 0.72f * h), 0xFF110E0B);
    cap.addColour (0.34, juce::Colour (0xFF574C3D));
    cap.addColour (0.66, juce::Colour (0xFF322A20));
    fillCircleWith (g, c, h, cap);

    // Clear up to 0.6 of the gradient's radius, about 0.757 h, then darkening. The disc ends at
    // 0.97 h, before the gradient does, so its rim gets only about 42 % of the final opacity.
    auto shading = radial (c, 0x00000000, c + P (0.0f, 1.261f * h), 0x99000000);
    shading.addColour (0.6, juce::Colour (0x00000000));
    fillCircleWith (g, c, 0.97f * h, shading);

    strokeArc (g, c, 0.93f * h, 1.08f * juce::MathConstants<float>::pi, 1.6f * juce::MathConstants<float>::pi,
               0xC7E8DCC0, std::max (0.058f * r, 1.0f));
    strokeCircle (g, c, 0.88f * h, 0x7AD2C6AC, std::max (0.015f * r, 0.6f));
    strokeCircle (g, c, h, 0xCC000000, std::max (0.02f * r, 0.7f));

    const float q = 0.235f * r;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF362E26), c + P (0.0f, -q), juce::Colour (0xFF4A4033), c + P (0.0f, q), false));
    g.fillEllipse (c.x - q, c.y - q, 2.0f * q, 2.0f * q);
    strokeArc (g, c, q, 0.15f * juce::MathConstants<float>::pi, 0.85f * juce::MathConstants<float>::pi,
               0x70CBB688, std::max (0.014f * r, 0.5f));

    // The pointer is the only part that follows angle, which isn't limited to the tick range here.
    // It widens slightly outwards, from a half-width of 0.0765 r to 0.085 r.
    const P u = unit (angle), n = normal (angle);
    juce::Path pointer;
    pointer.startNewSubPath (c + u * (0.7f * r) + n * (0.085f * r));
    pointer.lineTo (c + u * (0.12f * r) + n * (0.0765f * r));
    pointer.lineTo (c + u * (0.12f * r) - n * (0.0765f * r));
    pointer.lineTo (c + u * (0.7f * r) - n * (0.085f * r));
    pointer.closeSubPath();

    g.setColour (juce::Colour (0xC7000000));
    g.fillPath (pointer, juce::AffineTransform::translation (0.0f, 0.02f * r));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFFF3EAD4), c + u * (0.12f * r), juce::Colour (0xFFFEFAF0), c + u * (0.7f * r), false));
    g.fillPath (pointer);
    // The highlight lies at 30 % of the half-width at both ends, so it follows the taper.
    strokeLine (g, c + u * (0.658f * r) + n * (0.0255f * r), c + u * (0.132f * r) + n * (0.02295f * r), 0xA6FFFFFF,
                std::max (0.0323f * r, 0.5f), juce::PathStrokeType::curved, juce::PathStrokeType::butt);
    g.setColour (juce::Colour (0x73000000));
    g.strokePath (pointer, juce::PathStrokeType (std::max (0.01f * r, 0.4f), juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void drawFaderCap (juce::Graphics& g, P c, float w, float h)
{
    if (w < 2.0f || h < 2.0f)
        return;

    const float d = 0.3f * std::min (w, h);
    const juce::Rectangle<float> body (c.x - 0.5f * w, c.y - 0.5f * h, w, h);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF3A2F22), 0.0f, body.getY(), juce::Colour (0xFF0E0A06), 0.0f, body.getBottom(), false));
    g.fillRoundedRectangle (body, d);

    // The face sits above the body's centre, leaving more of the dark body visible below: with h =
    // 50 it shows 3 units at the top and 9 at the bottom.
    const juce::Rectangle<float> face (c.x - 0.45f * w, c.y - 0.06f * h - 0.38f * h, 0.9f * w, 0.76f * h);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFFF6EED6), 0.0f, face.getY(), juce::Colour (0xFFBFAE8C), 0.0f, face.getBottom(), false));
    g.fillRoundedRectangle (face, 0.75f * d);

    const float gripY = face.getY() + 0.18f * face.getHeight();
    strokeLine (g, { c.x - 0.3f * w, gripY }, { c.x + 0.3f * w, gripY }, 0xBFFFFFFF, std::max (0.07f * h, 1.0f),
                juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
}

void drawPedalKnob (juce::Graphics& g, P c, float a, float t)
{
    if (a < 2.0f)
        return;

    // The gradient fades downwards from the shadow's centre and ends below the disc, so the lower
    // edge keeps a little opacity, about 13 % of the start value.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xA6000000), c + P (0.0f, 0.2f * a), juce::Colour (0x00000000), c + P (0.0f, 1.4f * a), false));
    const P shadowCentre = c + P (0.0f, 0.2f * a);
    g.fillEllipse (shadowCentre.x - 1.04f * a, shadowCentre.y - 1.04f * a, 2.08f * a, 2.08f * a);

    fillCircleWith (g, c, a, radial (c + P (-0.55f * a, -0.7f * a), 0xFF9C8A74, c + P (0.55f * a, 0.75f * a), 0xFF2A221C));

    const float gr = 0.92f * a;
    fillCircleWith (g, c, gr, radial (c + P (-0.55f * gr, -0.65f * gr), 0xFF50463A, c + P (0.45f * gr, 0.85f * gr), 0xFF0A0705));

    // The sheen reaches past the inner disc but stays within the knob, at most about 0.97 a from
    // the centre. The face drawn next covers its inner part.
    const float m = 0.46f * gr;
    const P spot = c + P (-0.4f * gr, -0.44f * gr);
    fillCircleWith (g, spot, m, radial (spot - P (0.25f * m, 0.25f * m), 0x52FFFFFF, spot + P (m, m), 0x00FFFFFF));

    const float faceRadius = 0.62f * a;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF16110E), 0.0f, c.y - faceRadius, juce::Colour (0xFF040303), 0.0f, c.y + faceRadius, false));
    g.fillEllipse (c.x - faceRadius, c.y - faceRadius, 2.0f * faceRadius, 2.0f * faceRadius);
    strokeCircle (g, c, faceRadius, 0x1AFFFFFF, std::max (0.045f * a, 1.0f));

    const P u = unit (t);
    // The wider dark line under the light one leaves a border on both sides. The minimums keep it
    // at half a unit on small knobs: a = 10 gives widths of 3 and 2.
    strokeLine (g, c + u * (0.28f * a), c + u * gr, 0x8C000000, std::max (0.2f * a, 3.0f), juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    strokeLine (g, c + u * (0.28f * a), c + u * gr, 0xFFFFF4D8, std::max (0.14f * a, 2.0f), juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

// Returns the input itself, sharing its pixels, when there is nothing to crop, and a null image
// when stopped. shouldStop may be empty and is asked once per row.
juce::Image findBrightArea (const juce::Image& image, const std::function<bool()>& shouldStop)
{
    if (! image.isValid())
        return image;

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const int w = image.getWidth(), h = image.getHeight();
    const bool singleChannel = image.getFormat() == juce::Image::SingleChannel;
    // Inverted bounds: the first bright pixel sets all four, and maxX stays -1 if none is found.
    int minX = w, minY = h, maxX = -1, maxY = -1;
    for (int y = 0; y < h; ++y)
    {
        if (shouldStop && shouldStop())
            return {};
        for (int x = 0; x < w; ++x)
        {
            auto colour = pixels.getPixelColour (x, y); // unpremultiplied
            int brightness = 0;
            if (singleChannel)
                brightness = colour.getAlpha(); // one grey value
            else if (! (image.hasAlphaChannel() && colour.getAlpha() == 0)) // transparent counts as black
                brightness = (int) (0.299f * (float) colour.getRed() + 0.587f * (float) colour.getGreen()
                                    + 0.114f * (float) colour.getBlue());
            // The weighted sum was truncated, so it must reach 23 to count: pure blue at 200 gives
            // 22.8, hence 22, and is dark; at 255 it gives 29.
            if (brightness <= 22)
                continue;
            minX = std::min (minX, x);
            maxX = std::max (maxX, x);
            minY = std::min (minY, y);
            maxY = std::max (maxY, y);
        }
    }

    if (maxX < 0 || (minX == 0 && minY == 0 && maxX == w - 1 && maxY == h - 1))
        return image;

    const juce::Rectangle<int> box (minX, minY, maxX - minX + 1, maxY - minY + 1);
    // The clipped image still refers to the whole picture's pixels; the copy lets that memory go
    // once nobody else holds it.
    return image.getClippedImage (box).createCopy();
}

// An unknown id gives 0, which callers can't tell from a real value of 0.
int getChoiceParameterIndex (const juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
{
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (state.getParameter (parameterId));
    if (parameter == nullptr)
        return 0;
    const auto& range = parameter->getNormalisableRange();
    // Maps the normalised value to the range and snaps it to a legal step: over 0..4 in steps of
    // 1, 0.6 becomes 2.4 and then 2. Rounding afterwards stops a float just under a whole number
    // from losing one in the cast.
    const float plain = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue())));
    return (int) std::round (plain); // halves away from zero
}
} // namespace tamborn64::ui
