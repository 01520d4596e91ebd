/*
 * Builds the studio's controls from controlTable and ties each one to its parameter by an
 * attachment. The constructor sends each entry to addStudioKnob() or addStudioSwitch(), which
 * create the control and store it in the StudioRow named by the entry. resized() then places the
 * rows by the order in which their controls were stored, so the table decides both the creation
 * order and the left-to-right position. The panel sets no size itself: nothing is placed until the
 * owner gives it one. Closing is left to the owner through callbacks, and the destructor reports
 * the panel's end.
 */
#include "editor/StudioPanel.h"

#include "editor/PopupPalette.h"
#include "panels/ControlSlots.h"

namespace tamborn64::ui
{
namespace
{
constexpr juce::uint32 closeButtonColour = 0xFF2A2118;
// These make up the panel's height: 10 + 20 + 6 + 7 * 103 + 10 = 767. A change to one of them
// needs a matching panelHeight.
constexpr int inset = 10, titleHeight = 20, closeSide = 22, titleGap = 6, rowHeight = 103;
// The main switch ends at x 114, just before the first knob at 120.
constexpr int toggleX = 10, toggleWidth = 104, toggleHeight = 24;
// Five knobs, the most in a row, end at 120 + 4 * 66 + 60 = 444, inside the right inset at 450. A
// caption and its knob take 95 of the row's 103 pixels.
constexpr int knobX = 120, knobPitch = 66, knobWidth = 60, captionHeight = 15, knobHeight = 76;
constexpr int extraTogglePitch = 110;

using Control = StudioPanel::Control;
// Names for the isKnob column, so that the table below reads as words.
constexpr bool knob = true, toggle = false;

// Row 1's knob comes before its switch; in row 7 the two extra switches come after the knobs.
constexpr std::array<Control, StudioPanel::numControls> controlTable { {
    { 0, knob, "POWER MASTER", "ampPowerMaster" },
    { 0, toggle, "Channel Bridge", "ampChannelBridge" },
    { 1, toggle, "Pre Comp", "preCompEnabled" },
    { 1, knob, "THRESH", "preCompThreshold" },
    { 1, knob, "RATIO", "preCompRatio" },
    { 1, knob, "ATTACK", "preCompAttack" },
    { 1, knob, "RELEASE", "preCompRelease" },
    { 1, knob, "MAKEUP", "preCompMakeup" },
    { 2, toggle, "Overdrive", "odEnabled" },
    { 2, knob, "DRIVE", "odDrive" },
    { 2, knob, "TONE", "odTone" },
    { 2, knob, "LEVEL", "odLevel" },
    { 3, toggle, "Post EQ", "postEqEnabled" },
    { 3, knob, "LOW CUT", "postEqHighPass" },
    { 3, knob, "LOW-MID", "postEqLowMid" },
    { 3, knob, "ATTACK", "postEqAttack" },
    { 3, knob, "SHELF", "postEqShelf" },
    { 3, knob, "MATCH", "toneMatchAmount" },
    { 4, toggle, "Post Comp", "postCompEnabled" },
    { 4, knob, "THRESH", "postCompThreshold" },
    { 4, knob, "RATIO", "postCompRatio" },
    { 4, knob, "ATTACK", "postCompAttack" },
    { 4, knob, "RELEASE", "postCompRelease" },
    { 4, knob, "MAKEUP", "postCompMakeup" },
    { 5, toggle, "Slapback", "slapbackEnabled" },
    { 5, knob, "TIME", "slapbackTimeMs" },
    { 5, knob, "MIX", "slapbackMix" },
    { 5, knob, "REPEATS", "slapbackFeedback" },
    { 5, knob, "REVERB", "cabinetRoomLevelDb" },
    { 6, toggle, "Mic 1", "cabinetMic1Enabled" },
    { 6, knob, "MIC 1 PAN", "cabinetMic1Pan" },
    { 6, knob, "MIC 2 PAN", "cabinetMic2Pan" },
    { 6, toggle, "Mic 2", "cabinetMic2Enabled" },
    { 6, toggle, "Stereo Out", "cabinetMicStereo" },
} };

// Shared by main and extra switches, so both can be found by parameter ID in the same way.
void styleToggle (juce::ToggleButton& button, const juce::String& parameterId, const juce::String& caption)
{
    button.setButtonText (caption);
    button.setComponentID (parameterId);
    button.setName (parameterId);
    button.setTitle (caption);
    button.setColour (juce::ToggleButton::textColourId, juce::Colour (palette::cream));
}
} // namespace

// The table has static storage, so the reference stays valid after a panel is gone.
const std::array<StudioPanel::Control, StudioPanel::numControls>& StudioPanel::getControlTable()
{
    return controlTable;
}

// Keeps a pointer to the state, and the attachments keep using its parameters, so the state must
// outlive the panel.
StudioPanel::StudioPanel (juce::AudioProcessorValueTreeState& s) : state (&s)
{
    setComponentID ("StudioPanel");
    // Opaque means that paint() has to cover the whole area, as JUCE draws nothing behind the
    // panel.
    setOpaque (true);

    palette::styleHeading (title, "STUDIO");
    addAndMakeVisible (title);

    closeButton.setButtonText ("X");
    closeButton.setComponentID ("studioCloseButton");
    closeButton.getProperties().set ("tb64TestName", "studioCloseButton");
    closeButton.setTooltip ("Close the Studio panel");
    closeButton.setColour (juce::TextButton::buttonColourId, juce::Colour (closeButtonColour));
    closeButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (closeButtonColour));
    closeButton.setColour (juce::TextButton::textColourOffId, juce::Colour (palette::cream));
    closeButton.setColour (juce::TextButton::textColourOnId, juce::Colour (palette::cream));
    closeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    closeButton.setWantsKeyboardFocus (false);
    // The owner's close destroys this panel and the button inside this call; nothing here is used after it.
    closeButton.onClick = [this] {
        if (onCloseClicked != nullptr)
            onCloseClicked();
    };
    addAndMakeVisible (closeButton);

    // Within a row the first switch becomes the main one and later ones are extras: in row 6 "Mic
    // 1" is the main switch, "Mic 2" and "Stereo Out" are extras. The row number is used as an
    // index without a check, so it must stay within 0 to 6.
    for (const auto& c : controlTable)
    {
        auto& row = rows[(size_t) c.row];
        if (c.isKnob)
            addStudioKnob (row, c.parameterId, c.caption);
        else
            addStudioSwitch (row, c.parameterId, c.caption);
    }
}

// The report goes out while the members are still alive, so the receiver can compare the pointer
// with the panel it holds. The click handler captures this and is cleared before the button is
// destroyed.
StudioPanel::~StudioPanel()
{
    if (onPanelDestroyed != nullptr)
        onPanelDestroyed (this);
    closeButton.onClick = nullptr;
}

// Adds one slider, one attachment and one caption to the row's three lists. resized() pairs knobs
// and captions by index, so a knob must not be added without its caption.
void StudioPanel::addStudioKnob (StudioRow& row, const juce::String& parameterId, const juce::String& caption)
{
    auto slider = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    // The value box takes 16 of the knob's 76 pixels, which leaves a 60 by 60 square for the dial.
    // The false keeps the box editable.
    slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, knobWidth, 16);
    // The ID tells apart knobs that share a caption, such as the three called "ATTACK".
    slider->setName (parameterId);
    slider->setTitle (caption);
    slider->setDescription (caption);
    slider->setColour (juce::Slider::textBoxTextColourId, juce::Colour (palette::cream));
    slider->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider->setVelocityBasedMode (false);
    addAndMakeVisible (*slider);

    // The parameter's range, its value text in the box (typed values too) and double-click to its default.
    row.knobAttachments.push_back (makeSliderAttachment (*state, parameterId.toRawUTF8(), *slider));
    // The attachment refers to the slider object, not to this pointer. The slider lives on the
    // heap, so neither the move nor a growing vector changes its address.
    row.knobs.push_back (std::move (slider));

    auto label = std::make_unique<juce::Label>();
    label->setText (caption, juce::dontSendNotification);
    label->setJustificationType (juce::Justification::centred);
    label->setFont (makeFont (11.0f, juce::Font::plain));
    label->setColour (juce::Label::textColourId, juce::Colour (palette::cream));
    // Mouse events over the caption go to what lies behind it.
    label->setInterceptsMouseClicks (false, false);
    label->setMinimumHorizontalScale (0.5f); // "POWER MASTER" is wider than its knob: narrowed, not cut
    addAndMakeVisible (*label);
    row.knobLabels.push_back (std::move (label));
}

// Fills the row's main switch on the first call and adds an extra one on each later call. Knobs do
// not count, so row 0, whose knob comes first, still gets "Channel Bridge" as its main switch.
void StudioPanel::addStudioSwitch (StudioRow& row, const juce::String& parameterId, const juce::String& caption)
{
    if (! row.mainToggleHasParameter)
    {
        styleToggle (row.mainToggle, parameterId, caption);
        addAndMakeVisible (row.mainToggle);
        row.mainToggleHasParameter = true;
        row.mainToggleAttachment = makeButtonAttachment (*state, parameterId.toRawUTF8(), row.mainToggle);
        return;
    }
    // On the heap for the same reason as the knobs: the attachment needs a button whose address
    // does not change when the vector grows.
    auto extra = std::make_unique<juce::ToggleButton>();
    styleToggle (*extra, parameterId, caption);
    addAndMakeVisible (*extra);
    row.extraToggleAttachments.push_back (makeButtonAttachment (*state, parameterId.toRawUTF8(), *extra));
    row.extraToggles.push_back (std::move (extra));
}

void StudioPanel::paint (juce::Graphics& g)
{
    palette::fillFramedPanel (g, *this, palette::studioFill, palette::studioOutline);
    g.setColour (juce::Colour (palette::studioOutline));
    // At y 32 the line lies in the gap between the title, which ends at 30, and the first row,
    // which starts at 36.
    g.drawLine ((float) inset, 32.0f, (float) (getWidth() - inset), 32.0f, 1.0f);
}

// Places the title line, then cuts one strip per row. The positions follow from the constants
// above; only the title and the close button depend on the panel's width.
void StudioPanel::resized()
{
    auto inner = getLocalBounds().reduced (inset);
    const int w = inner.getWidth();
    const auto titleRow = inner.removeFromTop (titleHeight);
    // The button is 2 pixels higher than the title row, so centring moves it up by one: y is 10 +
    // (20 - 22) / 2 = 9. At a width of 460 its x is 10 + 440 - 22 = 428.
    closeButton.setBounds (inset + w - closeSide, inset + (titleRow.getHeight() - closeSide) / 2, closeSide, closeSide);
    // The title stops where the button begins; the max keeps its width from going negative in a
    // very narrow panel.
    title.setBounds (inset, inset, std::max (w - closeSide, 0), titleRow.getHeight());
    inner.removeFromTop (titleGap);

    for (auto& row : rows)
    {
        // Rows start at 36, 139, 242 and so on, and the seventh ends at 757, on the bottom inset.
        const int y = inner.removeFromTop (rowHeight).getY();
        row.mainToggle.setBounds (toggleX, y + 2, toggleWidth, toggleHeight);
        int x = knobX;
        for (size_t k = 0; k < row.knobs.size(); ++k, x += knobPitch)
        {
            row.knobLabels[k]->setBounds (x, y + 2, knobWidth, captionHeight);
            row.knobs[k]->setBounds (x, y + 19, knobWidth, knobHeight);
        }
        // x carries on from the knob loop, so the extras start one pitch after the last knob: with
        // two knobs at 120 + 2 * 66 = 252.
        for (auto& extra : row.extraToggles)
        {
            extra->setBounds (x, y + 17, toggleWidth, toggleHeight);
            x += extraTogglePitch;
        }
    }
}
} // namespace tamborn64::ui
