// The host-visible parameter set, checked against the product's published table typed in again here.
#include <gtest/gtest.h>

#include "processor/Tamborn64AudioProcessor.h"

namespace
{
// Compares the processor's parameters, one by one and in index order, with a second copy of the
// table, then checks choice texts and step snapping. Each row's kind letter selects the JUCE
// parameter class to expect and decides which of the row's numbers are compared. Because the copy
// is typed in separately, an accidental edit to the real table fails here, and a deliberate change
// has to be made in both places. Each test builds its own processor directly, so the values it
// starts from are the parameter defaults, not a factory program.
struct Row
{
    const char* id;
    char kind; // b bool, f float, c choice
    const char* name;
    // How these are used depends on the kind. A float row uses all four, with step 0 meaning
    // continuous. A choice row uses def as an index and hi as the last index. A bool row uses only
    // def.
    float lo, hi, def, step;
};

// Kept independent of processor/Parameters.cpp on purpose.
const Row expected[] = {
    { "phaserEnabled", 'b', "Phaser On", 0, 1, 1, 0 },
    { "flangerEnabled", 'b', "Flanger On", 0, 1, 1, 0 },
    { "eqEnabled", 'b', "EQ On", 0, 1, 1, 0 },
    { "echoEnabled", 'b', "Echo On", 0, 1, 1, 0 },
    { "variacEnabled", 'b', "Amp On", 0, 1, 1, 0 },
    { "phaserAmount", 'f', "Phaser Amount", 0, 1, 0.32023406f, 0 },
    { "flangerManualMs", 'f', "Flanger Manual", 0.2f, 12.8f, 2.6f, 0 },
    { "flangerRateHz", 'f', "Flanger Speed", 0.1f, 10, 0.18f, 0 },
    { "flangerDepth", 'f', "Flanger Width", 0, 1, 0.4f, 0 },
    { "flangerFeedback", 'f', "Flanger Regen", -0.95f, 0.95f, 0.22f, 0 },
    { "flangerMix", 'f', "Flanger Mix", 0, 1, 0.18f, 0 },
    { "eq100Hz", 'f', "EQ 100 Hz", -18, 18, -2.203046f, 0.1f },
    { "eq250Hz", 'f', "EQ 250 Hz", -18, 18, 0.546515f, 0.1f },
    { "eq630Hz", 'f', "EQ 630 Hz", -18, 18, 3.978231f, 0.1f },
    { "eq1600Hz", 'f', "EQ 1.6 kHz", -18, 18, 2.53697f, 0.1f },
    { "eq4000Hz", 'f', "EQ 4 kHz", -18, 18, 2.069518f, 0.1f },
    { "eq8000Hz", 'f', "EQ 8 kHz", -18, 18, -3.689127f, 0.1f },
    { "echoTimeMs", 'f', "Echo Delay", 40, 2000, 290, 1 },
    { "echoFeedback", 'f', "Echo Sustain", 0, 1, 0.21428572f, 0 },
    { "echoMix", 'f', "Echo Mix", 0, 1, 0.12f, 0 },
    { "echoWowFlutter", 'f', "Echo Tape Character (retired)", 0, 1, 0.5f, 0 },
    { "ampDriveDb", 'f', "Amp Drive", 0, 36, 26, 0.1f },
    { "ampVoltagePercent", 'f', "Amp Supply", 65, 100, 75, 0.1f },
    { "ampBass", 'f', "Amp Bass", 0, 1, 0.45f, 0 },
    { "ampMid", 'f', "Amp Mid", 0, 1, 0.72f, 0 },
    { "ampTreble", 'f', "Amp Treble", 0, 1, 0.68f, 0 },
    { "ampPresence", 'f', "Amp Presence", 0, 1, 0.62f, 0 },
    { "ampMaster", 'f', "Amp Master", 0, 1, 0.55f, 0 },
    { "ampSag", 'f', "Amp Sag", 0, 1, 0.62f, 0 },
    { "ampFat", 'b', "Amp Fat", 0, 1, 1, 0 },
    { "ampBassBoost", 'b', "Amp Mid Boost", 0, 1, 0, 0 },
    { "ampBrightCap", 'f', "Amp Bright Cap", 0, 2, 1, 1 },
    { "ampInput", 'c', "Amp Input", 0, 3, 1, 1 },
    { "cabinetLevelDb", 'f', "Cabinet Level", -18, 18, 0, 0.1f },
    { "cabinetModelIndex", 'f', "Cabinet Model", 0, 3, 0, 1 },
    { "cabinetMic1Choice", 'f', "Mic 1", 0, 2, 0, 1 },
    { "cabinetMic2Choice", 'f', "Mic 2", 0, 2, 1, 1 },
    { "cabinetMic1Pos", 'f', "Mic 1 Position", 0, 2, 0, 1 },
    { "cabinetMic2Pos", 'f', "Mic 2 Position", 0, 2, 1, 1 },
    { "cabinetMic1LevelDb", 'f', "Mic 1 Level", -18, 18, 0, 0.1f },
    { "cabinetMic2LevelDb", 'f', "Mic 2 Level", -18, 18, -4, 0.1f },
    { "cabinetRoomChoice", 'f', "Reverb Model", 0, 3, 2, 1 },
    { "cabinetRoomLevelDb", 'f', "Reverb Level", -40, 18, -15, 0.1f },
    { "cabinetReverbPreDelay", 'f', "Reverb Pre-Delay", 0, 200, 80, 0.1f },
    { "cabinetReverbDecayTime", 'f', "Reverb Decay Time", 0.3f, 6, 2, 0.01f },
    { "cabinetReverbDampingHigh", 'f', "Reverb Damping High", 700, 18000, 6000, 10 },
    { "cabinetReverbDampingLow", 'f', "Reverb Damping Low", 50, 500, 120, 1 },
    { "cabinetReverbDiffusion", 'f', "Reverb Diffusion", 0, 100, 75, 0.1f },
    { "cabinetReverbHighPass", 'f', "Reverb High-Pass", 20, 1200, 100, 1 },
    { "cabinetReverbLowPass", 'f', "Reverb Low-Pass", 2000, 12000, 5000, 1 },
    { "tunerEnabled", 'b', "Tuner", 0, 1, 0, 0 },
    { "tunerMuteWhileActive", 'b', "Mute While Tuning", 0, 1, 1, 0 },
    { "globalInputGainDb", 'f', "Input Gain", -24, 24, 0, 0.1f },
    { "globalOutputGainDb", 'f', "Output Gain", -24, 24, 0, 0.1f },
    { "noiseGateEnabled", 'b', "Noise Gate On", 0, 1, 0, 0 },
    { "noiseGateThresholdDb", 'f', "Noise Gate Threshold", -80, -20, -60, 0.1f },
    { "inputSource", 'c', "Input Source", 0, 2, 1, 1 },
    { "ampPowerMaster", 'f', "Power Master", 0, 1, 1, 0 },
    { "ampChannelBridge", 'b', "Channel Bridge", 0, 1, 0, 0 },
    { "preCompEnabled", 'b', "Pre Comp On", 0, 1, 0, 0 },
    { "preCompThreshold", 'f', "Pre Comp Threshold", -60, 0, -18, 0.1f },
    { "preCompRatio", 'f', "Pre Comp Ratio", 1, 20, 4, 0.1f },
    { "preCompAttack", 'f', "Pre Comp Attack", 0.1f, 200, 10, 0.1f },
    { "preCompRelease", 'f', "Pre Comp Release", 5, 2000, 120, 1 },
    { "preCompMakeup", 'f', "Pre Comp Makeup", -12, 24, 0, 0.1f },
    { "odEnabled", 'b', "Overdrive On", 0, 1, 0, 0 },
    { "odDrive", 'f', "Overdrive Drive", 0, 10, 4, 0.1f },
    { "odTone", 'f', "Overdrive Tone", 0, 10, 6, 0.1f },
    { "odLevel", 'f', "Overdrive Level", 0, 10, 7, 0.1f },
    { "postEqEnabled", 'b', "Post EQ On", 0, 1, 0, 0 },
    { "postEqHighPass", 'f', "Post EQ High-Pass", 30, 80, 40, 1 },
    { "postEqLowMid", 'f', "Post EQ Low-Mid", -12, 6, 0, 0.1f },
    { "postEqAttack", 'f', "Post EQ Attack", -6, 9, 0, 0.1f },
    { "postEqShelf", 'f', "Post EQ Shelf", -12, 6, 0, 0.1f },
    { "postCompEnabled", 'b', "Post Comp On", 0, 1, 0, 0 },
    { "postCompThreshold", 'f', "Post Comp Threshold", -60, 0, -18, 0.1f },
    { "postCompRatio", 'f', "Post Comp Ratio", 1, 20, 4, 0.1f },
    { "postCompAttack", 'f', "Post Comp Attack", 0.1f, 200, 10, 0.1f },
    { "postCompRelease", 'f', "Post Comp Release", 5, 2000, 120, 1 },
    { "postCompMakeup", 'f', "Post Comp Makeup", -12, 24, 0, 0.1f },
    { "slapbackEnabled", 'b', "Slapback On", 0, 1, 0, 0 },
    { "slapbackTimeMs", 'f', "Slapback Time", 50, 80, 65, 1 },
    { "slapbackMix", 'f', "Slapback Mix", 0, 0.5f, 0.15f, 0.01f },
    { "slapbackFeedback", 'f', "Slapback Repeats", 0, 0.35f, 0.1f, 0.01f },
    { "cabinetMic2Enabled", 'b', "Mic 2 On", 0, 1, 1, 0 },
    { "cabinetMic1Pan", 'f', "Mic 1 Pan", -1, 1, 0, 0.01f },
    { "cabinetMic2Pan", 'f', "Mic 2 Pan", -1, 1, 0, 0.01f },
    { "cabinetMicStereo", 'b', "Mic Stereo Out", 0, 1, 0, 0 },
    { "cabinetTopRollHz", 'f', "Cabinet Top Roll", 3000, 16000, 5000, 10 },
    { "cabinetMic1Enabled", 'b', "Mic 1 On", 0, 1, 1, 0 },
    { "toneMatchAmount", 'f', "Tone Match", 0, 100, 0, 1 },
};

} // namespace

TEST (ParameterTableTests, NinetyOneParametersInTableOrderWithExactSettings)
{
    Tamborn64AudioProcessor processor;
    const auto& params = processor.getParameters();
    // Both sizes are asserted before the loop, which indexes the two lists with the same i.
    ASSERT_EQ (params.size(), 91);
    ASSERT_EQ ((int) std::size (expected), 91);

    // Position is part of the check: a parameter inserted in the middle shifts those after it and
    // fails from that row on, even if every id is still present.
    for (int i = 0; i < 91; ++i)
    {
        const auto& row = expected[i];
        SCOPED_TRACE (row.id);
        // Ids and version hints live in this subclass, so the cast comes first; a null result ends
        // the test before it is used.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), row.id);
        // JUCE takes the hint into account when ordering Audio Unit parameters, so changing it can
        // alter what existing sessions see.
        EXPECT_EQ (withId->getVersionHint(), 1);
        // The argument is a maximum length. The longest name in the table has 29 characters, so
        // 100 does not cut any of them.
        EXPECT_EQ (withId->getName (100), row.name);
        // No parameter carries a unit label, so a host gets no "dB" or "Hz" from here.
        EXPECT_EQ (withId->getLabel(), "");
        // Holds for every row, including echoWowFlutter, whose name calls it retired but which
        // keeps its place in the list.
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());

        switch (row.kind)
        {
            case 'b':
            {
                // The concrete class is checked as well as the value, since it decides how a host
                // presents the parameter; a float running from 0 to 1 would not pass for a switch.
                auto* p = dynamic_cast<juce::AudioParameterBool*> (withId);
                ASSERT_NE (p, nullptr);
                EXPECT_EQ (p->get(), row.def >= 0.5f);
                break;
            }
            case 'f':
            {
                auto* p = dynamic_cast<juce::AudioParameterFloat*> (withId);
                ASSERT_NE (p, nullptr);
                const auto& range = p->getNormalisableRange();
                // Limits and step are compared exactly: they are stored as given and do not pass
                // through the 0..1 conversion that shifts the values below.
                EXPECT_EQ (range.start, row.lo);
                EXPECT_EQ (range.end, row.hi);
                EXPECT_EQ (range.interval, row.step);
                // A skew of 1 makes the mapping linear, so 0.5 in a host is the middle of the
                // range. For echoTimeMs that is 1020 ms.
                EXPECT_EQ (range.skew, 1.0f);
                EXPECT_FALSE (range.symmetricSkew);
                // Debian's JUCE round-trips a default through 0..1, which snaps it to the interval's grid
                // (the six EQ defaults land on tenths) and may move a continuous one by a rounding step.
                const float snapped = row.step > 0.0f ? row.lo + row.step * std::round ((row.def - row.lo) / row.step) : row.def;
                // The relative part takes over above 50, where 2e-7 times the value exceeds 1e-5.
                // A default of 6000 gets 0.0012, while 26 stays at 1e-5.
                const float tolerance = std::max (1.0e-5f, 2.0e-7f * std::abs (snapped)); // float steps of 0..1
                // For eq100Hz the default -2.203046 lies 157.97 steps above -18, which rounds to
                // 158 and gives -2.2.
                EXPECT_NEAR (processor.getParameterValue (row.id), snapped, tolerance);
                // Checks the default a host resets to, separately from the current value above.
                // The stored default is in 0..1 form and has to be converted back. The cast to the
                // base class is needed because AudioParameterFloat makes its override private.
                EXPECT_NEAR (range.convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (p)->getDefaultValue()), snapped, tolerance);
                break;
            }
            case 'c':
            {
                auto* p = dynamic_cast<juce::AudioParameterChoice*> (withId);
                ASSERT_NE (p, nullptr);
                EXPECT_EQ (p->getIndex(), (int) row.def);
                // hi is the last index, so a row with hi 3 must offer four choices.
                EXPECT_EQ (p->choices.size(), (int) row.hi + 1);
                break;
            }
            default:
                // Reached only by a mistyped kind letter, which would otherwise leave its row half
                // checked.
                FAIL();
        }
    }
}

TEST (ParameterTableTests, ChoiceTextsInIndexOrder)
{
    Tamborn64AudioProcessor processor;
    // The lookup returns the general parameter type; the list of texts exists only on the choice
    // class. A wrong id or class gives null and is caught by the asserts below.
    auto* ampInput = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("ampInput"));
    auto* inputSource = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("inputSource"));
    ASSERT_NE (ampInput, nullptr);
    ASSERT_NE (inputSource, nullptr);
    // Order matters as much as wording, because the parameter's value is an index: swapping two
    // texts would give an existing setting a different meaning.
    EXPECT_EQ (ampInput->choices, juce::StringArray ({ "Channel I Top", "Channel I Bottom", "Channel II Top", "Channel II Bottom" }));
    EXPECT_EQ (inputSource->choices, juce::StringArray ({ "Stereo", "Mono Left (Input 1)", "Mono Right (Input 2)" }));
    // Both defaults are index 1, hence the second text of each list.
    EXPECT_EQ (ampInput->getCurrentValueAsText(), "Channel I Bottom");
    EXPECT_EQ (inputSource->getCurrentValueAsText(), "Mono Left (Input 1)");
}

TEST (ParameterTableTests, StepsSnapAsTheirIntervalsSay)
{
    Tamborn64AudioProcessor processor;
    struct Case { const char* id; float requested; float lands; };
    // Steps are counted from the lower limit. cabinetReverbDampingHigh starts at 700 with step 10,
    // so 6004 is 530.4 steps and lands on 6000, while 6006 is 530.6 steps and lands on 6010. The
    // last two rows have step 0 and must keep the requested value.
    const Case cases[] = {
        { "ampBrightCap", 1.4f, 1.0f },
        { "ampBrightCap", 1.6f, 2.0f },
        { "cabinetReverbDampingHigh", 6004.0f, 6000.0f },
        { "cabinetReverbDampingHigh", 6006.0f, 6010.0f },
        { "echoTimeMs", 290.4f, 290.0f },
        { "phaserAmount", 0.123456f, 0.123456f },
        { "flangerMix", 0.0101f, 0.0101f },
    };
    // The cases share one processor and run in order. ampBrightCap starts at 1, so its second
    // case, landing on 2, is the one that proves the value moves.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* p = processor.parameters.getParameter (c.id);
        // Sets the value the way a host does, in 0..1 form, so the conversions in both directions
        // are part of the test.
        p->setValueNotifyingHost (p->convertTo0to1 (c.requested));
        // Neighbouring floats near 6000 are about 0.0005 apart, so for the large values this
        // tolerance amounts to an exact match.
        EXPECT_NEAR (processor.getParameterValue (c.id), c.lands, 1.0e-5f);
    }
    // An unknown id reads as 0 and does not fail, so a misspelt id in a caller looks like a
    // parameter set to zero.
    EXPECT_EQ (processor.getParameterValue ("noSuchParameter"), 0.0f);
}
