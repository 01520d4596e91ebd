#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/ArtworkCache.h"
#include "panels/ControlSlots.h"
#include "panels/InvisibleLookAndFeels.h"
#include "panels/PedalFootSwitchButton.h"

#include <array>
#include <memory>

class Tamborn64AudioProcessor;

namespace tamborn64::ui
{
// The pedalboard page: a photograph of five pedals taken at an angle, shown keystone-corrected so that
// the board fills a rectangle, with invisible knobs, EQ faders and footswitches over it. The panel draws
// the knob caps, fader caps and lamps itself. Every position is a pixel of the photograph and goes
// through the one keystone mapping, for layout and drawing alike.
class PedalsPanel : public juce::Component
{
public:
    explicit PedalsPanel (Tamborn64AudioProcessor&);
    ~PedalsPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The corrected board in a component of a given width: the board spans x 39..1451.5 of the
    // 1489-unit reference, and photo rows 212..748 fill the art height.
    struct Geometry
    {
        float artLeft, artWidth;
        int artHeight;
        float u, v; // component pixels per rectified column and per photo row

        juce::Point<float> pedalToComponent (float photoX, float photoY) const noexcept;
    };
    static Geometry geometryForWidth (int width) noexcept;

    // The photograph with each row's board span resampled onto the rectified width; made once per
    // process, null without the photograph.
    static const juce::Image& getRectifiedPedalboard();

    // Control tables, in pixels of the photograph.
    struct KnobRow
    {
        const char* parameterId;
        float x, y, diameter;
    };
    struct FaderRow
    {
        const char* parameterId;
        float x;
    };
    struct FootSwitchRow
    {
        const char* parameterId;
        float switchX, switchY, switchDiameter, lampX, lampY, lampSize;
    };

private:
    // Invisible, and with no thumb: a linear slider's travel then spans its whole bounds, the same
    // travel over which the panel draws the fader cap.
    struct KnobLookAndFeel : public InvisibleKnobLookAndFeel
    {
        int getSliderThumbRadius (juce::Slider&) override { return 0; }
    };

    struct PedalKnob : public KnobSlot
    {
        float x = 0.0f, y = 0.0f, diameter = 0.0f;
    };

    struct PedalFader
    {
        juce::Slider slider;
        std::unique_ptr<SliderAttachment> attachment; // after the slider, so it goes first
        float x = 0.0f, width = 0.0f;
        float minValue = -18.0f, maxValue = 18.0f;
    };

    struct FootSwitchSlot
    {
        PedalFootSwitchButton button;
        std::unique_ptr<ButtonAttachment> attachment;
        FootSwitchRow row {};
    };

    void addKnob (float x, float y, float diameter);
    void addFader (float x, float width);
    void createFootSwitches (Tamborn64AudioProcessor&);
    void switchFlangerMixOn();

    static constexpr int numFootSwitches = 5;

    KnobLookAndFeel knobLookAndFeel;
    InvisibleButtonLookAndFeel buttonLookAndFeel;
    Tamborn64AudioProcessor* processor;
    // Owned lists delete their entries last first; members go in reverse, so the footswitches (last
    // first), then the faders, then the knobs.
    juce::OwnedArray<PedalKnob> knobList;
    juce::OwnedArray<PedalFader> faderList;
    std::array<FootSwitchSlot, numFootSwitches> footSwitches;
    ArtworkCache artworkCache; // the corrected board at this size, so a repaint is a copy

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalsPanel)
};
} // namespace tamborn64::ui
