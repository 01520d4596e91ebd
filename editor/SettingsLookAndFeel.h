#pragma once

#include "editor/GlobalControlsLookAndFeel.h"

namespace tamborn64::ui
{
// The settings pop-up: its call-out box, gradient buttons with an orange outline, combo boxes with an
// arrow area and dark menus, and labels as plain text.
class SettingsLookAndFeel : public PopupBoxLookAndFeel
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // One line, ended by an ellipsis when too wide. A label at least two lines of its font high (the
    // panel's notes) wraps within its height instead, at its own line breaks too.
    void drawLabel (juce::Graphics&, juce::Label&) override;
};
} // namespace tamborn64::ui
