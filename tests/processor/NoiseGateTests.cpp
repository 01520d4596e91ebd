#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "processor/NoiseGate.h"
#include "processor/Tamborn64AudioProcessor.h"

using tamborn64::NoiseGate;
using namespace testhelpers;

namespace
{
NoiseGate preparedGate (double rate, float thresholdDb)
{
    NoiseGate gate;
    gate.setThresholdDb (thresholdDb);
    gate.prepare (rate, 1);
    gate.setEnabled (true);
    return gate;
}

void run (NoiseGate& gate, std::vector<float>& samples)
{
    float* channels[] = { samples.data() };
    juce::dsp::AudioBlock<float> block (channels, 1, samples.size());
    gate.process (juce::dsp::ProcessContextReplacing<float> (block));
}

std::vector<float> sine (int numSamples, double rate, double frequency, float amplitude, int phaseOffset = 0)
{
    std::vector<float> s ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        s[(size_t) i] = amplitude * (float) std::sin (2.0 * pi * frequency * (i + phaseOffset) / rate);
    return s;
}
} // namespace

TEST (NoiseGateTests, TimesAt48kHzAreFiveMsAttack120MsReleaseAnd30MsHold)
{
    auto gate = preparedGate (48000.0, -60.0f);
    EXPECT_FLOAT_EQ (gate.getOpenStep(), 1.0f / 240.0f);
    EXPECT_FLOAT_EQ (gate.getCloseStep(), 1.0f / 5760.0f);
    EXPECT_EQ (gate.getHoldSamples(), 1440);
}

TEST (NoiseGateTests, ThresholdsHaveFourDbOfHysteresis)
{
    struct Case { float db; double open, close; };
    const Case cases[] = { { -60.0f, 1.0e-3, std::pow (10.0, -64.0 / 20.0) },
                           { -50.0f, std::pow (10.0, -2.5), std::pow (10.0, -2.7) },
                           { -20.0f, 0.1, std::pow (10.0, -1.2) } };
    for (const auto& c : cases)
    {
        auto gate = preparedGate (48000.0, c.db);
        EXPECT_NEAR (gate.getOpenThreshold(), c.open, c.open * 1.0e-6) << c.db;
        EXPECT_NEAR (gate.getCloseThreshold(), c.close, c.close * 1.0e-6) << c.db;
    }

    // Through the processor: the parameter reaches the gate clamped to -80..-20.
    auto processor = makePreparedProcessor (2, 48000.0, 64);
    setPlain (*processor, "noiseGateThresholdDb", -50.0f);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    EXPECT_EQ (processor->getParameterValue ("noiseGateThresholdDb"), -50.0f);
}

TEST (NoiseGateTests, QuietSineOpensFadesInHoldsAndClosesWithinTheReleaseTime)
{
    const double rate = 48000.0;
    auto gate = preparedGate (rate, -60.0f);

    // A 200 Hz sine of peak 0.01: its rectified envelope settles near 0.0064, above the 0.001 threshold.
    auto tone = sine (9600, rate, 200.0, 0.01f);
    const auto input = tone;
    run (gate, tone);

    int opened = -1;
    for (int i = 0; i < 9600 && opened < 0; ++i)
        if (tone[(size_t) i] != 0.0f)
            opened = i;
    ASSERT_GE (opened, 0);
    // The envelope follows |x| with a 5 ms time constant: work out where it first reaches 0.001.
    double envelope = 0.0;
    int expectedOpen = -1;
    const double attack = std::exp (-1.0 / 240.0), release = std::exp (-1.0 / 5760.0);
    for (int i = 0; i < 9600 && expectedOpen < 0; ++i)
    {
        const double a = std::abs (input[(size_t) i]);
        envelope = (a > envelope ? attack : release) * (envelope - a) + a;
        if (envelope >= 1.0e-3)
            expectedOpen = i;
    }
    EXPECT_NEAR (opened, expectedOpen, 1);
    // Linear fade-in: the gain is k/240 on the k-th open sample, full after 240 samples.
    for (int k = 1; k <= 240; k += 17)
    {
        const auto i = (size_t) (opened + k - 1);
        if (std::abs (input[i]) > 1.0e-4f)
            EXPECT_NEAR (tone[i] / input[i], std::min (k / 240.0, 1.0), 1.0e-4) << k;
    }
    for (int i = opened + 240; i < 9600; ++i)
        ASSERT_EQ (tone[(size_t) i], input[(size_t) i]) << i;

    // Silence: the envelope falls below 10^(-64/20) after ln(0.0063/0.00063)*120 ms, then the gain
    // falls linearly to 0 over at most 120 ms.
    std::vector<float> probe (48000, 1.0e-9f); // tiny, far below the threshold, so the gain is visible
    run (gate, probe);
    const auto& state = gate.getChannelState (0);
    EXPECT_FALSE (state.isOpen);
    EXPECT_EQ (state.gain, 0.0f);
    int closedAt = -1;
    for (int i = 0; i < 48000; ++i)
        if (probe[(size_t) i] < 1.0e-9f * 0.999f && closedAt < 0)
            closedAt = i;
    int silentAt = -1;
    for (int i = 0; i < 48000; ++i)
        if (probe[(size_t) i] == 0.0f && silentAt < 0)
            silentAt = i;
    ASSERT_GT (closedAt, 0);
    ASSERT_GT (silentAt, closedAt);
    EXPECT_LE (silentAt - closedAt, 5760 + 1);
}

TEST (NoiseGateTests, OpeningLoadsThirtyMsOfHold)
{
    // With 4 dB of hysteresis and a 120 ms release the envelope needs about 55 ms to fall from the open
    // to the close threshold, so the hold shows only in the gate's state: loaded when the gate opens.
    auto gate = preparedGate (48000.0, -40.0f);
    for (int i = 0; i < 4800 && ! gate.getChannelState (0).isOpen; ++i)
    {
        std::vector<float> one { 0.5f };
        run (gate, one);
    }
    ASSERT_TRUE (gate.getChannelState (0).isOpen);
    EXPECT_EQ (gate.getChannelState (0).holdCounter, 1440);
    std::vector<float> more (100, 0.5f);
    run (gate, more);
    EXPECT_EQ (gate.getChannelState (0).holdCounter, 1340); // loaded only on opening, then counts down
}

TEST (NoiseGateTests, LoudInputRightAfterPrepareIsFadedInNotAtFullLevel)
{
    auto gate = preparedGate (48000.0, -60.0f);
    std::vector<float> loud (480, 0.5f);
    run (gate, loud);
    EXPECT_LT (loud[0], 0.5f * 2.0f / 240.0f);
    for (size_t i = 1; i < 240; ++i)
        ASSERT_LE (loud[i] - loud[i - 1], 0.5f / 240.0f + 1.0e-6f); // no click: a 5 ms ramp
    EXPECT_EQ (loud[479], 0.5f);
}

TEST (NoiseGateTests, DisabledGatePassesTheBlockAndFreezesItsState)
{
    auto gate = preparedGate (48000.0, -60.0f);
    auto tone = sine (480, 48000.0, 440.0, 0.5f);
    run (gate, tone);
    const auto frozen = gate.getChannelState (0);
    gate.setEnabled (false);
    auto more = sine (480, 48000.0, 440.0, 0.5f);
    const auto original = more;
    run (gate, more);
    EXPECT_EQ (more, original);
    EXPECT_EQ (gate.getChannelState (0).gain, frozen.gain);
    EXPECT_EQ (gate.getChannelState (0).envelope, frozen.envelope);
}

TEST (NoiseGateTests, SignalBelowThresholdIsSilencedAndReturnsWithoutAClick)
{
    const double rate = 48000.0;
    auto gate = preparedGate (rate, -40.0f); // open at 0.01
    auto quiet = sine (24000, rate, 220.0, 0.003f);
    run (gate, quiet);
    for (size_t i = 12000; i < quiet.size(); ++i)
        ASSERT_EQ (quiet[i], 0.0f);

    auto loud = sine (4800, rate, 220.0, 0.3f, 24000);
    const auto original = loud;
    run (gate, loud);
    float largestStep = 0.0f, largestInputStep = 0.0f;
    for (size_t i = 1; i < loud.size(); ++i)
    {
        largestStep = std::max (largestStep, std::abs (loud[i] - loud[i - 1]));
        largestInputStep = std::max (largestInputStep, std::abs (original[i] - original[i - 1]));
    }
    EXPECT_LE (largestStep, largestInputStep * 1.001f); // never a jump larger than the signal's own
    EXPECT_EQ (loud[4799], original[4799]);
}

TEST (NoiseGateTests, NonFiniteSampleDoesNotLeaveTheGateStuck)
{
    // The envelope is a recursion: one NaN or infinity would hold it (and the gate's state) for good.
    const double rate = 48000.0;
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        auto gate = preparedGate (rate, -60.0f);
        auto loud = sine (4800, rate, 440.0, 0.01f);
        run (gate, loud);
        ASSERT_TRUE (gate.getChannelState (0).isOpen);

        std::vector<float> spoiled (256, 0.0f);
        spoiled[100] = bad;
        run (gate, spoiled);

        // Then a long pause and a signal 10 dB under the close threshold: the gate must have closed.
        std::vector<float> pause ((size_t) rate, 0.0f);
        run (gate, pause);
        auto quiet = sine (4800, rate, 440.0, 0.0002f);
        run (gate, quiet);
        EXPECT_TRUE (std::isfinite (gate.getChannelState (0).envelope));
        EXPECT_FALSE (gate.getChannelState (0).isOpen);
        EXPECT_EQ (peak (quiet.data(), 0, (int) quiet.size()), 0.0);

        // And it still opens for a signal above the threshold.
        auto again = sine (4800, rate, 440.0, 0.01f);
        run (gate, again);
        EXPECT_NEAR (peak (again.data(), 2400, 2400), 0.01, 1.0e-4);
    }
}
