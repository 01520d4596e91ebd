// tamborn64_render: runs a WAV file through the processor offline. See usage() below.
// Every argument is checked before anything is rendered or written: a refusal says why on stderr and exits
// with 2 for bad arguments, 1 for a file it cannot read or write; an existing output file stays as it was.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include "processor/StateIo.h"
#include "processor/Tamborn64AudioProcessor.h"
#include "processor/UserFolder.h"
#include "processor/UserPresets.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <optional>

namespace
{
// Lists the parameters, writes a test signal or renders a file, as main decides from the
// arguments. For a render, parseArguments fills an Options, main loads and checks the state and
// the input, and one buffer holding input plus tail is processed in place block by block and then
// written. The parsing and writing steps report failure as a Refusal, which refuse turns into
// stderr text and an exit code. The processor needs its setup in order: channel layout, program,
// state, single settings, then preparation for the rate and block size.
constexpr int badArguments = 2;
constexpr int fileFailure = 1;
// Bounds --seconds as well as --tail. At the highest accepted rate, 600 s x 768000 Hz is 460800000
// samples, which still fits an int.
constexpr double maximumTailSeconds = 600.0;
constexpr int maximumBlockSize = 1 << 16;

const char* const usageText =
    "usage: tamborn64_render in.wav out.wav [--block N] [--program N | --defaults] [--state file]\n"
    "                        [--set id=value ...] [--tail SECONDS] [--plain 0|1]\n"
    "       tamborn64_render --list-parameters\n"
    "       tamborn64_render --guitar out.wav [--seconds S] [--rate HZ]\n"
    "  Without --program or --defaults it renders what a new plug-in plays (program 0); --defaults renders\n"
    "  the parameters' own defaults. --state, then each --set, apply on top. --tail renders that many\n"
    "  seconds past the input's end, so the echo and the room ring out. --plain 1 runs every stage in its\n"
    "  plain reference form instead of its faster one. --guitar writes a fixed test signal instead: plucked\n"
    "  open strings, the same on both channels (2 s at 48000 Hz unless told otherwise).\n";

// The parsing functions return this in an optional, where an empty optional means success. The
// exit code also decides whether refuse prints the usage text.
struct Refusal
{
    int exitCode;
    juce::String message;
};

// Member initialisers are the values used when an option is absent. After a refusal the struct may
// be half filled, so main reads it only once parseArguments has returned nothing.
struct Options
{
    juce::File input, output;
    int blockSize = 512;
    // Optional so that an explicit program 0 stays distinct from no --program at all: the tests on
    // it ask whether a value is present, not whether it is nonzero.
    std::optional<int> program;
    bool defaults = false;
    juce::File stateFile;
    // Parameter id and plain (not normalised) value, in command-line order. Repeated --set options
    // accumulate here, whereas repeating another valued option replaces its earlier value.
    std::vector<std::pair<juce::String, float>> settings;
    double tailSeconds = 0.0;
    bool plainForms = false;
};

juce::File fileArgument (const juce::String& path)
{
    // A relative path resolves against the directory the tool was started in; getChildFile takes
    // an absolute path as it is.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// The whole text as a number, or nothing: no trailing characters, nothing infinite or NaN.
std::optional<double> parseNumber (const juce::String& text)
{
    // Trimming lets the end test below demand that strtod stop exactly at the terminator. The
    // trimmed string must stay alive while start and end are in use, because both point into its
    // storage.
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;
    const auto* start = trimmed.toRawUTF8();
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so a stale ERANGE from an earlier
    // call would refuse a good number.
    errno = 0;
    const double value = std::strtod (start, &end);
    // Each test catches a different input: "abc" leaves end at start, "12x" stops at the x,
    // "1e999" overflows with ERANGE, and "nan" or "inf" parse completely but are not finite.
    if (end == start || *end != '\0' || errno == ERANGE || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

// Accepts any spelling of a whole value, so "512", "512.0" and "1e3" pass and "512.5" does not.
// The magnitude is checked while still a double, because converting an out-of-range double to int
// is undefined.
std::optional<int> parseWholeNumber (const juce::String& text)
{
    const auto value = parseNumber (text);
    if (! value || *value != std::floor (*value) || std::abs (*value) > std::numeric_limits<int>::max())
        return std::nullopt;
    return (int) *value;
}

// Builds a whole processor just to read the program names, so it is called only while composing a
// refusal. The result reads like 0 "First", 1 "Second".
juce::String programList()
{
    Tamborn64AudioProcessor processor;
    juce::StringArray names;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        names.add (juce::String (i) + " \"" + processor.getProgramName (i) + "\"");
    return names.joinIntoString (", ");
}

std::optional<Refusal> parseArguments (const juce::StringArray& args, Options& options)
{
    // The two files are positional and must come first. Refusing a leading "--" stops an option
    // from being taken as a file name, and an empty command line ends here too, which prints the
    // usage.
    if (args.size() < 2 || args[0].startsWith ("--") || args[1].startsWith ("--"))
        return Refusal { badArguments, "expected an input and an output file first" };
    options.input = fileArgument (args[0]);
    options.output = fileArgument (args[1]);

    const Tamborn64AudioProcessor reference; // parameter IDs and ranges
    for (int i = 2; i < args.size(); ++i)
    {
        const auto& option = args[i];
        if (option == "--defaults")
        {
            options.defaults = true;
            continue;
        }
        const bool known = option == "--block" || option == "--program" || option == "--state" || option == "--set"
                        || option == "--tail" || option == "--plain";
        if (! known)
            return Refusal { badArguments, "unknown option " + option };
        // Every option except --defaults takes one value, so this single check covers them all
        // before the value is read.
        if (i + 1 >= args.size())
            return Refusal { badArguments, option + " needs a value" };
        // Advancing i consumes the value, so the loop does not see it again as an option. A
        // leading minus is allowed: "--program -1" reaches that option's own range check.
        const auto value = args[++i];

        if (option == "--block")
        {
            const auto n = parseWholeNumber (value);
            if (! n || *n < 1 || *n > maximumBlockSize)
                return Refusal { badArguments, "--block: '" + value + "' is not a block size of 1 to "
                                                   + juce::String (maximumBlockSize) + " samples" };
            options.blockSize = *n;
        }
        else if (option == "--program")
        {
            const auto n = parseWholeNumber (value);
            if (! n)
                return Refusal { badArguments, "--program: '" + value + "' is not a program number" };
            if (*n < 0 || *n >= tamborn64::numFactoryPrograms)
                return Refusal { badArguments, "no program " + value + "; the programs are " + programList() };
            options.program = *n;
        }
        else if (option == "--state")
        {
            options.stateFile = fileArgument (value);
        }
        else if (option == "--plain")
        {
            const auto n = parseWholeNumber (value);
            if (! n || (*n != 0 && *n != 1))
                return Refusal { badArguments, "--plain: '" + value + "' is not 0 or 1" };
            options.plainForms = *n == 1;
        }
        else if (option == "--tail")
        {
            const auto seconds = parseNumber (value);
            if (! seconds || *seconds < 0.0 || *seconds > maximumTailSeconds)
                return Refusal { badArguments, "--tail: '" + value + "' is not a number of seconds from 0 to "
                                                   + juce::String (maximumTailSeconds) };
            options.tailSeconds = *seconds;
        }
        else // --set
        {
            if (! value.containsChar ('='))
                return Refusal { badArguments, "--set: '" + value + "' is not id=value" };
            // Splits at the first equals sign, so "id=0.5" gives "id" and "0.5". A second equals
            // sign stays in the text and then fails as a number.
            const auto id = value.upToFirstOccurrenceOf ("=", false, false);
            const auto text = value.fromFirstOccurrenceOf ("=", false, false);
            const auto* parameter = reference.parameters.getParameter (id);
            if (parameter == nullptr)
                return Refusal { badArguments, "no parameter '" + id + "' (--list-parameters lists them)" };
            const auto number = parseNumber (text);
            if (! number)
                return Refusal { badArguments, id + ": '" + text + "' is not a number" };
            const auto& range = parameter->getNormalisableRange();
            // Both ends of the range are allowed. The step is not checked here. A choice is set by
            // its index, which --list-parameters prints beside each name.
            if (*number < range.start || *number > range.end)
                return Refusal { badArguments, id + ": " + text + " is outside " + juce::String (range.start) + " .. "
                                                   + juce::String (range.end) };
            options.settings.emplace_back (id, (float) *number);
        }
    }
    // Tested after the loop so that the order of the two options does not matter; --program 0 also
    // counts as given.
    if (options.defaults && options.program)
        return Refusal { badArguments, "--defaults and --program exclude each other" };
    return std::nullopt;
}

// Prints one tab-separated row per parameter, so the fields written in the loop must keep the
// order and number of the header's columns.
void listParameters()
{
    const Tamborn64AudioProcessor processor;
    std::cout << "id\tkind\tminimum\tmaximum\tstep\tdefault\tname\n";
    for (const auto& row : parameterTable())
    {
        const auto* parameter = processor.parameters.getParameter (row.id);
        const auto& range = parameter->getNormalisableRange();
        const char* kind = row.kind == ParameterKind::boolean ? "switch"
                         : row.kind == ParameterKind::choice  ? "choice"
                                                              : "number";
        juce::String name = row.name;
        if (row.kind == ParameterKind::choice)
            if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (parameter))
            {
                // Numbers the choices from 0, which gives the reader the value to pass to --set
                // for each of them.
                juce::StringArray choices;
                for (int i = 0; i < choice->choices.size(); ++i)
                    choices.add (juce::String (i) + " " + choice->choices[i]);
                name << " (" << choices.joinIntoString (", ") << ")";
            }
        std::cout << row.id << '\t' << kind << '\t' << range.start << '\t' << range.end << '\t'
                  << (range.interval > 0.0f ? juce::String (range.interval) : juce::String ("any")) << '\t'
                  << tamborn64::defaultPlainValue (*parameter) << '\t' << name << '\n';
    }
}

// What the processor starts from: a new plug-in's (program 0, as the factory applies it) or the bare defaults.
std::unique_ptr<Tamborn64AudioProcessor> makeProcessor (bool bareDefaults)
{
    if (bareDefaults)
        return std::make_unique<Tamborn64AudioProcessor>();
    // createPluginFilter returns a base-class pointer that the caller owns. The cast recovers the
    // concrete type, whose extra methods main needs, and the unique_ptr takes over the ownership.
    return std::unique_ptr<Tamborn64AudioProcessor> (dynamic_cast<Tamborn64AudioProcessor*> (createPluginFilter()));
}

// Plucked open strings, a new one every 0.4 s (six decaying harmonics and a little pick noise), the same on
// both channels as a mono guitar reaches a stereo input: a fixed signal for measuring the chain's cost.
juce::AudioBuffer<float> guitarLike (double rate, double seconds)
{
    // At least one sample each, so a tiny duration still gives a valid buffer and the divisions by
    // noteLength below cannot divide by zero.
    const int length = std::max (1, (int) (seconds * rate));
    const int noteLength = std::max (1, (int) (0.4 * rate));
    const double strings[] = { 82.41, 110.0, 146.83, 196.0, 246.94, 329.63 };
    juce::AudioBuffer<float> audio (2, length);
    // The fixed seed makes the pick noise, and so the whole signal, repeat from run to run.
    juce::Random random (17);
    for (int i = 0; i < length; ++i)
    {
        // At 48000 Hz a note lasts 19200 samples, so sample 40000 falls in note 2 (146.83 Hz) at t
        // = 1600 / 48000 s. The default 2 s holds five notes; the sixth string first sounds in a
        // longer signal.
        const double f = strings[(i / noteLength) % 6];
        const double t = (i % noteLength) / rate;
        double v = 0.0;
        // Harmonic h starts at 1/h of the fundamental's level and decays at a rate of 2 + h per
        // second, so the tone darkens as it rings. After 0.4 s the first harmonic is at about 30 %
        // of its start and the sixth at about 4 %.
        for (int h = 1; h <= 6; ++h)
            v += std::sin (2.0 * juce::MathConstants<double>::pi * f * h * t) * std::exp (-t * (2.0 + h)) / h;
        // Noise within 0.025 either way for the first 3 ms of each note, which is 144 samples at
        // 48000 Hz.
        const float pick = t < 0.003 ? 0.05f * (random.nextFloat() - 0.5f) : 0.0f;
        const auto sample = (float) (0.35 * v) + pick;
        audio.setSample (0, i, sample);
        audio.setSample (1, i, sample);
    }
    return audio;
}

// Writes a 32-bit float WAV beside the target first, then moves it over, so a failed write leaves the old file.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    juce::WavAudioFormat wav;
    // Picks a temporary name beside the target and deletes that file on destruction, so an early
    // return leaves nothing behind.
    juce::TemporaryFile temporary (file);
    std::unique_ptr<juce::FileOutputStream> stream (temporary.getFile().createOutputStream());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        stream != nullptr && stream->openedOk()
            ? wav.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), 32, {}, 0)
            : nullptr);
    if (writer == nullptr)
        return false;
    // A writer that was created owns the stream and deletes it. Releasing only after the null
    // check leaves the unique_ptr to free the stream when creation failed, and avoids a double
    // delete when it succeeded.
    stream.release();
    const bool written = writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    // Destroying the writer completes the WAV header and closes the stream, which must happen
    // before the file is moved over the target.
    writer.reset();
    return written && temporary.overwriteTargetFileWithTemporary();
}

std::optional<Refusal> writeGuitar (const juce::StringArray& args)
{
    if (args.size() < 2 || args[1].startsWith ("--"))
        return Refusal { badArguments, "--guitar needs an output file" };
    double seconds = 2.0, rate = 48000.0;
    // args[0] is --guitar and args[1] the output, so option and value pairs start at 2. A last
    // option without a value gives an empty optional below and is refused by that option's own
    // check.
    for (int i = 2; i < args.size(); i += 2)
    {
        if (args[i] != "--seconds" && args[i] != "--rate")
            return Refusal { badArguments, "unknown option " + args[i] };
        const auto value = i + 1 < args.size() ? parseNumber (args[i + 1]) : std::nullopt;
        if (args[i] == "--seconds")
        {
            if (! value || *value <= 0.0 || *value > maximumTailSeconds)
                return Refusal { badArguments, "--seconds needs a length of up to " + juce::String (maximumTailSeconds) + " s" };
            seconds = *value;
        }
        else
        {
            if (! value || *value < 8000.0 || *value > 768000.0)
                return Refusal { badArguments, "--rate needs a rate of 8000 to 768000 Hz" };
            rate = *value;
        }
    }
    const auto output = fileArgument (args[1]);
    if (! writeWav (output, guitarLike (rate, seconds), rate))
        return Refusal { fileFailure, "cannot write " + output.getFullPathName() };
    return std::nullopt;
}

// Returns the exit code so that main can report and leave in one statement. The usage text follows
// only bad arguments; for an unreadable file it would bury the message.
int refuse (const Refusal& refusal)
{
    std::cerr << "tamborn64_render: " << refusal.message << "\n";
    if (refusal.exitCode == badArguments)
        std::cerr << usageText;
    return refusal.exitCode;
}
} // namespace

int main (int argc, char** argv)
{
    // Sets up JUCE's message manager. Declared first, so it is destroyed last and outlives every
    // processor made below.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Searched for in any position, so mixing it with other arguments is refused here; --guitar
    // counts only as the first argument.
    if (args.contains ("--list-parameters"))
    {
        if (args.size() != 1)
            return refuse ({ badArguments, "--list-parameters takes no other arguments" });
        listParameters();
        return 0;
    }

    if (! args.isEmpty() && args[0] == "--guitar")
    {
        if (const auto refusal = writeGuitar (args))
            return refuse (*refusal);
        return 0;
    }

    Options options;
    if (const auto refusal = parseArguments (args, options))
        return refuse (*refusal);

    juce::MemoryBlock state;
    // A default File stands for no --state. The state is loaded and checked before the audio is
    // opened, and an empty block later means there is none to apply.
    if (options.stateFile != juce::File())
    {
        if (! tamborn64::readRegularFile (options.stateFile, state, tamborn64::maximumPresetFileBytes))
            return refuse ({ fileFailure, "cannot read the state file " + options.stateFile.getFullPathName() });
        // The same check the processor makes: a refused block would leave the settings silently as they were.
        if (! tamborn64::stateTreeFromBlock (state.getData(), (int) state.getSize()).isValid())
            return refuse ({ fileFailure, options.stateFile.getFullPathName() + " is not a Tamborn 64 state" });
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (
        tamborn64::isRegularFile (options.input) ? formats.createReaderFor (options.input) : nullptr);
    if (reader == nullptr)
        return refuse ({ fileFailure, "cannot read " + options.input.getFullPathName() + " as audio (WAV or AIFF)" });
    const double rate = reader->sampleRate;
    // Written as a negated range so that a NaN rate, which fails every comparison, is refused too.
    if (! (rate >= 8000.0 && rate <= 768000.0) || reader->numChannels < 1)
        return refuse ({ fileFailure, options.input.getFullPathName() + ": unsupported rate or channel count" });
    const auto inputLength = reader->lengthInSamples;
    // At 48000 Hz a tail of 1.5 s is 72000 samples. The sum with the input length is tested in 64
    // bits, before the narrowing to int that AudioBuffer needs.
    const auto tailLength = (juce::int64) std::llround (options.tailSeconds * rate);
    if (inputLength < 0 || inputLength + tailLength > std::numeric_limits<int>::max())
        return refuse ({ fileFailure, options.input.getFullPathName() + " is too long" });
    const int length = (int) (inputLength + tailLength);
    // A file with more than two channels is rendered from its first two.
    const int channels = reader->numChannels >= 2 ? 2 : 1;

    auto processor = makeProcessor (options.defaults);
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! processor->setBusesLayout (layout))
        return refuse ({ fileFailure, "the processor refused a " + juce::String (channels) + "-channel layout" });

    // Program, state and single settings go in this order because each may overwrite what the one
    // before it set.
    if (options.program)
        processor->setCurrentProgram (*options.program);
    if (! state.isEmpty())
        processor->setStateInformation (state.getData(), (int) state.getSize());
    for (const auto& [id, value] : options.settings)
        processor->setParameterPlainValue (id, value);
    // A state's user impulse response is applied from the message loop.
    processor->handleUpdateNowIfNeeded();

    // Stores the rate and block size that the processor's getters report; prepareToPlay does not
    // store them itself, so this call comes first.
    processor->setRateAndBufferSizeDetails (rate, options.blockSize);
    processor->prepareToPlay (rate, options.blockSize);
    processor->setPlainForms (options.plainForms);

    juce::AudioBuffer<float> audio (channels, length);
    // The read fills only the input's part, so clearing first leaves the tail silent for the
    // effects to ring out into.
    audio.clear();
    reader->read (&audio, 0, (int) inputLength, 0, true, channels > 1);

    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += options.blockSize)
    {
        // The last block may be shorter: 1200 samples in blocks of 512 run as 512, 512 and 176.
        // The view refers to the channels of audio without copying, so the processed samples
        // replace the input in place.
        const int n = std::min (options.blockSize, length - start);
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), channels, start, n);
        processor->processBlock (view, midi);
    }

    if (! writeWav (options.output, audio, rate))
        return refuse ({ fileFailure, "cannot write " + options.output.getFullPathName() });
    // The output is not shifted to make up for latency, so the figure is printed for anyone who
    // has to line it up with the input.
    std::cout << "rendered " << length << " samples (" << tailLength << " of tail) at " << rate << " Hz, latency "
              << processor->getLatencySamples() << "\n";
    return 0;
}
