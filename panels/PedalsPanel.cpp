/*
 * Shows a straightened pedalboard photograph with invisible sliders and buttons over it, and draws
 * knob caps, fader caps and lamps from their state. The tables place controls in pixels of the
 * unstraightened photo, and Geometry turns those into component coordinates. resized and paint
 * both derive the geometry from the current width, so mouse areas and drawn parts stay together.
 * Attachments carry parameter changes to the widgets, whose callbacks repaint the panel.
 */
#include "panels/PedalsPanel.h"

#include "editor/ArtworkDrawing.h"
#include "editor/ArtworkImages.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace tamborn64::ui
{
namespace
{
// At a component width of 1489 the scale is 1 and the artwork runs from 39 to 1451.5; the rest of
// the width stays black.
constexpr float referenceWidth = 1489.0f;
constexpr float artLeftUnits = 39.0f, artRightUnits = 1451.5f;

// The board in the photograph: its edges lean, so each row's span is stretched onto one rectified width.
constexpr float rectifiedWidth = 1488.0354f;
constexpr float rectifiedLeft = 21.90944f; // where the rectified board starts, from the image's left edge
constexpr float topRow = 212.0f, bottomRow = 748.0f;
// At row 212 the edges lie at 21.9 and 1509.9, which is where rectifiedLeft and rectifiedWidth
// come from; at row 748 they lie at 7.0 and 1520.9, a span of 1513.9. A change to either line or
// to topRow means recomputing those two constants.
constexpr float leftEdge (float y) noexcept { return 27.82f - 0.02788f * y; }
constexpr float rightEdge (float y) noexcept { return 1505.62f + 0.0204f * y; }

// Angles run clockwise from the top, so the sweep is 288 degrees and its midpoint, 2 pi, points
// straight up.
constexpr float knobStartAngle = 3.7699115f; // 1.2 pi
constexpr float knobEndAngle = 8.796459f;    // 2.8 pi

// EQ faders: 3.5 photo rows per unit of the parameter, around the row of the centre detent.
constexpr float faderZeroRow = 436.4f, faderRowsPerUnit = 3.5f, faderWidth = 16.0f;

// Centre and diameter in photo pixels. The constructor pairs rows with knobList by index, so knobs
// must be added in table order and before any other knob.
constexpr PedalsPanel::KnobRow knobTable[] {
    { "phaserAmount", 160.0f, 373.0f, 75.0f },
    { "flangerManualMs", 379.0f, 360.0f, 44.0f },
    { "flangerDepth", 435.0f, 360.0f, 44.0f },
    { "flangerRateHz", 488.0f, 360.0f, 44.0f },
    { "flangerFeedback", 545.0f, 360.0f, 44.0f },
    { "echoFeedback", 999.0f, 350.0f, 47.0f },
    { "echoTimeMs", 1118.0f, 350.0f, 47.0f },
    { "echoMix", 1058.0f, 420.0f, 47.0f },
    { "ampVoltagePercent", 1350.0f, 440.0f, 100.0f },
};

constexpr PedalsPanel::FaderRow faderTable[] {
    { "eq100Hz", 685.0f }, { "eq250Hz", 718.0f }, { "eq630Hz", 749.0f },
    { "eq1600Hz", 781.0f }, { "eq4000Hz", 813.0f }, { "eq8000Hz", 845.0f },
};

// Switch centre and diameter, then lamp centre and size; the size is used as the lamp's radius.
// createFootSwitches reads one row for each element of footSwitches, so the table must not be
// shorter.
constexpr PedalsPanel::FootSwitchRow footSwitchTable[] {
    { "phaserEnabled", 141.0f, 605.0f, 40.0f, 165.0f, 313.0f, 9.0f },
    { "flangerEnabled", 449.0f, 605.0f, 40.0f, 461.0f, 313.0f, 9.0f },
    { "eqEnabled", 749.0f, 607.0f, 40.0f, 764.0f, 313.0f, 9.0f },
    { "echoEnabled", 1058.0f, 607.0f, 40.0f, 1059.0f, 313.0f, 9.0f },
    { "variacEnabled", 1367.0f, 610.0f, 40.0f, 1352.0f, 313.0f, 9.0f },
};

// In the default rounding mode ties go to the even number: 2.5 gives 2 and 3.5 gives 4, where
// std::round would give 3 and 4.
int roundHalfEven (float value) noexcept { return (int) std::nearbyint (value); }

juce::Rectangle<int> squareAround (juce::Point<float> centre, float side)
{
    // Rounds outwards, so the whole square is covered: centre 10 and side 5 span 7.5 to 12.5 and
    // become 7 to 13.
    return juce::Rectangle<float> (centre.x - side / 2.0f, centre.y - side / 2.0f, side, side).getSmallestIntegerContainer();
}

// A control whose parameter is missing stays unattached.
template <typename Attachment, typename Control, typename Make>
void attachIfPresent (std::unique_ptr<Attachment>& holder, juce::AudioProcessorValueTreeState& state,
                      const char* parameterId, Control& control, Make make)
{
    // JUCE's attachments need an existing parameter, so the test comes before make is called.
    if (state.getParameter (parameterId) != nullptr)
        assignAttachment (holder, make (state, parameterId, control));
}

void fillCircle (juce::Graphics& g, juce::Point<float> c, float radius)
{
    g.fillEllipse (c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius);
}

void drawFootSwitchLamp (juce::Graphics& g, juce::Point<float> c, float r, bool on)
{
    // Below this radius the rings and highlight would blur into a dot, so a very small panel shows
    // no lamps.
    if (r < 1.5f)
        return;
    // The layers go from back to front: bezel, glow if lit, body, highlight. For r = 10 the bezel
    // has a radius of 13.2 and the glow 21.1.
    const float rb = 1.32f * r;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF555049), c.x, c.y - rb, juce::Colour (0xFF1A1714), c.x, c.y + rb, false));
    fillCircle (g, c, rb);

    if (on)
    {
        // The gradient reaches full transparency at the radius of the circle filled next, so the
        // glow ends without a visible rim.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x59FF3B2A), c.x, c.y, juce::Colours::transparentBlack, c.x, c.y + 1.6f * rb, true));
        fillCircle (g, c, 1.6f * rb);

        // A radial gradient centred up and to the left, on the same side as the highlight, makes
        // the lamp look domed.
        juce::ColourGradient body (juce::Colour (0xFFFF8B6A), c.x - 0.45f * r, c.y - 0.5f * r,
                                   juce::Colour (0xFFC8140A), c.x + 0.45f * r, c.y + 0.55f * r, true);
        body.addColour (0.45, juce::Colour (0xFFFF2A17));
        g.setGradientFill (body);
        fillCircle (g, c, r);

        g.setColour (juce::Colour (0xBFFFFFFF));
        g.fillEllipse (c.x - 0.52f * r, c.y - 0.58f * r, 0.42f * r, 0.36f * r);
    }
    else
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF3A1210), c.x, c.y - r, juce::Colour (0xFF0A0505), c.x, c.y + r, false));
        fillCircle (g, c, r);

        g.setColour (juce::Colour (0x1FFFFFFF));
        g.fillEllipse (c.x - 0.48f * r, c.y - 0.54f * r, 0.38f * r, 0.3f * r);
    }
}
} // namespace

juce::Point<float> PedalsPanel::Geometry::pedalToComponent (float photoX, float photoY) const noexcept
{
    const float left = leftEdge (photoY);
    // Takes the point's share of its own row's span and applies it to the common width, as the
    // rectified image does. At a width of 1489 the photo point (160, 373) has a rectified offset
    // of 141.8 and ends up at about (173.6, 152.9) in the component.
    const float rectifiedX = (photoX - left) * rectifiedWidth / (rightEdge (photoY) - left) + rectifiedLeft;
    return { artLeft + (rectifiedX - rectifiedLeft) * u, (photoY - topRow) * v };
}

PedalsPanel::Geometry PedalsPanel::geometryForWidth (int width) noexcept
{
    const float s = (float) width / referenceWidth;
    Geometry geometry {};
    geometry.artLeft = artLeftUnits * s;
    geometry.artWidth = std::max (artRightUnits * s, artLeftUnits * s) - artLeftUnits * s;
    // The height is rounded to whole pixels first and v is derived from it, so the rows fill it
    // exactly. At a width of 1489 the height is 509, with u 0.9492 and v 0.9496.
    geometry.artHeight = (int) std::round (geometry.artWidth * (bottomRow - topRow) / rectifiedWidth);
    geometry.u = geometry.artWidth / rectifiedWidth;
    geometry.v = (float) geometry.artHeight / (bottomRow - topRow);
    return geometry;
}

const juce::Image& PedalsPanel::getRectifiedPedalboard()
{
    // Built on the first call and kept, since resampling the photo on each paint would be costly.
    // An invalid photo leaves a null image, which paint reports.
    static const juce::Image rectified = []
    {
        const auto& photo = getPedalboardArtwork();
        if (! photo.isValid())
            return juce::Image();
        juce::Image out (photo.getFormat(), photo.getWidth(), photo.getHeight(), true);
        const juce::Image::BitmapData source (photo, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData target (out, juce::Image::BitmapData::readWrite);
        const int width = photo.getWidth();
        const int bytesPerPixel = source.pixelStride;
        // One row beyond the shown band on each side, so that smooth scaling in paint has real
        // pixels to blend at the edges. Other rows stay cleared.
        for (int i = (int) topRow - 1; i < std::min (photo.getHeight(), (int) bottomRow + 1); ++i)
        {
            // Edges are evaluated at the pixel's centre, hence the half added here and in the
            // column formula, where it is taken off again to get an index.
            const float yc = (float) i + 0.5f;
            const float lc = leftEdge (yc);
            const float k = (rightEdge (yc) - lc) / rectifiedWidth;
            const auto* sourceRow = source.getLinePointer (i);
            auto* targetRow = target.getLinePointer (i);
            for (int j = 0; j < width; ++j)
            {
                // Works backwards from each target column to its place in the photo, so the target
                // gets no gaps. k is close to 1 near the top row and grows to about 1.017 at the
                // bottom.
                const float sourceX = lc + ((float) j + 0.5f - rectifiedLeft) * k - 0.5f;
                const float a = std::floor (sourceX);
                const float f = sourceX - a;
                // Both neighbours are clamped to the row, so columns that map outside the photo
                // repeat its edge pixel instead of reading past the line.
                const auto* p0 = sourceRow + juce::jlimit (0, width - 1, (int) a) * source.pixelStride;
                const auto* p1 = sourceRow + juce::jlimit (0, width - 1, (int) a + 1) * source.pixelStride;
                auto* q = targetRow + j * target.pixelStride;
                // Rows keep their height, so a blend of two horizontal neighbours is enough.
                // Channels are treated alike, whatever their order: 100 and 200 with f = 0.25 give
                // 125.
                for (int b = 0; b < bytesPerPixel; ++b)
                    q[b] = (juce::uint8) std::nearbyint ((float) p0[b] + ((float) p1[b] - (float) p0[b]) * f);
            }
        }
        return out;
    }();
    return rectified;
}

PedalsPanel::PedalsPanel (Tamborn64AudioProcessor& p) : processor (&p)
{
    auto& state = p.parameters;

    for (const auto& row : knobTable)
        addKnob (row.x, row.y, row.diameter);
    for (int i = 0; i < knobList.size(); ++i)
        attachIfPresent (knobList[i]->attachment, state, knobTable[i].parameterId, knobList[i]->slider, makeSliderAttachment);

    for (const auto& row : faderTable)
        addFader (row.x, faderWidth);
    for (int i = 0; i < faderList.size(); ++i)
    {
        auto& fader = *faderList[i];
        attachIfPresent (fader.attachment, state, faderTable[i].parameterId, fader.slider, makeSliderAttachment);
        // Read after attaching, because the attachment gives the slider the parameter's range; an
        // unattached slider keeps its default one. resized and paint rely on these limits.
        fader.minValue = (float) fader.slider.getMinimum();
        fader.maxValue = (float) fader.slider.getMaximum();
    }

    createFootSwitches (p);
}

PedalsPanel::~PedalsPanel()
{
    // The widgets point to look-and-feel objects that belong to this panel, so the pointers are
    // cleared before any member is destroyed.
    for (auto* knob : knobList)
        knob->slider.setLookAndFeel (nullptr);
    for (auto* fader : faderList)
        fader->slider.setLookAndFeel (nullptr);
    for (auto& slot : footSwitches)
        slot.button.setLookAndFeel (nullptr);
}

void PedalsPanel::addKnob (float x, float y, float diameter)
{
    auto knob = std::make_unique<PedalKnob>();
    knob->x = x;
    knob->y = y;
    knob->diameter = diameter;
    knob->slider.setLookAndFeel (&knobLookAndFeel);
    // The same angles as the cap drawn in paint; true stops the drag at the ends instead of
    // wrapping round.
    knob->slider.setRotaryParameters (knobStartAngle, knobEndAngle, true);
    setRepaintOnValueChange (knob->slider, *this);
    addAndMakeVisible (knob->slider);
    knobList.add (knob.release());
}

void PedalsPanel::addFader (float x, float width)
{
    auto fader = std::make_unique<PedalFader>();
    fader->x = x;
    fader->width = width;
    auto& slider = fader->slider;
    slider.setLookAndFeel (&knobLookAndFeel);
    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setVelocityBasedMode (false);
    slider.setMouseDragSensitivity (400);
    for (auto id : { juce::Slider::backgroundColourId, juce::Slider::trackColourId, juce::Slider::thumbColourId })
        slider.setColour (id, juce::Colours::transparentBlack);
    setRepaintOnValueChange (slider, *this);
    addAndMakeVisible (slider);
    faderList.add (fader.release());
}

void PedalsPanel::createFootSwitches (Tamborn64AudioProcessor& p)
{
    for (size_t i = 0; i < footSwitches.size(); ++i)
    {
        auto& slot = footSwitches[i];
        slot.row = footSwitchTable[i];
        auto& button = slot.button;
        button.setButtonText ({});
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
        button.setLookAndFeel (&buttonLookAndFeel);
        button.setWantsKeyboardFocus (false);
        button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        // Makes a click flip the toggle state, which the attachment, the lamp and the
        // before-and-after test in PedalFootSwitchButton::mouseUp depend on.
        button.setClickingTogglesState (true);
        addAndMakeVisible (button);
        button.onStateChange = [this] { repaint(); }; // the lamp follows clicks and the host alike
        // Compared as a juce::String because comparing two char pointers would compare addresses,
        // not text.
        if (juce::String (slot.row.parameterId) == "flangerEnabled")
            button.onSwitchedOn = [this] { switchFlangerMixOn(); };
        // Attaching sets the button from the parameter without going through mouseUp, so a flanger
        // that starts switched on does not alter its mix.
        attachIfPresent (slot.attachment, p.parameters, slot.row.parameterId, button, makeButtonAttachment);
    }
}

// A flanger switched on with its mix at zero would sound like nothing happened: give it half.
void PedalsPanel::switchFlangerMixOn()
{
    auto* mix = processor->parameters.getParameter ("flangerMix");
    // Compared in the parameter's own units; a mix the player has already raised, however
    // slightly, is left alone.
    if (mix == nullptr || mix->convertFrom0to1 (mix->getValue()) != 0.0f)
        return;
    // The gesture brackets the change so that the host can record it as one edit.
    // setValueNotifyingHost expects a value from 0 to 1, hence the conversion of 0.5 from the
    // parameter's units.
    mix->beginChangeGesture();
    mix->setValueNotifyingHost (mix->convertTo0to1 (0.5f));
    mix->endChangeGesture();
}

void PedalsPanel::resized()
{
    const auto geometry = geometryForWidth (getWidth());

    // The mouse area is 15 percent larger than the cap: a diameter of 75 at a panel width of 1489
    // gives a square of about 81.9 before rounding outwards.
    for (auto* knob : knobList)
        knob->slider.setBounds (squareAround (geometry.pedalToComponent (knob->x, knob->y), knob->diameter * geometry.u * 1.15f));

    for (auto* fader : faderList)
    {
        // The larger limit gives the upper edge, because rows count downwards. Limits of -10 and
        // 10 would give rows 401.4 and 471.4, about 66 pixels at a panel width of 1489.
        const float yTop = faderZeroRow - faderRowsPerUnit * std::max (fader->minValue, fader->maxValue);
        const float yBottom = faderZeroRow - faderRowsPerUnit * std::min (fader->minValue, fader->maxValue);
        const float w = fader->width * geometry.u * 1.6f;
        const float top = (yTop - topRow) * geometry.v;
        const float bottom = (yBottom - topRow) * geometry.v;
        // The x comes from the top of the travel alone, since bounds cannot lean, and the extra
        // width makes a thin fader easier to grab. The height stays at 24 or more, even for an
        // empty range.
        fader->slider.setBounds (roundHalfEven (geometry.pedalToComponent (fader->x, yTop).x - w / 2.0f), roundHalfEven (top),
                                 roundHalfEven (w), roundHalfEven (std::max (bottom - top, 24.0f)));
    }

    for (auto& slot : footSwitches)
        slot.button.setBounds (squareAround (geometry.pedalToComponent (slot.row.switchX, slot.row.switchY),
                                             slot.row.switchDiameter * geometry.u * 2.3f));
}

void PedalsPanel::paint (juce::Graphics& g)
{
    const auto& board = getRectifiedPedalboard();
    if (! board.isValid())
    {
        g.fillAll (juce::Colour (0xFF000000));
        g.setColour (juce::Colour (0xFFFF0000));
        g.drawText ("Pedalboard_withoutButtons.png missing from BinaryData",
                    juce::Rectangle<int> (10, 10, std::max (getWidth() - 20, 0), std::max (getHeight() - 20, 0)),
                    juce::Justification::centred, true);
        return;
    }

    const auto geometry = geometryForWidth (getWidth());
    const bool hasArt = geometry.artWidth > 0.0f && geometry.artHeight > 0;
    // The board depends on the size alone, so it goes through artworkCache; caps and lamps follow
    // live values and are drawn straight to g afterwards, on top of it.
    artworkCache.draw (g, getWidth(), getHeight(), 0, [&] (juce::Graphics& cg)
    {
        cg.fillAll (juce::Colour (0xFF000000));
        if (! hasArt)
            return;
        cg.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // The image holds columns and rows outside the shown band, which would otherwise spill
        // past the artwork's area.
        cg.reduceClipRegion (juce::Rectangle<float> (geometry.artLeft, 0.0f, geometry.artWidth, (float) geometry.artHeight)
                                 .getSmallestIntegerContainer());
        // The order matters: the board's corner moves to the origin, is scaled there and then
        // shifts to artLeft. This matches pedalToComponent, so caps land on their places in the
        // photo.
        cg.drawImageTransformed (board, juce::AffineTransform::translation (-rectifiedLeft, -topRow)
                                            .scaled (geometry.u, geometry.v)
                                            .translated (geometry.artLeft, 0.0f));
    });
    if (! hasArt)
        return;

    for (const auto* knob : knobList)
    {
        const auto& slider = knob->slider;
        const double range = slider.getMaximum() - slider.getMinimum();
        // An empty range gives 0 instead of a division by zero. Half of the range gives 2 pi, a
        // cap pointing straight up.
        const float p = range > 0.0 ? (float) ((slider.getValue() - slider.getMinimum()) / range) : 0.0f;
        drawPedalKnob (g, geometry.pedalToComponent (knob->x, knob->y), geometry.u * knob->diameter / 2.0f,
                       knobStartAngle + p * (knobEndAngle - knobStartAngle));
    }

    for (const auto* fader : faderList)
    {
        const float capWidth = geometry.u * fader->width;
        // The clamp keeps the cap within the travel that resized gave the slider.
        const float value = juce::jlimit (fader->minValue, fader->maxValue, (float) fader->slider.getValue());
        drawFaderCap (g, geometry.pedalToComponent (fader->x, faderZeroRow - faderRowsPerUnit * value), capWidth, 1.15f * capWidth);
    }

    // Lamps read the button's toggle state, so they also work for a switch that has no attachment.
    for (const auto& slot : footSwitches)
        drawFootSwitchLamp (g, geometry.pedalToComponent (slot.row.lampX, slot.row.lampY), geometry.u * slot.row.lampSize,
                            slot.button.getToggleState());
}
} // namespace tamborn64::ui
