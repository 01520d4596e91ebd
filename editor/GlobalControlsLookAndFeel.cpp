/*
 * Paints the pop-ups' call-out box, labels, switch and sliders as flat vector shapes. Each call
 * works only from its arguments, the component passed in and fixed colours; the one piece of state
 * is the gateThresholdDimmed flag, which the panel holding that slider sets and which shows at the
 * next repaint. configurePopupSlider ties a slider to this look, after which JUCE routes the
 * slider's painting to drawLinearSlider.
 */
#include "editor/GlobalControlsLookAndFeel.h"

#include "editor/PopupPalette.h"

namespace tamborn64::ui
{
namespace
{
constexpr juce::uint32 trackColour = 0xFF0E0C0A;
// The accent's red, green and blue at alpha 0xE6 (about 90 %), so a trace of the dark track shows
// through the fill.
constexpr juce::uint32 valueColour = 0xE6D98A3D;
constexpr juce::uint32 dimmedValueColour = 0x733A352C;
constexpr juce::uint32 toggleOnColour = 0xFF4A3620;
constexpr juce::uint32 toggleOffColour = 0xFF2E2822;

// The caller passes a rectangle already centred on the slider position. The outline is stroked
// along its edge, so it reaches half a pixel outside.
void drawThumb (juce::Graphics& g, juce::Rectangle<float> thumb)
{
    g.setColour (juce::Colour (palette::buttonFill));
    g.fillRoundedRectangle (thumb, 2.0f);
    g.setColour (juce::Colour (palette::accent));
    g.drawRoundedRectangle (thumb, 2.0f, 1.0f);
}
} // namespace

void PopupBoxLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics& g, const juce::Path& path,
                                                    juce::Image&)
{
    g.setColour (juce::Colour (palette::popupFill));
    g.fillPath (path);
    g.setColour (juce::Colour (palette::popupOutline));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

int PopupBoxLookAndFeel::getCallOutBoxBorderSize (const juce::CallOutBox&) { return 10; }

float PopupBoxLookAndFeel::getCallOutBoxCornerSize (const juce::CallOutBox&) { return 6.0f; }

void drawPlainLabel (juce::Graphics& g, juce::Label& label, bool useEllipsesIfTooBig)
{
    g.setColour (label.findColour (juce::Label::textColourId));
    g.setFont (label.getFont());
    g.drawText (label.getText(), 0, 0, label.getWidth(), label.getHeight(), label.getJustificationType(),
                useEllipsesIfTooBig);
}

void configurePopupSlider (juce::Slider& slider, juce::Slider::SliderStyle style, GlobalControlsLookAndFeel& laf,
                           const juce::String& description)
{
    slider.setSliderStyle (style);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The slider refers to the look without owning it: whoever owns the slider has to set its look
    // back to nullptr before the look is destroyed, or JUCE asserts.
    slider.setLookAndFeel (&laf);
    slider.setName (description);
    slider.setTitle (description);
    slider.setDescription (description);
    slider.setVelocityBasedMode (false);
}

void GlobalControlsLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                                  bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const int width = button.getWidth(), height = button.getHeight();
    // One pixel is held back for the outline and the side is capped at 20. For a 308 x 28 button,
    // s = min (27, 307, 20) = 20 and the box spans y 4 to 24, centred in the height.
    const float s = (float) std::min ({ std::max (height - 1, 0), std::max (width - 1, 0), 20 });
    const juce::Rectangle<float> box (0.5f, (float) (height - 1) / 2.0f + 0.5f - s / 2.0f, s, s);

    const bool on = button.getToggleState();
    auto base = juce::Colour (on ? toggleOnColour : toggleOffColour);
    if (shouldDrawButtonAsDown)
        base = base.brighter (0.18f);
    else if (shouldDrawButtonAsHighlighted)
        base = base.brighter (0.1f);

    g.setColour (base);
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (juce::Colour (palette::popupOutline));
    g.drawRoundedRectangle (box, 3.0f, 1.0f);

    if (on)
    {
        // The mark is inset by 0.28 s on each side, leaving 0.44 s: with s = 20 an 8.8 square, 5.6
        // in from the box.
        const float inset = 0.28f * s, side = std::max (s - 0.56f * s, 0.0f);
        g.setColour (juce::Colour (palette::accent));
        g.fillRoundedRectangle (box.getX() + inset, box.getY() + inset, side, side, 1.5f);
    }
}

void GlobalControlsLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    drawPlainLabel (g, label, false);
}

// Every style other than LinearVertical falls through to the horizontal drawing. sliderPos is a
// pixel position, not a value.
void GlobalControlsLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                  float sliderPos, float, float, juce::Slider::SliderStyle style,
                                                  juce::Slider& slider)
{
    const float fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    if (style == juce::Slider::LinearVertical)
    {
        const float cx = fx + fw / 2.0f;
        // Keeps the 8-high thumb inside the track. With y = 10, height = 150 and sliderPos = 10, t
        // becomes 14: the thumb covers 10 to 18 and the fill runs from 14 down to 160.
        const float t = sliderPos < fy + 4.0f ? fy + 4.0f : std::min (sliderPos, fy + fh - 4.0f);
        g.setColour (juce::Colour (trackColour));
        g.fillRoundedRectangle (cx - 1.5f, fy, 3.0f, fh, 1.5f);
        g.setColour (juce::Colour (valueColour));
        g.fillRoundedRectangle (cx - 1.0f, t, 2.0f, std::max (fy + fh - t, 0.0f), 1.5f);
        drawThumb (g, { cx - 6.5f, t - 4.0f, 13.0f, 8.0f });
        return;
    }

    // The look is shared by several sliders, so the flag alone is not enough: the component ID
    // picks out the one it applies to.
    const bool dimmed = gateThresholdDimmed && slider.getComponentID() == gateThresholdComponentId;
    const float cy = fy + fh / 2.0f;
    g.setColour (juce::Colour (trackColour));
    g.fillRoundedRectangle (fx, cy - 1.5f, fw, 3.0f, 1.5f);
    g.setColour (juce::Colour (dimmed ? dimmedValueColour : valueColour));
    g.fillRoundedRectangle (fx, cy - 1.0f, std::max (sliderPos - fx, 0.0f), 2.0f, 1.5f);
    if (! dimmed && width > 0)
        drawThumb (g, { sliderPos - 4.0f, cy - 6.5f, 8.0f, 13.0f });
}
} // namespace tamborn64::ui
