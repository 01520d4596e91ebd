/*
 * Assembles the editor and keeps its page, scale, size and amp input display in step. A page
 * change ends in updateEditorSize(), which works out the height from the width; the new bounds
 * then lead to resized(), which shares out the space. The amp input takes a round trip:
 * setAmpInput() only writes the parameter, and the attachment brings the change back to
 * updateAmpInputDisplay(), so host automation and clicks end in the same place.
 */
#include "editor/Tamborn64AudioProcessorEditor.h"

#include "editor/EditorLayout.h"
#include "processor/Tamborn64AudioProcessor.h"

namespace
{
namespace layout = tamborn64::ui::layout;
namespace prefs = tamborn64::prefs::UiPreferences;

constexpr int minimumWidth = 840, minimumHeight = 600, maximumWidth = 2900, maximumHeight = 1800;
} // namespace

Tamborn64AudioProcessorEditor::Tamborn64AudioProcessorEditor (Tamborn64AudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p),
      topBar (p, [this] { toggleGainPopup(); }, [this] { toggleSettingsPopup(); }),
      ampHeader (p, [this] (Page page) { setPage (page); }),
      ampKnobs (p),
      pedals (p),
      cabinet (p)
{
    // The attachment calls back on the message thread with the plain, not normalised, value.
    if (auto* parameter = audioProcessor.parameters.getParameter ("ampInput"))
        ampInputAttachment = std::make_unique<juce::ParameterAttachment> (
            *parameter, [this] (float value) { updateAmpInputDisplay (tamborn64::ui::ampInputFromValue (value)); });

    setOpaque (true);
    topBar.onRevert = [this] { revertLastEdit(); };
    // The destructor removes the listener from the same list of parameters.
    for (auto* parameter : audioProcessor.getParameters())
        parameter->addListener (this);

    addAndMakeVisible (ampHeader);
    addAndMakeVisible (ampKnobs);
    // Added hidden; setPage() decides which page is visible.
    addChildComponent (pedals);
    addChildComponent (cabinet);
    // Added last so that it lies in front: resized() may let it reach over the header when the
    // editor is too short.
    addAndMakeVisible (topBar);

    ampKnobs.onInputSelected = [this] (AmpInput input) { setAmpInput (input); };
    // The attachment reports later changes only, so the starting value is shown by hand.
    updateAmpInputDisplay (tamborn64::ui::ampInputFromValue (audioProcessor.getParameterValue ("ampInput")));
    cabinet.onCloseRequested = [this] { closeRequested(); };

    installPopupPanels();
    // Must come before setPage(), whose first sizing takes the width from this scale.
    uiScale = prefs::loadUiScale();
    setResizable (true, false);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    setPage (Page::amp);
}

Tamborn64AudioProcessorEditor::~Tamborn64AudioProcessorEditor()
{
    // Goes first, so that no parameter change reaches an editor that is being taken apart.
    for (auto* parameter : audioProcessor.getParameters())
        parameter->removeListener (this);
    // No box may outlive the panels and look-and-feels it uses.
    closeGainPopup();
    closeGlobalControlsPopup();
    closeSettingsPopup();
    closeStudioPopup();
}

// 1245 pixels at 100 percent, rounded to the nearest whole pixel: 75 percent gives 933.75, so 934,
// and 125 percent gives 1556.25, so 1556.
int Tamborn64AudioProcessorEditor::editorWidthForScale (UiScale scale)
{
    const int percent = prefs::percentFromUiScale (scale);
    return (int) std::round ((double) percent * 1245.0 / 100.0);
}

// currentPage is set first because both updateEditorSize() and resized() read it.
void Tamborn64AudioProcessorEditor::setPage (Page page)
{
    currentPage = page;
    ampHeader.page = page;
    ampHeader.repaint();
    ampKnobs.setVisible (page == Page::amp);
    pedals.setVisible (page == Page::pedalboard);
    cabinet.setVisible (page == Page::cabinet);
    updateEditorSize();
}

void Tamborn64AudioProcessorEditor::updateEditorSize()
{
    // After the first sizing the current width is kept, so a width set by the user or the host
    // survives a page change.
    const int w = sizedOnce ? getWidth() : editorWidthForScale (uiScale);
    int pageHeight = layout::pedalboardPageHeight (w);
    if (currentPage == Page::amp)
        pageHeight = layout::ampPageHeight (w);
    else if (currentPage == Page::cabinet)
        pageHeight = cabinet.getPreferredHeight (w);

    sizedOnce = true;
    setBounds (getX(), getY(), w, layout::topBarHeight (w) + layout::ampHeaderHeight (w) + pageHeight);
}

void Tamborn64AudioProcessorEditor::setAmpInput (AmpInput input)
{
    auto* parameter = audioProcessor.parameters.getParameter ("ampInput");
    if (parameter == nullptr)
        return;
    // Inputs 0 to 3 are written as they are; a higher one is written as 1.
    const float plain = (int) input < 4 ? (float) input : 1.0f;
    parameter->beginChangeGesture();
    // The host expects a value from 0 to 1, so the plain value is snapped to the range and then
    // converted.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (parameter->getNormalisableRange().snapToLegalValue (plain)));
    parameter->endChangeGesture();
}

void Tamborn64AudioProcessorEditor::updateAmpInputDisplay (AmpInput input)
{
    if (ampKnobs.ampInput == (int) input)
        return;
    ampKnobs.ampInput = (int) input;
    ampKnobs.repaint();
}

// The new width is set first with the old height, because updateEditorSize() keeps the width it
// finds and derives the height from it. From 100 to 125 percent the width goes from 1245 to 1556
// and the height follows.
void Tamborn64AudioProcessorEditor::setUiScale (UiScale scale)
{
    if (scale == uiScale)
        return;
    uiScale = scale;
    prefs::saveUiScale (scale); // a failed save still leaves the editor at the new scale
    // The studio cannot be open: the settings pop-up that sends the new scale is.
    closeGainPopup();
    closeGlobalControlsPopup();
    closeSettingsPopup();
    cabinet.closeReverbPopup();

    setBounds (getX(), getY(), editorWidthForScale (scale), getHeight());
    // setBounds() calls resized() only when the size changes; this call lays the children out in
    // either case.
    resized();
    updateEditorSize();
}

void Tamborn64AudioProcessorEditor::closeRequested()
{
    // The window is whatever owns the peer: the standalone's is a document window; a host's embedding
    // component would only assert.
    if (auto* peer = getPeer())
        if (auto* window = dynamic_cast<juce::DocumentWindow*> (&peer->getComponent()))
            window->userTriedToCloseWindow();
}

void Tamborn64AudioProcessorEditor::parentHierarchyChanged()
{
    updateEditorSize();
}

// Black shows wherever no child covers the editor, such as below the amp page when the window is
// taller than the page needs.
void Tamborn64AudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

// Shares the height from the top down: top bar, header, then page, each limited to what is left,
// so no height goes negative in a short window.
void Tamborn64AudioProcessorEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    const int topBarH = std::min (h, layout::topBarHeight (w));
    int rest = h - topBarH;
    const int headerH = std::min (rest, layout::ampHeaderHeight (w));
    rest -= headerH;

    ampHeader.setBounds (0, topBarH, w, headerH);
    // The top bar keeps its own proportions even when the host makes the editor too short for it.
    const int topBarW = std::max (1, w);
    topBar.setBounds (0, 0, topBarW, std::max (1, layout::topBarHeight (topBarW)));

    // The amp page stops at its own proportional height, while the other two take all the
    // remaining space.
    const int pageH = currentPage == Page::amp ? std::min (layout::ampPageHeight (w), rest) : rest;
    const juce::Rectangle<int> pageArea (0, topBarH + headerH, w, pageH);
    // Hidden pages get the same bounds as the visible one.
    ampKnobs.setBounds (pageArea);
    pedals.setBounds (pageArea);
    cabinet.setBounds (pageArea);
}
