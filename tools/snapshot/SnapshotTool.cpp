// tamborn64_snapshot: paints the editor of a fresh processor into a PNG, with no display needed.
// For tests and for looking at the editor; not shipped.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Tamborn64AudioProcessorEditor.h"
#include "panels/CabinetPanel.h"
#include "processor/Tamborn64AudioProcessor.h"
#include "processor/UiPreferences.h"
#include "processor/UserFolder.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>

namespace
{
namespace prefs = tamborn64::prefs::UiPreferences;

constexpr const char* usageText =
    "usage: tamborn64_snapshot out.png [--scale 75|85|100|125] [--page pedalboard|amp|cabinet]\n"
    "                          [--program N] [--state file] [--all min|max] [--set id=value ...]\n"
    "                          [--tuner HZ] [--popup gain|global|settings|studio] [--ir file.wav]\n"
    "                          [--reverb-popup ROW]\n"
    "  --all      every parameter at its minimum or maximum first; --set then overrides single ones\n"
    "  --tuner    switches the tuner on and plays a sine of HZ into it, so the header shows a reading\n"
    "  --popup    opens that pop-up at its top-bar button\n"
    "  --ir       plays the impulse-response file, so the cabinet page shows its name\n"
    "  --reverb-popup  opens the value pop-up of reverb row ROW (0..6) of the cabinet page\n";

// Returns the exit code, so main can report and leave in one statement; bad arguments and later
// failures alike end with 2.
int fail (const juce::String& message)
{
    std::cerr << "tamborn64_snapshot: " << message << "\n" << usageText;
    return 2;
}

// Accepts the text only if the whole of it is one finite number: "440" gives 440, while "440Hz",
// "nan" and "1e99", which overflows to infinity, give nothing.
std::optional<float> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    // Empty text needs its own test: strtof would stop at the terminator at once and return 0,
    // which the check below would accept.
    if (trimmed.isEmpty())
        return std::nullopt;
    char* end = nullptr;
    const float value = std::strtof (trimmed.toRawUTF8(), &end);
    if (end == nullptr || *end != 0 || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

// The user's own preferences are neither read nor written: the editor opens at the requested scale
// from a preferences file in a folder of the tool's own.
struct TemporaryHome
{
    // HOME is changed for the whole process, so this object must exist before anything looks up
    // the preferences file.
    TemporaryHome()
    {
        folder = juce::File::createTempFile ("tamborn64-snapshot-home");
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    // Runs on early returns from main as well, so a failed run also removes the folder.
    ~TemporaryHome() { folder.deleteRecursively(); }
    juce::File folder;
};

constexpr double rate = 48000.0;
// 480 samples at 48000 Hz are 10 ms, which is why 100 blocks make a second in playTone.
constexpr int block = 480;

// Sets two channels in and out before preparing, with the same rate and block size that playTone
// uses. It must run before any audio is processed.
void prepare (Tamborn64AudioProcessor& processor)
{
    processor.setPlayConfigDetails (2, 2, rate, block);
    processor.prepareToPlay (rate, block);
}

void playTone (Tamborn64AudioProcessor& processor, double frequency)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    // The phase lives outside the block loop so that the sine runs on without a jump. At 440 Hz a
    // block holds 4.4 cycles, so starting each block at zero would break the wave every 10 ms.
    double phase = 0.0;
    for (int b = 0; b < 100; ++b) // one second
    {
        // processBlock works in place and may overwrite the samples, so both channels are filled
        // again for each block.
        for (int i = 0; i < block; ++i)
        {
            const float x = 0.3f * (float) std::sin (phase);
            phase += 2.0 * juce::MathConstants<double>::pi * frequency / rate;
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        processor.processBlock (buffer, midi);
    }
}
} // namespace

int main (int argc, char** argv)
{
    // Must come before the processor and editor, which need JUCE's message thread, and as the
    // first local it is destroyed last.
    juce::ScopedJuceInitialiser_GUI juce;
    // An option in the place of the output file is refused, so "--scale 75" alone does not write a
    // picture named "--scale".
    if (argc < 2 || juce::String (argv[1]).startsWith ("-"))
        return fail ("no output file given");

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto outFile = cwd.getChildFile (argv[1]);
    int percent = 100;
    auto page = tamborn64::ui::Page::amp;
    // -1 stands for an option that was not given, as it does for reverbPopupRow.
    int program = -1;
    juce::File stateFile;
    juce::String all;
    // Setting a key again replaces its value, so the last --set of a parameter wins.
    juce::StringPairArray settings;
    std::optional<float> tunerHz;
    juce::String popup;
    juce::File irFile;
    int reverbPopupRow = -1;

    // Each option takes exactly one value, so a pass consumes two arguments, the second through
    // ++i below.
    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (i + 1 >= argc)
            return fail (arg + " needs a value");
        const juce::String value (argv[++i]);
        if (arg == "--scale")
        {
            percent = value.getIntValue();
            // getIntValue() ignores trailing text, so the number is turned back into text and
            // compared: "100x" reads as 100 but is not "100", and is refused.
            if (value != juce::String (percent) || (percent != 75 && percent != 85 && percent != 100 && percent != 125))
                return fail ("unknown scale " + value);
        }
        else if (arg == "--page")
        {
            if (value == "pedalboard") page = tamborn64::ui::Page::pedalboard;
            else if (value == "amp") page = tamborn64::ui::Page::amp;
            else if (value == "cabinet") page = tamborn64::ui::Page::cabinet;
            else return fail ("unknown page " + value);
        }
        else if (arg == "--program")
        {
            program = value.getIntValue();
            if (value != juce::String (program))
                return fail ("not a program number: " + value);
        }
        else if (arg == "--state")
            stateFile = cwd.getChildFile (value);
        else if (arg == "--all" && (value == "min" || value == "max"))
            all = value;
        else if (arg == "--set" && value.containsChar ('='))
            settings.set (value.upToFirstOccurrenceOf ("=", false, false), value.fromFirstOccurrenceOf ("=", false, false));
        else if (arg == "--tuner")
        {
            tunerHz = parseNumber (value);
            if (! tunerHz || *tunerHz <= 0.0f)
                return fail ("not a frequency: " + value);
        }
        else if (arg == "--popup" && juce::StringArray { "gain", "global", "settings", "studio" }.contains (value))
            popup = value;
        else if (arg == "--ir")
            irFile = cwd.getChildFile (value);
        else if (arg == "--reverb-popup")
        {
            reverbPopupRow = value.getIntValue();
            if (value != juce::String (reverbPopupRow) || reverbPopupRow < 0 || reverbPopupRow > 6)
                return fail ("not a reverb row: " + value);
        }
        else
            return fail ("unknown option " + arg + " " + value);
    }
    // Checked after the loop because --page may follow --reverb-popup on the command line.
    if (reverbPopupRow >= 0 && page != tamborn64::ui::Page::cabinet)
        return fail ("--reverb-popup needs --page cabinet");

    // Declared before the processor and editor, so the folder outlives both.
    TemporaryHome home;
    prefs::saveUiScale (prefs::uiScaleFromPercent (percent));

    Tamborn64AudioProcessor processor;
    processor.setCurrentProgram (0); // what a new instance plays
    // From here the settings are applied from coarse to fine: program, state file, --all, then
    // --set. Each step overrides what the earlier ones left, so changing the order changes the
    // picture.
    if (program >= 0)
    {
        if (program >= processor.getNumPrograms())
            return fail ("no program " + juce::String (program));
        processor.setCurrentProgram (program);
    }
    // A default File means the option was not given.
    if (stateFile != juce::File())
    {
        juce::MemoryBlock block;
        if (! tamborn64::readRegularFile (stateFile, block, 1u << 20))
            return fail ("cannot read state file " + stateFile.getFullPathName());
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }
    if (all.isNotEmpty())
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (all == "max" ? 1.0f : 0.0f);
    for (const auto& id : settings.getAllKeys())
    {
        auto* parameter = processor.parameters.getParameter (id);
        const auto value = parseNumber (settings[id]);
        if (parameter == nullptr)
            return fail ("unknown parameter " + id);
        if (! value)
            return fail ("not a number: " + settings[id]);
        // The number is passed on as typed, with no conversion to 0..1 here, unlike the values of
        // --all.
        processor.setParameterPlainValue (id, *value);
    }
    // Only the tuner and the impulse response need a prepared processor; other pictures are made
    // without starting audio.
    if (tunerHz || irFile != juce::File())
        prepare (processor);
    if (irFile != juce::File())
    {
        processor.loadCabinetImpulseResponse (irFile);
        // Success is read from the processor's state: if the built-in response is still in use
        // after loading, the file was not taken.
        if (processor.isUsingBuiltInCabinetResponse())
            return fail ("cannot play impulse response " + irFile.getFullPathName());
    }
    if (tunerHz)
    {
        // Set after --all and --set, so that "--all min" cannot leave the tuner off. The tone is
        // played before the editor exists, so the reading is there when the editor opens.
        processor.setParameterPlainValue ("tunerEnabled", 1.0f);
        processor.setParameterPlainValue ("tunerMuteWhileActive", 0.0f);
        playTone (processor, *tunerHz);
    }

    // The caller owns the editor. Declared after the processor, it is also destroyed before it on
    // early returns.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto* ours = dynamic_cast<Tamborn64AudioProcessorEditor*> (editor.get());
    if (ours == nullptr)
        return fail ("the processor made no editor");
    ours->setPage (page);
    // Toggling opens the pop-up because a new editor starts with it closed.
    if (popup == "gain") ours->toggleGainPopup();
    else if (popup == "global") ours->toggleGlobalControlsPopup();
    else if (popup == "settings") ours->toggleSettingsPopup();
    else if (popup == "studio") ours->toggleStudioPopup();
    // Lets the attachments' and the header's timers run once, as they would before the first paint.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (120);
    if (page == tamborn64::ui::Page::cabinet)
    {
        tamborn64::ui::CabinetPanel* cabinet = nullptr;
        // Only direct children of the editor are searched, so a panel moved into a nested
        // component would no longer be found.
        for (auto* child : ours->getChildren())
            if (auto* found = dynamic_cast<tamborn64::ui::CabinetPanel*> (child))
                cabinet = found;
        if (cabinet == nullptr)
            return fail ("the editor has no cabinet page");
        // The photos come from the page's loader thread; a photo that does not come within 2 s stays empty.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 2000.0;
        // Waiting in slices of 10 ms keeps the message loop running while the photos load, and
        // ends soon after the last one arrives.
        while (! cabinet->hasAllPhotos() && juce::Time::getMillisecondCounterHiRes() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        if (reverbPopupRow >= 0)
            cabinet->showReverbPopup (reverbPopupRow);
    }

    // At scale factor 1 the picture has one pixel per unit of the editor's bounds, so its size
    // follows from --scale and not from a display.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    // The processor keeps a pointer to its active editor and has to drop it before the editor is
    // deleted. The image no longer depends on the editor.
    processor.editorBeingDeleted (editor.get());
    editor.reset();

    // The stream would otherwise open an old file at its end and put the new picture behind the
    // old bytes.
    outFile.deleteFile();
    juce::FileOutputStream out (outFile);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        return fail ("cannot write " + outFile.getFullPathName());
    // The path and size go to standard output and errors to standard error, so a script can read
    // the result on its own.
    std::cout << outFile.getFullPathName() << " " << image.getWidth() << " x " << image.getHeight() << "\n";
    return 0;
}
