/*
 * Runs the cabinet page: level dials, microphone and room boxes, reverb values, a cabinet photo
 * and a strip for loading an impulse response. Positions are kept in units of the 1485 x 504
 * artwork and pass through ArtGeometry for both layout and painting, so controls and drawing stay
 * aligned. Parameter values live in JUCE controls bound by attachments; paint() reads them and
 * draws over a cached background. Clicking a reverb row opens an editor box with its own slider on
 * the same parameter. A background thread crops and shrinks the photos and posts them to the panel
 * on the message thread.
 */
#include "panels/CabinetPanel.h"

#include "editor/ArtworkDrawing.h"
#include "editor/ArtworkImages.h"
#include "editor/EditorLayout.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tamborn64::ui
{
namespace
{
using layout::roundToEven;

constexpr float pi = juce::MathConstants<float>::pi;
// 225 to 495 degrees clockwise, a sweep of 270 with the middle value at 360.
constexpr float dialStartAngle = 1.25f * pi;
constexpr float dialEndAngle = 2.75f * pi;
constexpr float artUnitsWide = 1485.0f;
constexpr float artAspect = 2.9464285f;    // 1485 / 504
constexpr float stripShare = 0.06746032f;  // 34 of 504 units
constexpr int numModels = 4;
constexpr int maxPhotoSide = 512;

const juce::Colour cream (0xFFE4D9BD);
const juce::Colour orange (0xFFD98A3D);
const juce::Colour menuBackground (0xFF23201D);
const juce::Colour labelText (0xFF9D9179);
const juce::Colour textShadow (0xBF000000);

// Tables in units of the 1485 x 504 artwork.
struct LevelKnobRow
{
    const char* parameterId;
    float cx, cy, radius;
    ArtworkRect value;
};
constexpr LevelKnobRow levelKnobTable[3] {
    { "cabinetLevelDb", 127.5f, 258.0f, 62.0f, { 72.5f, 347.1f, 108.3f, 31.7f } },
    { "cabinetMic1LevelDb", 972.6f, 340.0f, 51.0f, { 933.0f, 396.1f, 84.9f, 33.8f } },
    { "cabinetMic2LevelDb", 1104.0f, 340.0f, 51.0f, { 1060.6f, 399.5f, 84.9f, 30.4f } },
};

struct MicBoxRow
{
    const char* parameterId;
    ArtworkRect rect;
};
constexpr MicBoxRow micBoxTable[4] {
    { "cabinetMic1Choice", { 922.6f, 176.0f, 104.2f, 35.9f } },
    { "cabinetMic1Pos", { 922.6f, 247.7f, 104.2f, 35.2f } },
    { "cabinetMic2Choice", { 1052.3f, 176.0f, 103.5f, 35.9f } },
    { "cabinetMic2Pos", { 1052.3f, 247.7f, 103.5f, 35.2f } },
};

// Plain integers, because a kind is stored and passed as int; formatReverbValue() treats a kind it
// does not know as hertz.
enum ReverbKind
{
    milliseconds = 0,
    seconds = 1,
    hertz = 2,
    percent = 3
};

struct ReverbRowSpec
{
    const char* parameterId;
    float y;
    int kind;
    const char* caption;
};
constexpr float reverbRowX = 1326.3f, reverbRowW = 115.6f, reverbRowH = 32.0f;
// The index into this table is the row number used by reverbRows, popupRow and the bounds
// functions. The rows are not evenly spaced: after DIFFUSION the next one lies 77.9 units lower
// instead of about 37, so y cannot be computed from the index.
constexpr ReverbRowSpec reverbRowTable[7] {
    { "cabinetReverbPreDelay", 139.4f, milliseconds, "PRE-DELAY" },
    { "cabinetReverbDecayTime", 176.0f, seconds, "DECAY TIME" },
    { "cabinetReverbDampingHigh", 212.5f, hertz, "DAMPING HIGH" },
    { "cabinetReverbDampingLow", 249.8f, hertz, "DAMPING LOW" },
    { "cabinetReverbDiffusion", 286.4f, percent, "DIFFUSION" },
    { "cabinetReverbHighPass", 364.3f, hertz, "HIGH-PASS" },
    { "cabinetReverbLowPass", 400.9f, hertz, "LOW-PASS" },
};

constexpr ArtworkRect modelBoxRect { 645.9f, 183.6f, 213.9f, 38.6f };
constexpr ArtworkRect previousArrowRect { 263.0f, 256.0f, 44.0f, 46.0f };
constexpr ArtworkRect nextArrowRect { 570.0f, 256.0f, 44.0f, 46.0f };
constexpr ArtworkRect roomBoxRect { 1326.3f, 118.5f, 115.6f, 17.0f };
constexpr ArtworkRect closeCrossRect { 1392.0f, 8.0f, 51.0f, 52.0f };
constexpr ArtworkRect photoWindowRect { 269.6f, 162.0f, 337.8f, 240.0f };
constexpr float photoWindowCorner = 8.0f;
// Share of the window's width a model's photo may fill, by model index; the third cabinet is kept
// narrower.
constexpr float photoWidthFactors[numModels] { 1.0f, 1.0f, 0.66f, 1.0f };

// Strip controls, in units from the art's left edge and the strip's top.
constexpr ArtworkRect loadIrRect { 6.0f, 4.0f, 92.0f, 22.0f };
constexpr ArtworkRect resetIrRect { 104.0f, 4.0f, 96.0f, 22.0f };
constexpr ArtworkRect irLabelRect { 210.0f, 6.0f, 320.0f, 18.0f };

// The order is the model index that cabinetPhotos and photoWidthFactors share, and the number of
// names has to equal numModels for the arrows to reach them all.
const juce::StringArray& getCabinetModelNames()
{
    // A multiplication sign and an em dash in the second name.
    static const juce::StringArray names { juce::String ("Classic 4x12 V30"),
                                           juce::String (juce::CharPointer_UTF8 ("Vintage 4\xc3\x97" "12 \xe2\x80\x94 Greenbacks")),
                                           juce::String ("Vintage 2x12 Alnico"), juce::String ("Modern 4x12 V30") };
    return names;
}

const juce::StringArray& getMicrophoneNames()
{
    static const juce::StringArray names { "SM57", "R121", "MD421" };
    return names;
}

const juce::StringArray& getMicPositionNames()
{
    static const juce::StringArray names { "On Axis", "Off Axis", "Edge" };
    return names;
}

const juce::StringArray& getRoomNames()
{
    static const juce::StringArray names { "Off", "Plate", "Long Plate", "Chamber" };
    return names;
}

// An ID other than the room and the two positions falls through to the microphone names.
const juce::StringArray& choicesFor (const juce::String& parameterId)
{
    if (parameterId == "cabinetRoomChoice")
        return getRoomNames();
    if (parameterId == "cabinetMic1Pos" || parameterId == "cabinetMic2Pos")
        return getMicPositionNames();
    return getMicrophoneNames();
}

void addItems (juce::ComboBox& box, const juce::StringArray& names)
{
    // Item IDs start at 1, since 0 means no selection in a JUCE combo box.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].isNotEmpty()) // an empty name keeps its ID slot
            box.addItem (names[i], i + 1);
}

// The mapping from the 1485-unit artwork onto a component of a given width.
struct ArtGeometry
{
    // The art does not span the whole width: at 1489 pixels it starts at 39 and is 1451.5 - 39 =
    // 1412.5 wide, which gives u = 0.951 pixels per unit and a height of about 479. A width of 0
    // makes all four fields 0, so mapped rectangles collapse to nothing.
    explicit ArtGeometry (int width) noexcept
    {
        const float s = (float) width / 1489.0f;
        artLeft = std::min (1451.5f * s, 39.0f * s);
        artW = std::max (std::max (1451.5f * s, 39.0f * s) - artLeft, 0.0f);
        u = artW / artUnitsWide;
        artH = artW / artAspect;
    }

    juce::Rectangle<float> map (const ArtworkRect& r) const noexcept
    {
        return { artLeft + r.x * u, r.y * u, r.w * u, r.h * u };
    }

    juce::Point<float> map (float x, float y) const noexcept { return { artLeft + x * u, y * u }; }

    // Each coordinate rounded on its own.
    static juce::Rectangle<int> rounded (juce::Rectangle<float> r) noexcept
    {
        // Width is rounded separately from x, so a size does not depend on where the control sits:
        // x 10.4 with width 20.4 becomes 10 and 20, although the right edge 30.8 would round to
        // 31.
        return { roundToEven (r.getX()), roundToEven (r.getY()), roundToEven (r.getWidth()), roundToEven (r.getHeight()) };
    }

    juce::Rectangle<float> stripRect (const ArtworkRect& r) const noexcept
    {
        // Adds artH because the strip hangs below the picture and its y values start at the
        // strip's own top.
        return { artLeft + r.x * u, artH + r.y * u, r.w * u, r.h * u };
    }

    float artLeft = 0.0f, artW = 0.0f, u = 0.0f, artH = 0.0f;
};

void drawShadowedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float shadowOffset)
{
    g.setColour (textShadow);
    g.drawText (text, area.translated (0.0f, shadowOffset), juce::Justification::centred, false);
    g.setColour (cream);
    g.drawText (text, area, juce::Justification::centred, false);
}

const juce::Image& emptyPhoto()
{
    // One transparent pixel rather than a null image, whose 0 x 0 size would leave paint() with no
    // aspect ratio to compute.
    static const juce::Image image (juce::Image::ARGB, 1, 1, true);
    return image;
}
} // namespace

//==============================================================================
// A prepared photo on its way from the loader to the panel; dropped when the panel is gone.
class CabinetPanel::PhotoMessage : public juce::MessageManager::MessageBase
{
public:
    // The object is created with new and posted; from then on the message queue holds the
    // reference and releases it after delivery.
    PhotoMessage (juce::Component::SafePointer<CabinetPanel> target, int photoIndex, juce::Image photoToDeliver)
        : panel (std::move (target)), index (photoIndex), photo (std::move (photoToDeliver))
    {
    }

    void messageCallback() override
    {
        // Runs on the message thread. The safe pointer has turned null if the panel was deleted
        // while the message was waiting.
        if (auto* p = panel.getComponent())
            p->deliverCabinetPhoto (index, photo);
    }

private:
    juce::Component::SafePointer<CabinetPanel> panel;
    int index;
    juce::Image photo;
};

// The row outline follows the keyboard focus, which can leave a row without anything else repainting.
class CabinetPanel::FocusRepainter : private juce::FocusChangeListener
{
public:
    explicit FocusRepainter (CabinetPanel& p) : panel (p) { juce::Desktop::getInstance().addFocusChangeListener (this); }
    ~FocusRepainter() override { juce::Desktop::getInstance().removeFocusChangeListener (this); }

private:
    // Finds the row whose button, or a child of it, holds the focus, with -1 for none, and
    // repaints just when that row changes, so focus moving between other controls causes no
    // painting.
    void globalFocusChanged (juce::Component* focused) override
    {
        int row = -1;
        for (int i = 0; i < (int) panel.reverbRows.size(); ++i)
        {
            auto& button = panel.reverbRows[(size_t) i].button;
            if (focused != nullptr && (focused == &button || button.isParentOf (focused)))
                row = i;
        }
        if (row != focusedRow)
        {
            focusedRow = row;
            panel.repaint();
        }
    }

    CabinetPanel& panel;
    int focusedRow = -1;
};

//==============================================================================
CabinetPanel::CabinetPanel (Tamborn64AudioProcessor& p) : processor (p)
{
    auto& state = processor.parameters;

    for (size_t i = 0; i < levelKnobs.size(); ++i)
    {
        auto& slider = levelKnobs[i].slider;
        slider.setLookAndFeel (&knobLookAndFeel);
        slider.setRotaryParameters (dialStartAngle, dialEndAngle, true);
        // The dial and its printed level are drawn by the panel, so a change of value has to
        // repaint the panel and not the slider alone.
        setRepaintOnValueChange (slider, *this);
        addAndMakeVisible (slider);
        levelKnobs[i].attachment = makeSliderAttachment (state, levelKnobTable[i].parameterId, slider);
    }

    for (size_t i = 0; i < micBoxes.size(); ++i)
    {
        auto& box = micBoxes[i];
        // Items go in before the attachment, which can select only an item that is there.
        addItems (box, choicesFor (micBoxTable[i].parameterId));
        styleArtworkCombo (box);
        addAndMakeVisible (box);
        micAttachments[i] = makeComboBoxAttachment (state, micBoxTable[i].parameterId, box);
    }

    for (size_t i = 0; i < reverbRows.size(); ++i)
    {
        auto& row = reverbRows[i];
        const auto& spec = reverbRowTable[i];
        // This slider is the page's live copy of the parameter: paint() prints its value, and an
        // edit in the pop-up comes back to it through the parameter.
        row.slider.setLookAndFeel (&knobLookAndFeel);
        row.slider.setInterceptsMouseClicks (false, false); // edited in the pop-up, never dragged on the page
        row.slider.setWantsKeyboardFocus (false);
        setRepaintOnValueChange (row.slider, *this);
        addAndMakeVisible (row.slider);
        row.attachment = makeSliderAttachment (state, spec.parameterId, row.slider);

        row.button.setComponentID ("reverbValueRow");
        row.button.setName (spec.parameterId);
        row.button.setTitle (spec.caption);
        row.button.setTooltip (spec.caption);
        row.button.setButtonText ({});
        row.button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        row.button.setLookAndFeel (&invisibleButtonLookAndFeel);
        row.button.onClick = [this, r = (int) i] { toggleReverbPopup (r); };
        addAndMakeVisible (row.button); // above its slider, so it takes the clicks
    }

    addItems (cabinetModelBox, getCabinetModelNames());
    styleArtworkCombo (cabinetModelBox);
    cabinetModelBox.onChange = [this]
    {
        // With nothing selected the index is -1 and the previous photo stays on show.
        const int index = cabinetModelBox.getSelectedItemIndex();
        if (index >= 0)
            cabinetIndex = index;
        repaint();
    };
    addAndMakeVisible (cabinetModelBox);
    cabinetModelAttachment = makeComboBoxAttachment (state, "cabinetModelIndex", cabinetModelBox);

    addItems (roomBox, getRoomNames());
    styleArtworkCombo (roomBox);
    // These two calls replace what styleArtworkCombo() has just set, so they have to follow it.
    roomBox.setJustificationType (juce::Justification::centred);
    roomBox.setLookAndFeel (&roomComboLookAndFeel);
    addAndMakeVisible (roomBox);
    roomAttachment = makeComboBoxAttachment (state, "cabinetRoomChoice", roomBox);

    closeButton.setButtonText ({});
    closeButton.setWantsKeyboardFocus (false);
    closeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    closeButton.setLookAndFeel (&invisibleButtonLookAndFeel);
    closeButton.onClick = [this]
    {
        if (onCloseRequested)
            onCloseRequested();
    };
    addAndMakeVisible (closeButton);

    const std::pair<juce::TextButton*, int> arrows[] { { &previousCabinetButton, -1 }, { &nextCabinetButton, 1 } };
    for (auto [arrow, delta] : arrows)
    {
        arrow->setLookAndFeel (&arrowLookAndFeel);
        arrow->setWantsKeyboardFocus (false);
        arrow->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        arrow->onClick = [this, d = delta] { stepCabinetModel (d); };
        addAndMakeVisible (*arrow);
    }

    // Reads the model straight from the box, so the first paint has the right photo whether or not
    // onChange has run by now; no selection becomes model 0.
    cabinetIndex = juce::jlimit (0, numModels - 1, cabinetModelBox.getSelectedItemIndex());

    loadIrButton.setButtonText ("LOAD IR...");
    resetIrButton.setButtonText ("RESET");
    for (auto* button : { &loadIrButton, &resetIrButton })
    {
        button->setWantsKeyboardFocus (false);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button->setLookAndFeel (&irButtonLookAndFeel);
        addAndMakeVisible (*button);
    }
    loadIrButton.onClick = [this] { chooseImpulseResponseFile(); };
    resetIrButton.onClick = [this] { resetImpulseResponse(); };

    irNameLabel.setJustificationType (juce::Justification::centredLeft);
    irNameLabel.setColour (juce::Label::textColourId, labelText);
    addAndMakeVisible (irNameLabel);
    updateIrLabel();

    focusRepainter = std::make_unique<FocusRepainter> (*this);

    // Started last. Finished photos arrive as posted messages, so they are handled once control is
    // back in the message loop.
    if (! imageLoadThread.isThreadRunning())
        imageLoadThread.startThread (juce::Thread::Priority::normal);
}

CabinetPanel::~CabinetPanel()
{
    // The pop-up box uses this panel's look-and-feel and overlay, so it goes while both are
    // intact.
    closeReverbPopup();
    // Never killed: the loader looks for the request between and inside its steps.
    imageLoadThread.stopThread (-1);

    // Clears the pointers in the controls before the look-and-feel members they refer to can be
    // destroyed.
    for (auto& knob : levelKnobs)
        knob.slider.setLookAndFeel (nullptr);
    for (auto& box : micBoxes)
        box.setLookAndFeel (nullptr);
    cabinetModelBox.setLookAndFeel (nullptr);
    roomBox.setLookAndFeel (nullptr);
    for (auto& row : reverbRows)
    {
        row.button.setLookAndFeel (nullptr);
        row.slider.setLookAndFeel (nullptr);
    }
    for (auto* button : { &closeButton, &loadIrButton, &resetIrButton, &previousCabinetButton, &nextCabinetButton })
        button->setLookAndFeel (nullptr);

    for (auto& photo : cabinetPhotos)
        photo = {};
}

void CabinetPanel::styleArtworkCombo (juce::ComboBox& box)
{
    box.setLookAndFeel (&comboLookAndFeel);
    box.setJustificationType (juce::Justification::centredLeft);
    for (auto id : { juce::ComboBox::backgroundColourId, juce::ComboBox::outlineColourId, juce::ComboBox::arrowColourId,
                     juce::ComboBox::focusedOutlineColourId })
        box.setColour (id, juce::Colours::transparentBlack);
    box.setColour (juce::ComboBox::textColourId, cream);
}

int CabinetPanel::getPreferredHeight (int width)
{
    return layout::cabinetPageHeight (width);
}

float CabinetPanel::artworkUnit() const noexcept
{
    return ArtGeometry (getWidth()).u;
}

// The picture's area without the strip underneath. Before the panel has a size, the component's
// own height is returned instead of the computed one.
juce::Rectangle<float> CabinetPanel::getArtworkBounds() const
{
    const ArtGeometry geometry (getWidth());
    const float height = geometry.artW > 0.0f && getHeight() > 0 ? geometry.artH : (float) getHeight();
    return { geometry.artLeft, 0.0f, geometry.artW, height };
}

juce::Rectangle<int> CabinetPanel::getReverbRowBounds (int row) const
{
    if (row < 0 || row >= (int) reverbRows.size())
        return {};
    const ArtGeometry geometry (getWidth());
    // At width 1489 row 0 comes to x 1301, y 133 and 110 x 30 pixels. The button, the slider, the
    // outline and the pop-up's target all take this rectangle, so they stay together.
    return ArtGeometry::rounded (geometry.map (ArtworkRect { reverbRowX, reverbRowTable[row].y, reverbRowW, reverbRowH }));
}

bool CabinetPanel::isPointInReverbRows (juce::Point<float> point) const
{
    for (int row = 0; row < (int) reverbRows.size(); ++row)
        if (getReverbRowBounds (row).toFloat().contains (point))
            return true;
    return false;
}

void CabinetPanel::stepCabinetModel (int delta)
{
    const int current = juce::jlimit (0, numModels - 1, cabinetModelBox.getSelectedItemIndex());
    // The second modulo keeps the result positive when stepping back: from 0 with -1 the sum is
    // -1, then -1 + 4 = 3, the last model. From 3 with +1 it wraps to 0.
    const int next = ((current + delta) % numModels + numModels) % numModels;
    // IDs are index + 1. The synchronous notification runs onChange, which updates cabinetIndex
    // before this call returns.
    cabinetModelBox.setSelectedId (next + 1, juce::sendNotificationSync);
    repaint();
}

void CabinetPanel::resized()
{
    // An open pop-up was sized and placed for the old scale, so it is closed rather than moved.
    closeReverbPopup();

    const ArtGeometry geometry (getWidth());
    const float u = geometry.u;
    // The label fonts first, so that the boxes place their text with them as they are laid out.
    comboLookAndFeel.fontHeight = std::max (19.0f * u, 8.0f);
    roomComboLookAndFeel.fontHeight = std::max (15.0f * u, 8.0f);

    // The knob components are 5 % larger than the dials drawn over them.
    for (size_t i = 0; i < levelKnobs.size(); ++i)
    {
        const auto& row = levelKnobTable[i];
        // At 0.951 pixels per unit the large dial of radius 62 gets a slider of 124 pixels, so a
        // press on the very rim still hits it.
        const float side = 2.0f * row.radius * 1.05f * u;
        const auto centre = geometry.map (row.cx, row.cy);
        levelKnobs[i].slider.setBounds (ArtGeometry::rounded ({ centre.x - side / 2.0f, centre.y - side / 2.0f, side, side }));
    }

    for (size_t i = 0; i < micBoxes.size(); ++i)
        micBoxes[i].setBounds (ArtGeometry::rounded (geometry.map (micBoxTable[i].rect)));

    for (int i = 0; i < (int) reverbRows.size(); ++i)
    {
        const auto bounds = getReverbRowBounds (i);
        reverbRows[(size_t) i].button.setBounds (bounds);
        reverbRows[(size_t) i].slider.setBounds (bounds);
    }

    cabinetModelBox.setBounds (ArtGeometry::rounded (geometry.map (modelBoxRect)));
    previousCabinetButton.setBounds (ArtGeometry::rounded (geometry.map (previousArrowRect)));
    nextCabinetButton.setBounds (ArtGeometry::rounded (geometry.map (nextArrowRect)));
    roomBox.setBounds (ArtGeometry::rounded (geometry.map (roomBoxRect)));
    closeButton.setBounds (ArtGeometry::rounded (geometry.map (closeCrossRect)));

    loadIrButton.setBounds (ArtGeometry::rounded (geometry.stripRect (loadIrRect)));
    resetIrButton.setBounds (ArtGeometry::rounded (geometry.stripRect (resetIrRect)));
    irNameLabel.setBounds (ArtGeometry::rounded (geometry.stripRect (irLabelRect)));
    irNameLabel.setFont (makeFont (std::max (11.0f * u, 8.0f), 0));

    // A box whose size did not change still takes the new font.
    for (auto* box : { &micBoxes[0], &micBoxes[1], &micBoxes[2], &micBoxes[3], &cabinetModelBox, &roomBox })
        box->resized();
}

//==============================================================================
void CabinetPanel::paint (juce::Graphics& g)
{
    const auto& art = getCabinetArtwork();
    if (! art.isValid())
    {
        g.fillAll (juce::Colours::black);
        g.setColour (juce::Colour (0xFFFF0000));
        g.drawText ("CABINET.png missing from BinaryData",
                    juce::Rectangle<int> (10, 10, std::max (getWidth() - 20, 0), std::max (getHeight() - 20, 0)),
                    juce::Justification::centred, true);
        return;
    }

    const ArtGeometry geometry (getWidth());
    const float u = geometry.u;
    const auto artBounds = getArtworkBounds();
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // Holds the parts that do not depend on a value: black ground, picture and strip. The 0 stands
    // where the amp page passes its jack, as this page has one background.
    artworkCache.draw (g, getWidth(), getHeight(), 0, [&] (juce::Graphics& cg)
    {
        cg.fillAll (juce::Colours::black);
        cg.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        cg.drawImage (art, artBounds);

        const float stripH = artBounds.getHeight() * stripShare;
        if (geometry.artW > 0.0f && artBounds.getHeight() > 0.0f && stripH > 0.0f)
        {
            const float top = artBounds.getHeight();
            cg.setGradientFill (juce::ColourGradient (juce::Colour (0xFF3A2C1C), 0.0f, top, juce::Colour (0xFF211914), 0.0f,
                                                      top + stripH, false));
            cg.fillRect (juce::Rectangle<float> (geometry.artLeft, top, geometry.artW, stripH));
            cg.setColour (juce::Colour (0xFF3A2C1C));
            cg.fillRect (juce::Rectangle<float> (geometry.artLeft, (float) roundToEven (top), geometry.artW, 1.0f));
        }
    });

    // The photo of the model shown, fitted into the window (the 2x12 at two thirds of its width).
    {
        const auto window = geometry.map (photoWindowRect);
        // Confines the rounded clip to this block; the text and dials below need the whole panel.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addRoundedRectangle (window, photoWindowCorner * u);
        g.reduceClipRegion (clip);

        const int model = juce::jlimit (0, numModels - 1, cabinetIndex);
        // Until the loader has delivered this model, the transparent pixel is drawn.
        const auto& photo = photoLoaded[(size_t) model] ? cabinetPhotos[(size_t) model] : emptyPhoto();
        const float boxW = window.getWidth() * photoWidthFactors[model], boxH = window.getHeight();
        const float aspect = (float) photo.getWidth() / (float) photo.getHeight();
        // Compares shapes to choose the side that limits the photo. A square photo in the full
        // window (337.8 x 240 units) is limited by height and comes out 240 x 240; the third
        // model's box is 222.9 wide, so there the width limits it to 222.9 x 222.9.
        const bool wider = aspect > boxW / boxH;
        const float w = wider ? boxW : std::max (aspect * boxH, 0.0f);
        const float h = wider ? std::max (boxW / aspect, 0.0f) : boxH;
        g.drawImage (photo, juce::Rectangle<float> (w, h).withCentre (window.getCentre()));
    }

    const auto face = makeFont (std::max (15.0f * u, 8.0f), 0);
    const float shadow = std::max (0.06f * face.getHeight(), 1.0f);
    g.setFont (face);

    for (size_t i = 0; i < levelKnobs.size(); ++i)
        drawShadowedText (g, juce::String (levelKnobs[i].slider.getValue(), 1) + " dB", geometry.map (levelKnobTable[i].value),
                          shadow);

    const auto roomArea = geometry.map (roomBoxRect);
    if (roomArea.getWidth() > 0.0f && roomArea.getHeight() > 0.0f)
    {
        g.setColour (juce::Colour (0xFF131719));
        g.fillRoundedRectangle (roomArea, std::max (3.5f * u, 1.0f));
        g.setColour (juce::Colour (0xFF828A8C));
        g.drawRoundedRectangle (roomArea, std::max (3.5f * u, 1.0f), std::max (u, 1.0f));
        // The tip of the arrow sits at 85 % of the box width, to the right of the area
        // positionComboBoxText() leaves for the centred text.
        const float x = roomArea.getX() + 0.85f * roomArea.getWidth(), cy = roomArea.getCentreY();
        juce::Path chevron;
        chevron.startNewSubPath (x - 6.55f * u, cy - 6.2f * u);
        chevron.lineTo (x, cy);
        chevron.lineTo (x + 6.55f * u, cy - 6.2f * u);
        g.setColour (juce::Colours::white);
        g.strokePath (chevron, juce::PathStrokeType (std::max (1.4f * u, 0.9f), juce::PathStrokeType::mitered,
                                                     juce::PathStrokeType::butt));
    }

    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    for (int i = 0; i < (int) reverbRows.size(); ++i)
    {
        const auto& row = reverbRows[(size_t) i];
        const auto r = getReverbRowBounds (i).toFloat();
        const bool hasFocus = focused != nullptr && (focused == &row.button || row.button.isParentOf (focused));
        // popupRow is -1 with no pop-up open and then matches no row.
        if (i == popupRow || hasFocus)
        {
            g.setColour (juce::Colour (0x8CD98A3D));
            g.drawRoundedRectangle (r.expanded (std::max (0.5f * u, 1.0f)), 3.0f * u, std::max (u, 1.0f));
        }
        drawShadowedText (g, formatReverbValue (reverbRowTable[i].kind, (float) row.slider.getValue()), r, shadow);
    }

    for (size_t i = 0; i < levelKnobs.size(); ++i)
    {
        const auto& slider = levelKnobs[i].slider;
        const double range = slider.getMaximum() - slider.getMinimum();
        const float position = range > 0.0 ? (float) ((slider.getValue() - slider.getMinimum()) / range) : 0.0f;
        const auto& row = levelKnobTable[i];
        drawArtworkDial (g, geometry.map (row.cx, row.cy), u * row.radius,
                         dialStartAngle + position * (dialEndAngle - dialStartAngle), dialStartAngle, dialEndAngle);
    }
}

juce::String CabinetPanel::formatReverbValue (int kind, float value)
{
    // Hertz has no case of its own and goes on below the switch.
    switch (kind)
    {
        case milliseconds: return juce::String (roundToEven (value)) + " ms";
        case seconds:      return juce::String (value, 1) + " s";
        case percent:      return juce::String (roundToEven (value)) + "%";
        default:           break;
    }
    if (value >= 1000.0f)
    {
        const float k = std::round (value / 1000.0f * 10.0f) / 10.0f; // a tenth, halves away from zero
        // k is a float near a multiple of 0.1, so the test is for closeness to a whole number and
        // not equality: 1040 gives 1.0 and prints 1 kHz, 2500 gives 2.5 and prints 2.5 kHz. Below
        // the limit, 999.6 prints as 1000 Hz.
        if (std::abs (k - std::round (k)) < 0.05f)
            return juce::String (roundToEven (k)) + " kHz";
        return juce::String (k, 1) + " kHz";
    }
    return juce::String (roundToEven (value)) + " Hz";
}

juce::String CabinetPanel::getReverbRowCaption (int row)
{
    if (row < 0 || row >= (int) std::size (reverbRowTable))
        return {};
    return reverbRowTable[row].caption;
}

void CabinetPanel::updateReverbRowTexts()
{
    for (size_t i = 0; i < reverbRows.size(); ++i)
    {
        // The title is what a screen reader announces: the diffusion row keeps its name, the
        // others take their present value.
        const int kind = reverbRowTable[i].kind;
        reverbRows[i].button.setTitle (kind == percent ? juce::String ("DIFFUSION")
                                                       : formatReverbValue (kind, (float) reverbRows[i].slider.getValue()));
    }
}

//==============================================================================
void CabinetPanel::toggleReverbPopup (int row)
{
    // A second click on the open row closes it. This relies on mouseDown() leaving presses on the
    // rows alone; otherwise the press would close the box and the click reopen it.
    if (row == popupRow)
        closeReverbPopup();
    else
        showReverbPopup (row);
}

void CabinetPanel::showReverbPopup (int row)
{
    if (row < 0 || row >= (int) reverbRows.size())
        return;
    // One pop-up at a time: the old one and its mouse listener go before the new one is built.
    closeReverbPopup();

    const float u = artworkUnit();
    const auto& spec = reverbRowTable[row];
    auto popup = std::make_unique<ReverbValuePopupPanel> (processor.parameters, spec.parameterId, getReverbRowCaption (row),
                                                          spec.kind, u);
    if (popup->getWidth() <= 0 || popup->getHeight() <= 0)
        return;

    // The box lives in an overlay over the page left of the rows, so JUCE places it there, pointing right.
    int left = getWidth();
    for (int i = 0; i < (int) reverbRows.size(); ++i)
        left = std::min (left, getReverbRowBounds (i).getX());
    const int overlayX = std::min (left, 0);
    // The overlay lets clicks through to the page below while its children still receive theirs.
    popupOverlay.setInterceptsMouseClicks (false, true);
    popupOverlay.setBounds (overlayX, 0, left - overlayX, getHeight());
    addAndMakeVisible (popupOverlay);
    popupOverlay.toFront (false);

    // The box holds its content by reference, and the target area is in the overlay's coordinates.
    // The overlay starts at 0,0, so the panel's row bounds can be passed unchanged.
    auto box = std::make_unique<ReverbValueCallOutBox> (*popup, getReverbRowBounds (row), &popupOverlay);
    box->setArrowSize (std::max (9.0f * u, 4.0f));
    box->setLookAndFeel (&comboLookAndFeel);
    // The click that dismisses the box also does its normal work on whatever it hits.
    box->setDismissalMouseClicksAreAlwaysConsumed (false);
    box->toFront (false);

    reverbPopupBox = std::move (box);
    reverbPopupPanel = std::move (popup);
    popupRow = row;
    if (! listeningForClicks)
    {
        // Nested children are included, so a press on a knob or box of the page reaches
        // mouseDown() as well. The flag pairs this with one removal in closeReverbPopup().
        addMouseListener (this, true);
        listeningForClicks = true;
    }
    if (reverbPopupPanel->isShowing()) // focus can only go to something on screen
        reverbPopupPanel->grabKeyboardFocus();
    updateReverbRowTexts();
    repaint();
}

void CabinetPanel::closeReverbPopup()
{
    // Taken out of the member first, so a nested call during the teardown finds no box and a
    // popupRow of -1. Calling this with nothing open causes no more than a repaint.
    auto box = std::move (reverbPopupBox);
    popupRow = -1;
    if (listeningForClicks)
    {
        removeMouseListener (this);
        listeningForClicks = false;
    }
    if (popupOverlay.getParentComponent() == this)
        removeChildComponent (&popupOverlay);
    box.reset(); // before its content
    reverbPopupPanel.reset();
    repaint();
}

void CabinetPanel::mouseDown (const juce::MouseEvent& e)
{
    if (popupRow == -1)
        return;
    // The event may come from a child control, so its position is converted to the panel's own
    // coordinates before the tests.
    const auto position = e.getEventRelativeTo (this).position;
    if (isPointInReverbRows (position))
        return; // the row's button toggles
    // A press inside the box belongs to its slider; the box's bounds are relative to the overlay
    // and are converted first.
    if (reverbPopupBox != nullptr
        && getLocalArea (&popupOverlay, reverbPopupBox->getBounds()).toFloat().contains (position))
        return;
    closeReverbPopup();
}

bool CabinetPanel::keyPressed (const juce::KeyPress& key)
{
    // Escape is consumed just while a pop-up is open; otherwise false lets the key travel on to
    // the parent.
    if (popupRow != -1 && key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        closeReverbPopup();
        return true;
    }
    return false;
}

//==============================================================================
CabinetPanel::ReverbValuePopupPanel::ReverbValuePopupPanel (juce::AudioProcessorValueTreeState& state,
                                                            const juce::String& parameterId,
                                                            const juce::String& rowCaption, int rowKind, float artScale)
{
    setComponentID ("ReverbValuePopupPanel");
    setOpaque (true);
    caption = rowCaption;
    kind = rowKind;
    // A lower limit for the text and margins when the page is very small; the size of 300 x 88 set
    // below does not scale.
    scale = std::max (artScale, 0.5f);

    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setVelocityBasedMode (false);
    slider.setLookAndFeel (&lookAndFeel);
    slider.setInterceptsMouseClicks (true, true);
    slider.onValueChange = [this] { updateValueTexts(); };
    addAndMakeVisible (slider);

    setSize (300, 88);
    layout();
    // Attached after the callback is in place. The texts are then filled once by hand, because a
    // parameter equal to the slider's present value sends no change, and the limits are wanted
    // too.
    attachment = makeSliderAttachment (state, parameterId.toRawUTF8(), slider);
    updateValueTexts();
}

CabinetPanel::ReverbValuePopupPanel::~ReverbValuePopupPanel()
{
    // The attachment refers to the slider, so it goes first.
    attachment.reset();
    slider.setLookAndFeel (nullptr);
}

void CabinetPanel::ReverbValuePopupPanel::updateValueTexts()
{
    minText = formatReverbValue (kind, (float) slider.getMinimum());
    valueText = formatReverbValue (kind, (float) slider.getValue());
    maxText = formatReverbValue (kind, (float) slider.getMaximum());
    repaint();
}

void CabinetPanel::ReverbValuePopupPanel::layout()
{
    // Stacked from the bottom up: margin, value line, slider. At scale 1 and 300 x 88 the margin
    // is 10, the value line is 19 high from y 59, the slider 26 high from y 33, and the title
    // takes y 4 to 25.
    const float w = (float) getWidth(), h = (float) getHeight();
    const float c = std::max (10.0f * scale, 6.0f);
    const int m = roundToEven (c);
    const int innerW = roundToEven (w - 2.0f * c);
    const int sliderH = std::max (roundToEven (0.3f * h), 8);
    const int valueH = roundToEven (0.22f * h);
    titleArea = { m, roundToEven (0.4f * c), innerW, roundToEven (0.24f * h) };
    valueArea = { m, getHeight() - m - valueH, innerW, valueH };
    sliderArea = { m, getHeight() - m - sliderH - valueH, innerW, sliderH };
    slider.setBounds (sliderArea);
}

void CabinetPanel::ReverbValuePopupPanel::resized()
{
    layout();
}

bool CabinetPanel::ReverbValuePopupPanel::hitTest (int x, int y)
{
    return x >= 0 && y >= 0 && x < getWidth() && y < getHeight();
}

void CabinetPanel::ReverbValuePopupPanel::paint (juce::Graphics& g)
{
    g.fillAll (menuBackground);
    g.setColour (juce::Colour (0xFF3A2C1C));
    g.drawRect (getLocalBounds(), 1);
    layout();

    const float textH = std::max (13.0f * scale, 9.0f);
    g.setColour (orange);
    g.setFont (makeFont (textH, juce::Font::bold));
    g.drawText (caption, titleArea, juce::Justification::centredLeft, false);

    g.setColour (labelText);
    g.setFont (makeFont (textH, 0));
    // Each limit gets one half, pushed to its outer end, and the value is printed centred across
    // the full width. With an odd width of 281, half is 140 and sideW 141, so the right text still
    // ends at the edge.
    const int half = valueArea.getWidth() / 2;
    const int sideW = std::max (valueArea.getWidth() - half, 0);
    g.drawText (minText, valueArea.getX(), valueArea.getY(), sideW, valueArea.getHeight(), juce::Justification::centredLeft, false);
    g.drawText (maxText, valueArea.getX() + half, valueArea.getY(), sideW, valueArea.getHeight(),
                juce::Justification::centredRight, false);

    g.setColour (cream);
    g.setFont (makeFont (std::max (16.0f * scale, 10.0f), juce::Font::bold));
    g.drawText (valueText, valueArea, juce::Justification::centred, false);
}

void CabinetPanel::ReverbValuePopupPanel::PopupLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width,
                                                                              int height, float sliderPos, float, float,
                                                                              juce::Slider::SliderStyle, juce::Slider&)
{
    const float t = std::max (0.22f * (float) height, 4.0f);
    const float top = (float) y + ((float) height - t) / 2.0f;
    g.setColour (juce::Colour (0xFF131719));
    g.fillRoundedRectangle ((float) x, top, (float) width, t, t / 2.0f);
    g.setColour (juce::Colour (0xFF8A5A22));
    // The filled part runs from the left end to the thumb; a position left of x gives an empty bar
    // and not a negative width.
    g.fillRoundedRectangle ((float) x, top, std::max (sliderPos - (float) x, 0.0f), t, t / 2.0f);
    const float thumbW = std::max (0.5f * (float) height, 6.0f);
    g.setColour (orange);
    g.fillRoundedRectangle (sliderPos - thumbW / 2.0f, (float) y, thumbW, (float) height, 2.0f);
    g.setColour (juce::Colour (0xFFF0C98A));
    g.fillRect (sliderPos - 0.5f, (float) y + 2.0f, 1.0f, (float) height - 4.0f);
}

bool CabinetPanel::ReverbValueCallOutBox::hitTest (int x, int y)
{
    // Takes in the whole bounding rectangle, including the rim outside the drawn outline, which
    // the base class would let through.
    if (x >= 0 && y >= 0 && x < getWidth() && y < getHeight())
        return true;
    return juce::CallOutBox::hitTest (x, y);
}

//==============================================================================
CabinetPanel::ArtworkComboLookAndFeel::ArtworkComboLookAndFeel()
{
    // The menu window takes its colours from the look-and-feel, not from the box that opens it.
    setColour (juce::PopupMenu::backgroundColourId, menuBackground);
    setColour (juce::PopupMenu::textColourId, cream);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, orange);
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xFF1A1512));
}

// Draws nothing, so the page behind shows through and the box contributes its label alone.
void CabinetPanel::ArtworkComboLookAndFeel::drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&)
{
}

juce::Font CabinetPanel::ArtworkComboLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return makeFont (fontHeight > 0.0f ? fontHeight : 14.0f, 0);
}

void CabinetPanel::ArtworkComboLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const int w = box.getWidth(), h = box.getHeight();
    int left = 0, width = 0;
    if (label.getJustificationType().testFlags (juce::Justification::horizontallyCentred))
    {
        // Centred text starts at 10 % and stops before the arrow. For the room box at 110 x 16
        // pixels the left edge is 11 and the width 99 - 24 = 75, so the text ends at 86.
        left = roundToEven (0.1f * (float) w);
        width = std::max (w - left, 0) - std::min (w / 2, roundToEven (0.22f * (float) w));
    }
    else
    {
        // Left-aligned boxes derive their margins from the height: at 99 x 34 the text starts at 8
        // and is 91 - 26 = 65 wide, leaving the right end free.
        left = roundToEven (0.24f * (float) h);
        width = std::max (w - left, 0) - roundToEven (0.76f * (float) h);
    }
    label.setBounds (left, 0, std::max (width, 0), h);
    label.setFont (getComboBoxFont (box));
    // Long names are squeezed to 62 % of their width before they are cut off.
    label.setMinimumHorizontalScale (0.62f);
}

//==============================================================================
void CabinetPanel::IrButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                              bool highlighted, bool down)
{
    struct Look
    {
        juce::uint32 top, bottom, outline;
    };
    Look look { 0xFF3E3A37, 0xFF211E1B, 0x8CD98A3D };
    // The states are tested in order of rank: disabled beats pressed, and pressed beats hovered.
    if (! button.isEnabled())
        look = { 0xFF312E2C, 0xFF161411, 0x2ED98A3D };
    else if (down)
        look = { 0xFF41372D, 0xFF241C12, highlighted ? 0xE6D98A3Du : 0x8CD98A3Du };
    else if (highlighted)
        look = { 0xFF4B3F30, 0xFF2D2215, 0xE6D98A3D };

    const float w = std::max ((float) button.getWidth() - 1.0f, 0.0f), h = std::max ((float) button.getHeight() - 1.0f, 0.0f);
    // Inset by half a pixel, so the one-pixel outline falls on whole pixels instead of straddling
    // two.
    const juce::Rectangle<float> area (0.5f, 0.5f, w, h);
    const float corner = std::min (0.35f * h, 4.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (look.top), area.getCentreX(), area.getY(), juce::Colour (look.bottom),
                                             area.getCentreX(), area.getBottom(), false));
    g.fillRoundedRectangle (area, corner);
    g.setColour (juce::Colour (look.outline));
    g.drawRoundedRectangle (area, corner, 1.0f);
}

void CabinetPanel::IrButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (juce::Colour (button.isEnabled() ? 0xFFE4D9BD : 0xFF6B6152));
    g.setFont (makeFont (std::max (0.62f * (float) button.getHeight(), 9.0f), juce::Font::bold));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
void CabinetPanel::chooseImpulseResponseFile()
{
    // launchAsync() returns at once, so the chooser has to be a member to outlive this method.
    // Opening it again replaces the earlier one.
    irChooser = std::make_unique<juce::FileChooser> ("Select a cabinet impulse response", juce::File(), "*.wav", true);
    // The chooser belongs to the panel and drops its callback when it is deleted.
    irChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                            [this] (const juce::FileChooser& chooser) { loadImpulseResponseFile (chooser.getResult()); });
}

void CabinetPanel::loadImpulseResponseFile (const juce::File& file)
{
    // A cancelled dialog gives no file; the processor refuses anything it cannot play.
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return;
    processor.loadCabinetImpulseResponse (file);
    // The label is read back from the processor and not taken from the file, so it shows what the
    // processor reports even after a refused file.
    updateIrLabel();
}

void CabinetPanel::resetImpulseResponse()
{
    processor.clearCabinetImpulseResponse();
    updateIrLabel();
}

juce::String CabinetPanel::getIrDisplayName (const juce::String& path)
{
    const auto name = path.fromLastOccurrenceOf (juce::File::getSeparatorString(), false, false);
    const int dot = name.lastIndexOfChar ('.');
    // Cuts at the last dot, so room.v2.wav becomes room.v2; a leading dot is not taken for an
    // extension, and .wav stays as it is.
    return dot > 0 ? name.substring (0, dot) : name;
}

void CabinetPanel::updateIrLabel()
{
    const bool builtIn = processor.isUsingBuiltInCabinetResponse();
    irNameLabel.setText (builtIn ? juce::String ("Built-in 4x12 response")
                                 : getIrDisplayName (processor.getLoadedCabinetImpulseResponsePath()),
                         juce::dontSendNotification);
    resetIrButton.setEnabled (! builtIn);
}

//==============================================================================
bool CabinetPanel::hasPhoto (int index) const noexcept
{
    return index >= 0 && index < numModels && photoLoaded[(size_t) index];
}

bool CabinetPanel::hasAllPhotos() const noexcept
{
    return std::all_of (photoLoaded.begin(), photoLoaded.end(), [] (bool loaded) { return loaded; });
}

juce::Image CabinetPanel::getPhoto (int index) const
{
    // A null image until the photo has arrived; otherwise a handle that shares the stored pixels.
    return hasPhoto (index) ? cabinetPhotos[(size_t) index] : juce::Image();
}

void CabinetPanel::deliverCabinetPhoto (int index, const juce::Image& photo)
{
    if (index < 0 || index >= numModels)
        return;
    cabinetPhotos[(size_t) index] = photo;
    photoLoaded[(size_t) index] = true;
    repaint();
}

juce::Image CabinetPanel::prepareCabinetPhoto (const juce::Image& photo, const std::function<bool()>& shouldStop)
{
    // Cropping comes first, so the size limit applies to what is left of the picture. A stop
    // request gives a null image, which the loader treats as nothing to deliver; shouldStop itself
    // may be empty.
    auto cropped = findBrightArea (photo, shouldStop);
    if (! cropped.isValid() || (shouldStop && shouldStop()))
        return {};
    const int w = cropped.getWidth(), h = cropped.getHeight(), longer = std::max (w, h);
    if (longer <= maxPhotoSide)
        return cropped;
    // Both sides are multiplied before the division to keep the proportions: 2000 x 1500 becomes
    // 512 x 384. The minimum of 1 matters for extreme shapes, as 3000 x 4 would give a height of
    // 0.
    return cropped.rescaled (std::max (1, w * maxPhotoSide / longer), std::max (1, h * maxPhotoSide / longer),
                             juce::Graphics::highResamplingQuality);
}

CabinetPanel::ImageLoadThread::ImageLoadThread (CabinetPanel& panel) : juce::Thread ("Cabinet images"), owner (&panel)
{
}

CabinetPanel::ImageLoadThread::~ImageLoadThread()
{
    // Waits without a time limit; returns at once if the panel has already stopped the thread.
    stopThread (-1);
}

void CabinetPanel::ImageLoadThread::run()
{
    const auto stopRequested = [this] { return threadShouldExit(); };
    for (int index = 0; index < numModels && ! threadShouldExit(); ++index)
    {
        const auto& photo = getCabinetPhoto (index); // the first call decodes all four
        // An invalid picture is skipped and hasPhoto() stays false for its index; after a stop
        // request the loop condition ends the loop.
        if (! photo.isValid() || threadShouldExit())
            continue;
        auto prepared = prepareCabinetPhoto (photo, stopRequested);
        // Asked once more, as a stop may have come during the scaling. The photo is not stored
        // from this thread; the message carries it over.
        if (prepared.isValid() && ! threadShouldExit())
            (new PhotoMessage (owner, index, std::move (prepared)))->post();
    }
}
} // namespace tamborn64::ui
