// The whole chain at its extreme settings: full-scale noise, a 0 dBFS square and non-finite input never
// produce a non-finite or runaway output, and the chain plays normally again within a second.
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <cfloat>

using namespace testhelpers;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

struct Setting
{
    const char* name;
    int program;      // -1: a new processor's defaults
    int corners;      // 0: none; 1: every parameter at its minimum; 2: at its maximum; 3+: seeded random corners
};

std::unique_ptr<Tamborn64AudioProcessor> makeProcessor (const Setting& s)
{
    auto processor = std::make_unique<Tamborn64AudioProcessor>();
    if (s.program >= 0)
        processor->setCurrentProgram (s.program);
    juce::Random random (s.corners);
    for (auto* parameter : processor->getParameters())
    {
        if (s.corners == 1)
            parameter->setValueNotifyingHost (0.0f);
        else if (s.corners == 2)
            parameter->setValueNotifyingHost (1.0f);
        else if (s.corners >= 3)
            parameter->setValueNotifyingHost (random.nextBool() ? 1.0f : 0.0f);
    }
    // A muting tuner would feed the chain silence and test nothing.
    setPlain (*processor, "tunerEnabled", 0.0f);
    processor->setRateAndBufferSizeDetails (rate, block);
    processor->prepareToPlay (rate, block);
    return processor;
}

void guitarLike (juce::AudioBuffer<float>& buffer, int64_t& position)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
    {
        const double t = (double) position / rate;
        const auto v = (float) (0.4 * std::sin (2.0 * pi * 110.0 * t) * std::exp (-std::fmod (t, 0.5) * 4.0));
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, i, v);
    }
}

// Runs `seconds` of input made by `fill`, returning the largest output magnitude; fails on a non-finite one.
template <typename Fill>
double run (Tamborn64AudioProcessor& processor, double seconds, Fill&& fill, double& lastBlockRms)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    double largest = 0.0;
    const int blocks = (int) (seconds * rate / block);
    for (int b = 0; b < blocks; ++b)
    {
        fill (buffer, b);
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
            {
                const double v = buffer.getSample (ch, i);
                if (! std::isfinite (v))
                {
                    ADD_FAILURE() << "non-finite output in block " << b;
                    return INFINITY;
                }
                largest = std::max (largest, std::abs (v));
            }
        lastBlockRms = rms (buffer.getReadPointer (0), 0, block);
    }
    return largest;
}

class ChainRobustness : public ::testing::TestWithParam<Setting>
{
};
} // namespace

TEST_P (ChainRobustness, NoiseSquareAndNonFiniteInputStayFiniteBoundedAndRecover)
{
    const auto setting = GetParam();
    auto processor = makeProcessor (setting);
    double lastRms = 0.0;

    juce::Random random (3);
    const auto noise = [&random] (juce::AudioBuffer<float>& b, int)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
    };
    int64_t squarePosition = 0;
    const auto square = [&squarePosition] (juce::AudioBuffer<float>& b, int)
    {
        for (int i = 0; i < b.getNumSamples(); ++i, ++squarePosition)
        {
            const float v = std::fmod ((double) squarePosition * 110.0 / rate, 1.0) < 0.5 ? 1.0f : -1.0f;
            b.setSample (0, i, v);
            b.setSample (1, i, v);
        }
    };
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    const auto nonFinite = [&bad] (juce::AudioBuffer<float>& b, int index)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), bad[index % 3], b.getNumSamples());
        b.setSample (0, 7, 0.5f); // a lone finite sample among them
    };
    int64_t guitarPosition = 0;
    const auto guitar = [&guitarPosition] (juce::AudioBuffer<float>& b, int) { guitarLike (b, guitarPosition); };

    // A runaway would grow without end: the second half of each 30 s run may not exceed the first by much.
    const double noiseEarly = run (*processor, 15.0, noise, lastRms);
    const double noiseLate = run (*processor, 15.0, noise, lastRms);
    const double squareEarly = run (*processor, 15.0, square, lastRms);
    const double squareLate = run (*processor, 15.0, square, lastRms);
    // Every gain stage at its top multiplies to about +130 dB, so the bound only rules out a blow-up.
    for (double peak : { noiseEarly, noiseLate, squareEarly, squareLate })
        EXPECT_LT (peak, 1.0e6);
    EXPECT_LE (noiseLate, 2.0 * noiseEarly + 1.0e-3);
    EXPECT_LE (squareLate, 2.0 * std::max (squareEarly, noiseEarly) + 1.0e-3);

    run (*processor, 0.5, nonFinite, lastRms);

    // Within a second the chain plays a guitar about as a fresh one with the same settings does (a
    // self-oscillating echo at full sustain keeps some of the noise, hence the margin; a stuck state would
    // be silent or far off).
    double recovered = 0.0;
    run (*processor, 1.0, guitar, recovered);
    auto fresh = makeProcessor (setting);
    guitarPosition = 0;
    double reference = 0.0;
    run (*fresh, 1.0, guitar, reference);
    if (reference > 1.0e-4)
        EXPECT_NEAR (toDb (recovered), toDb (reference), 12.0);
    else
        EXPECT_LT (recovered, 1.0e-2);
}

INSTANTIATE_TEST_SUITE_P (ExtremeSettings, ChainRobustness,
                          ::testing::Values (Setting { "defaults", -1, 0 },
                                             Setting { "program0", 0, 0 },
                                             Setting { "program1", 1, 0 },
                                             Setting { "program2", 2, 0 },
                                             Setting { "allMinimum", -1, 1 },
                                             Setting { "allMaximum", -1, 2 },
                                             Setting { "corners3", -1, 3 },
                                             Setting { "corners4", -1, 4 },
                                             Setting { "corners5", -1, 5 },
                                             Setting { "corners6", -1, 6 }),
                          [] (const ::testing::TestParamInfo<Setting>& info) { return std::string (info.param.name); });

TEST (ChainDenormals, TwentySecondsOfSilenceAfterALoudSignalLeaveNoDenormalInTheOutput)
{
    // Denormals are flushed for the whole block, so no stage can carry one: every output sample of a
    // decaying tail is either exactly zero or a normal number.
    for (int program : { 0, 1, 2 })
    {
        SCOPED_TRACE (program);
        auto processor = makeProcessor ({ "program", program, 0 });
        double lastRms = 0.0;
        int64_t position = 0;
        run (*processor, 2.0, [&position] (juce::AudioBuffer<float>& b, int) { guitarLike (b, position); }, lastRms);

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        int denormals = 0;
        for (int b = 0; b < (int) (20.0 * rate / block); ++b)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    const float v = std::abs (buffer.getSample (ch, i));
                    if (v != 0.0f && v < FLT_MIN)
                        ++denormals;
                }
        }
        EXPECT_EQ (denormals, 0);
    }
}
