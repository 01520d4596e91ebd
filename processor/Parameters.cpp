/*
 * Keeps the whole parameter list in one table and builds from it the layout for a JUCE value tree
 * state. Each row ties an enum entry to its id, kind, display name, range, default and step.
 * Lookups use the enum value directly as the row number, so rows and enum must run in the same
 * order; an assertion loop checks this during static initialisation. createParameterLayout walks
 * the rows once and turns each into a bool, float or choice parameter according to its kind. The
 * texts of the choice parameters are not in the table but in two functions, and their count has to
 * fit the row's range.
 */
#include "processor/Parameters.h"

namespace
{
using K = ParameterKind;
// Of a B row's numbers only the default reaches the host parameter; range and step are there to
// fill the record for those who read the table.
constexpr auto B = K::boolean;
// Also used for settings that are really whole numbers, such as the microphone choices or the
// reverb model. Their step of 1 makes the range snap to integers, but the value stays a float, so
// the code that reads it has to convert it.
constexpr auto F = K::floating;
// For a C row the list of texts decides how many values exist; minimum, maximum and step do not
// reach the host parameter. Keep the maximum at the number of texts minus one: four texts for
// 0..3, three for 0..2.
constexpr auto C = K::choice;

// #id makes the id string out of the enum entry's own name, so the two cannot drift apart. It also
// means that renaming an entry changes the id, and values saved under the former id are then no
// longer matched. The display name is separate text and can differ from the id, as ampBassBoost
// with "Amp Mid Boost" does.
#define TB64_ROW(id, kind, name, lo, hi, def, step) ParameterSpec { Param::id, #id, kind, name, lo, hi, def, step }

// Creation order is index order in the host: never reorder, only append.
const std::array<ParameterSpec, numParameters> table { {
    TB64_ROW (phaserEnabled,            B, "Phaser On",                     0.0f, 1.0f, 1.0f, 0.0f),
    TB64_ROW (flangerEnabled,           B, "Flanger On",                    0.0f, 1.0f, 1.0f, 0.0f),
    TB64_ROW (eqEnabled,                B, "EQ On",                         0.0f, 1.0f, 1.0f, 0.0f),
    TB64_ROW (echoEnabled,              B, "Echo On",                       0.0f, 1.0f, 1.0f, 0.0f),
    TB64_ROW (variacEnabled,            B, "Amp On",                        0.0f, 1.0f, 1.0f, 0.0f),
    TB64_ROW (phaserAmount,             F, "Phaser Amount",                 0.0f, 1.0f, 0.32023406f, 0.0f),
    TB64_ROW (flangerManualMs,          F, "Flanger Manual",                0.2f, 12.8f, 2.6f, 0.0f),
    TB64_ROW (flangerRateHz,            F, "Flanger Speed",                 0.1f, 10.0f, 0.18f, 0.0f),
    TB64_ROW (flangerDepth,             F, "Flanger Width",                 0.0f, 1.0f, 0.4f, 0.0f),
    TB64_ROW (flangerFeedback,          F, "Flanger Regen",                 -0.95f, 0.95f, 0.22f, 0.0f),
    TB64_ROW (flangerMix,               F, "Flanger Mix",                   0.0f, 1.0f, 0.18f, 0.0f),
    TB64_ROW (eq100Hz,                  F, "EQ 100 Hz",                     -18.0f, 18.0f, -2.203046f, 0.1f),
    TB64_ROW (eq250Hz,                  F, "EQ 250 Hz",                     -18.0f, 18.0f, 0.546515f, 0.1f),
    TB64_ROW (eq630Hz,                  F, "EQ 630 Hz",                     -18.0f, 18.0f, 3.978231f, 0.1f),
    TB64_ROW (eq1600Hz,                 F, "EQ 1.6 kHz",                    -18.0f, 18.0f, 2.53697f, 0.1f),
    TB64_ROW (eq4000Hz,                 F, "EQ 4 kHz",                      -18.0f, 18.0f, 2.069518f, 0.1f),
    TB64_ROW (eq8000Hz,                 F, "EQ 8 kHz",                      -18.0f, 18.0f, -3.689127f, 0.1f),
    TB64_ROW (echoTimeMs,               F, "Echo Delay",                    40.0f, 2000.0f, 290.0f, 1.0f),
    TB64_ROW (echoFeedback,             F, "Echo Sustain",                  0.0f, 1.0f, 0.21428572f, 0.0f),
    TB64_ROW (echoMix,                  F, "Echo Mix",                      0.0f, 1.0f, 0.12f, 0.0f),
    TB64_ROW (echoWowFlutter,           F, "Echo Tape Character (retired)", 0.0f, 1.0f, 0.5f, 0.0f),
    TB64_ROW (ampDriveDb,               F, "Amp Drive",                     0.0f, 36.0f, 26.0f, 0.1f),
    TB64_ROW (ampVoltagePercent,        F, "Amp Supply",                    65.0f, 100.0f, 75.0f, 0.1f),
    TB64_ROW (ampBass,                  F, "Amp Bass",                      0.0f, 1.0f, 0.45f, 0.0f),
    TB64_ROW (ampMid,                   F, "Amp Mid",                       0.0f, 1.0f, 0.72f, 0.0f),
    TB64_ROW (ampTreble,                F, "Amp Treble",                    0.0f, 1.0f, 0.68f, 0.0f),
    TB64_ROW (ampPresence,              F, "Amp Presence",                  0.0f, 1.0f, 0.62f, 0.0f),
    TB64_ROW (ampMaster,                F, "Amp Master",                    0.0f, 1.0f, 0.55f, 0.0f),
    TB64_ROW (ampSag,                   F, "Amp Sag",                       0.0f, 1.0f, 0.62f, 0.0f),
    TB64_ROW (ampFat,                   B, "Amp Fat",                       0.0f, 1.0f, 1.0f, 0.0f),
    TB64_ROW (ampBassBoost,             B, "Amp Mid Boost",                 0.0f, 1.0f, 0.0f, 0.0f),
    TB64_ROW (ampBrightCap,             F, "Amp Bright Cap",                0.0f, 2.0f, 1.0f, 1.0f),
    TB64_ROW (ampInput,                 C, "Amp Input",                     0.0f, 3.0f, 1.0f, 1.0f),
    TB64_ROW (cabinetLevelDb,           F, "Cabinet Level",                 -18.0f, 18.0f, 0.0f, 0.1f),
    TB64_ROW (cabinetModelIndex,        F, "Cabinet Model",                 0.0f, 3.0f, 0.0f, 1.0f),
    TB64_ROW (cabinetMic1Choice,        F, "Mic 1",                         0.0f, 2.0f, 0.0f, 1.0f),
    TB64_ROW (cabinetMic2Choice,        F, "Mic 2",                         0.0f, 2.0f, 1.0f, 1.0f),
    TB64_ROW (cabinetMic1Pos,           F, "Mic 1 Position",                0.0f, 2.0f, 0.0f, 1.0f),
    TB64_ROW (cabinetMic2Pos,           F, "Mic 2 Position",                0.0f, 2.0f, 1.0f, 1.0f),
    TB64_ROW (cabinetMic1LevelDb,       F, "Mic 1 Level",                   -18.0f, 18.0f, 0.0f, 0.1f),
    TB64_ROW (cabinetMic2LevelDb,       F, "Mic 2 Level",                   -18.0f, 18.0f, -4.0f, 0.1f),
    TB64_ROW (cabinetRoomChoice,        F, "Reverb Model",                  0.0f, 3.0f, 2.0f, 1.0f),
    TB64_ROW (cabinetRoomLevelDb,       F, "Reverb Level",                  -40.0f, 18.0f, -15.0f, 0.1f),
    TB64_ROW (cabinetReverbPreDelay,    F, "Reverb Pre-Delay",              0.0f, 200.0f, 80.0f, 0.1f),
    TB64_ROW (cabinetReverbDecayTime,   F, "Reverb Decay Time",             0.3f, 6.0f, 2.0f, 0.01f),
    TB64_ROW (cabinetReverbDampingHigh, F, "Reverb Damping High",           700.0f, 18000.0f, 6000.0f, 10.0f),
    TB64_ROW (cabinetReverbDampingLow,  F, "Reverb Damping Low",            50.0f, 500.0f, 120.0f, 1.0f),
    TB64_ROW (cabinetReverbDiffusion,   F, "Reverb Diffusion",              0.0f, 100.0f, 75.0f, 0.1f),
    TB64_ROW (cabinetReverbHighPass,    F, "Reverb High-Pass",              20.0f, 1200.0f, 100.0f, 1.0f),
    TB64_ROW (cabinetReverbLowPass,     F, "Reverb Low-Pass",               2000.0f, 12000.0f, 5000.0f, 1.0f),
    TB64_ROW (tunerEnabled,             B, "Tuner",                         0.0f, 1.0f, 0.0f, 0.0f),
    TB64_ROW (tunerMuteWhileActive,     B, "Mute While Tuning",             0.0f, 1.0f, 1.0f, 0.0f),
    TB64_ROW (globalInputGainDb,        F, "Input Gain",                    -24.0f, 24.0f, 0.0f, 0.1f),
    TB64_ROW (globalOutputGainDb,       F, "Output Gain",                   -24.0f, 24.0f, 0.0f, 0.1f),
    TB64_ROW (noiseGateEnabled,         B, "Noise Gate On",                 0.0f, 1.0f, 0.0f, 0.0f),
    TB64_ROW (noiseGateThresholdDb,     F, "Noise Gate Threshold",          -80.0f, -20.0f, -60.0f, 0.1f),
    TB64_ROW (inputSource,              C, "Input Source",                  0.0f, 2.0f, 1.0f, 1.0f),
    TB64_ROW (ampPowerMaster,           F, "Power Master",                  0.0f, 1.0f, 1.0f, 0.0f),
    TB64_ROW (ampChannelBridge,         B, "Channel Bridge",                0.0f, 1.0f, 0.0f, 0.0f),
    TB64_ROW (preCompEnabled,           B, "Pre Comp On",                   0.0f, 1.0f, 0.0f, 0.0f),
    TB64_ROW (preCompThreshold,         F, "Pre Comp Threshold",            -60.0f, 0.0f, -18.0f, 0.1f),
    TB64_ROW (preCompRatio,             F, "Pre Comp Ratio",                1.0f, 20.0f, 4.0f, 0.1f),
    TB64_ROW (preCompAttack,            F, "Pre Comp Attack",               0.1f, 200.0f, 10.0f, 0.1f),
    TB64_ROW (preCompRelease,           F, "Pre Comp Release",              5.0f, 2000.0f, 120.0f, 1.0f),
    TB64_ROW (preCompMakeup,            F, "Pre Comp Makeup",               -12.0f, 24.0f, 0.0f, 0.1f),
    TB64_ROW (odEnabled,                B, "Overdrive On",                  0.0f, 1.0f, 0.0f, 0.0f),
    TB64_ROW (odDrive,                  F, "Overdrive Drive",               0.0f, 10.0f, 4.0f, 0.1f),
    TB64_ROW (odTone,                   F, "Overdrive Tone",                0.0f, 10.0f, 6.0f, 0.1f),
    TB64_ROW (odLevel,                  F, "Overdrive Level",               0.0f, 10.0f, 7.0f, 0.1f),
    TB64_ROW (postEqEnabled,            B, "Post EQ On",                    0.0f, 1.0f, 0.0f, 0.0f),
    TB64_ROW (postEqHighPass,           F, "Post EQ High-Pass",             30.0f, 80.0f, 40.0f, 1.0f),
    TB64_ROW (postEqLowMid,             F, "Post EQ Low-Mid",               -12.0f, 6.0f, 0.0f, 0.1f),
    TB64_ROW (postEqAttack,             F, "Post EQ Attack",                -6.0f, 9.0f, 0.0f, 0.1f),
    TB64_ROW (postEqShelf,              F, "Post EQ Shelf",                 -12.0f, 6.0f, 0.0f, 0.1f),
    TB64_ROW (postCompEnabled,          B, "Post Comp On",                  0.0f, 1.0f, 0.0f, 0.0f),
    TB64_ROW (postCompThreshold,        F, "Post Comp Threshold",           -60.0f, 0.0f, -18.0f, 0.1f),
    TB64_ROW (postCompRatio,            F, "Post Comp Ratio",               1.0f, 20.0f, 4.0f, 0.1f),
    TB64_ROW (postCompAttack,           F, "Post Comp Attack",              0.1f, 200.0f, 10.0f, 0.1f),
    TB64_ROW (postCompRelease,          F, "Post Comp Release",             5.0f, 2000.0f, 120.0f, 1.0f),
    TB64_ROW (postCompMakeup,           F, "Post Comp Makeup",              -12.0f, 24.0f, 0.0f, 0.1f),
    TB64_ROW (slapbackEnabled,          B, "Slapback On",                   0.0f, 1.0f, 0.0f, 0.0f),
    TB64_ROW (slapbackTimeMs,           F, "Slapback Time",                 50.0f, 80.0f, 65.0f, 1.0f),
    TB64_ROW (slapbackMix,              F, "Slapback Mix",                  0.0f, 0.5f, 0.15f, 0.01f),
    TB64_ROW (slapbackFeedback,         F, "Slapback Repeats",              0.0f, 0.35f, 0.1f, 0.01f),
    TB64_ROW (cabinetMic2Enabled,       B, "Mic 2 On",                      0.0f, 1.0f, 1.0f, 0.0f),
    TB64_ROW (cabinetMic1Pan,           F, "Mic 1 Pan",                     -1.0f, 1.0f, 0.0f, 0.01f),
    TB64_ROW (cabinetMic2Pan,           F, "Mic 2 Pan",                     -1.0f, 1.0f, 0.0f, 0.01f),
    TB64_ROW (cabinetMicStereo,         B, "Mic Stereo Out",                0.0f, 1.0f, 0.0f, 0.0f),
    TB64_ROW (cabinetTopRollHz,         F, "Cabinet Top Roll",              3000.0f, 16000.0f, 5000.0f, 10.0f),
    TB64_ROW (cabinetMic1Enabled,       B, "Mic 1 On",                      0.0f, 1.0f, 1.0f, 0.0f),
    TB64_ROW (toneMatchAmount,          F, "Tone Match",                    0.0f, 100.0f, 0.0f, 1.0f),
} };

#undef TB64_ROW

// The lambda runs once during static initialisation. It stands below the table because objects in
// one source file are initialised in the order of their definition; the constant itself only
// serves to get the loop run.
const bool tableIsInEnumOrder = []
{
    // Row 5, for example, must be phaserAmount, since five switches come before it. A row left out
    // in the middle moves the later ones up by one, and the assertion fires at the gap; too many
    // rows do not compile. Where jassert is inactive, as in ordinary release builds, a mismatch
    // goes unnoticed, so run a debug build after editing the table.
    for (size_t i = 0; i < table.size(); ++i)
        jassert ((size_t) table[i].param == i);
    return true;
}();
} // namespace

// Hands out the one shared table by reference. It lives until the program ends, so callers may
// keep references to its rows, and being const it can be read without a lock once initialised.
const std::array<ParameterSpec, numParameters>& parameterTable()
{
    return table;
}

// A direct index instead of a search, which is why the row order matters: two swapped rows would
// give each parameter the other's range and default. The index is not checked, so p must be a real
// entry, not a count or a cast number outside the table.
const ParameterSpec& parameterSpec (Param p) noexcept
{
    return table[(size_t) p];
}

// The position of a text is the value of the parameter: 1 is "Channel I Bottom", the default in
// the table. Rewording a text changes only what is shown, but reordering or inserting one gives
// stored values another meaning.
const juce::StringArray& ampInputChoices()
{
    // A function-local static is built on the first call, and the language makes that safe across
    // threads. It is therefore ready even if a caller runs during another file's static
    // initialisation.
    static const juce::StringArray choices { "Channel I Top", "Channel I Bottom", "Channel II Top", "Channel II Bottom" };
    return choices;
}

// Position is value here too: 0 is stereo, and the default 1 takes the left input.
const juce::StringArray& inputSourceChoices()
{
    static const juce::StringArray choices { "Stereo", "Mono Left (Input 1)", "Mono Right (Input 2)" };
    return choices;
}

namespace
{
// The 1 in ParameterID is JUCE's version hint, which its Audio Unit wrapper uses when ordering
// parameters. The float and choice parameters carry the same number, so changing it in one place
// would set that kind apart from the others.
void addBoolParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id, const char* name, bool defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue));
}

// An interval of 0 means a continuous range; any other snaps values to steps counted from the
// minimum, so with 0.1 a value of 2.53 becomes 2.5.
void addFloatParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id, const char* name,
                        float minimum, float maximum, float defaultValue, float interval)
{
    // The skew of 1 keeps the mapping linear, for frequencies as well: the halfway point of the
    // 3000..16000 Hz top roll is 9500 Hz. Another skew would change which plain value an existing
    // host automation point stands for.
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                             juce::NormalisableRange<float> (minimum, maximum, interval, 1.0f),
                                                             defaultValue));
}
} // namespace

// Builds fresh parameter objects on each call. The layout owns them and passes them on to the
// value tree state constructed from it, so a layout serves one processor instance.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& row : table)
    {
        // There is no default branch: a kind without a case here would add nothing, and its id
        // would then be missing from the parameter tree. A new ParameterKind needs its own case.
        switch (row.kind)
        {
            case ParameterKind::boolean:
                // The table stores switches as floats; 0.5 is the dividing line, so 1.0 gives on
                // and 0.0 gives off.
                addBoolParameter (layout, row.id, row.name, row.defaultValue >= 0.5f);
                break;
            case ParameterKind::floating:
                addFloatParameter (layout, row.id, row.name, row.minimum, row.maximum, row.defaultValue, row.interval);
                break;
            case ParameterKind::choice:
                // Every choice row other than ampInput gets the input source texts. That fits the
                // present two C rows; a third needs its own list selected here. The default is
                // cast to an index, so 1.0 selects the second text.
                layout.add (std::make_unique<juce::AudioParameterChoice> (
                    juce::ParameterID { row.id, 1 }, row.name,
                    row.param == Param::ampInput ? ampInputChoices() : inputSourceChoices(),
                    (int) row.defaultValue));
                break;
        }
    }
    return layout;
}
