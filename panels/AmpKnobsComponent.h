#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/ArtworkCache.h"
#include "editor/EditorTypes.h"
#include "panels/ControlSlots.h"
#include "panels/InvisibleLookAndFeels.h"

#include <array>
#include <functional>

class Tamborn64AudioProcessor;

namespace tamborn64::ui
{
// The amp page: the lower part of the amplifier front with six knobs, the FAT, BST and BRT levers and the
// four input jacks. The photograph shows the cable in the jack the editor says is in use.
class AmpKnobsComponent : public juce::Component
{
public:
    explicit AmpKnobsComponent (Tamborn64AudioProcessor&);
    ~AmpKnobsComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Pixels of the amp artwork; the strip shows its rows 736..1024.
    struct KnobRow
    {
        const char* parameterId;
        float x, y;
    };
    struct SwitchRow
    {
        const char* parameterId;
        float x, y;
        int positions;
        float dx, dy;
        bool carriedByComboBox;
    };
    static constexpr int numKnobs = 6;
    static constexpr int numSwitches = 3;
    static constexpr int numJacks = 4;
    static const KnobRow& getAmpKnobRow (int index);
    static const SwitchRow& getAmpSwitchRow (int index);
    static juce::Point<float> getJackCentre (AmpInput input);

    // A 345 x 348 cut of KNOB.png, upscaled once per process.
    static const juce::Image& getKnobSprite();

    std::function<void (AmpInput)> onInputSelected;
    int ampInput = 1; // the jack the photograph shows; written by the editor

private:
    InvisibleKnobLookAndFeel knobLookAndFeel;
    InvisibleToggleLookAndFeel toggleLookAndFeel;
    std::array<KnobSlot, numKnobs> knobs;
    std::array<AmpSwitchSlot, numSwitches> switches { AmpSwitchSlot (2), AmpSwitchSlot (2), AmpSwitchSlot (3) };
    InvisibleButtonLookAndFeel buttonLookAndFeel;
    std::array<juce::TextButton, numJacks> jackButtons;
    ArtworkCache artworkCache; // knob drags repaint the whole strip on every value change

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpKnobsComponent)
};
} // namespace tamborn64::ui
