// The preset browser half of the top bar: the box, the previous/next ring, the load and save dialogs and
// delete. Items are told apart by their ids, never by their text, so a user preset named like a factory
// program (or like another user preset) is an item of its own.
#include "editor/TopBarComponent.h"

#include "processor/FactoryPrograms.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <optional>

namespace tamborn64::ui
{
namespace
{
// Has to stay numFactoryPrograms + 1, or user ids overlap the factory ids. Ids start at 1 because
// a combo box uses 0 for "nothing selected".
constexpr int firstUserItemId = 4; // ids 1..3 are the factory programs, by index + 1

bool isFactoryIndex (int index) noexcept { return index >= 0 && index < numFactoryPrograms; }

juce::String presetFilePattern() { return "*" + presetFileExtension(); }
} // namespace

void TopBarComponent::applyFactoryProgram (int index)
{
    processor->selectProgram (index); // our own choice: the host hears of it after this call
}

// Finds the current preset in the list, or gives -1. Name and file together decide; the name alone
// is the fallback. With "Lead" at 2 and 5 and the file of entry 5 this returns 5, and with a file
// matching neither it returns 2.
int TopBarComponent::currentUserPresetPosition() const
{
    if (currentUserPresetName.isEmpty())
        return -1;
    int firstWithName = -1;
    for (int i = 0; i < (int) userPresets.size(); ++i)
    {
        if (userPresets[(size_t) i].name != currentUserPresetName)
            continue;
        if (userPresets[(size_t) i].file == currentUserPresetFile)
            return i;
        if (firstWithName < 0)
            firstWithName = i;
    }
    return firstWithName;
}

// Reads the presets folder again, then refills the box. Positions from before the call are void
// afterwards, as are references into userPresets. Every change to the box is silent, otherwise
// refilling it would run onPresetComboChanged and load a preset.
void TopBarComponent::rebuildPresetList()
{
    userPresets = listUserPresets();
    // Checked against the fresh list: a current preset that is no longer in it is forgotten, and
    // the processor's program is shown instead.
    if (currentUserPresetPosition() < 0)
    {
        currentUserPresetName.clear();
        currentUserPresetFile = juce::File();
    }
    shownFactoryIndex = processor->getCurrentProgram();

    presetBox.clear (juce::dontSendNotification);
    presetBox.addSectionHeading ("Factory Presets");
    for (int i = 0; i < numFactoryPrograms; ++i)
        presetBox.addItem (processor->getProgramName (i), i + 1);
    if (! userPresets.empty())
    {
        presetBox.addSeparator();
        presetBox.addSectionHeading ("User Presets");
        for (size_t i = 0; i < userPresets.size(); ++i)
            presetBox.addItem (userPresets[i].name, firstUserItemId + (int) i);
    }

    // A current user preset takes precedence over the processor's program number, which stays at
    // some factory index meanwhile.
    if (const int position = currentUserPresetPosition(); position >= 0)
    {
        shownPresetName = currentUserPresetName;
        presetBox.setSelectedId (firstUserItemId + position, juce::dontSendNotification);
    }
    else if (isFactoryIndex (shownFactoryIndex))
    {
        shownPresetName = processor->getProgramName (shownFactoryIndex);
        presetBox.setSelectedId (shownFactoryIndex + 1, juce::dontSendNotification);
    }
    else
    {
        shownPresetName.clear();
        presetBox.setText ({}, juce::dontSendNotification);
    }
    deletePresetButton.setEnabled (currentUserPresetName.isNotEmpty());
}

// With apply false only the display changes and the processor is left alone. An index outside the
// factory range does nothing.
void TopBarComponent::selectFactoryPreset (int index, bool apply)
{
    if (! isFactoryIndex (index))
        return;
    currentUserPresetName.clear();
    currentUserPresetFile = juce::File();
    shownPresetName = processor->getProgramName (index);
    if (apply)
        applyFactoryProgram (index);
    shownFactoryIndex = index;
    presetBox.setSelectedId (index + 1, juce::dontSendNotification);
    deletePresetButton.setEnabled (false);
    repaint();
}

// The name must not be a reference to currentUserPresetName: the rebuild may clear that member
// before the name is used again below.
void TopBarComponent::showUserPreset (const juce::String& name, const juce::File& file)
{
    currentUserPresetName = shownPresetName = name;
    currentUserPresetFile = file;
    rebuildPresetList();
    // A preset from another folder is not in the list: the box shows its name with nothing selected.
    if (currentUserPresetName.isEmpty())
        presetBox.setText (name, juce::dontSendNotification);
    deletePresetButton.setEnabled (true);
    repaint();
}

// The file is taken by value on purpose: callers pass one out of userPresets, and showUserPreset
// replaces that list while the file is still in use. The display changes only once the processor
// has accepted the state, so each failing step returns false with the current preset still shown.
bool TopBarComponent::loadUserPreset (juce::File file)
{
    juce::MemoryBlock state;
    if (! loadPresetFileData (file, state))
        return false;
    const auto name = getPresetDisplayName (file);
    if (name.isEmpty())
        return false;
    if (! processor->restoreState (state.getData(), (int) state.getSize()))
        return false;
    showUserPreset (name, file);
    return true;
}

// Takes the first entry of that name in the list as last read; a later duplicate is reachable only
// through its own entry.
bool TopBarComponent::loadUserPresetByName (const juce::String& name)
{
    for (const auto& entry : userPresets)
        if (entry.name == name)
            return loadUserPreset (entry.file);
    return false;
}

void TopBarComponent::onPresetComboChanged()
{
    const int id = presetBox.getSelectedId();
    // No item is selected, for instance when the box only shows a text.
    if (id <= 0)
        return;
    if (id <= numFactoryPrograms)
    {
        selectFactoryPreset (id - 1, true);
        return;
    }
    // An id below the base would wrap to a huge number here and fail the bounds check.
    const auto index = (size_t) (id - firstUserItemId);
    if (index < userPresets.size() && loadUserPreset (userPresets[index].file))
        return;
    // It could not be loaded (gone, or no longer a preset): the box shows again what is in force.
    rebuildPresetList();
}

// Factory programs and user presets form one ring, factory first. With 3 and 2 of them count is 5:
// from position 0 a step of -1 gives (-1 % 5 + 5) % 5 = 4, the last user preset, and from 4 a step
// of +1 gives 0. The extra + count is needed because % keeps the sign of a negative left side.
// Rebuilding first lets the step see files that have come or gone.
void TopBarComponent::stepPreset (int direction)
{
    rebuildPresetList();
    const int userPosition = currentUserPresetPosition();
    const int position = userPosition >= 0 ? numFactoryPrograms + userPosition : processor->getCurrentProgram();
    const int count = numFactoryPrograms + (int) userPresets.size();
    const int target = ((position + direction) % count + count) % count;
    if (target < numFactoryPrograms)
        selectFactoryPreset (target, true);
    else
        loadUserPreset (userPresets[(size_t) (target - numFactoryPrograms)].file); // by entry: duplicates of a name are steps of their own
}

void TopBarComponent::launchFileChooser (const FileDialog& dialog, FileDialogCallback chosen)
{
    // Held in a member because launchAsync returns at once and the chooser has to live until its
    // callback runs. A new dialog replaces the previous chooser.
    fileChooser = std::make_unique<juce::FileChooser> (dialog.title, dialog.initialFileOrDirectory, dialog.filePatterns,
                                                       useNativeFileDialogs);
    fileChooser->launchAsync (dialog.flags, [chosen = std::move (chosen)] (const juce::FileChooser& chooser) {
        chosen (chooser.getResult());
    });
}

void TopBarComponent::chooseUserPresetToLoad()
{
    showFileDialog ({ "Load user preset", getUserPresetsFolder(), presetFilePattern(), loadDialogFlags },
                    [safe = juce::Component::SafePointer<TopBarComponent> (this)] (const juce::File& file) {
                        if (safe != nullptr)
                            safe->loadUserPresetChosen (file);
                    });
}

void TopBarComponent::loadUserPresetChosen (const juce::File& file)
{
    // A cancelled dialog delivers an empty File.
    if (file != juce::File() && file.existsAsFile())
        loadUserPreset (file);
}

void TopBarComponent::chooseUserPresetToSave()
{
    const auto name = currentUserPresetName.isNotEmpty() ? currentUserPresetName : shownPresetName;
    // The name is a display text, so it is sanitised before it becomes part of a path.
    const auto initial = getUserPresetsFolder().getChildFile (sanitisePresetName (name) + presetFileExtension());
    showFileDialog ({ "Save user preset as", initial, presetFilePattern(), saveDialogFlags },
                    [safe = juce::Component::SafePointer<TopBarComponent> (this)] (const juce::File& file) {
                        if (safe != nullptr)
                            safe->saveUserPresetChosen (file);
                    });
}

void TopBarComponent::saveUserPresetChosen (const juce::File& file)
{
    // Only the name is taken: a preset is always written into the presets folder.
    if (file == juce::File())
        return;
    const auto name = file.getFileNameWithoutExtension().trim();
    if (name.isNotEmpty())
        saveUserPresetNamed (name);
}

// Returns the file written, or an empty File on failure. A name that sanitises to nothing is
// refused before the processor is asked for its state, and the result counts only if the file
// really exists afterwards.
juce::File TopBarComponent::saveUserPresetNamed (const juce::String& name)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty() || sanitisePresetName (trimmed).isEmpty())
        return {};
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    const auto file = saveUserPreset (trimmed, state);
    if (file == juce::File() || ! file.existsAsFile())
        return {};
    showUserPreset (trimmed, file);
    return file;
}

bool TopBarComponent::deleteCurrentUserPreset()
{
    const int i = currentUserPresetPosition();
    if (i < 0)
        return false;
    // A copy, because the rebuild below replaces the list it comes from.
    const auto deleted = userPresets[(size_t) i];
    if (deleted.file.getFullPathName().isEmpty())
        return false;
    // A file that is already gone counts as deleted; only one that still exists stops the
    // operation.
    if (! deleteUserPreset (deleted.file) && deleted.file.existsAsFile())
        return false;

    // The one after it, else the one before; one of the same name would look as if nothing was deleted.
    std::optional<UserPresetEntry> neighbour;
    // Chosen from the old list: deleting B from A, B, C picks C, and deleting C picks B.
    if (i + 1 < (int) userPresets.size())
        neighbour = userPresets[(size_t) i + 1];
    else if (i > 0)
        neighbour = userPresets[(size_t) i - 1];
    if (neighbour && neighbour->name == deleted.name)
        neighbour.reset();

    currentUserPresetName.clear();
    currentUserPresetFile = juce::File();
    rebuildPresetList();

    bool shown = false;
    if (neighbour)
    {
        const UserPresetEntry* next = nullptr;
        // Looks the neighbour up in the rebuilt list. A name match is only provisional: the loop
        // goes on, and an entry with the same file overrides it. The pointer is not used after
        // loadUserPreset, which rebuilds the list again.
        for (const auto& entry : userPresets)
            if (entry.file == neighbour->file || (next == nullptr && entry.name == neighbour->name))
                next = &entry;
        shown = next != nullptr && loadUserPreset (next->file);
    }
    // No neighbour could be loaded, so the processor's program is displayed without being selected
    // anew.
    if (! shown)
        selectFactoryPreset (processor->getCurrentProgram(), false);
    return true;
}
} // namespace tamborn64::ui
