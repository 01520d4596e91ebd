/*
 * Builds three captioned sliders and a gate switch and binds them to four parameters of the
 * processor's state through attachments, which carry changes both ways. The dB readouts are not
 * components: paint draws them over the caption rows from the slider values, so each value change
 * repaints the panel. The switch reaches the threshold row through updateGateControls, which
 * passes its state to the shared look and to the caption colour. Controls have to exist before
 * their attachments, and all captions before the first layout or paint.
 */
#include "editor/GlobalControlsPanel.h"

#include "editor/GlobalControlsLookAndFeel.h"
#include "editor/PopupPalette.h"
#include "panels/ControlSlots.h"

namespace tamborn64::ui
{
namespace
{
constexpr int inset = 14, headingHeight = 24, rowHeight = 54, captionHeight = 18;
constexpr int sliderInset = 4, switchGap = 8, switchHeight = 28, switchGapBelow = 4;
} // namespace

GlobalControlsPanel::GlobalControlsPanel (juce::AudioProcessorValueTreeState& state, GlobalControlsLookAndFeel& laf)
    : lookAndFeel (&laf)
{
    setComponentID ("GlobalControlsPanel");
    // This holds because paint fills the whole component with a fully opaque colour.
    setOpaque (true);

    palette::styleHeading (heading, "GLOBAL CONTROLS");
    addAndMakeVisible (heading);

    makeCaptionLabel (inputRow, "Input Gain", "Global input gain (dB)");
    makeCaptionLabel (outputRow, "Output Gain", "Global output gain (dB)");
    makeCaptionLabel (thresholdRow, "Gate Threshold", "Noise gate threshold (dB)");

    configureControlSlider (sliders[inputRow], "Global input gain (dB)");
    configureControlSlider (sliders[outputRow], "Global output gain (dB)");
    configureControlSlider (sliders[thresholdRow], "Noise gate threshold (dB)");
    // The look recognises the slider to dim by this ID.
    sliders[thresholdRow].setComponentID (GlobalControlsLookAndFeel::gateThresholdComponentId);

    gateSwitch.setButtonText ("Noise Gate");
    gateSwitch.setTitle ("Noise gate on / off");
    gateSwitch.setDescription ("Noise gate on / off");
    gateSwitch.setLookAndFeel (lookAndFeel);
    addAndMakeVisible (gateSwitch);

    inputAttachment = makeSliderAttachment (state, "globalInputGainDb", sliders[inputRow]);
    outputAttachment = makeSliderAttachment (state, "globalOutputGainDb", sliders[outputRow]);
    gateAttachment = makeButtonAttachment (state, "noiseGateEnabled", gateSwitch);
    thresholdAttachment = makeSliderAttachment (state, "noiseGateThresholdDb", sliders[thresholdRow]);

    // Fires on hover and press too, and on every change of the toggle, from a click or from the parameter.
    gateSwitch.onStateChange = [this] { updateGateControls(); };
    // The attachment has already put the parameter's value into the switch, before the callback
    // was installed, so the starting state is applied by hand.
    updateGateControls();

    // A slider repaints only itself, while its readout belongs to the panel.
    for (auto& slider : sliders)
        slider.onValueChange = [this] { repaint(); };

    // Comes last because it triggers resized, which dereferences every caption.
    setSize (panelWidth, panelHeight);
}

GlobalControlsPanel::~GlobalControlsPanel()
{
    // The look is not owned here and may outlive or precede other users of it, so the controls let
    // go of it first.
    for (auto& slider : sliders)
        slider.setLookAndFeel (nullptr);
    gateSwitch.setLookAndFeel (nullptr);
    gateSwitch.onStateChange = nullptr;

    // Runs while the controls still exist, but the panel is already being destroyed: the pointer
    // serves for comparing and forgetting, not for keeping.
    if (onPanelDestroyed != nullptr)
        onPanelDestroyed (this);

    // The attachments listen to the sliders and the switch, so they go before the controls do.
    thresholdAttachment.reset();
    gateAttachment.reset();
    outputAttachment.reset();
    inputAttachment.reset();
    for (auto& caption : captions)
        caption.reset();
}

void GlobalControlsPanel::makeCaptionLabel (Row row, const juce::String& text, const juce::String& description)
{
    auto label = std::make_unique<juce::Label> (description, text);
    label->setTitle (description);
    label->setJustificationType (juce::Justification::centredLeft);
    label->setFont (makeFont (13.0f, juce::Font::plain));
    label->setColour (juce::Label::textColourId, juce::Colour (palette::cream));
    addAndMakeVisible (*label);
    // Moving the unique_ptr leaves the label at its address, so the child pointer the panel has
    // just taken stays valid.
    captions[(size_t) row] = std::move (label);
}

void GlobalControlsPanel::configureControlSlider (juce::Slider& slider, const juce::String& description)
{
    configurePopupSlider (slider, juce::Slider::LinearHorizontal, *lookAndFeel, description);
    addAndMakeVisible (slider);
}

// The flag is kept twice: the panel's copy answers isGateThresholdDimmed, the look's copy steers
// the drawing. Setting the look's plain bool repaints nothing, hence the explicit calls; the
// panel's own repaint renews the readout.
void GlobalControlsPanel::updateGateControls()
{
    const bool on = gateSwitch.getToggleState();
    gateThresholdDimmed = ! on;
    lookAndFeel->gateThresholdDimmed = ! on;
    sliders[thresholdRow].setEnabled (true); // only its look follows the gate
    captions[thresholdRow]->setColour (juce::Label::textColourId, juce::Colour (on ? palette::cream : palette::dimmedText));
    sliders[thresholdRow].repaint();
    repaint();
}

void GlobalControlsPanel::paint (juce::Graphics& g)
{
    palette::fillFramedPanel (g, *this, palette::popupFill, palette::popupOutline);
    // Captions and sliders share the row index. The readout takes the caption's bounds, font and
    // colour, so dimming the caption dims it too; the caption text sits left, the value right.
    for (size_t i = 0; i < captions.size(); ++i)
    {
        const auto& caption = *captions[i];
        g.setColour (caption.findColour (juce::Label::textColourId));
        g.setFont (caption.getFont());
        g.drawText (juce::String (sliders[i].getValue(), 1) + " dB", caption.getBounds(), juce::Justification::centredRight);
    }
}

// At 340 x 250 the inner area is 312 x 222 from (14, 14). The heading ends at 38, the gain rows
// start at 38 and 92, the switch covers 154 to 182 and the threshold row starts at 186.
// removeFromTop gives no more than is left, so that last row gets 50 instead of 54 and its slider
// 24 instead of 28.
void GlobalControlsPanel::resized()
{
    auto inner = getLocalBounds().reduced (inset);
    const int a = inner.getWidth();
    const int controlWidth = std::max (a - sliderInset, 0);
    heading.setBounds (inner.removeFromTop (headingHeight));

    for (int i = 0; i < numRows; ++i)
    {
        auto row = inner.removeFromTop (rowHeight);
        const auto caption = row.removeFromTop (captionHeight);
        captions[(size_t) i]->setBounds (caption);
        sliders[(size_t) i].setBounds (inset + sliderInset, caption.getBottom() + sliderInset, controlWidth,
                                       std::max (row.getHeight() - 2 * sliderInset, 0));

        if (i == outputRow)
        {
            inner.removeFromTop (switchGap);
            const auto switchRow = inner.removeFromTop (switchHeight);
            gateSwitch.setBounds (inset + sliderInset, switchRow.getY(), controlWidth, switchRow.getHeight());
            inner.removeFromTop (switchGapBelow);
        }
    }
}
} // namespace tamborn64::ui
