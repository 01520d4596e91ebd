/*
 * Draws the lower strip of the amplifier photograph and lays live controls over it. Sliders,
 * toggles and a combo box hold the parameter values through their attachments; paint() turns the
 * slider values into rotated knob caps, and the levers follow the hidden toggles and box and drive
 * them in turn. Positions come from tables in artwork pixels, which resized() and paint() scale by
 * the component width over 1489. A click on a jack is merely reported through onInputSelected; the
 * picture changes once ampInput has been written from outside.
 */
#include "panels/AmpKnobsComponent.h"

#include "editor/ArtworkDrawing.h"
#include "editor/ArtworkImages.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <cmath>

namespace tamborn64::ui
{
namespace
{
constexpr float referenceWidth = 1489.0f;
constexpr float stripTop = 736.0f;
constexpr float stripHeight = 288.0f;
constexpr float pi = juce::MathConstants<float>::pi;
// Radians, clockwise: 210 to 510 degrees, a sweep of 300, so the halfway value lands on 360 and
// leaves the sprite unrotated.
constexpr float knobStartAngle = 7.0f * pi / 6.0f;
constexpr float knobEndAngle = 17.0f * pi / 6.0f;

constexpr AmpKnobsComponent::KnobRow knobTable[AmpKnobsComponent::numKnobs] {
    { "ampPresence", 447.0f, 854.0f },
    { "ampBass", 561.6f, 854.0f },
    { "ampMid", 677.8f, 854.0f },
    { "ampTreble", 792.8f, 854.0f },
    { "ampMaster", 907.5f, 854.0f },
    { "ampDriveDb", 1024.1f, 854.0f },
};

// Row i drives switches[i], so the order and the position counts must match the AmpSwitchSlot list
// in the header.
constexpr AmpKnobsComponent::SwitchRow switchTable[AmpKnobsComponent::numSwitches] {
    { "ampFat", 170.7f, 853.5f, 2, 0.0f, 0.0f, false },
    { "ampBassBoost", 248.0f, 853.5f, 2, 0.0f, 0.0f, false },
    { "ampBrightCap", 327.7f, 853.5f, 3, 0.0f, 0.0f, true },
};

// Jack centres, by AmpInput.
constexpr float jackCentres[AmpKnobsComponent::numJacks][2] {
    { 1163.5f, 811.5f }, { 1163.5f, 881.0f }, { 1287.5f, 811.5f }, { 1287.5f, 881.0f }
};
constexpr float jackSide = 56.0f;

// Ties go to the even neighbour in the default rounding mode: 85.5 gives 86 and 2.5 gives 2.
int roundHalfEven (float value) noexcept { return (int) std::nearbyint (value); }
} // namespace

const AmpKnobsComponent::KnobRow& AmpKnobsComponent::getAmpKnobRow (int index)
{
    return knobTable[juce::jlimit (0, numKnobs - 1, index)];
}

const AmpKnobsComponent::SwitchRow& AmpKnobsComponent::getAmpSwitchRow (int index)
{
    return switchTable[juce::jlimit (0, numSwitches - 1, index)];
}

juce::Point<float> AmpKnobsComponent::getJackCentre (AmpInput input)
{
    const auto& c = jackCentres[juce::jlimit (0, numJacks - 1, (int) input)];
    return { c[0], c[1] };
}

AmpKnobsComponent::AmpKnobsComponent (Tamborn64AudioProcessor& processor)
{
    auto& state = processor.parameters;

    for (int i = 0; i < numKnobs; ++i)
    {
        auto& slider = knobs[(size_t) i].slider;
        slider.setLookAndFeel (&knobLookAndFeel);
        slider.setRotaryParameters (knobStartAngle, knobEndAngle, true);
        setRepaintOnValueChange (slider, *this);
        addAndMakeVisible (slider);
        knobs[(size_t) i].attachment = makeSliderAttachment (state, knobTable[i].parameterId, slider);
    }

    for (int i = 0; i < numSwitches; ++i)
    {
        auto& slot = switches[(size_t) i];
        const auto& row = switchTable[i];
        slot.toggle.setLookAndFeel (&toggleLookAndFeel);
        slot.combo.setLookAndFeel (&toggleLookAndFeel);
        // Added as children but left invisible: they hold the parameter value for the lever, which
        // is the part the user sees and drags.
        slot.lever.addChildComponent (slot.toggle);
        slot.lever.addChildComponent (slot.combo);
        addAndMakeVisible (slot.lever);

        auto& lever = slot.lever;
        if (row.carriedByComboBox)
        {
            slot.combo.addItem ("OFF", 1);
            slot.combo.addItem ("MEDIUM", 2);
            slot.combo.addItem ("FULL", 3);
            // The items must be in the box first, since a combo box can select only what it
            // already contains.
            slot.comboAttachment = makeComboBoxAttachment (state, row.parameterId, slot.combo);
            // The callbacks keep a reference to the slot, which stays valid because the array is a
            // member and does not move.
            lever.onPositionChanged = [&slot] (int p) { slot.combo.setSelectedItemIndex (p, juce::sendNotificationSync); };
            // Brings a value set elsewhere, such as by automation, to the lever; no selection (-1)
            // shows as position 0.
            slot.combo.onChange = [&slot]
            {
                const int selected = slot.combo.getSelectedItemIndex();
                slot.lever.setPosition (selected < 0 ? 0 : juce::jlimit (0, slot.lever.numPositions - 1, selected), false);
            };
        }
        else
        {
            slot.toggleAttachment = makeButtonAttachment (state, row.parameterId, slot.toggle);
            lever.onPositionChanged = [&slot] (int p) { slot.toggle.setToggleState (p == 1, juce::sendNotificationSync); };
            slot.toggle.onStateChange = [&slot]
            {
                slot.lever.setPosition (std::min (slot.toggle.getToggleState() ? 1 : 0, slot.lever.numPositions - 1), false);
            };
        }
        // The attachments were made before the callbacks above were installed, so the starting
        // position is read from the parameter here.
        lever.setPosition (juce::jlimit (0, lever.numPositions - 1, getChoiceParameterIndex (state, row.parameterId)), false);
    }

    for (int i = 0; i < numJacks; ++i)
    {
        auto& jack = jackButtons[(size_t) i];
        jack.setButtonText ({});
        jack.setWantsKeyboardFocus (false);
        jack.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        jack.setLookAndFeel (&buttonLookAndFeel);
        jack.onClick = [this, i]
        {
            if (onInputSelected)
                onInputSelected (static_cast<AmpInput> (i));
        };
        addAndMakeVisible (jack);
    }
}

AmpKnobsComponent::~AmpKnobsComponent()
{
    // Detaches the look-and-feels and callbacks while all members still exist, so nothing calls
    // back into a slot during member destruction.
    for (auto& knob : knobs)
        knob.slider.setLookAndFeel (nullptr);
    for (auto& slot : switches)
    {
        slot.toggle.setLookAndFeel (nullptr);
        slot.combo.setLookAndFeel (nullptr);
        slot.lever.onPositionChanged = nullptr;
        slot.toggle.onStateChange = nullptr;
        slot.combo.onChange = nullptr;
    }
    for (auto& jack : jackButtons)
    {
        jack.setLookAndFeel (nullptr);
        jack.onClick = nullptr;
    }
}

void AmpKnobsComponent::resized()
{
    const float s = (float) getWidth() / referenceWidth;
    for (int i = 0; i < numKnobs; ++i)
    {
        const auto& row = knobTable[i];
        // A box of 84 units centred on the cap: at width 1489 the first knob gets x 447 - 42 = 405
        // and y 854 - 736 - 42 = 76.
        knobs[(size_t) i].slider.setBounds (roundHalfEven ((row.x - 42.0f) * s), roundHalfEven ((row.y - stripTop - 42.0f) * s),
                                            roundHalfEven (84.0f * s), roundHalfEven (84.0f * s));
    }

    for (int i = 0; i < numSwitches; ++i)
    {
        const auto& row = switchTable[i];
        auto& lever = switches[(size_t) i].lever;
        const float cx = (row.x + row.dx) * s;
        const float cy = (row.y + row.dy - stripTop) * s;
        // A fixed 64 pixels at every scale: the drag travel is measured in pixels, not in artwork units.
        lever.setBounds (roundHalfEven (cx - 32.0f), roundHalfEven (cy - 32.0f), 64, 64);
        lever.artworkScale = s;
        // Restores the fraction lost in rounding the bounds. At scale 1 the first lever has cx
        // 170.7 and x 139, so its centre is at 32.7 within the component.
        lever.centreX = cx - (float) lever.getX() + 1.0f;
        lever.centreY = cy - (float) lever.getY() + 1.0f;
        lever.hasCentre = true;
        lever.repaint();
    }

    const int side = roundHalfEven (jackSide * s);
    for (int i = 0; i < numJacks; ++i)
    {
        const auto centre = getJackCentre (static_cast<AmpInput> (i));
        jackButtons[(size_t) i].setBounds (roundHalfEven ((centre.x - jackSide / 2.0f) * s),
                                           roundHalfEven ((centre.y - stripTop - jackSide / 2.0f) * s), side, side);
    }
}

const juce::Image& AmpKnobsComponent::getKnobSprite()
{
    // Built on first use; without the artwork a single transparent pixel stands in, so the drawing
    // code needs no special case.
    static const juce::Image sprite = []
    {
        const auto& knob = getKnobArtwork();
        if (! knob.isValid())
            return juce::Image (juce::Image::ARGB, 1, 1, true);
        juce::Image cut (juce::Image::ARGB, 345, 348, true);
        {
            juce::Graphics g (cut);
            g.drawImage (knob, 0, 0, 345, 348, 83, 91, 345, 348);
        }
        return cut.rescaled (1380, 1392, juce::Graphics::mediumResamplingQuality);
    }();
    return sprite;
}

void AmpKnobsComponent::paint (juce::Graphics& g)
{
    const int w = getWidth();
    artworkCache.draw (g, w, getHeight(), ampInput, [&] (juce::Graphics& cg)
    {
        const auto& art = getAmpArtworkForInput (static_cast<AmpInput> (ampInput));
        if (art.isValid())
            cg.drawImage (art, 0, 0, w, (int) std::round ((float) w * stripHeight / referenceWidth), 0, (int) stripTop, 1489, (int) stripHeight);
        else
            cg.fillAll (juce::Colour (0xFF100C09));
    });

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const auto& sprite = getKnobSprite();
    const float s = (float) w / referenceWidth;
    const int capOffset = (int) (-34.0f * s), capSide = (int) (68.0f * s);
    for (int i = 0; i < numKnobs; ++i)
    {
        const auto& slider = knobs[(size_t) i].slider;
        const double range = slider.getMaximum() - slider.getMinimum();
        // A slider without a range sits at the start angle rather than dividing by zero.
        const float p = range > 0.0 ? (float) ((slider.getValue() - slider.getMinimum()) / range) : 0.0f;
        const float angle = knobStartAngle + p * (knobEndAngle - knobStartAngle);
        juce::Graphics::ScopedSaveState save (g);
        // Rotates about the origin first and then moves to the knob's centre; the image is drawn
        // around 0,0, from -34 to 34 at scale 1. The saved state undoes the transform before the
        // next knob.
        g.addTransform (juce::AffineTransform::rotation (angle).translated (knobTable[i].x * s, (knobTable[i].y - stripTop) * s));
        g.drawImage (sprite, capOffset, capOffset, capSide, capSide, 0, 0, sprite.getWidth(), sprite.getHeight());
    }
}
} // namespace tamborn64::ui
