#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/ArtworkCache.h"
#include "editor/EditorTypes.h"
#include "panels/InvisibleLookAndFeels.h"
#include "processor/UserPresets.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class Tamborn64AudioProcessor;

namespace tamborn64::ui
{
// The revert button draws its own icon over the artwork's, so that it reads as a button that can be pressed.
class RevertIconButton : public juce::Button
{
public:
    RevertIconButton();
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

// A rectangle of the top bar published by name, in top-bar coordinates; pop-ups are anchored on them.
struct NamedArea
{
    juce::String name;
    juce::Rectangle<int> area;
};

// The strip across the top of the editor: the preset browser (box, previous and next arrows, load, save and
// delete), the gain and settings buttons that call back into the editor, the revert button, and the input
// and output meters. A 41 ms timer follows the processor's factory program and moves the meters.
class TopBarComponent : public juce::Component,
                        public juce::Timer
{
public:
    // The preset box reads the presets folder again every time its list opens.
    class PresetComboBox : public juce::ComboBox
    {
    public:
        void showPopup() override;
        std::function<void()> onBeforeShowPopup;
    };

    class TopBarComboBoxLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        juce::Font getComboBoxFont (juce::ComboBox&) override;
        void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
        // The painted preset window shows through: JUCE 7's combo box would draw its arrow at 0.9 alpha
        // whatever the arrow colour's own alpha.
        void drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&) override {}
        float fontHeight = 16.0f;
    };

    TopBarComponent (Tamborn64AudioProcessor&, std::function<void()> gainClicked, std::function<void()> settingsClicked);
    ~TopBarComponent() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    std::function<void()> onGainClicked, onSettingsClicked, onRevert;

    // Artwork: the strip x 21, y 331, 1939 x 131 of TopBar.png fills the component; rectangles are TopBar.png pixels.
    static constexpr ArtworkRect strip { 21.0f, 331.0f, 1939.0f, 131.0f };
    struct NamedArtworkRect
    {
        const char* name;
        ArtworkRect rect;
    };
    static constexpr int numControls = 9; // the controls come first, in the order they are placed
    static constexpr NamedArtworkRect artworkAreas[] {
        { "presetBox", { 780, 337, 458, 108 } },
        { "previousPresetButton", { 776, 376, 60, 66 } },
        { "nextPresetButton", { 1188, 369, 60, 54 } },
        { "loadPresetButton", { 532, 370, 44, 52 } },
        { "savePresetButton", { 613, 370, 44, 52 } },
        { "deletePresetButton", { 693, 370, 44, 52 } },
        { "slidersButton", { 1289, 369, 55, 54 } },
        { "gearButton", { 1469, 375, 66, 54 } },
        { "revertButton", { 1377, 369, 55, 54 } },
        { "rightRail", { 1726, 336, 40, 126 } },
        { "gearGlyph", { 1478, 376, 38, 38 } },
        { "inputMeter", { 1714, 389, 21, 61 } },
        { "outputMeter", { 1826, 389, 21, 61 } },
    };
    static constexpr int numMeterRows = 12;
    static constexpr int meterRows[numMeterRows][2] { { 367, 370 }, { 372, 376 }, { 378, 381 }, { 384, 387 },
                                                       { 390, 393 }, { 396, 399 }, { 402, 405 }, { 408, 411 },
                                                       { 414, 417 }, { 420, 424 }, { 426, 430 }, { 432, 436 } };
    static constexpr float meterColumnX[2] { 1685.0f, 1811.0f }; // input, output
    static constexpr float meterColumnWidth[2] { 20.0f, 19.0f };

    // An artwork rectangle in the coordinates of a top bar of the given width, unrounded and rounded (ties to even).
    static juce::Rectangle<float> artworkToTopBar (const ArtworkRect&, float scale) noexcept;
    static juce::Rectangle<int> artworkToTopBarRounded (const ArtworkRect&, float scale) noexcept;
    // Load, save, delete, sliders, gear for 0..4; an empty rectangle otherwise.
    static ArtworkRect topBarButtonArtworkArea (int index) noexcept;

    // The process-wide registry that every top bar refills when it is laid out.
    static std::vector<NamedArea>& getNamedAreas();
    static void setNamedArea (const juce::String& name, juce::Rectangle<int> area);
    static juce::Rectangle<int> findNamedArea (const juce::String& name);

    // Meter ballistics per 41 ms tick: a rise shows at once, a fall decays by 0.72; levels are 0..4.
    static float meterBallistics (float newLevel, float shownLevel) noexcept;
    // Lit segments 0..12 for a level of 0..4 (4 is full scale), 5 dB each.
    static int meterSegmentsForLevel (float level) noexcept;

    // The preset browser (message thread). Failures change nothing and report nothing but their result.
    void rebuildPresetList();
    void selectFactoryPreset (int index, bool apply);
    bool loadUserPreset (juce::File); // a copy: loading rebuilds the list its entries come from
    bool loadUserPresetByName (const juce::String& name);
    void onPresetComboChanged();
    void stepPreset (int direction);
    void chooseUserPresetToLoad();
    void chooseUserPresetToSave();
    // What the load and save dialogs do with the file chosen (an empty File for a cancelled dialog).
    void loadUserPresetChosen (const juce::File&);
    void saveUserPresetChosen (const juce::File&);
    juce::File saveUserPresetNamed (const juce::String& name);
    bool deleteCurrentUserPreset();

    // The load and save dialogs. showFileDialog starts one and later hands the chosen file (empty for none)
    // to its callback on the message thread; by default it is launchFileChooser, a juce::FileChooser run
    // asynchronously and kept in fileChooser. Replacing it lets a test answer without a display, or watch
    // and drive the real dialog (with useNativeFileDialogs false, JUCE's own, which a test can find on the desktop).
    struct FileDialog
    {
        juce::String title;
        juce::File initialFileOrDirectory;
        juce::String filePatterns;
        int flags; // juce::FileBrowserComponent flags
    };
    static constexpr int loadDialogFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    static constexpr int saveDialogFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                         | juce::FileBrowserComponent::warnAboutOverwriting;
    using FileDialogCallback = std::function<void (const juce::File&)>;
    std::function<void (const FileDialog&, FileDialogCallback)> showFileDialog;
    void launchFileChooser (const FileDialog&, FileDialogCallback);
    juce::FileChooser* getFileChooser() const noexcept { return fileChooser.get(); }
    bool useNativeFileDialogs = true;

    // What the browser and the meters show, for tests and for the editor.
    const juce::String& getCurrentUserPresetName() const noexcept { return currentUserPresetName; }
    const juce::String& getShownPresetName() const noexcept { return shownPresetName; }
    int getShownFactoryIndex() const noexcept { return shownFactoryIndex; }
    const std::vector<UserPresetEntry>& getUserPresets() const noexcept { return userPresets; }
    PresetComboBox& getPresetBox() noexcept { return presetBox; }
    float getShownLevel (int meter) const noexcept { return meter == 0 ? shownInputLevel : shownOutputLevel; }
    int getLitSegments (int meter) const noexcept { return meter == 0 ? inputSegments : outputSegments; }
    int getHoveredButtonIndex() const noexcept { return hoveredButtonIndex; }
    int getPressedButtonIndex() const noexcept { return pressedButtonIndex; }

private:
    float artworkScale() const noexcept;
    void drawLevelMeter (juce::Graphics&, int meter, int litSegments) const;
    void drawButtonHighlight (juce::Graphics&, const ArtworkRect&, int index) const;
    void trackPress (int index);
    int highlightIndexOf (const juce::Component*) const noexcept;
    void applyFactoryProgram (int index);
    void showUserPreset (const juce::String& name, const juce::File&);
    int currentUserPresetPosition() const;

    Tamborn64AudioProcessor* processor;
    TopBarComboBoxLookAndFeel comboLookAndFeel;
    PresetComboBox presetBox;
    juce::TextButton previousPresetButton, nextPresetButton, loadPresetButton, savePresetButton, deletePresetButton,
        slidersButton, gearButton;
    RevertIconButton revertButton;
    InvisibleButtonLookAndFeel buttonLookAndFeel;
    float shownInputLevel = 0.0f, shownOutputLevel = 0.0f;
    int inputSegments = 0, outputSegments = 0;
    int hoveredButtonIndex = -1, pressedButtonIndex = -1;

    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::String currentUserPresetName;
    juce::File currentUserPresetFile; // which of several presets of that name, so that stepping moves on
    juce::String shownPresetName;
    int shownFactoryIndex = -1;
    std::vector<UserPresetEntry> userPresets;
    juce::Image artwork;
    ArtworkCache artworkCache; // the timer repaints the whole bar 24 times a second

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBarComponent)
};
} // namespace tamborn64::ui
