// The three factory programs applied through the real processor, checked against the program sheet.
#include <gtest/gtest.h>

#include "MessageLoop.h"
#include "TestHelpers.h"
#include "processor/FactoryPrograms.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <cmath>
#include <set>

// The function JUCE's plugin wrappers call to create the plugin. The last test goes through it, to
// see the processor as a host first gets it, and owns the result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
// Values are in each parameter's own units, not normalised to 0..1. Switches and choices are held
// as floats too, so 1 is on and 2 is the choice with index 2.
struct ProgramRow
{
    const char* id;
    float values[3]; // programs 0, 1, 2 as the parameters hold them afterwards
};

// Application order and values, transcribed from the program sheet.
const std::vector<ProgramRow> sheet {
    { "phaserAmount", { 0.3544f, 0.3544f, 0.3544f } },
    { "phaserEnabled", { 0, 0, 0 } },
    { "flangerManualMs", { 5.87f, 5.87f, 5.87f } },
    { "flangerRateHz", { 4.31f, 4.31f, 4.31f } },
    { "flangerDepth", { 0.45f, 0.45f, 0.45f } },
    { "flangerFeedback", { 0.95f, 0.95f, 0.95f } },
    { "flangerMix", { 0.4f, 0.4f, 0.4f } },
    { "flangerEnabled", { 0, 0, 0 } },
    { "eq100Hz", { -3, -4, -2 } },
    { "eq250Hz", { 3, 2, 3.5f } },
    { "eq630Hz", { 0, 1, 0 } },
    { "eq1600Hz", { -2, -1.5f, -2 } },
    { "eq4000Hz", { 5, 5, 4 } },
    { "eq8000Hz", { 8, 7, 7 } },
    { "echoTimeMs", { 299, 299, 330 } },
    { "echoFeedback", { 0.12f, 0.12f, 0.18f } },
    { "echoMix", { 0.095f, 0.075f, 0.12f } },
    { "echoEnabled", { 1, 1, 1 } },
    { "ampDriveDb", { 36, 36, 36 } },
    { "ampVoltagePercent", { 74.5f, 80, 68 } },
    { "ampBass", { 0.25f, 0.15f, 0.33f } },
    { "ampMid", { 0.72f, 0.72f, 0.68f } },
    { "ampTreble", { 0.8f, 0.8f, 0.74f } },
    { "ampPresence", { 0.8f, 0.8f, 0.68f } },
    { "ampMaster", { 0.62f, 0.62f, 0.62f } },
    { "ampSag", { 0.558f, 0.45f, 0.7f } },
    { "ampInput", { 0, 0, 0 } },
    { "ampFat", { 0, 0, 0 } },
    { "ampBassBoost", { 1, 1, 1 } },
    { "ampBrightCap", { 2, 2, 2 } },
    { "cabinetLevelDb", { 0, 0, 0 } },
    { "globalInputGainDb", { 12, 12, 12 } },
    { "globalOutputGainDb", { 9, 9, 9 } },
    { "noiseGateThresholdDb", { -55, -55, -55 } },
    { "ampPowerMaster", { 1, 1, 1 } },
    { "ampChannelBridge", { 0, 0, 0 } },
    { "preCompEnabled", { 1, 1, 1 } },
    { "preCompThreshold", { -18, -18, -20 } },
    { "preCompRatio", { 4, 4, 3 } },
    { "preCompAttack", { 10, 10, 15 } },
    { "preCompRelease", { 120, 120, 200 } },
    { "preCompMakeup", { 0, 0, 0 } },
    { "odEnabled", { 1, 1, 1 } },
    { "odDrive", { 8, 8.5f, 7 } },
    { "odTone", { 8, 8, 7 } },
    { "odLevel", { 6.5f, 6.5f, 7 } },
    { "postEqEnabled", { 1, 1, 1 } },
    { "postEqHighPass", { 80, 70, 75 } },
    { "postEqLowMid", { 4, 3.5f, 5 } },
    { "postEqAttack", { 4.5f, 4, 4.5f } },
    { "postEqShelf", { 6, 6, 4 } },
    { "postCompEnabled", { 0, 0, 0 } },
    { "postCompThreshold", { -18, -18, -18 } },
    { "postCompRatio", { 4, 4, 4 } },
    { "postCompAttack", { 10, 10, 10 } },
    { "postCompRelease", { 120, 120, 120 } },
    { "postCompMakeup", { 0, 0, 0 } },
    { "slapbackEnabled", { 1, 1, 1 } },
    { "slapbackTimeMs", { 80, 70, 80 } }, // program 2 asks for 90; the range ends at 80
    { "slapbackMix", { 0.12f, 0.1f, 0.14f } },
    { "slapbackFeedback", { 0.08f, 0.06f, 0.1f } },
    { "cabinetMic1Enabled", { 1, 1, 1 } },
    { "toneMatchAmount", { 100, 100, 100 } },
    { "cabinetMic2Enabled", { 1, 1, 1 } },
    { "cabinetMic2Choice", { 0, 0, 0 } },
    { "cabinetMic2Pos", { 2, 2, 2 } },
    { "cabinetMic2LevelDb", { -2.4f, -2.4f, -2.4f } },
    { "cabinetMic1Pan", { 0, 0, 0 } },
    { "cabinetMic2Pan", { 0, 0, 0 } },
    { "cabinetMicStereo", { 0, 0, 0 } },
    { "cabinetModelIndex", { 1, 1, 1 } },
    { "cabinetMic1Choice", { 0, 0, 0 } },
    { "cabinetMic1Pos", { 0, 0, 0 } },
    { "cabinetMic1LevelDb", { 0, 0, 0 } },
    { "cabinetTopRollHz", { 12000, 12000, 12000 } },
    { "cabinetRoomChoice", { 3, 3, 3 } },
    { "cabinetReverbPreDelay", { 35, 35, 35 } },
    { "cabinetReverbDecayTime", { 0.9f, 0.9f, 0.9f } },
    { "cabinetReverbDampingHigh", { 5500, 5500, 5500 } },
    { "cabinetReverbDampingLow", { 150, 150, 150 } },
    { "cabinetReverbDiffusion", { 55, 55, 55 } },
    { "cabinetReverbHighPass", { 100, 100, 100 } },
    { "cabinetReverbLowPass", { 5000, 5000, 5000 } },
    { "cabinetRoomLevelDb", { -16, -16, -16 } },
};

// What a program change must leave alone. A new parameter belongs either here or in the sheet, or
// the coverage test below fails on its count.
const char* const untouched[] { "eqEnabled", "variacEnabled", "noiseGateEnabled", "inputSource",
                                "tunerEnabled", "tunerMuteWhileActive", "echoWowFlutter" };

// Reads the parameter in its own units. The id must exist, because JUCE returns a null pointer for
// an unknown one.
float plain (Tamborn64AudioProcessor& p, const juce::String& id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// Allows a hundred-thousandth of the parameter's range, for the rounding of a trip through the
// normalised value: a range of 0 to 100 gives 0.001. The id must be one of the table's.
float tolerance (const juce::String& id)
{
    const auto& spec = *std::find_if (parameterTable().begin(), parameterTable().end(),
                                      [&] (const ParameterSpec& s) { return id == s.id; });
    return 1.0e-5f * (spec.maximum - spec.minimum);
}

// Records what a host would see.
struct HostLog : juce::AudioProcessorListener
{
    // Keeps the indexes in order of arrival, so that a test can compare the order in which
    // parameters were set and not just their final values.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.push_back (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Other kinds of change arrive through this callback too, so only those flagged as a
        // program change are counted.
        programAnnounced += details.programChanged ? 1 : 0;
    }
    // Begins and ends share one counter, so a complete gesture adds two and zero means that
    // neither was sent.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }
    std::vector<int> changed;
    int gestures = 0;
    int programAnnounced = 0;
};

// The parameter's position in the processor's list, which is the number the listener callback
// receives. This lets ids from the sheet be compared with the log.
int hostIndex (Tamborn64AudioProcessor& p, const juce::String& id)
{
    return p.parameters.getParameter (id)->getParameterIndex();
}

// Every parameter moved to a random value, so that each value a program sets is seen to move.
void scramble (Tamborn64AudioProcessor& p, int seed)
{
    // A fixed seed gives the same values in every run, so a failure can be repeated. The values
    // passed on are normalised, 0 to 1.
    juce::Random random (seed);
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
}
} // namespace

TEST (FactoryProgramTests, EachProgramSetsTheEightyFourRowsOfItsSheetInOrderWithoutGestures)
{
    ASSERT_EQ (sheet.size(), 84u);
    for (int program = 0; program < 3; ++program)
    {
        SCOPED_TRACE (program);
        Tamborn64AudioProcessor processor;
        scramble (processor, 10 + program);
        std::map<juce::String, float> before;
        for (auto id : untouched)
            before[id] = plain (processor, id);

        HostLog log;
        // Added only after the scramble, whose own notifications would otherwise stand in the log
        // before those of the program.
        processor.addListener (&log);
        processor.setCurrentProgram (program);
        processor.removeListener (&log);

        EXPECT_EQ (processor.getCurrentProgram(), program);
        std::vector<int> expectedOrder;
        for (const auto& row : sheet)
        {
            EXPECT_NEAR (plain (processor, row.id), row.values[program], tolerance (row.id)) << row.id;
            expectedOrder.push_back (hostIndex (processor, row.id));
        }
        // Comparing the whole lists catches a wrong order, a missing row, a row sent twice and a
        // notification from a parameter outside the sheet.
        EXPECT_EQ (log.changed, expectedOrder);
        EXPECT_EQ (log.gestures, 0);
        EXPECT_EQ (log.programAnnounced, 0); // the host chose the program: nothing calls back into it
        // Compared exactly, without the tolerance used above: a parameter that nobody wrote to has
        // no rounding to allow for.
        for (auto id : untouched)
            EXPECT_EQ (plain (processor, id), before[id]) << id;
    }
}

TEST (FactoryProgramTests, SheetAndUntouchedListTogetherCoverEveryParameterOnce)
{
    std::set<juce::String> ids;
    // The set refuses a second copy of an id, so a duplicate within the sheet or between the two
    // lists is named here. The total is then 84 + 7 = 91.
    for (const auto& row : sheet)
        EXPECT_TRUE (ids.insert (row.id).second) << row.id;
    for (auto id : untouched)
        EXPECT_TRUE (ids.insert (id).second) << id;
    EXPECT_EQ (ids.size(), 91u);
}

TEST (FactoryProgramTests, IndexesOutsideTheProgramsChangeNothing)
{
    Tamborn64AudioProcessor processor;
    // Starts from the middle program, so an index wrongly clamped to either end would show as 0 or
    // 2. The scramble then moves the values away from program 1, so applying it again would show
    // as well.
    processor.setCurrentProgram (1);
    scramble (processor, 5);
    juce::MemoryBlock before;
    processor.getStateInformation (before);
    HostLog log;
    processor.addListener (&log);
    // -1 and 3 lie directly outside the valid 0 to 2, and the others lie further out, down to the
    // smallest int.
    for (int index : { -1, 3, 4, 100, std::numeric_limits<int>::min() })
    {
        processor.setCurrentProgram (index);
        // Both ways in are tried, the host's and the editor's.
        processor.selectProgram (index);
        EXPECT_EQ (processor.getCurrentProgram(), 1);
        juce::MemoryBlock after;
        processor.getStateInformation (after);
        // Comparing the saved states covers the values of all parameters at once.
        EXPECT_EQ (after, before) << index;
    }
    // Announcements are made from the message loop, so the count below means something only after
    // the posted messages have run.
    ASSERT_TRUE (testhelpers::runPostedMessages());
    EXPECT_EQ (log.programAnnounced, 0);
    // The log is declared after the processor and so is destroyed first. It has to be taken off
    // before then, or the processor would be left with a dangling pointer.
    processor.removeListener (&log);
}

TEST (FactoryProgramTests, TheEditorsProgramChoiceReachesTheHostFromTheMessageLoopOnly)
{
    Tamborn64AudioProcessor processor;
    HostLog log;
    processor.addListener (&log);
    // Each choice differs from the one before it, and the first from the program 0 that a new
    // plugin holds, so every pass has a change to announce.
    for (int program : { 2, 0, 1 })
    {
        SCOPED_TRACE (program);
        // Clears the log in place. The processor holds its address, so the same object must stay
        // registered.
        log = {};
        processor.selectProgram (program);
        // Applied at once, as the host's own change is...
        EXPECT_EQ (processor.getCurrentProgram(), program);
        // Many rows have the same value in all three programs, yet each row is still expected to
        // send its notification.
        EXPECT_EQ (log.changed.size(), sheet.size());
        for (const auto& row : sheet)
            EXPECT_NEAR (plain (processor, row.id), row.values[program], tolerance (row.id)) << row.id;
        // ...and announced only once the call has returned and the message loop runs: once however many
        // choices came before it.
        EXPECT_EQ (log.programAnnounced, 0);
        // A second choice while the first announcement is still waiting. The two must merge into
        // one.
        processor.selectProgram (program);
        EXPECT_TRUE (testhelpers::runMessagesUntil ([&] { return log.programAnnounced > 0; }));
        // The wait above ends at the first announcement. Running the remaining messages gives a
        // second one the chance to arrive before the count is checked.
        ASSERT_TRUE (testhelpers::runPostedMessages());
        EXPECT_EQ (log.programAnnounced, 1);
    }
    processor.removeListener (&log);
}

TEST (FactoryProgramTests, AStateThatMovesTheProgramIndexAnnouncesItAfterTheCall)
{
    // A separate processor makes the state, so the one under test meets program 2 only through the
    // restore and its index moves from 0 to 2.
    Tamborn64AudioProcessor source;
    source.setCurrentProgram (2);
    juce::MemoryBlock program2;
    source.getStateInformation (program2);

    Tamborn64AudioProcessor processor;
    HostLog log;
    processor.addListener (&log);
    processor.setStateInformation (program2.getData(), (int) program2.getSize());
    EXPECT_EQ (processor.getCurrentProgram(), 2);
    EXPECT_EQ (log.programAnnounced, 0);
    EXPECT_TRUE (testhelpers::runMessagesUntil ([&] { return log.programAnnounced > 0; }));

    // The same index again: nothing to announce.
    log = {};
    processor.setStateInformation (program2.getData(), (int) program2.getSize());
    // Nothing is expected to arrive, so there is no condition to wait for. The posted messages are
    // run to the end before the count is checked.
    ASSERT_TRUE (testhelpers::runPostedMessages());
    EXPECT_EQ (log.programAnnounced, 0);
    processor.removeListener (&log);
}

TEST (FactoryProgramTests, NamesAreExactAndOtherIndexesHaveNone)
{
    Tamborn64AudioProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 3);
    EXPECT_EQ (processor.getProgramName (0), "Tamborn Lead");
    EXPECT_EQ (processor.getProgramName (1), "Tamborn Lead - Tight");
    EXPECT_EQ (processor.getProgramName (2), "Tamborn Lead - Spongy");
    EXPECT_EQ (processor.getProgramName (-1), "");
    EXPECT_EQ (processor.getProgramName (3), "");
}

TEST (FactoryProgramTests, SentinelsLeaveTheirParametersAlone)
{
    // A copy, so the edits below do not reach the factory table that other tests use.
    auto record = tamborn64::factoryPrograms()[0];
    record.flangerEnabled = -1;
    record.echoEnabled = -1;
    record.cabinetRoomChoice = -1;
    record.globalInputGainDb = -90.0f;
    // Not a number also means leave alone, as -90 does for the other gain. A NaN compares false
    // with everything, so a plain threshold test has to be written with that in mind.
    record.globalOutputGainDb = std::numeric_limits<float>::quiet_NaN();

    Tamborn64AudioProcessor processor;
    scramble (processor, 77);
    const char* sentinelled[] { "flangerEnabled", "echoEnabled", "cabinetRoomChoice", "globalInputGainDb", "globalOutputGainDb" };
    std::map<juce::String, float> before;
    for (auto id : sentinelled)
        before[id] = plain (processor, id);
    // The scrambled values are the reference here: a sentinel must keep whatever the parameter
    // held, not put back its default.
    processor.applyPresetData (record);
    for (auto id : sentinelled)
        EXPECT_EQ (plain (processor, id), before[id]) << id;
    // An ordinary field of the same record, to show that the record was applied and the sentinels
    // were skipped one by one.
    EXPECT_NEAR (plain (processor, "ampVoltagePercent"), 74.5f, 1.0e-4f);

    // A positive switch value means on; a gain just above the sentinel is applied.
    record.echoEnabled = 5;
    record.globalInputGainDb = -24.0f;
    processor.applyPresetData (record);
    EXPECT_EQ (plain (processor, "echoEnabled"), 1.0f);
    EXPECT_EQ (plain (processor, "globalInputGainDb"), -24.0f);
}

TEST (FactoryProgramTests, ARecordWithoutStudioSettingsLeavesTheStudioRowsButNotTheRoom)
{
    auto record = tamborn64::factoryPrograms()[2];
    // Only the flag changes. The studio fields keep program 2's values, so any studio row visited
    // below was not held back by the flag.
    record.hasStudioSettings = false;
    std::vector<juce::String> visited;
    auto add = [&] (const juce::String& s) { visited.push_back (s); };
    // Visits the values without a processor. The visitor ignores the value and notes the id, since
    // this test is about which rows are visited and in what order.
    tamborn64::forEachProgramValue (record, &tamborn64::factoryProgramReverbSettings()[2],
                                    [&] (Param p, float) { add (parameterId (p)); });

    std::vector<juce::String> expected;
    for (size_t row = 0; row < sheet.size(); ++row)
    {
        // From ampPowerMaster to cabinetRoomChoice, 42 rows counted from zero. The room's choice
        // is therefore left alone, while the eight reverb rows after it are still set.
        const bool studioRow = row >= 34 && row <= 75; // rows 35 to 76
        // This row lies inside the studio range but is expected even without studio settings.
        const bool constant = juce::String (sheet[row].id) == "cabinetMic1Enabled";
        if (! studioRow || constant)
            expected.push_back (sheet[row].id);
    }
    EXPECT_EQ (visited, expected);
    // That makes 43: the 34 rows before the studio range, the first microphone's switch and the
    // eight reverb rows.
    EXPECT_EQ (visited.size(), 84u - 42u + 1u);
}

TEST (FactoryProgramTests, ANewPluginHoldsProgramZero)
{
    std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
    // The cast is to a reference, so a processor of another type throws and fails the test instead
    // of giving a null pointer.
    auto& processor = dynamic_cast<Tamborn64AudioProcessor&> (*created);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    for (const auto& row : sheet)
        EXPECT_NEAR (plain (processor, row.id), row.values[0], tolerance (row.id)) << row.id;
    EXPECT_EQ (plain (processor, "inputSource"), 1.0f); // untouched: the parameter's default
}
