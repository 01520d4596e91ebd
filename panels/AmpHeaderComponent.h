#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/ArtworkCache.h"
#include "editor/EditorTypes.h"
#include "panels/ControlSlots.h"
#include "panels/DraggableSwitch.h"
#include "panels/InvisibleLookAndFeels.h"

#include <functional>

class Tamborn64AudioProcessor;

namespace tamborn64::ui
{
// The amplifier's front above every page: the page tabs, the tuner lever and the tuner's readout, which a
// 41 ms timer fills from the processor's published pitch.
class AmpHeaderComponent : public juce::Component,
                           public juce::Timer
{
public:
    AmpHeaderComponent (Tamborn64AudioProcessor&, std::function<void (Page)> pageSelected);
    ~AmpHeaderComponent() override;

    // Moves the lever to what the two tuner parameters say, without writing them back.
    void syncTunerSwitch();

    void timerCallback() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // Artwork rectangles, in units of the 1489-wide amplifier front.
    static constexpr ArtworkRect tabRects[3] { { 244.0f, 612.0f, 298.0f, 122.0f },   // by Page
                                               { 577.0f, 612.0f, 337.0f, 122.0f },
                                               { 930.0f, 612.0f, 353.0f, 122.0f } };
    static constexpr ArtworkRect readoutBox { 1102.0f, 309.0f, 168.0f, 68.0f };
    static constexpr float leverPivotX = 1313.5f, leverPivotY = 342.0f;

    // The note name and deviation for a pitch; false for no usable pitch (0, negative, NaN, infinite).
    static bool noteForFrequency (float frequencyHz, juce::String& noteName, float& cents);

    Page page = Page::amp;          // written by the editor, which then repaints
    juce::String noteName;          // the readout, as the last tick found it
    float cents = 0.0f;
    bool hasPitch = false;

private:
    void leverMoved (int position);
    void drawArtwork (juce::Graphics&);
    float rawParameter (const char* parameterId, float missing) const;

    Tamborn64AudioProcessor* processor;
    std::function<void (Page)> onPageSelected;
    InvisibleToggleLookAndFeel toggleLookAndFeel;
    InvisibleButtonLookAndFeel buttonLookAndFeel;
    DraggableSwitch tunerSwitch { 3 };
    juce::ToggleButton tunerEnabledToggle, tunerMuteToggle; // carriers only, never in the component tree
    std::unique_ptr<ButtonAttachment> tunerEnabledAttachment, tunerMuteAttachment;
    juce::TextButton pedalboardTab, ampTab, cabinetTab;

    ArtworkCache artworkCache; // the timer repaints the whole header 24 times a second

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpHeaderComponent)
};
} // namespace tamborn64::ui
