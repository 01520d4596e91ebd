/*
 * Shows the amp header: page artwork, three page tabs, a three-position tuner lever and a pitch
 * readout. The parameters hold the tuner's state; moving the lever writes them through two toggle
 * buttons with attachments, and a timer reads them back so that outside changes move the lever
 * too. The same timer turns the tuner's frequency into a note name and a deviation in cents, which
 * paint displays. Positions are scaled by the component's width against a reference width.
 */
#include "panels/AmpHeaderComponent.h"

#include "editor/ArtworkDrawing.h"
#include "editor/ArtworkImages.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <cmath>

namespace tamborn64::ui
{
namespace
{
constexpr int timerIntervalMs = 41;
constexpr float referenceWidth = 1489.0f;
const char* const noteNames[12] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// Lever positions: 0 tuner on and muting, 1 tuner off, 2 tuner on and passing.
constexpr int leverOff = 1;

int roundHalfEven (float value) noexcept { return (int) std::nearbyint (value); }

juce::Rectangle<int> scaled (const ArtworkRect& r, float s) noexcept
{
    return { roundHalfEven (r.x * s), roundHalfEven (r.y * s), roundHalfEven (r.w * s), roundHalfEven (r.h * s) };
}
} // namespace

AmpHeaderComponent::AmpHeaderComponent (Tamborn64AudioProcessor& p, std::function<void (Page)> pageSelected)
    : processor (&p), onPageSelected (std::move (pageSelected))
{
    // The tabs call this without a check, and calling an empty std::function throws.
    jassert (onPageSelected != nullptr);
    setOpaque (true);
    // These two toggles are not added as children here; they serve as the link between the lever
    // and the parameters.
    tunerEnabledToggle.setLookAndFeel (&toggleLookAndFeel);
    tunerMuteToggle.setLookAndFeel (&toggleLookAndFeel);
    tunerEnabledAttachment = makeButtonAttachment (processor->parameters, "tunerEnabled", tunerEnabledToggle);
    tunerMuteAttachment = makeButtonAttachment (processor->parameters, "tunerMuteWhileActive", tunerMuteToggle);

    tunerSwitch.tunerStyle = true;
    tunerSwitch.onPositionChanged = [this] (int position) { leverMoved (position); };
    addAndMakeVisible (tunerSwitch);
    // Puts the lever at the stored state at once instead of waiting for the first tick.
    syncTunerSwitch();

    const std::pair<juce::TextButton*, Page> tabs[] { { &pedalboardTab, Page::pedalboard },
                                                       { &ampTab, Page::amp },
                                                       { &cabinetTab, Page::cabinet } };
    for (auto [tab, target] : tabs)
    {
        tab->setButtonText ({});
        // The init-capture is needed because a C++17 lambda cannot capture a structured binding
        // directly.
        tab->onClick = [this, target = target] { onPageSelected (target); };
        tab->setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
        tab->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x00000000));
        tab->setLookAndFeel (&buttonLookAndFeel);
        tab->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (*tab);
    }

    repaint();
    startTimer (timerIntervalMs);
}

AmpHeaderComponent::~AmpHeaderComponent()
{
    stopTimer();
    // The callback captures this, so it is removed before the members it uses are destroyed.
    tunerSwitch.onPositionChanged = nullptr;
    for (auto* toggle : { &tunerEnabledToggle, &tunerMuteToggle })
        toggle->setLookAndFeel (nullptr);
    for (auto* tab : { &pedalboardTab, &ampTab, &cabinetTab })
        tab->setLookAndFeel (nullptr);
}

float AmpHeaderComponent::rawParameter (const char* parameterId, float missing) const
{
    const auto* value = processor->parameters.getRawParameterValue (parameterId);
    // Relaxed order is enough, since each value is read on its own and guards no other data.
    return value != nullptr ? value->load (std::memory_order_relaxed) : missing;
}

void AmpHeaderComponent::leverMoved (int position)
{
    // The order matters to a host recording automation: muting is set up before the tuner switches on,
    // and the tuner is off before muting is released.
    if (position == leverOff)
    {
        // Synchronous notification makes each change reach the toggle's listeners before the next
        // line runs, which is what keeps the two in order.
        tunerEnabledToggle.setToggleState (false, juce::sendNotificationSync);
        tunerMuteToggle.setToggleState (false, juce::sendNotificationSync);
    }
    else
    {
        tunerMuteToggle.setToggleState (position == 0, juce::sendNotificationSync);
        tunerEnabledToggle.setToggleState (true, juce::sendNotificationSync);
    }
    // Drops the old reading, so that no stale note shows until the next tick measures again.
    hasPitch = false;
    repaint();
}

void AmpHeaderComponent::syncTunerSwitch()
{
    int target = leverOff;
    // Mute matters only while the tuner is enabled: enabled with mute gives 0, enabled without
    // gives 2, and disabled gives 1 whatever mute says.
    if (rawParameter ("tunerEnabled", 0.0f) >= 0.5f)
        target = rawParameter ("tunerMuteWhileActive", 0.0f) >= 0.5f ? 0 : 2;
    if (target != tunerSwitch.position)
        tunerSwitch.setPosition (target, false);
}

bool AmpHeaderComponent::noteForFrequency (float frequencyHz, juce::String& name, float& deviationCents)
{
    // The analyser publishes 0 for no pitch; anything else that is not a positive finite number is no pitch too.
    if (! (std::isfinite (frequencyHz) && frequencyHz > 0.0f))
        return false;
    // Counts semitones from A at 440 Hz; the part left after rounding is the deviation. 450 Hz
    // gives about 0.39, so the note is A, 39 cents sharp.
    const float n = 12.0f * std::log2 (frequencyHz / 440.0f);
    const float r = std::round (n);
    // Adding 69 puts 440 Hz on index 9, "A". The second modulo handles very low pitches, where %
    // yields a negative number: r = -70 gives -1, then 11, "B".
    const int index = (((int) r + 69) % 12 + 12) % 12;
    name = noteNames[index];
    deviationCents = (n - r) * 100.0f;
    return true;
}

void AmpHeaderComponent::timerCallback()
{
    // Comes first because the test below uses the lever's position. With the lever off, the
    // frequency is not read and the last note and cents stay unused.
    syncTunerSwitch();
    hasPitch = tunerSwitch.position != leverOff
            && noteForFrequency (processor->getTuner().frequencyHz.load (std::memory_order_relaxed), noteName, cents);
    repaint();
}

void AmpHeaderComponent::resized()
{
    const float s = (float) getWidth() / referenceWidth;
    // A square of 64 artwork pixels centred on the lever's pivot.
    const int x = roundHalfEven (leverPivotX * s - 32.0f * s);
    const int y = roundHalfEven (leverPivotY * s - 32.0f * s);
    const int side = roundHalfEven (64.0f * s);
    tunerSwitch.setBounds (x, y, side, side);
    tunerSwitch.artworkScale = s;
    // The pivot is stored relative to the rounded corner, so the fraction lost in rounding the
    // bounds is kept here and the lever stays on the artwork. The extra 3 pixels downwards do not
    // scale.
    tunerSwitch.centreX = leverPivotX * s - (float) x;
    tunerSwitch.centreY = leverPivotY * s - (float) y + 3.0f;
    tunerSwitch.hasCentre = true;
    // The fields above are plain values, so a repaint must be requested even when the bounds did
    // not change.
    tunerSwitch.repaint();

    pedalboardTab.setBounds (scaled (tabRects[0], s));
    ampTab.setBounds (scaled (tabRects[1], s));
    cabinetTab.setBounds (scaled (tabRects[2], s));
}

void AmpHeaderComponent::drawArtwork (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // The page is passed as the key, because each page has its own artwork.
    artworkCache.draw (g, w, h, (int) page, [&] (juce::Graphics& cg)
    {
        // The component is declared opaque, so every pixel must be covered even where the artwork
        // does not reach.
        cg.fillAll (juce::Colour (0xFF000000));
        if (const auto& art = getAmpHeaderArtwork (page); art.isValid())
        {
            cg.drawImageTransformed (art, ampArtworkTransform (page, (float) w, (float) h));
        }
        else
        {
            cg.setColour (juce::Colour (0xFFFF0000));
            cg.drawText ("AMP artwork missing from BinaryData",
                         juce::Rectangle<int> (10, 10, std::max (w - 20, 0), std::max (h - 20, 0)),
                         juce::Justification::centred, true);
        }
    });
}

void AmpHeaderComponent::paint (juce::Graphics& g)
{
    drawArtwork (g);

    const float w = (float) getWidth();
    const float s = w / referenceWidth;
    const juce::Rectangle<float> box (readoutBox.x * s, readoutBox.y * s, readoutBox.w * s, readoutBox.h * s);
    g.setColour (juce::Colour (0xFF0A1012));
    g.fillRoundedRectangle (box, 3.0f);

    // Read afresh, as the parameter may have changed since the last tick; a note needs both this
    // and hasPitch.
    const bool tunerOn = rawParameter ("tunerEnabled", 0.0f) >= 0.5f;
    if (tunerOn && hasPitch)
    {
        // Within 5 cents either way is green, flatter is red and sharper is yellow.
        const auto colour = juce::Colour (cents < -5.0f ? 0xFFD94D3D : cents > 5.0f ? 0xFFD9C23D : 0xFF5FD970);
        g.setColour (colour);
        g.setFont (makeFont (0.6f * box.getHeight(), juce::Font::bold));
        g.drawText (noteName, box.withWidth (std::min (box.getWidth(), 0.34f * box.getWidth())),
                    juce::Justification::centred, true);

        // The note name takes the left 34 percent and the scale the rest, with 5 pixels free at
        // each end: a box 100 wide from 0 has its line from 39 to 95.
        const float left = box.getX() + 0.34f * box.getWidth() + 5.0f;
        const float length = std::max (box.getWidth() - 0.34f * box.getWidth() - 10.0f, 0.0f);
        const float mid = box.getY() + 5.0f + std::max (box.getHeight() - 10.0f, 0.0f) / 2.0f;
        g.setColour (juce::Colour (0x40FFFFFF));
        g.drawLine (left, mid, left + length, mid, 1.2f);
        g.setColour (colour);
        // Zero cents is the middle of the line and 50 its end. On that line, 25 cents puts the dot
        // at 39 + 28 + 14 = 81.
        const float dotX = left + length / 2.0f + (length / 2.0f) * std::clamp (cents, -50.0f, 50.0f) / 50.0f;
        g.fillEllipse (dotX - 3.5f, mid - 3.5f, 7.0f, 7.0f);
    }
    else
    {
        g.setColour (juce::Colour (0x4CFFFFFF));
        g.setFont (makeFont (0.5f * box.getHeight(), juce::Font::plain));
        // Dashes mean the tuner is running but has no pitch to show.
        g.drawText (tunerOn ? "--" : "OFF", box, juce::Justification::centred, true);
    }
}
} // namespace tamborn64::ui
