#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/ArtworkCache.h"
#include "editor/EditorTypes.h"
#include "panels/ControlSlots.h"
#include "panels/InvisibleLookAndFeels.h"

#include <array>
#include <functional>
#include <memory>

class Tamborn64AudioProcessor;

namespace tamborn64::ui
{
// The cabinet page: CABINET.png with the cabinet, microphone, level and room controls laid over it, the
// photo of the chosen cabinet, and a strip below the art to load or reset the impulse response. Reverb
// values are shown as texts and edited in a small pop-up beside their row.
class CabinetPanel : public juce::Component
{
public:
    explicit CabinetPanel (Tamborn64AudioProcessor&);
    ~CabinetPanel() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    std::function<void()> onCloseRequested;

    // The page height for a width: the art plus the strip below it.
    static int getPreferredHeight (int width);

    // Reverb value pop-ups. Opening a row closes any other; a row outside 0..6 opens nothing.
    void showReverbPopup (int row);
    void closeReverbPopup();
    int getReverbPopupRow() const noexcept { return popupRow; }

    // The value text of a reverb quantity: kind 0 ms, 1 s, 2 Hz/kHz, 3 percent.
    static juce::String formatReverbValue (int kind, float value);
    static juce::String getReverbRowCaption (int row);
    void updateReverbRowTexts();

    // Geometry, in component pixels.
    juce::Rectangle<float> getArtworkBounds() const;
    juce::Rectangle<int> getReverbRowBounds (int row) const;
    bool isPointInReverbRows (juce::Point<float> point) const;

    // Moves the model box by delta, wrapping round the four models.
    void stepCabinetModel (int delta);
    int getCabinetIndex() const noexcept { return cabinetIndex; }

    // The impulse response: what the file chooser's result does, what RESET does, and the label.
    void loadImpulseResponseFile (const juce::File& file);
    void resetImpulseResponse();
    void updateIrLabel();
    // The name shown for a loaded file: its file name without the last extension.
    static juce::String getIrDisplayName (const juce::String& path);

    // Cabinet photos as the loader thread prepared them.
    bool hasPhoto (int index) const noexcept;
    bool hasAllPhotos() const noexcept;
    juce::Image getPhoto (int index) const;
    bool isLoadingPhotos() const { return imageLoadThread.isThreadRunning(); }
    // Cropped to the cabinet and at most 512 pixels on the longer side; a null image when told to stop.
    static juce::Image prepareCabinetPhoto (const juce::Image& photo, const std::function<bool()>& shouldStop = {});

    // Draws combo boxes as their text only, the artwork showing the box.
    class ArtworkComboLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        ArtworkComboLookAndFeel();
        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                           int buttonW, int buttonH, juce::ComboBox&) override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;
        void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

        float fontHeight = 14.0f;
    };

    class IrButtonLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
    };

    // The content of a reverb value pop-up: caption, a slider on the row's parameter, and the range.
    class ReverbValuePopupPanel : public juce::Component
    {
    public:
        ReverbValuePopupPanel (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                               const juce::String& caption, int kind, float scale);
        ~ReverbValuePopupPanel() override;

        bool hitTest (int x, int y) override;
        void paint (juce::Graphics&) override;
        void resized() override;

        void updateValueTexts();
        juce::Slider& getSlider() noexcept { return slider; }
        const juce::String& getMinText() const noexcept { return minText; }
        const juce::String& getValueText() const noexcept { return valueText; }
        const juce::String& getMaxText() const noexcept { return maxText; }
        juce::Rectangle<int> getTitleArea() const noexcept { return titleArea; }
        juce::Rectangle<int> getSliderArea() const noexcept { return sliderArea; }
        juce::Rectangle<int> getValueArea() const noexcept { return valueArea; }

        class PopupLookAndFeel : public juce::LookAndFeel_V4
        {
        public:
            void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                   float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                                   juce::Slider&) override;
        };

    private:
        void layout();

        PopupLookAndFeel lookAndFeel;
        juce::Slider slider;
        juce::String caption, minText, valueText, maxText;
        int kind = 0;
        float scale = 1.0f;
        juce::Rectangle<int> titleArea, sliderArea, valueArea;
        std::unique_ptr<SliderAttachment> attachment;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbValuePopupPanel)
    };

    // Takes every click inside its rectangle, including the corners around its bubble and arrow.
    class ReverbValueCallOutBox : public juce::CallOutBox
    {
    public:
        using juce::CallOutBox::CallOutBox;
        bool hitTest (int x, int y) override;
    };

    // Prepares the four cabinet photos off the message thread and posts each to the panel.
    class ImageLoadThread : public juce::Thread
    {
    public:
        explicit ImageLoadThread (CabinetPanel& panel);
        ~ImageLoadThread() override;
        void run() override;

    private:
        // Made on the message thread before the thread starts; the thread only copies it into messages.
        const juce::Component::SafePointer<CabinetPanel> owner;
    };

private:
    struct ReverbValueRow
    {
        juce::TextButton button;
        juce::Slider slider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
        std::unique_ptr<SliderAttachment> attachment;
    };

    class PhotoMessage;
    class FocusRepainter;

    void deliverCabinetPhoto (int index, const juce::Image& photo);
    void styleArtworkCombo (juce::ComboBox& box);
    void toggleReverbPopup (int row);
    void chooseImpulseResponseFile();
    float artworkUnit() const noexcept;

    Tamborn64AudioProcessor& processor;
    InvisibleKnobLookAndFeel knobLookAndFeel;
    InvisibleButtonLookAndFeel arrowLookAndFeel;
    InvisibleButtonLookAndFeel invisibleButtonLookAndFeel;
    juce::TextButton previousCabinetButton, nextCabinetButton;
    ArtworkComboLookAndFeel comboLookAndFeel;
    IrButtonLookAndFeel irButtonLookAndFeel;
    std::array<KnobSlot, 3> levelKnobs;
    std::array<juce::ComboBox, 4> micBoxes;
    std::array<std::unique_ptr<ComboBoxAttachment>, 4> micAttachments;
    std::array<ReverbValueRow, 7> reverbRows;
    juce::ComboBox cabinetModelBox;
    std::unique_ptr<ComboBoxAttachment> cabinetModelAttachment;
    ArtworkComboLookAndFeel roomComboLookAndFeel; // its own font height
    juce::ComboBox roomBox;
    std::unique_ptr<ComboBoxAttachment> roomAttachment;
    juce::TextButton closeButton;
    juce::TextButton loadIrButton, resetIrButton;
    juce::Label irNameLabel;
    std::unique_ptr<juce::FileChooser> irChooser;
    int cabinetIndex = 0;
    std::unique_ptr<ReverbValueCallOutBox> reverbPopupBox;
    std::unique_ptr<ReverbValuePopupPanel> reverbPopupPanel;
    juce::Component popupOverlay;
    int popupRow = -1;
    bool listeningForClicks = false;
    std::unique_ptr<FocusRepainter> focusRepainter;
    ImageLoadThread imageLoadThread { *this };
    std::array<juce::Image, 4> cabinetPhotos;
    std::array<bool, 4> photoLoaded {};
    ArtworkCache artworkCache; // the art and the strip at this size: knob drags repaint the whole page

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabinetPanel)
};
} // namespace tamborn64::ui
