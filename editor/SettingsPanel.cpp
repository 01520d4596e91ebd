/*
 * Builds the settings column from two tables and lays it out by walking the second. textRows
 * styles and fills the labels, contents() lists labels and controls in panel order, and
 * layoutSteps refers to that list by index, so these change together. resized() places the
 * children and records where the separators go, which paint() then draws. A scale picked in the
 * combo box goes through uiScaleBoxChanged() to the owner's callback, while setDisplayedUiScale()
 * runs the other way and reports nothing. The input source is tied straight to its parameter by an
 * attachment.
 */
#include "editor/SettingsPanel.h"

#include "editor/PopupPalette.h"
#include "panels/ControlSlots.h"

namespace tamborn64::ui
{
namespace
{
namespace prefs = tamborn64::prefs::UiPreferences;

// ARGB with alpha 0x73, so the line blends with the panel fill and has to be drawn after it.
constexpr juce::uint32 separatorColour = 0x734A3D2C;
constexpr int margin = 16;

struct TextRow
{
    // Used as the index into texts, so the order of the rows does not decide which label is
    // filled.
    SettingsPanel::Text text;
    float fontHeight;
    bool accent, disabled;
    const char* content; // null for the texts the panel sets itself
};

// In panel order; the controls sit between them (see the layout below).
constexpr TextRow textRows[] {
    { SettingsPanel::studioHeading, 20.0f, true, false, "STUDIO" },
    { SettingsPanel::studioSummary, 15.0f, false, false, "Compressors, overdrive, EQ, mic 2" },
    { SettingsPanel::uiScaleHeading, 20.0f, true, false, "UI SCALE" },
    { SettingsPanel::currentScale, 15.0f, false, false, nullptr },
    { SettingsPanel::midiHeading, 20.0f, true, false, "MIDI" },
    { SettingsPanel::midiNote, 15.0f, false, true, "MIDI Learn / Controller Setup\nNot available yet" },
    { SettingsPanel::audioHeading, 20.0f, true, false, "AUDIO" },
    { SettingsPanel::inputSourceHeading, 20.0f, true, false, "INPUT SOURCE" },
    { SettingsPanel::audioNote, 15.0f, false, true, nullptr },
    { SettingsPanel::aboutHeading, 20.0f, true, false, "ABOUT" },
    { SettingsPanel::productName, 16.0f, false, false, "Tamborn 64" },
    { SettingsPanel::version, 15.0f, false, false, nullptr },
    { SettingsPanel::credit, 15.0f, false, false, "Guitar amplifier simulator by Tamborn" },
    { SettingsPanel::trademarkNote, 13.0f, false, false,
      "Tamborn 64 is a name of Tamborn. This product uses no other maker's names or marks." },
};

// The column from the top: a child by its place in contents() (2 the studio button, 5 and 10 the combo
// boxes, the others texts), a gap, or a separator line.
enum Step : int
{
    // Negative, so neither marker can collide with an index into contents().
    gap = -1,
    separator = -2
};
struct LayoutStep
{
    // The height of a separator is not used: it only marks the current y, and the gaps around it
    // make the room.
    int item, height;
};
// The heights add up to 526, within the 528 that a 560 high panel leaves inside its two margins of
// 16. A taller row has to be paid for by a smaller gap or a higher panelHeight. The four
// separators fill separatorY exactly, so a fifth needs a larger array.
constexpr LayoutStep layoutSteps[] {
    { 0, 22 }, { gap, 2 }, { 1, 20 }, { gap, 6 }, { 2, 30 }, { gap, 7 }, { separator, 0 }, { gap, 7 },
    { 3, 22 }, { 4, 20 }, { gap, 6 }, { 5, 30 }, { gap, 7 }, { separator, 0 }, { gap, 7 },
    { 6, 22 }, { gap, 2 }, { 7, 40 }, { separator, 0 }, { gap, 12 },
    { 8, 22 }, { gap, 2 }, { 9, 22 }, { gap, 2 }, { 10, 30 }, { gap, 6 }, { 11, 40 }, { separator, 0 },
    { gap, 12 }, { 12, 22 }, { 13, 22 }, { 14, 20 }, { 15, 20 }, { gap, 4 }, { 16, 40 },
};

// Turns a scale label into its combo box ID, which is the percentage itself. getIntValue() reads
// the leading number, so a label starting with 125 gives 125, and one without a number gives 0 and
// falls back to 100. An ID of 0 would mean "nothing selected" to juce::ComboBox.
int comboIdForChoice (const juce::String& text)
{
    const int percent = text.getIntValue();
    return percent == 75 || percent == 85 || percent == 125 ? percent : 100;
}
} // namespace

SettingsPanel::SettingsPanel (UiScale scale, juce::AudioProcessor::WrapperType wrapperType,
                              juce::AudioProcessorValueTreeState& state)
    : audioNoteText (audioSettingsNote (wrapperType))
{
    setComponentID ("SettingsPanel");
    setOpaque (true);
    setWantsKeyboardFocus (true);
    // The children added below inherit this look-and-feel through their parent.
    setLookAndFeel (&lookAndFeel);

    for (const auto& row : textRows)
    {
        auto& label = texts[(size_t) row.text];
        styleSettingsLabel (label, row.fontHeight, row.accent);
        if (row.content != nullptr)
            label.setText (row.content, juce::dontSendNotification);
        // Disabled marks the notes as inactive text; the label stays visible.
        label.setEnabled (! row.disabled);
    }
    // The visible text holds a line break; the title gives accessibility clients one plain
    // sentence.
    texts[midiNote].setTitle ("MIDI Learn and controller setup, not available yet");
    texts[audioNote].setText (audioNoteText, juce::dontSendNotification);
    texts[audioNote].setTitle (audioNoteText);
    texts[version].setText (makeVersionText(), juce::dontSendNotification);

    studioButton.setButtonText ("Open Studio");
    studioButton.setComponentID ("SettingsStudioButton");
    studioButton.setTitle ("Open Studio");
    studioButton.setTooltip ("Opens the Studio panel: power master, pre and post compressors, overdrive, post EQ, "
                             "slapback and Mic 2 routing.");
    studioButton.setColour (juce::TextButton::textColourOffId, juce::Colour (palette::cream));
    studioButton.setColour (juce::TextButton::textColourOnId, juce::Colour (palette::cream));
    studioButton.setWantsKeyboardFocus (false);
    studioButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The callback is read at click time, so the owner can install it after construction.
    studioButton.onClick = [this] {
        if (onOpenStudio != nullptr)
            onOpenStudio();
    };

    // With percentages as IDs, the selected ID can go straight to uiScaleFromPercent().
    for (const auto& choice : prefs::uiScaleChoiceLabels())
        uiScaleBox.addItem (choice, comboIdForChoice (choice));
    const juce::String scaleDescription ("Interface size. This does not change any audio setting.");
    uiScaleBox.setComponentID ("SettingsUiScaleBox");
    uiScaleBox.setTitle ("UI scale");
    uiScaleBox.setDescription (scaleDescription);
    uiScaleBox.setTooltip (scaleDescription);
    uiScaleBox.onChange = [this] { uiScaleBoxChanged(); };

    // IDs start at 1 because 0 is reserved, so choice index 0 becomes item 1. If the parameter is
    // not a choice, the box stays empty.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter ("inputSource")))
        inputSourceBox.addItemList (choice->choices, 1);
    inputSourceBox.setComponentID ("SettingsInputSourceBox");
    inputSourceBox.setTitle ("Input source");
    inputSourceBox.setTooltip ("Which input feeds the amp. Choose the input your guitar is plugged into; Mono Right "
                               "plays an input-2 guitar in both ears.");

    // Follows the panel order, so contents() decides the stacking as well as the layout.
    for (auto* item : contents())
        addAndMakeVisible (item);

    // Comes after the items are added: the attachment selects the current value by item index, and
    // an empty box would have nothing to select.
    inputSourceAttachment = makeComboBoxAttachment (state, "inputSource", inputSourceBox);

    // The change of size calls resized(), which places the children and fills separatorY before
    // the first paint.
    setSize (panelWidth, panelHeight);
    setDisplayedUiScale (scale);
}

SettingsPanel::~SettingsPanel()
{
    // The look-and-feel is a member, so the component must let go of it before it is destroyed.
    setLookAndFeel (nullptr);
    // The attachment listens to inputSourceBox and has to go while the box still exists.
    inputSourceAttachment.reset();
}

// Only the standalone wrapper type gets the menu text; any other type, an undefined one included,
// gets the host's.
juce::String SettingsPanel::audioSettingsNote (juce::AudioProcessor::WrapperType wrapperType)
{
    return wrapperType == juce::AudioProcessor::wrapperType_Standalone
               ? "Audio device and buffer settings are available from the Standalone Options menu."
               : "Audio device and buffer settings are controlled by the host.";
}

// The leading juce::String makes the joins work on strings, as two character literals cannot be
// added. With version 1.2.3 and code 0x10203 the text is "Version 1.2.3   (0x10203)".
juce::String SettingsPanel::makeVersionText()
{
    return juce::String ("Version ") + JucePlugin_VersionString + "   (0x" + juce::String::toHexString (JucePlugin_VersionCode)
           + ")";
}

void SettingsPanel::styleSettingsLabel (juce::Label& label, float height, bool accent)
{
    label.setFont (makeFont (height, juce::Font::bold));
    label.setColour (juce::Label::textColourId, juce::Colour (accent ? palette::accent : palette::cream));
    label.setJustificationType (juce::Justification::topLeft);
}

// Updates the stored scale, the text, its accessible title and the combo box together. A scale of
// 75 percent reads "Editor is shown at 75%" and selects ID 75. Without dontSendNotification the
// selection would come back through uiScaleBoxChanged().
void SettingsPanel::setDisplayedUiScale (UiScale scale)
{
    shownScale = scale;
    const int percent = prefs::percentFromUiScale (scale);
    texts[currentScale].setText ("Editor is shown at " + juce::String (percent) + "%", juce::dontSendNotification);
    texts[currentScale].setTitle ("UI scale is " + juce::String (percent) + " percent");
    uiScaleBox.setSelectedId (percent, juce::dontSendNotification);
}

void SettingsPanel::uiScaleBoxChanged()
{
    // Going from 100 to 125 passes the test below and is reported; choosing 100 again ends there.
    const auto scale = prefs::uiScaleFromPercent (uiScaleBox.getSelectedId());
    if (scale == shownScale)
        return;
    // The owner applies the scale and closes this pop-up; the texts here stay as they are.
    shownScale = scale;
    // shownScale is already updated, so getDisplayedUiScale() returns the new scale inside the
    // callback.
    if (onUiScaleChanged != nullptr)
        onUiScaleChanged (scale);
}

// Returns pointers to members, with no ownership. An entry inserted in the middle shifts the later
// indices, and layoutSteps must then be renumbered. These are not Text values, which skip the
// controls: audioNote is 8 in texts but 11 here.
std::array<juce::Component*, SettingsPanel::numContents> SettingsPanel::contents()
{
    return { &texts[studioHeading], &texts[studioSummary], &studioButton, &texts[uiScaleHeading], &texts[currentScale],
             &uiScaleBox, &texts[midiHeading], &texts[midiNote], &texts[audioHeading], &texts[inputSourceHeading],
             &inputSourceBox, &texts[audioNote], &texts[aboutHeading], &texts[productName], &texts[version],
             &texts[credit], &texts[trademarkNote] };
}

void SettingsPanel::paint (juce::Graphics& g)
{
    palette::fillFramedPanel (g, *this, palette::popupFill, palette::popupOutline);
    g.setColour (juce::Colour (separatorColour));
    // At the panel's width of 360 each line runs from x 16 for 328 pixels.
    for (int y : separatorY)
        g.fillRect (margin, y, getWidth() - 2 * margin, 1);
}

// Walks layoutSteps once, cutting strips off the top of the area. removeFromTop() gives no more
// than what is left, so in a panel that is too low the last children shrink to nothing instead of
// running over the margin.
void SettingsPanel::resized()
{
    const auto items = contents();
    auto area = getLocalBounds().reduced (margin);
    size_t separators = 0;
    for (const auto& step : layoutSteps)
    {
        // Stores the y without using up height. The first separator lands at 16 + 22 + 2 + 20 + 6
        // + 30 + 7 = 103.
        if (step.item == separator)
            separatorY[separators++] = area.getY();
        else if (step.item == gap)
            area.removeFromTop (step.height);
        else
            items[(size_t) step.item]->setBounds (area.removeFromTop (step.height));
    }
}
} // namespace tamborn64::ui
