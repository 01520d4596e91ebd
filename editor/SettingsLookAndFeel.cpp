/*
 * Draws text buttons, pop-up menus, combo boxes and labels from fixed colours, keeping nothing
 * between calls. Buttons and the combo box's arrow button share one vertical gradient and one
 * outline style. A combo box is painted in two parts: drawComboBox does the box and arrow, while
 * the text is a label that positionComboBoxText places and drawLabel paints. drawLabel chooses
 * between a single line and wrapped text by comparing the label's height with its font.
 */
#include "editor/SettingsLookAndFeel.h"

#include "editor/PopupPalette.h"
#include "panels/ControlSlots.h"

namespace tamborn64::ui
{
namespace
{
constexpr juce::uint32 menuBackground = 0xFF241F1A; // also the base of the button gradient
constexpr juce::uint32 gradientTop = 0xFF342F2A;    // the base brightened by 0.08
constexpr juce::uint32 gradientBottom = 0xFF1A1613;
constexpr juce::uint32 comboFill = 0xFF37332E;
// This and the next two are the accent's red, green and blue at lower alphas: about 18 %, 60 % and
// 28 %.
constexpr juce::uint32 hoverOverlay = 0x2ED98A3D;
constexpr juce::uint32 restingOutline = 0x99D98A3D;
constexpr juce::uint32 menuHighlight = 0x47D98A3D;
constexpr juce::uint32 comboArrow = 0xD9E4D9BD;
constexpr int comboTextLeft = 12, comboArrowWidth = 26;

// A rounded outline is stroked centred on its path, so the area moves in by half a pixel to keep a
// one-pixel line inside: 100 x 30 at the origin becomes 99 x 29 at (0.5, 0.5).
juce::Rectangle<float> outlineArea (float x, float y, float w, float h)
{
    return { x + 0.5f, y + 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f) };
}
} // namespace

// The colour argument is ignored, so a background colour set on a button has no effect. Pressing
// darkens the top of the gradient; hover and press both add the overlay and the full accent
// outline.
void SettingsLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const float w = (float) button.getWidth(), h = (float) button.getHeight();
    const juce::Rectangle<float> area (0.0f, 0.0f, w, h);
    const bool lit = shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown;

    g.setGradientFill (juce::ColourGradient (juce::Colour (shouldDrawButtonAsDown ? menuBackground : gradientTop), w / 2.0f,
                                             0.0f, juce::Colour (gradientBottom), w / 2.0f, h, false));
    g.fillRoundedRectangle (area, 4.0f);
    if (lit)
    {
        g.setColour (juce::Colour (hoverOverlay));
        g.fillRoundedRectangle (area, 4.0f);
    }
    g.setColour (juce::Colour (lit ? palette::accent : restingOutline));
    g.drawRoundedRectangle (outlineArea (0.0f, 0.0f, w, h), 4.0f, 1.0f);
}

juce::Font SettingsLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return makeFont (15.0f, juce::Font::bold);
}

void SettingsLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (juce::Colour (menuBackground));
    g.fillRect (0, 0, width, height);
    g.setColour (juce::Colour (palette::popupOutline));
    g.drawRect (outlineArea (0.0f, 0.0f, (float) width, (float) height), 1.0f);
}

// The unnamed arguments (separator, tick, submenu, shortcut, icon) leave no mark. A text colour
// given by the item wins over the active and inactive colours.
void SettingsLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool isActive,
                                             bool isHighlighted, bool, bool, const juce::String& text,
                                             const juce::String&, const juce::Drawable*, const juce::Colour* textColour)
{
    if (isHighlighted)
    {
        g.setColour (juce::Colour (menuHighlight));
        // Inset by one pixel so that the highlight leaves the item's edge free.
        g.fillRect (area.getX() + 1, area.getY() + 1, std::max (area.getWidth() - 2, 0), std::max (area.getHeight() - 2, 0));
    }
    g.setColour (textColour != nullptr ? *textColour : juce::Colour (isActive ? palette::cream : palette::inactiveText));
    g.setFont (makeFont (15.0f, juce::Font::plain));
    g.drawText (text, area.getX() + 8, area.getY(), std::max (area.getWidth() - 16, 0), area.getHeight(),
                juce::Justification::centredLeft, false);
}

void SettingsLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY,
                                        int buttonW, int buttonH, juce::ComboBox&)
{
    g.setColour (juce::Colour (comboFill));
    g.fillRect (0, 0, width, height);

    const float bx = (float) buttonX, by = (float) buttonY, bw = (float) buttonW, bh = (float) buttonH;
    g.setGradientFill (juce::ColourGradient (juce::Colour (gradientTop), bx + bw / 2.0f, by, juce::Colour (gradientBottom),
                                             bx + bw / 2.0f, by + bh, false));
    g.fillRoundedRectangle (bx, by, bw, bh, 4.0f);
    g.setColour (juce::Colour (restingOutline));
    g.drawRoundedRectangle (outlineArea (bx, by, bw, bh), 4.0f, 1.0f);

    juce::Path arrow;
    arrow.addTriangle (0.0f, 0.0f, 9.0f, 0.0f, 4.5f, 5.0f);
    g.setColour (juce::Colour (comboArrow));
    // Puts the 9 x 5 triangle 6 pixels from the button's right edge. For a button at x 170, 30
    // wide and 28 high it covers x 185 to 194 and y 12 to 17.
    g.fillPath (arrow, juce::AffineTransform::translation (bx + bw - 15.0f, by + bh / 2.0f - 2.0f));
}

juce::Font SettingsLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return makeFont (15.0f, juce::Font::plain);
}

void SettingsLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Leaves the right-hand 26 pixels to the arrow: in a box 200 wide the text runs from 12 to
    // 174.
    label.setBounds (comboTextLeft, 0, std::max (box.getWidth() - comboTextLeft - comboArrowWidth, 0), box.getHeight());
    label.setFont (makeFont (15.0f, juce::Font::plain));
    label.setMinimumHorizontalScale (0.5f);
}

void SettingsLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    auto font = label.getFont();
    const float height = (float) label.getHeight();
    // Wrapping needs room for two lines: at font height 15, a label under 30 high is drawn as one
    // line with an ellipsis. The zero check also protects the division at the end.
    if (font.getHeight() <= 0.0f || height < 2.0f * font.getHeight())
    {
        drawPlainLabel (g, label, true);
        return;
    }

    // A note wraps at word breaks; one that needs more lines than its row holds takes a slightly smaller
    // face (down to three quarters of its own) before it is cut short.
    const auto colour = label.findColour (juce::Label::textColourId);
    const float smallest = font.getHeight() * 0.75f;
    // Shrinks a copy of the font. From 15 the limit is 11.25, so the sizes tried are 15, 14.5 and
    // so on down to 11.5; the first whose wrapped height fits is drawn.
    for (; font.getHeight() >= smallest; font.setHeight (font.getHeight() - 0.5f))
    {
        juce::AttributedString text;
        text.append (label.getText(), font, colour);
        text.setJustification (label.getJustificationType());
        juce::TextLayout layout;
        layout.createLayout (text, (float) label.getWidth());
        if (layout.getHeight() <= height)
        {
            layout.draw (g, label.getLocalBounds().toFloat());
            return;
        }
    }
    // Nothing fitted, so the text goes back to the label's own font, cut to the whole lines that
    // fit: a height of 40 at font 15 allows 2. The scale of 1.0 rules out squeezing the letters.
    g.setColour (colour);
    g.setFont (label.getFont());
    g.drawFittedText (label.getText(), label.getLocalBounds(), label.getJustificationType(),
                      (int) (height / label.getFont().getHeight()), 1.0f);
}
} // namespace tamborn64::ui
