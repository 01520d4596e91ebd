/*
 * Shows input and output gain as two vertical sliders with their values in dB, plus a button that
 * asks the owner for more controls. Attachments tie each slider to its parameter. Every slider
 * change repaints the panel, because paint() writes the readouts from the slider values into the
 * areas that resized() last stored in layout.
 */
#include "editor/GainPopupPanel.h"

#include "editor/GlobalControlsLookAndFeel.h"
#include "editor/PopupPalette.h"
#include "panels/ControlSlots.h"

namespace tamborn64::ui
{
namespace
{
constexpr int inset = 12, headingHeight = 20, buttonHeight = 26, buttonGap = 8, headingGap = 4;
constexpr int rowHeight = 18, sliderWidth = 32;
} // namespace

// The look-and-feel is kept by pointer, so it must stay alive until the destructor has detached
// the sliders.
GainPopupPanel::GainPopupPanel (juce::AudioProcessorValueTreeState& state, GlobalControlsLookAndFeel& laf)
    : lookAndFeel (&laf)
{
    setComponentID ("GainPopupPanel");
    setOpaque (true);

    configureGainSlider (inputSlider, "Input gain (dB)");
    configureGainSlider (outputSlider, "Output gain (dB)");
    // Attached before the range loop below: an attachment sets its slider's range from the
    // parameter and would overwrite the narrower span.
    inputAttachment = makeSliderAttachment (state, "globalInputGainDb", inputSlider);
    outputAttachment = makeSliderAttachment (state, "globalOutputGainDb", outputSlider);

    // Replaces the parameter's +-24 dB that the attachment installed. Only the slider's span changes: a
    // parameter beyond it shows at the nearest end and stays where it is until the slider is moved.
    for (auto* slider : { &inputSlider, &outputSlider })
        slider->setRange (-sliderLimitDb, sliderLimitDb, sliderStepDb);

    moreButton.setButtonText ("MORE...");
    moreButton.setTitle ("More global controls");
    moreButton.setTooltip ("Noise gate and other global controls");
    moreButton.setWantsKeyboardFocus (false);
    moreButton.setColour (juce::TextButton::buttonColourId, juce::Colour (palette::buttonFill));
    moreButton.setColour (juce::TextButton::textColourOffId, juce::Colour (palette::cream));
    moreButton.onClick = [this] {
        // The editor's hook only posts the move to the global controls; closing this pop-up
        // directly would destroy the button while its callback is still running.
        if (onMore != nullptr)
            onMore();
    };
    addAndMakeVisible (moreButton);

    setSize (panelWidth, panelHeight);
}

GainPopupPanel::~GainPopupPanel()
{
    // The look-and-feel is the editor's and may outlive nothing of this panel.
    inputSlider.setLookAndFeel (nullptr);
    outputSlider.setLookAndFeel (nullptr);
    // Each attachment unregisters from its slider when destroyed, so both go while the sliders
    // still exist.
    outputAttachment.reset();
    inputAttachment.reset();
}

void GainPopupPanel::configureGainSlider (juce::Slider& slider, const juce::String& text)
{
    configurePopupSlider (slider, juce::Slider::LinearVertical, *lookAndFeel, text);
    slider.onValueChange = [this] { repaint(); };
    addAndMakeVisible (slider);
}

juce::String GainPopupPanel::formatGainDb (double valueDb)
{
    // Values that would round to zero become exactly zero, so neither 0.04 nor -0.04 shows a sign:
    // both give "0.0 dB", while 3 gives "+3.0 dB".
    const double shown = std::abs (valueDb) < 0.05 ? 0.0 : valueDb;
    return (shown > 0.0 ? "+" : "") + juce::String (shown, 1) + " dB";
}

void GainPopupPanel::paint (juce::Graphics& g)
{
    palette::fillFramedPanel (g, *this, palette::popupFill, palette::popupOutline);
    g.setColour (juce::Colour (palette::cream));
    g.setFont (makeFont (15.0f, juce::Font::bold));
    g.drawText ("INPUT / OUTPUT", layout.heading, juce::Justification::centredLeft);

    g.setFont (makeFont (13.0f, juce::Font::plain));
    g.drawText ("Input", layout.input.caption, juce::Justification::centred);
    g.drawText ("Output", layout.output.caption, juce::Justification::centred);
    g.drawText (formatGainDb (inputSlider.getValue()), layout.input.value, juce::Justification::centred);
    g.drawText (formatGainDb (outputSlider.getValue()), layout.output.value, juce::Justification::centred);
}

void GainPopupPanel::resized()
{
    auto inner = getLocalBounds().reduced (inset); // never narrower or lower than nothing

    layout.heading = inner.removeFromTop (headingHeight);
    moreButton.setBounds (inner.removeFromBottom (buttonHeight));
    inner.removeFromBottom (buttonGap);
    inner.removeFromTop (headingGap);

    const int half = inner.getWidth() / 2;
    // The area is taken by reference: the first call cuts off the left half, so the second gets
    // the right one.
    auto placeColumn = [half] (juce::Rectangle<int>& area, Column& column, juce::Slider& slider) {
        auto c = area.removeFromLeft (half);
        column.caption = c.removeFromTop (rowHeight);
        column.value = c.removeFromBottom (rowHeight);
        // A column 50 wide puts the 32-wide slider 9 in from its left; one 20 wide narrows the
        // slider to 20.
        const int w = std::min (sliderWidth, c.getWidth());
        slider.setBounds (c.getX() + (c.getWidth() - w) / 2, c.getY(), w, c.getHeight());
    };
    placeColumn (inner, layout.input, inputSlider);
    placeColumn (inner, layout.output, outputSlider);
}
} // namespace tamborn64::ui
