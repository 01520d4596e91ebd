/*
 * Holds the factory programs as constant tables and turns one program into a series of parameter
 * settings. A second table, the rows, links each parameter to a field of the record and to a rule
 * for converting or skipping it. forEachProgramValue walks those rows in order and hands each
 * resulting value to the caller's function, followed by the reverb values if a reverb row is
 * given. Values are passed on in plain units as floats, neither normalised nor limited here. A new
 * program field therefore needs a value in each record and a row before it has any effect.
 */
#include "processor/FactoryPrograms.h"

#include <cmath>

namespace tamborn64
{
namespace
{
// The records are filled by position, so the values must follow the order in which FactoryProgram
// declares its fields; the notes in the first record serve as the key to the others. Two
// neighbouring floats swapped by mistake still compile. In the second record, for example, 36.0 is
// the drive and 80.0 the supply because they open the eighth line, as 36.0 and 74.5 do in the
// first.
constexpr std::array<FactoryProgram, numFactoryPrograms> programs { {
    {
        "Tamborn Lead",
        0.3544f,                                    // phaserAmount
        4.31f, 0.45f, 0.95f, 0.4f, 5.87f,           // flanger rate, depth, feedback, mix, manual
        -3.0f, 3.0f, 0.0f, -2.0f, 5.0f, 8.0f,       // eq 100 .. 8000 Hz
        299.0f, 0.12f, 0.095f,                      // echo time, feedback, mix
        36.0f, 74.5f, 0.25f, 0.72f, 0.8f, 0.8f, 0.62f, 0.558f, // drive, supply, bass, mid, treble, presence, master, sag
        0.0f,                                       // cabinetLevelDb
        0, false, true, 2,                          // ampInput, ampFat, ampBassBoost, ampBrightCap
        true,                                       // hasStudioSettings
        1.0f, false,                                // ampPowerMaster, ampChannelBridge
        true, -18.0f, 4.0f, 10.0f, 120.0f, 0.0f,    // pre-compressor
        true, 8.0f, 8.0f, 6.5f,                     // overdrive
        true, 80.0f, 4.0f, 4.5f, 6.0f,              // post EQ
        false, -18.0f, 4.0f, 10.0f, 120.0f, 0.0f,   // post-compressor
        true, 80.0f, 0.12f, 0.08f,                  // slapback
        true, 0.0f, 0.0f, false,                    // mic 2 on, mic 1 pan, mic 2 pan, mic stereo
        3,                                          // cabinetRoomChoice
        false,                                      // phaserEnabled
        1, 0, 0, 0.0f, 12000.0f,                    // cabinet model, mic 1 choice, position, level, top roll
        1,                                          // echoEnabled
        12.0f, 9.0f,                                // global input, output gain
        0, 2, -2.4f,                                // mic 2 choice, position, level
        100.0f,                                     // toneMatchAmount
        0,                                          // flangerEnabled
    },
    {
        "Tamborn Lead - Tight",
        0.3544f,
        4.31f, 0.45f, 0.95f, 0.4f, 5.87f,
        -4.0f, 2.0f, 1.0f, -1.5f, 5.0f, 7.0f,
        299.0f, 0.12f, 0.075f,
        36.0f, 80.0f, 0.15f, 0.72f, 0.8f, 0.8f, 0.62f, 0.45f,
        0.0f,
        0, false, true, 2,
        true,
        1.0f, false,
        true, -18.0f, 4.0f, 10.0f, 120.0f, 0.0f,
        true, 8.5f, 8.0f, 6.5f,
        true, 70.0f, 3.5f, 4.0f, 6.0f,
        false, -18.0f, 4.0f, 10.0f, 120.0f, 0.0f,
        true, 70.0f, 0.1f, 0.06f,
        true, 0.0f, 0.0f, false,
        3,
        false,
        1, 0, 0, 0.0f, 12000.0f,
        1,
        12.0f, 9.0f,
        0, 2, -2.4f,
        100.0f,
        0,
    },
    {
        "Tamborn Lead - Spongy",
        0.3544f,
        4.31f, 0.45f, 0.95f, 0.4f, 5.87f,
        -2.0f, 3.5f, 0.0f, -2.0f, 4.0f, 7.0f,
        330.0f, 0.18f, 0.12f,
        36.0f, 68.0f, 0.33f, 0.68f, 0.74f, 0.68f, 0.62f, 0.7f,
        0.0f,
        0, false, true, 2,
        true,
        1.0f, false,
        true, -20.0f, 3.0f, 15.0f, 200.0f, 0.0f,
        true, 7.0f, 7.0f, 7.0f,
        true, 75.0f, 5.0f, 4.5f, 4.0f,
        false, -18.0f, 4.0f, 10.0f, 120.0f, 0.0f,
        true, 90.0f, 0.14f, 0.1f,                   // 90 ms lands at the slapback's 80 ms maximum
        true, 0.0f, 0.0f, false,
        3,
        false,
        1, 0, 0, 0.0f, 12000.0f,
        1,
        12.0f, 9.0f,
        0, 2, -2.4f,
        100.0f,
        0,
    },
} };

constexpr std::array<ReverbSettings, numFactoryPrograms> reverbSettings { {
    { 35.0f, 0.9f, 5500.0f, 150.0f, 55.0f, 100.0f, 5000.0f, -16.0f },
    { 35.0f, 0.9f, 5500.0f, 150.0f, 55.0f, 100.0f, 5000.0f, -16.0f },
    { 35.0f, 0.9f, 5500.0f, 150.0f, 55.0f, 100.0f, 5000.0f, -16.0f },
} };

// Tells forEachProgramValue which member pointer of a row to read and what to do with the value.
// The optional kinds let a record say "leave this as it is" through a special value, in which case
// no call is made for the parameter.
enum class Source
{
    floatField,
    boolField,
    intField,
    optionalSwitch, // int: negative leaves the switch alone, positive is on
    optionalGain,   // float: -90 dB or lower (or NaN) leaves the gain alone
    optionalChoice, // int: negative leaves the choice alone
    constant        // the same value for every program
};

using P = FactoryProgram;

// One parameter and where its value comes from. The pointer that matches source must be set, since
// forEachProgramValue follows it without a check; the others stay null. The builders below keep to
// this. The size of the rows array must equal its number of entries: a surplus element would
// default to floatField with a null pointer.
struct Row
{
    Param param;
    Source source;
    float P::* floatField = nullptr;
    bool P::* boolField = nullptr;
    int P::* intField = nullptr;
    // Read only when source is constant.
    float constantValue = 0.0f;
    // True for rows that apply only to records with hasStudioSettings.
    bool studio = false;
};

// These short builders keep the table readable and set source and pointer together. Their
// parameter types guard the pairing: giving f a pointer to a bool field does not compile.
constexpr Row f (Param p, float P::* m, bool studio = false)   { return { p, Source::floatField, m, nullptr, nullptr, 0.0f, studio }; }
constexpr Row b (Param p, bool P::* m, bool studio = false)    { return { p, Source::boolField, nullptr, m, nullptr, 0.0f, studio }; }
constexpr Row i (Param p, int P::* m, bool studio = false)     { return { p, Source::intField, nullptr, nullptr, m, 0.0f, studio }; }
// No studio argument, so the row applies to records with and without studio settings alike; gain
// and constant work the same way.
constexpr Row onOff (Param p, int P::* m)                      { return { p, Source::optionalSwitch, nullptr, nullptr, m }; }
constexpr Row gain (Param p, float P::* m)                     { return { p, Source::optionalGain, m }; }
// The studio argument has no default here, so each use has to state it.
constexpr Row choice (Param p, int P::* m, bool studio)        { return { p, Source::optionalChoice, nullptr, nullptr, m, 0.0f, studio }; }
constexpr Row constant (Param p, float v)                      { return { p, Source::constant, nullptr, nullptr, nullptr, v }; }
constexpr bool S = true; // a studio row

// Application order. The two constants are applied whatever the record says.
constexpr std::array<Row, 76> rows { {
    f (Param::phaserAmount, &P::phaserAmount),
    b (Param::phaserEnabled, &P::phaserEnabled),
    f (Param::flangerManualMs, &P::flangerManualMs),
    f (Param::flangerRateHz, &P::flangerRateHz),
    f (Param::flangerDepth, &P::flangerDepth),
    f (Param::flangerFeedback, &P::flangerFeedback),
    f (Param::flangerMix, &P::flangerMix),
    onOff (Param::flangerEnabled, &P::flangerEnabled),
    f (Param::eq100Hz, &P::eq100Hz),
    f (Param::eq250Hz, &P::eq250Hz),
    f (Param::eq630Hz, &P::eq630Hz),
    f (Param::eq1600Hz, &P::eq1600Hz),
    f (Param::eq4000Hz, &P::eq4000Hz),
    f (Param::eq8000Hz, &P::eq8000Hz),
    f (Param::echoTimeMs, &P::echoTimeMs),
    f (Param::echoFeedback, &P::echoFeedback),
    f (Param::echoMix, &P::echoMix),
    onOff (Param::echoEnabled, &P::echoEnabled),
    f (Param::ampDriveDb, &P::ampDriveDb),
    f (Param::ampVoltagePercent, &P::ampVoltagePercent),
    f (Param::ampBass, &P::ampBass),
    f (Param::ampMid, &P::ampMid),
    f (Param::ampTreble, &P::ampTreble),
    f (Param::ampPresence, &P::ampPresence),
    f (Param::ampMaster, &P::ampMaster),
    f (Param::ampSag, &P::ampSag),
    i (Param::ampInput, &P::ampInput),
    b (Param::ampFat, &P::ampFat),
    b (Param::ampBassBoost, &P::ampBassBoost),
    i (Param::ampBrightCap, &P::ampBrightCap),
    f (Param::cabinetLevelDb, &P::cabinetLevelDb),
    gain (Param::globalInputGainDb, &P::globalInputGainDb),
    gain (Param::globalOutputGainDb, &P::globalOutputGainDb),
    constant (Param::noiseGateThresholdDb, -55.0f),
    f (Param::ampPowerMaster, &P::ampPowerMaster, S),
    b (Param::ampChannelBridge, &P::ampChannelBridge, S),
    b (Param::preCompEnabled, &P::preCompEnabled, S),
    f (Param::preCompThreshold, &P::preCompThreshold, S),
    f (Param::preCompRatio, &P::preCompRatio, S),
    f (Param::preCompAttack, &P::preCompAttack, S),
    f (Param::preCompRelease, &P::preCompRelease, S),
    f (Param::preCompMakeup, &P::preCompMakeup, S),
    b (Param::odEnabled, &P::odEnabled, S),
    f (Param::odDrive, &P::odDrive, S),
    f (Param::odTone, &P::odTone, S),
    f (Param::odLevel, &P::odLevel, S),
    b (Param::postEqEnabled, &P::postEqEnabled, S),
    f (Param::postEqHighPass, &P::postEqHighPass, S),
    f (Param::postEqLowMid, &P::postEqLowMid, S),
    f (Param::postEqAttack, &P::postEqAttack, S),
    f (Param::postEqShelf, &P::postEqShelf, S),
    b (Param::postCompEnabled, &P::postCompEnabled, S),
    f (Param::postCompThreshold, &P::postCompThreshold, S),
    f (Param::postCompRatio, &P::postCompRatio, S),
    f (Param::postCompAttack, &P::postCompAttack, S),
    f (Param::postCompRelease, &P::postCompRelease, S),
    f (Param::postCompMakeup, &P::postCompMakeup, S),
    b (Param::slapbackEnabled, &P::slapbackEnabled, S),
    f (Param::slapbackTimeMs, &P::slapbackTimeMs, S),
    f (Param::slapbackMix, &P::slapbackMix, S),
    f (Param::slapbackFeedback, &P::slapbackFeedback, S),
    constant (Param::cabinetMic1Enabled, 1.0f),
    f (Param::toneMatchAmount, &P::toneMatchAmount, S),
    b (Param::cabinetMic2Enabled, &P::cabinetMic2Enabled, S),
    i (Param::cabinetMic2Choice, &P::cabinetMic2Choice, S),
    i (Param::cabinetMic2Pos, &P::cabinetMic2Pos, S),
    f (Param::cabinetMic2LevelDb, &P::cabinetMic2LevelDb, S),
    f (Param::cabinetMic1Pan, &P::cabinetMic1Pan, S),
    f (Param::cabinetMic2Pan, &P::cabinetMic2Pan, S),
    b (Param::cabinetMicStereo, &P::cabinetMicStereo, S),
    i (Param::cabinetModelIndex, &P::cabinetModelIndex, S),
    i (Param::cabinetMic1Choice, &P::cabinetMic1Choice, S),
    i (Param::cabinetMic1Pos, &P::cabinetMic1Pos, S),
    f (Param::cabinetMic1LevelDb, &P::cabinetMic1LevelDb, S),
    f (Param::cabinetTopRollHz, &P::cabinetTopRollHz, S),
    choice (Param::cabinetRoomChoice, &P::cabinetRoomChoice, S),
} };

// The limit itself is excluded: -90.0 is skipped, -89.9 is applied.
constexpr float minimumAppliedGainDb = -90.0f;
} // namespace

// The reference points to a constant table with static storage, so it stays valid for the life of
// the program and can be read from several threads at once.
const std::array<FactoryProgram, numFactoryPrograms>& factoryPrograms()
{
    return programs;
}

const std::array<ReverbSettings, numFactoryPrograms>& factoryProgramReverbSettings()
{
    return reverbSettings;
}

// Calls set directly, on the calling thread, once for each value that applies, in the order of the
// rows. The first program has studio settings and no skipped optional field, so all 76 rows lead
// to a call. A record without studio settings uses at most 35 rows: the first 34 and the constant
// for microphone 1. The function passed in must not be empty, as calling an empty std::function
// throws.
void forEachProgramValue (const FactoryProgram& program, const ReverbSettings* reverbRow,
                          const std::function<void (Param, float)>& set)
{
    for (const auto& row : rows)
    {
        // Skipping means that set is not called, so these parameters keep what they had before;
        // they are not returned to a default. The test comes before any field is read.
        if (row.studio && ! program.hasStudioSettings)
            continue;

        // The pointers to members are applied to the given record, so one table serves all
        // programs. Booleans become 1 or 0 and integers keep their number as a float.
        switch (row.source)
        {
            case Source::floatField: set (row.param, program.*row.floatField); break;
            case Source::boolField:  set (row.param, program.*row.boolField ? 1.0f : 0.0f); break;
            case Source::intField:   set (row.param, (float) (program.*row.intField)); break;
            case Source::constant:   set (row.param, row.constantValue); break;
            case Source::optionalSwitch:
                // Three outcomes: -1 makes no call, 0 switches off, and 1 or more switches on with
                // exactly 1.0. Declaring v inside the if limits it to that statement, so the cases
                // can reuse the name without braces.
                if (const auto v = program.*row.intField; v >= 0)
                    set (row.param, v > 0 ? 1.0f : 0.0f);
                break;
            case Source::optionalChoice:
                // Unlike the switch above, the number itself is passed on: room choice 3 arrives
                // as 3.0, and 0 is a real choice, not a request to skip.
                if (const auto v = program.*row.intField; v >= 0)
                    set (row.param, (float) v);
                break;
            case Source::optionalGain:
                // An input gain of 12.0 is passed on unchanged, while -90.0 or -120.0 leaves the
                // current gain alone.
                if (const auto v = program.*row.floatField; v > minimumAppliedGainDb) // false for NaN
                    set (row.param, v);
                break;
        }
    }

    // A null row leaves the reverb parameters untouched. This part does not depend on
    // hasStudioSettings, and it comes after the rows, so the room choice in the last row has been
    // passed on by then.
    if (reverbRow != nullptr)
        for (size_t k = 0; k < reverbSettingParams.size(); ++k)
            set (reverbSettingParams[k], (*reverbRow)[k]);
}
} // namespace tamborn64
