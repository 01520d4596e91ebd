// The offline render tool, run as a process the way a person runs it.
#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "TestHelpers.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the tool runs
// with the test's own environment.
extern char** environ;

namespace
{
// What one run of the tool left behind, filled in by runTool once the process has ended.
struct ToolRun
{
    // Stays -1 when the tool could not be started or was ended by a signal. WEXITSTATUS gives 0 to
    // 255, so -1 can't be mistaken for a status the tool returned.
    int exitCode = -1;
    juce::String out, err;
};

// Runs the built tool with these arguments; its standard output and error are kept apart.
ToolRun runTool (const juce::StringArray& args, const juce::File& dir)
{
    // Files take the output instead of pipes, so the tool can't block on a full pipe while the
    // test sits in waitpid. Both names are fixed and truncated on each run, so runs that share a
    // folder must follow one another.
    const auto outFile = dir.getChildFile ("stdout.txt"), errFile = dir.getChildFile ("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, outFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 2, errFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Owns the argument text for as long as the spawn needs it. The pointers are collected only
    // after the last push_back, because a growing vector moves its strings and a short string
    // keeps its characters inside the object, which would leave earlier pointers dangling.
    std::vector<std::string> storage { TAMBORN64_RENDER_BINARY };
    for (const auto& a : args)
        storage.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back (s.data());
    // The argument array has no count, so a null pointer must end it.
    argv.push_back (nullptr);

    ToolRun run;
    pid_t pid = 0;
    // argv[0] is both the path to run and the name the tool sees, and PATH is not searched.
    // posix_spawn returns 0 on success and an error number otherwise; pid is meaningful only after
    // 0.
    if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
    {
        int status = 0;
        // Waits without a time limit. The output files are complete only after this, so they are
        // read further down.
        waitpid (pid, &status, 0);
        run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }
    posix_spawn_file_actions_destroy (&actions);
    run.out = outFile.loadFileAsString();
    run.err = errFile.loadFileAsString();
    return run;
}

// Reads a whole WAV file into floats. A file that can't be parsed as WAV gives an empty buffer,
// which then fails a check on its length instead of crashing the test.
juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The reader takes over the released stream; the true flag has the stream deleted when no
    // reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// Gives each test its own folder holding a fresh in.wav, half a second long (24000 samples at 48
// kHz), and removes the folder with all renders afterwards.
class RenderToolTests : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int inputLength = 24000;

    void SetUp() override
    {
        // createTempFile only picks an unused name, so the folder has to be made as well.
        dir = juce::File::createTempFile ("tamborn64-render");
        ASSERT_TRUE (dir.createDirectory());
        // A decaying 110 Hz note, as a plucked string leaves it.
        juce::AudioBuffer<float> note (1, inputLength);
        // The envelope falls by a factor e every 8000 samples: from 0.25 at the start to about
        // 0.25 * exp(-3) = 0.012 at the end, so the note is still sounding when the input stops.
        for (int i = 0; i < inputLength; ++i)
            note.setSample (0, i, (float) (0.25 * std::sin (2.0 * testhelpers::pi * 110.0 * i / rate) * std::exp (-i / 8000.0)));
        ASSERT_TRUE (testhelpers::writeWav (input(), note, rate, 24));
    }

    void TearDown() override { dir.deleteRecursively(); }

    juce::File input() const { return dir.getChildFile ("in.wav"); }
    juce::String path (const char* name) const { return dir.getChildFile (name).getFullPathName(); }

    ToolRun render (juce::StringArray extra, const char* output = "out.wav")
    {
        // Both inserts go to the front, so the output goes in first and the input then lands
        // before it: { "--tail", "1.5" } becomes in.wav, out.wav, --tail, 1.5.
        extra.insert (0, path (output));
        extra.insert (0, input().getFullPathName());
        return runTool (extra, dir);
    }

    juce::File dir;
};

TEST_F (RenderToolTests, RefusesWhatItCannotDoWithAReasonAndLeavesTheOutputAlone)
{
    // The text starts with the letters RIFF, so looking at the first four bytes alone would not
    // reject it.
    dir.getChildFile ("notaudio.wav").replaceWithText ("RIFF? no, just text\n");
    dir.getChildFile ("folder.wav").createDirectory();
    dir.getChildFile ("junk.state").replaceWithText ("not a state");
    {
        // Another plug-in's state: a valid block whose root is not ours.
        juce::MemoryBlock other;
        // copyXmlToBinary writes the same kind of block that a JUCE plug-in state uses, so only
        // the root's tag can tell it apart.
        juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OtherPlugin"), other);
        dir.getChildFile ("other.state").replaceWithData (other.getData(), other.getSize());
    }

    struct Case
    {
        juce::StringArray args; // after in.wav out.wav, unless `whole` is set
        int exitCode;
        // A part of the expected error text, so a case may give just the piece that matters.
        const char* message;
        bool whole = false;
    };
    const auto in = input().getFullPathName();
    const auto out = path ("out.wav");
    // Exit code 2 goes with arguments that are wrong in themselves, 1 with files that can't be
    // read, recognised or written.
    const Case cases[] {
        { {}, 2, "expected an input and an output file first", true },
        { { in }, 2, "expected an input and an output file first", true },
        { { "--program", "1", in, out }, 2, "expected an input and an output file first", true },
        { { "--bogus", "1" }, 2, "unknown option --bogus" },
        { { "--program" }, 2, "--program needs a value" },
        { { "--program", "3" }, 2, "no program 3; the programs are 0 \"Tamborn Lead\", 1 \"Tamborn Lead - Tight\", 2 \"Tamborn Lead - Spongy\"" },
        { { "--program", "-1" }, 2, "no program -1" },
        { { "--program", "two" }, 2, "--program: 'two' is not a program number" },
        { { "--program", "1.5" }, 2, "--program: '1.5' is not a program number" },
        { { "--defaults", "--program", "1" }, 2, "--defaults and --program exclude each other" },
        { { "--set", "nope=1" }, 2, "no parameter 'nope' (--list-parameters lists them)" },
        { { "--set", "AmpDriveDb=1" }, 2, "no parameter 'AmpDriveDb'" },
        { { "--set", "ampDriveDb=loud" }, 2, "ampDriveDb: 'loud' is not a number" },
        { { "--set", "ampDriveDb=" }, 2, "ampDriveDb: '' is not a number" },
        { { "--set", "ampDriveDb=12dB" }, 2, "ampDriveDb: '12dB' is not a number" },
        { { "--set", "ampDriveDb=nan" }, 2, "ampDriveDb: 'nan' is not a number" },
        { { "--set", "ampDriveDb=50" }, 2, "ampDriveDb: 50 is outside 0 .. 36" },
        { { "--set", "ampDriveDb" }, 2, "--set: 'ampDriveDb' is not id=value" },
        { { "--block", "0" }, 2, "--block: '0' is not a block size of 1 to 65536 samples" },
        { { "--block", "many" }, 2, "--block: 'many' is not a block size" },
        { { "--tail", "-1" }, 2, "--tail: '-1' is not a number of seconds from 0 to 600" },
        { { "--tail", "inf" }, 2, "--tail: 'inf' is not a number of seconds" },
        { { "--list-parameters", "x" }, 2, "--list-parameters takes no other arguments", true },
        { { "--state", path ("missing.state") }, 1, "cannot read the state file" },
        { { "--state", path ("folder.wav") }, 1, "cannot read the state file" },
        { { "--state", path ("junk.state") }, 1, "junk.state is not a Tamborn 64 state" },
        { { "--state", path ("other.state") }, 1, "other.state is not a Tamborn 64 state" },
        { { path ("missing.wav"), out }, 1, "missing.wav as audio (WAV or AIFF)", true },
        { { path ("notaudio.wav"), out }, 1, "notaudio.wav as audio (WAV or AIFF)", true },
        { { path ("folder.wav"), out }, 1, "folder.wav as audio (WAV or AIFF)", true },
        { { in, path ("no-such-folder/out.wav") }, 1, "cannot write" , true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" ").toStdString());
        // Written anew before each case, so a case that overwrites or deletes the file is caught
        // by itself and can't affect the next.
        dir.getChildFile ("out.wav").replaceWithText ("kept");
        const auto run = c.whole ? runTool (c.args, dir) : render (c.args);
        EXPECT_EQ (run.exitCode, c.exitCode);
        EXPECT_TRUE (run.err.startsWith ("tamborn64_render: ")) << run.err;
        EXPECT_TRUE (run.err.contains (c.message)) << run.err;
        EXPECT_TRUE (run.out.isEmpty()) << run.out;
        EXPECT_EQ (dir.getChildFile ("out.wav").loadFileAsString(), "kept");
    }
}

TEST_F (RenderToolTests, ListsEveryParameterWithItsRangeStepAndDefault)
{
    const auto run = runTool ({ "--list-parameters" }, dir);
    ASSERT_EQ (run.exitCode, 0) << run.err;
    juce::StringArray lines;
    // Without trimEnd the final newline would add an empty line and upset the count below, which
    // is one heading and 91 parameters.
    lines.addLines (run.out.trimEnd());
    ASSERT_EQ (lines.size(), 1 + 91);
    EXPECT_EQ (lines[0], "id\tkind\tminimum\tmaximum\tstep\tdefault\tname");
    // Rows as the parameter sheet gives them.
    for (const char* row : { "ampDriveDb\tnumber\t0\t36\t0.1\t26\tAmp Drive",
                             "flangerRateHz\tnumber\t0.1\t10\tany\t0.18\tFlanger Speed",
                             "noiseGateThresholdDb\tnumber\t-80\t-20\t0.1\t-60\tNoise Gate Threshold",
                             "ampFat\tswitch\t0\t1\t1\t1\tAmp Fat",
                             "inputSource\tchoice\t0\t2\t1\t1\tInput Source (0 Stereo, 1 Mono Left (Input 1), 2 Mono Right (Input 2))" })
        EXPECT_TRUE (lines.contains (row)) << row;
    juce::StringArray ids;
    // Starts at 1 to skip the heading. Repeated ids are dropped, so 91 left over from 91 rows
    // means that no id occurs twice.
    for (int i = 1; i < lines.size(); ++i)
        ids.addIfNotAlreadyThere (lines[i].upToFirstOccurrenceOf ("\t", false, false));
    EXPECT_EQ (ids.size(), 91);
}

TEST_F (RenderToolTests, WithoutAProgramItPlaysWhatANewPluginPlaysAndDefaultsAreTheBareParameters)
{
    ASSERT_EQ (render ({}, "new.wav").exitCode, 0);
    ASSERT_EQ (render ({ "--program", "0" }, "program0.wav").exitCode, 0);
    ASSERT_EQ (render ({ "--defaults" }, "defaults.wav").exitCode, 0);
    const auto fresh = readWav (dir.getChildFile ("new.wav"));
    ASSERT_EQ (fresh.getNumSamples(), inputLength);
    EXPECT_TRUE (testhelpers::bitIdentical (fresh, readWav (dir.getChildFile ("program0.wav"))));
    EXPECT_GT (testhelpers::maxDifference (fresh, readWav (dir.getChildFile ("defaults.wav"))), 1.0e-3);

    // The output gain is the last stage: program 0's +9 dB set to -6 dB scales the output by -15 dB once the
    // gain's 20 ms glide from +9 dB is over.
    ASSERT_EQ (render ({ "--set", "globalOutputGainDb=-6" }, "quieter.wav").exitCode, 0);
    const auto quieter = readWav (dir.getChildFile ("quieter.wav"));
    // Skips the first 4800 samples, 100 ms, well past the glide, and measures the remaining 19200.
    // The expected ratio is 10^(-0.75), about 0.178.
    const int from = 4800, n = inputLength - from;
    EXPECT_NEAR (testhelpers::rms (quieter.getReadPointer (0), from, n) / testhelpers::rms (fresh.getReadPointer (0), from, n),
                 std::pow (10.0, -15.0 / 20.0), 1.0e-4);
}

TEST_F (RenderToolTests, TailRendersTheEchoAndRoomPastTheInputsEnd)
{
    // Blocks of 500 end where the input does, so both renders process its samples in the same blocks.
    ASSERT_EQ (render ({ "--block", "500" }, "plain.wav").exitCode, 0);
    const auto run = render ({ "--block", "500", "--tail", "1.5" }, "tail.wav");
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto plain = readWav (dir.getChildFile ("plain.wav"));
    const auto tail = readWav (dir.getChildFile ("tail.wav"));
    // 1.5 s at 48 kHz is 72000 samples, 96000 in all. The last check reads 24000 samples from
    // 38400 on, 300 ms after the input's end, so it stays inside the tail.
    ASSERT_EQ (tail.getNumSamples(), inputLength + 72000);
    // The same up to the input's end...
    juce::AudioBuffer<float> head (tail.getNumChannels(), inputLength);
    head.copyFrom (0, 0, tail, 0, 0, inputLength);
    EXPECT_TRUE (testhelpers::bitIdentical (head, plain));
    // ...then program 0's 299 ms echo and chamber go on ringing after the input has stopped.
    EXPECT_GT (testhelpers::rms (tail.getReadPointer (0), inputLength + 14400, 24000), 1.0e-4);
}
} // namespace
