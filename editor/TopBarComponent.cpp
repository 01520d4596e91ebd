/*
 * Lays out, paints and animates the strip at the top of the editor and routes its clicks. The
 * constructor wires the child controls, whose clicks end in preset calls or in callbacks supplied
 * from outside. Layout takes one table of artwork rectangles through a single width-based scale,
 * which painting reuses, so that pictures and click areas stay aligned. A timer polls the
 * processor, turns its levels into segment counts and asks for a repaint; paint only reads those
 * counts and the hover and press indices kept by the mouse handlers. Layout also refills a static
 * list of named rectangles shared by all instances.
 */
#include "editor/TopBarComponent.h"

#include "editor/ArtworkImages.h"
#include "panels/ControlSlots.h"
#include "processor/FactoryPrograms.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <cmath>
#include <iterator>

namespace tamborn64::ui
{
namespace
{
// Sets the meters' fall speed as well as the refresh rate, since meterBallistics decays once per
// tick: from full scale the last segment goes dark after 21 ticks, about 0.9 seconds.
constexpr int timerIntervalMs = 41;
const juce::Colour cream (0xFFE4D9BD);
const juce::Colour transparent (0x00000000);

// Ties go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int roundHalfEven (float value) noexcept { return (int) std::nearbyint (value); }
} // namespace

//==============================================================================
RevertIconButton::RevertIconButton() : juce::Button ("Revert last edit") {}

void RevertIconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.fillAll (juce::Colour (0xFF181817)); // covers the artwork's own icon

    // The margin comes from the height and the circle takes the smaller free side, so the icon
    // stays round and centred in a button of another shape. A 55 x 54 button has a margin of 8.64
    // and a circle 36.72 across.
    const float d = 0.16f * h;
    const float freeW = std::max (w - 2.0f * d, 0.0f), freeH = std::max (h - 2.0f * d, 0.0f);
    const float m = std::min (freeW, freeH);
    const float x0 = d + (freeW - m) * 0.5f, y0 = d + (freeH - m) * 0.5f;
    // The cast selects the withAlpha overload that takes 0..255: 153 is 60 percent opaque while
    // held down, 242 about 95 percent otherwise.
    const auto colour = juce::Colours::white.withAlpha ((juce::uint8) (down ? 153 : 242));
    const float thickness = std::max (0.065f * m, 1.0f);
    g.setColour (colour);
    g.drawEllipse (x0, y0, m, m, thickness);

    // The arrow is laid out in a unit square and scaled before it is moved, so 0..1 maps onto the
    // circle's bounding box. Stroking after the transform keeps its line as thick as the circle's.
    juce::Path arrow;
    arrow.startNewSubPath (0.32f, 0.40f);
    arrow.lineTo (0.60f, 0.40f);
    arrow.cubicTo (0.82f, 0.40f, 0.82f, 0.72f, 0.55f, 0.72f);
    arrow.startNewSubPath (0.45f, 0.27f);
    arrow.lineTo (0.32f, 0.40f);
    arrow.lineTo (0.45f, 0.53f);
    arrow.applyTransform (juce::AffineTransform::scale (m).translated (x0, y0));
    g.strokePath (arrow, juce::PathStrokeType (thickness));

    if (highlighted)
        g.drawRoundedRectangle (1.0f, 1.0f, std::max (w - 2.0f, 0.0f), std::max (h - 2.0f, 0.0f), 3.0f, 1.0f);
}

//==============================================================================
void TopBarComponent::PresetComboBox::showPopup()
{
    // Runs before the base class builds the menu from the box's items, so that a list rebuilt here
    // is the one shown.
    if (onBeforeShowPopup != nullptr)
        onBeforeShowPopup();
    juce::ComboBox::showPopup();
}

juce::Font TopBarComponent::TopBarComboBoxLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return makeFont (fontHeight, juce::Font::plain);
}

void TopBarComponent::TopBarComboBoxLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The previous and next arrows take 60 of the box's 458 artwork pixels at each end.
    const int inset = roundHalfEven ((float) box.getWidth() * 60.0f / 458.0f);
    // A box 229 wide has an inset of 30, which leaves the label the middle 169 pixels.
    label.setBounds (inset, 0, std::max (0, box.getWidth() - 2 * inset), std::max (0, box.getHeight()));
    label.setJustificationType (juce::Justification::centred);
    label.setMinimumHorizontalScale (0.55f);
    label.setFont (getComboBoxFont (box));
    label.setColour (juce::Label::textColourId, box.findColour (juce::ComboBox::textColourId));
    label.setColour (juce::Label::backgroundColourId, transparent);
    label.setColour (juce::Label::outlineColourId, transparent);
}

//==============================================================================
TopBarComponent::TopBarComponent (Tamborn64AudioProcessor& p, std::function<void()> gainClicked,
                                  std::function<void()> settingsClicked)
    : onGainClicked (std::move (gainClicked)), onSettingsClicked (std::move (settingsClicked)), processor (&p)
{
    // The default dialog; it calls through this object, so the function must not be copied out and
    // used after the top bar is gone.
    showFileDialog = [this] (const FileDialog& dialog, FileDialogCallback chosen) { launchFileChooser (dialog, std::move (chosen)); };
    setOpaque (false);
    setComponentID ("TopBarComponent");
    artwork = getTopBarArtwork();

    revertButton.setTooltip ("Undo the last control edit");
    revertButton.setWantsKeyboardFocus (false);
    revertButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    revertButton.onClick = [this] { if (onRevert != nullptr) onRevert(); };
    addAndMakeVisible (revertButton);

    presetBox.setJustificationType (juce::Justification::centred);
    presetBox.setLookAndFeel (&comboLookAndFeel);
    for (auto id : { juce::ComboBox::backgroundColourId, juce::ComboBox::outlineColourId, juce::ComboBox::arrowColourId })
        presetBox.setColour (id, transparent);
    presetBox.setColour (juce::ComboBox::textColourId, cream);
    presetBox.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    presetBox.onChange = [this] { onPresetComboChanged(); };
    presetBox.onBeforeShowPopup = [this] { rebuildPresetList(); };
    presetBox.getProperties().set ("tb64TestName", artworkAreas[0].name);
    addAndMakeVisible (presetBox);

    // The rows live only as long as the constructor: button refers to a member and click is copied
    // into it, so nothing points back into the table afterwards.
    struct ButtonRow
    {
        juce::TextButton& button;
        const char* name;
        const char* tooltip; // also the accessible title and description
        std::function<void()> click;
    };
    const ButtonRow rows[] {
        { previousPresetButton, "previousPresetButton", nullptr, [this] { stepPreset (-1); } },
        { nextPresetButton, "nextPresetButton", nullptr, [this] { stepPreset (1); } },
        { loadPresetButton, "loadPresetButton", "Load user preset", [this] { chooseUserPresetToLoad(); } },
        { savePresetButton, "savePresetButton", "Save current settings as user preset", [this] { chooseUserPresetToSave(); } },
        { deletePresetButton, "deletePresetButton", "Delete selected user preset", [this] { deleteCurrentUserPreset(); } },
        { slidersButton, "slidersButton", "Input / Output gain", [this] { if (onGainClicked != nullptr) onGainClicked(); } },
        { gearButton, "gearButton", "Settings", [this] { if (onSettingsClicked != nullptr) onSettingsClicked(); } },
    };
    for (const auto& row : rows)
    {
        auto& button = row.button;
        button.onClick = row.click;
        button.getProperties().set ("tb64TestName", row.name);
        button.setColour (juce::TextButton::buttonColourId, transparent);
        button.setColour (juce::TextButton::buttonOnColourId, transparent);
        button.setLookAndFeel (&buttonLookAndFeel);
        button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        if (row.tooltip != nullptr)
        {
            button.setTooltip (row.tooltip);
            button.setTitle (row.tooltip);
            button.setDescription (row.tooltip);
        }
        // Only load, save and delete have a painted highlight, so only they report presses and
        // mouse movement. Capturing k by value ties each callback to its own index.
        if (const int k = highlightIndexOf (&button); k >= 0)
        {
            button.onStateChange = [this, k] { trackPress (k); };
            button.addMouseListener (this, false);
        }
        addAndMakeVisible (button);
    }

    deletePresetButton.setEnabled (false);
    rebuildPresetList();
    startTimer (timerIntervalMs);
}

TopBarComponent::~TopBarComponent()
{
    // Detached before the members go: buttonLookAndFeel is declared after the buttons and so is
    // destroyed before them, and JUCE asserts when a look-and-feel is deleted while a component
    // still uses it.
    presetBox.setLookAndFeel (nullptr);
    for (auto* button : { &previousPresetButton, &nextPresetButton, &loadPresetButton, &savePresetButton,
                          &deletePresetButton, &slidersButton, &gearButton })
    {
        button->setLookAndFeel (nullptr);
        button->removeMouseListener (this);
    }
    stopTimer();
    // Drops a dialog that is still open while the other members still exist.
    fileChooser.reset();
}

//==============================================================================
float TopBarComponent::artworkScale() const noexcept
{
    // Width alone sets the scale, for both axes; a width of 1939 gives 1. The height is not
    // consulted.
    return (float) getWidth() / strip.w;
}

juce::Rectangle<float> TopBarComponent::artworkToTopBar (const ArtworkRect& r, float s) noexcept
{
    // The strip's origin is subtracted before scaling, because the rectangles are measured from
    // the corner of the whole picture. At scale 0.5 the gear's { 1469, 375, 66, 54 } becomes {
    // 724, 22, 33, 27 }.
    return { (r.x - strip.x) * s, (r.y - strip.y) * s, r.w * s, r.h * s };
}

juce::Rectangle<int> TopBarComponent::artworkToTopBarRounded (const ArtworkRect& r, float s) noexcept
{
    // Position and size are rounded separately. At scale 0.5 the preset box starts at 379.5, which
    // becomes 380, and is 229 wide.
    const auto f = artworkToTopBar (r, s);
    return { roundHalfEven (f.getX()), roundHalfEven (f.getY()), roundHalfEven (f.getWidth()), roundHalfEven (f.getHeight()) };
}

ArtworkRect TopBarComponent::topBarButtonArtworkArea (int index) noexcept
{
    // artworkAreas rows of load, save, delete, sliders and gear
    constexpr int rows[] { 3, 4, 5, 6, 7 };
    // The empty rectangle makes drawButtonHighlight return without drawing.
    if (index < 0 || index >= (int) std::size (rows))
        return { 0.0f, 0.0f, 0.0f, 0.0f };
    return artworkAreas[rows[index]].rect;
}

std::vector<NamedArea>& TopBarComponent::getNamedAreas()
{
    // A function-local static is built on first use and outlives each top bar, so the areas stay
    // readable after the component is gone.
    static std::vector<NamedArea> areas;
    return areas;
}

void TopBarComponent::setNamedArea (const juce::String& name, juce::Rectangle<int> area)
{
    // Replacing an existing entry keeps names unique, so the linear search in findNamedArea has
    // one possible answer.
    auto& areas = getNamedAreas();
    for (auto& entry : areas)
        if (entry.name == name)
        {
            entry.area = area;
            return;
        }
    areas.push_back ({ name, area });
}

juce::Rectangle<int> TopBarComponent::findNamedArea (const juce::String& name)
{
    for (const auto& entry : getNamedAreas())
        if (entry.name == name)
            return entry.area;
    return {};
}

void TopBarComponent::resized()
{
    const float s = artworkScale();
    // Set before the box gets its bounds, because laying out the box calls positionComboBoxText,
    // which reads this height. The floor of 9 takes over below a width of about 545.
    comboLookAndFeel.fontHeight = std::max (9.0f, 32.0f * (float) getWidth() / strip.w);

    // The order must match the first numControls rows of artworkAreas, since both are walked with
    // the same index.
    juce::Component* const controls[numControls] { &presetBox, &previousPresetButton, &nextPresetButton,
                                                   &loadPresetButton, &savePresetButton, &deletePresetButton,
                                                   &slidersButton, &gearButton, &revertButton };
    for (int i = 0; i < numControls; ++i)
        controls[i]->setBounds (artworkToTopBarRounded (artworkAreas[i].rect, s));
    // The label takes the new font even when the box kept its size.
    if (presetBox.getWidth() > 0 && presetBox.getHeight() > 0)
        presetBox.resized();

    // Clears the list for the whole process, so the top bar laid out last is the one whose areas
    // are found. The table's rows after the controls have no component and are computed from the
    // artwork instead.
    getNamedAreas().clear();
    for (int i = 0; i < (int) std::size (artworkAreas); ++i)
        setNamedArea (artworkAreas[i].name, i < numControls ? controls[i]->getBounds()
                                                            : artworkToTopBarRounded (artworkAreas[i].rect, s));
}

//==============================================================================
float TopBarComponent::meterBallistics (float newLevel, float shownLevel) noexcept
{
    // A negative, infinite or NaN reading counts as silence, so one bad block cannot stick in the
    // shown level. Falling from 2.0 with no new signal gives 1.44, then about 1.04.
    const float n = std::isfinite (newLevel) && newLevel >= 0.0f ? std::min (newLevel, 4.0f) : 0.0f;
    const float o = std::isfinite (shownLevel) ? juce::jlimit (0.0f, 4.0f, shownLevel) : 0.0f;
    return std::max (n, 0.72f * o);
}

int TopBarComponent::meterSegmentsForLevel (float level) noexcept
{
    if (! std::isfinite (level) || level <= 0.0f)
        return 0;
    // Level 1 is a quarter of full scale, about -12 dB, which gives 9.6 and rounds to 10 segments.
    // Level 0.04 is -40 dB and gives 4. The small floor keeps the logarithm finite.
    const float v = juce::jlimit (0.0f, 1.0f, 0.25f * level);
    const float db = 20.0f * std::log10 (std::max (v, 0.000001f));
    return juce::jlimit (0, numMeterRows, roundHalfEven ((std::max (db, -60.0f) + 60.0f) / 60.0f * (float) numMeterRows));
}

void TopBarComponent::timerCallback()
{
    // Only the processor's atomics are read here: the program index and the last block's peaks.
    const int program = processor->getCurrentProgram();
    // Catches a program changed elsewhere, such as by the host. The false is for apply: the
    // processor is already on this program.
    if (program != shownFactoryIndex)
        selectFactoryPreset (program, false);
    shownInputLevel = meterBallistics (processor->getInputLevel(), shownInputLevel);
    shownOutputLevel = meterBallistics (processor->getOutputLevel(), shownOutputLevel);
    inputSegments = meterSegmentsForLevel (shownInputLevel);
    outputSegments = meterSegmentsForLevel (shownOutputLevel);
    repaint();
}

void TopBarComponent::paint (juce::Graphics& g)
{
    if (artwork.isValid())
    {
        // The editor behind is black, so the strip's transparent corners may be copied over black.
        artworkCache.draw (g, getWidth(), getHeight(), 0, [this] (juce::Graphics& cg) {
            cg.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            cg.drawImage (artwork, 0, 0, getWidth(), getHeight(), (int) strip.x, (int) strip.y, (int) strip.w, (int) strip.h);
        });
    }
    else
    {
        g.fillAll (juce::Colour (0xFF131312));
    }

    drawLevelMeter (g, 0, inputSegments);
    drawLevelMeter (g, 1, outputSegments);
    // These indices are shared by highlightIndexOf, trackPress and topBarButtonArtworkArea, and
    // must stay in the same order in all of them.
    for (int k = 0; k < 3; ++k)
        if (k == hoveredButtonIndex || k == pressedButtonIndex)
            drawButtonHighlight (g, topBarButtonArtworkArea (k), k);
}

void TopBarComponent::drawLevelMeter (juce::Graphics& g, int meter, int litSegments) const
{
    // The lit segments are the top rows; the dark cover grows from the bottom row up as the level falls.
    const float s = artworkScale();
    g.setColour (juce::Colour (0xC7000000));
    for (int row = std::max (litSegments, 0); row < numMeterRows; ++row)
    {
        // Both row limits are inclusive pixel positions, hence the added 1: 367 to 370 is 4 pixels
        // high.
        const float top = (float) meterRows[row][0], bottom = (float) meterRows[row][1];
        const auto r = artworkToTopBar ({ meterColumnX[meter], top, meterColumnWidth[meter], bottom - top + 1.0f }, s);
        if (r.getWidth() > 0.0f && r.getHeight() > 0.0f)
            g.fillRect (r);
    }
}

void TopBarComponent::drawButtonHighlight (juce::Graphics& g, const ArtworkRect& area, int index) const
{
    const float s = artworkScale();
    // The inset follows the scaled artwork width: 2.64 pixels on each side for a button 44 wide at
    // scale 1.
    const float d = 0.06f * area.w * s;
    const auto r = artworkToTopBar (area, s).reduced (d);
    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return;
    // A button that is both hovered and pressed takes the stronger pressed look.
    const bool pressed = index == pressedButtonIndex;
    const float corner = std::min (0.3f * r.getHeight(), 6.0f);
    g.setColour (cream.withAlpha ((juce::uint8) (pressed ? 56 : 28)));
    g.fillRoundedRectangle (r, corner);
    g.setColour (cream.withAlpha ((juce::uint8) (pressed ? 140 : 71)));
    g.drawRoundedRectangle (r, corner, std::max (0.03f * r.getHeight(), 1.0f));
}

//==============================================================================
int TopBarComponent::highlightIndexOf (const juce::Component* component) const noexcept
{
    if (component == &loadPresetButton) return 0;
    if (component == &savePresetButton) return 1;
    if (component == &deletePresetButton) return 2;
    return -1;
}

void TopBarComponent::trackPress (int index)
{
    juce::Button* const buttons[] { &loadPresetButton, &savePresetButton, &deletePresetButton };
    // onStateChange also fires for hover changes, so the state is compared with the stored index
    // and only a real press or release repaints. A release clears the index only if it still
    // belongs to this button.
    const bool down = buttons[index]->getState() == juce::Button::buttonDown;
    if (down && pressedButtonIndex != index)
        pressedButtonIndex = index;
    else if (! down && pressedButtonIndex == index)
        pressedButtonIndex = -1;
    else
        return;
    repaint();
}

void TopBarComponent::mouseEnter (const juce::MouseEvent& e)
{
    // The top bar gets its own mouse events here too; entering it or a control without a highlight
    // gives -1 and clears the hover.
    const int k = highlightIndexOf (e.eventComponent);
    if (k == hoveredButtonIndex)
        return;
    hoveredButtonIndex = k;
    repaint();
}

void TopBarComponent::mouseExit (const juce::MouseEvent& e)
{
    // An exit that arrives after another button has been entered is ignored, so it cannot wipe the
    // newer highlight.
    const int k = highlightIndexOf (e.eventComponent);
    if (k != hoveredButtonIndex || k == -1)
        return;
    hoveredButtonIndex = -1;
    repaint();
}
} // namespace tamborn64::ui
