// The processor as the wrappers drive it: buses, lifecycle, input routing and the level meters.
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "processor/Tamborn64AudioProcessor.h"

using namespace testhelpers;

namespace
{
// One bus each way, the same counts the processor reports, so a rejected layout is rejected for
// its channel sets and not for a wrong number of buses.
juce::AudioProcessor::BusesLayout layoutOf (juce::AudioChannelSet in, juce::AudioChannelSet out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

// A block of constant values per channel.
juce::AudioBuffer<float> constantBlock (std::initializer_list<float> channelValues, int numSamples)
{
    // The number of values sets the channel count: one value makes a mono block, two a stereo one.
    juce::AudioBuffer<float> buffer ((int) channelValues.size(), numSamples);
    int ch = 0;
    for (auto v : channelValues)
    {
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch++), v, numSamples);
    }
    return buffer;
}

// The input meter reads right after the routing and the input gain, so with one-sample blocks it shows
// the routed sample itself whatever the later stages do.
float routedPeak (Tamborn64AudioProcessor& processor, std::initializer_list<float> channelValues)
{
    // The meter takes the larger magnitude of the two channels, so a test that watches one channel
    // must keep the other at or below it. Every call also moves running fades and ramps on by one
    // sample, which lets the tests below count calls as samples. The readings equal the routed
    // values only at an input gain of 0 dB.
    auto buffer = constantBlock (channelValues, 1);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    return processor.getInputLevel();
}
} // namespace

TEST (ProcessorSpineTests, SmallOverridesAnswerAsAGuitarEffect)
{
    Tamborn64AudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Tamborn 64");
    EXPECT_EQ (processor.getTailLengthSeconds(), 8.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.supportsMPE());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    // The bus counts are asserted, not just expected, because the lines below dereference bus 0 in
    // each direction.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());
}

TEST (ProcessorSpineTests, OnlyMonoToMonoAndStereoToStereoAreAccepted)
{
    Tamborn64AudioProcessor processor;
    using S = juce::AudioChannelSet;
    struct Case { S in, out; bool accepted; };
    const Case cases[] = {
        { S::mono(), S::mono(), true },
        { S::stereo(), S::stereo(), true },
        { S::mono(), S::stereo(), false },
        { S::stereo(), S::mono(), false },
        { S::createLCR(), S::createLCR(), false },
        { S::quadraphonic(), S::quadraphonic(), false },
        { S::disabled(), S::stereo(), false },
        { S::stereo(), S::disabled(), false },
        { S::disabled(), S::disabled(), false },
    };
    // One unprepared processor answers for every case, as the check is only a query and applies no
    // layout.
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.in.getDescription() + " -> " + c.out.getDescription()).toStdString());
        EXPECT_EQ (processor.checkBusesLayoutSupported (layoutOf (c.in, c.out)), c.accepted);
    }
}

TEST (ProcessorSpineTests, SteadyRoutingCopiesTheChosenInput)
{
    // In the two mono-source stereo cases the chosen side is the quieter one. Were the input left
    // untouched, the louder side would show on the meter: 0.5 instead of 0.25.
    struct Case { int channels; int source; float left, right, expectedPeak; };
    const Case cases[] = {
        { 2, 0, 0.5f, 0.25f, 0.5f },  // stereo: untouched
        { 2, 1, 0.25f, 0.5f, 0.25f }, // mono left on both
        { 2, 2, 0.5f, 0.25f, 0.25f }, // mono right on both
        { 1, 0, 0.5f, 0.0f, 0.5f },
        { 1, 1, 0.5f, 0.0f, 0.5f },
        { 1, 2, 0.5f, 0.0f, 0.5f },   // no second input: ignored
    };
    for (const auto& c : cases)
    {
        // The trace number joins both fields: 21 is a stereo processor with source 1, 12 a mono
        // one with source 2.
        SCOPED_TRACE (c.channels * 10 + c.source);
        auto processor = makePreparedProcessor (c.channels, 48000.0, 64);
        setPlain (*processor, "inputSource", (float) c.source);
        // The reset must follow the parameter change: it makes the routing start on the new
        // source, where a block without it would show the first step of a crossfade.
        processor->reset(); // no fade
        const float peak = c.channels == 2 ? routedPeak (*processor, { c.left, c.right })
                                           : routedPeak (*processor, { c.left });
        EXPECT_FLOAT_EQ (peak, c.expectedPeak);
    }
}

TEST (ProcessorSpineTests, RoutingChangeIsALinearEightMillisecondCrossfade)
{
    struct Case { double rate; int firstFull; };
    // 8 ms is 384 samples at 48 kHz but 352.8 at 44.1 kHz. There sample 352 stands at 352 / 352.8
    // = 0.998 and sample 353 would pass 1, so the weight has to be held at exactly 1.
    const Case cases[] = { { 48000.0, 384 }, { 44100.0, 353 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        // A new processor starts on stereo while the parameter says mono left: its first samples fade.
        auto processor = makePreparedProcessor (2, c.rate, 64);
        const double step = 1.0 / (c.rate * 0.008);
        for (int k = 1; k <= c.firstFull; ++k)
        {
            // left 0, right 1: the right output is (1 - p) * right + p * left = 1 - p.
            const float weightOnNew = 1.0f - routedPeak (*processor, { 0.0f, 1.0f });
            // Before the last sample the weight may carry rounding error but must stay below 1. On
            // the last it must be exactly 1, or a trace of the old routing would remain.
            if (k < c.firstFull)
            {
                ASSERT_NEAR (weightOnNew, k * step, 2.0e-5) << "sample " << k;
                ASSERT_LT (weightOnNew, 1.0f) << "sample " << k;
            }
            else
                ASSERT_EQ (weightOnNew, 1.0f) << "sample " << k;
        }
        // One more sample shows that the fade stays finished and the old source is gone.
        EXPECT_EQ (routedPeak (*processor, { 0.0f, 1.0f }), 0.0f);
    }
}

TEST (ProcessorSpineTests, ASecondChangeMidFadeRestartsFromTheTarget)
{
    auto processor = makePreparedProcessor (2, 48000.0, 64);
    for (int k = 0; k < 100; ++k)
        routedPeak (*processor, { 0.0f, 1.0f }); // stereo -> mono left, 100 of 384 samples in
    // The new fade starts from mono left in full, not from the mix reached so far. After 100
    // samples the right output still held 1 - 100 / 384 = 0.74, and a fade starting from that mix
    // would read about 0.74 here instead of 1 / 384.
    setPlain (*processor, "inputSource", 2.0f);
    // mono left -> mono right: left output = (1 - p) * left + p * right = p, with p restarting at 1/384.
    EXPECT_NEAR (routedPeak (*processor, { 0.0f, 1.0f }), 1.0f / 384.0f, 1.0e-6f);
    EXPECT_NEAR (routedPeak (*processor, { 0.0f, 1.0f }), 2.0f / 384.0f, 1.0e-6f);
}

TEST (ProcessorSpineTests, ResetCancelsAPendingFade)
{
    auto processor = makePreparedProcessor (2, 48000.0, 64);
    // No parameter is touched: the pending fade is the one every new processor has from stereo to
    // mono left. Without the reset the first sample would read 1 - 1 / 384 = 0.997.
    processor->reset();
    EXPECT_EQ (routedPeak (*processor, { 0.0f, 1.0f }), 0.0f); // mono left at once
}

TEST (ProcessorSpineTests, BlocksLongerThanPreparedAreProcessedWholeAndTheFadeAdvances)
{
    auto processor = makePreparedProcessor (2, 48000.0, 64);
    // 1000 samples are fifteen prepared blocks of 64 and a remainder of 40. Had the fade advanced
    // by only 64 samples, the reading at the end would be 1 - 65 / 384 = 0.83 instead of 0.
    auto buffer = constantBlock ({ 0.0f, 1.0f }, 1000);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    EXPECT_EQ (routedPeak (*processor, { 0.0f, 1.0f }), 0.0f); // the 384-sample fade is over
}

TEST (ProcessorSpineTests, MetersSkipNonFiniteSamplesAndTopOutAtFour)
{
    auto processor = makePreparedProcessor (2, 48000.0, 64);
    juce::MidiBuffer midi;
    struct Case { float special; float other; float expectedInput; };
    const Case cases[] = {
        { std::numeric_limits<float>::infinity(), 0.3f, 0.3f },
        { -std::numeric_limits<float>::infinity(), 0.2f, 0.2f },
        { std::numeric_limits<float>::quiet_NaN(), 0.1f, 0.1f },
        { 7.5f, 0.0f, 4.0f },
        { -7.5f, 0.0f, 4.0f },
    };
    // All cases share one processor, so a NaN or infinity kept in any stage's state would show up
    // in the output of a later case. Five blocks of 64 are 320 samples, so the initial 384-sample
    // fade runs throughout.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expectedInput);
        auto buffer = constantBlock ({ c.other, c.other }, 64);
        // Only the left channel gets the special sample. Left is passed on in full by both stereo
        // and mono left, so the running fade does not weaken it, and -7.5 reads 4 because the
        // meter works on magnitudes.
        buffer.setSample (0, 10, c.special);
        processor->processBlock (buffer, midi);
        EXPECT_FLOAT_EQ (processor->getInputLevel(), c.expectedInput);
        EXPECT_LE (processor->getOutputLevel(), 4.0f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }
}

TEST (ProcessorSpineTests, EmptyBlockLeavesBothMetersAtZero)
{
    auto processor = makePreparedProcessor (2, 48000.0, 64);
    // Two channels but no samples: the peak search has nothing to look at and must still give 0.
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor->processBlock (empty, midi);
    EXPECT_EQ (processor->getInputLevel(), 0.0f);
    EXPECT_EQ (processor->getOutputLevel(), 0.0f);
}

TEST (ProcessorSpineTests, PrepareAndResetClearTheMeters)
{
    auto processor = makePreparedProcessor (2, 48000.0, 64);
    routedPeak (*processor, { 0.5f, 0.5f });
    // Without a meter that has moved, the zero checks below would pass even if nothing were
    // cleared.
    ASSERT_GT (processor->getInputLevel(), 0.0f);
    processor->reset();
    EXPECT_EQ (processor->getInputLevel(), 0.0f);
    EXPECT_EQ (processor->getOutputLevel(), 0.0f);
    // The meter is raised again so that prepareToPlay has something to clear of its own.
    routedPeak (*processor, { 0.5f, 0.5f });
    processor->prepareToPlay (44100.0, 128);
    EXPECT_EQ (processor->getInputLevel(), 0.0f);
    EXPECT_EQ (processor->getOutputLevel(), 0.0f);
}

TEST (ProcessorSpineTests, InputGainParameterRampsOverTwentyMilliseconds)
{
    auto processor = makePreparedProcessor (2, 48000.0, 480);
    // The reset comes before the gain change, so the ramp starts from 0 dB and the routing is
    // already settled.
    processor->reset();
    setPlain (*processor, "globalInputGainDb", -6.0f);
    juce::MidiBuffer midi;
    auto half = constantBlock ({ 1.0f, 1.0f }, 480);
    processor->processBlock (half, midi); // 480 of 960 ramp samples
    const float target = std::pow (10.0f, -0.3f);
    // The gain falls, so the loudest sample of the block is its first, one step into the ramp: 1 -
    // 0.499 / 960 = 0.9995.
    EXPECT_NEAR (processor->getInputLevel(), 1.0f + (target - 1.0f) / 960.0f, 1.0e-6f); // the ramp's first sample
    auto rest = constantBlock ({ 1.0f, 1.0f }, 480);
    processor->processBlock (rest, midi);
    // A third block is needed: the second still ends the ramp, and its peak would be its first
    // sample, at about 0.75. Only now is the whole block at 0.501.
    auto settled = constantBlock ({ 1.0f, 1.0f }, 480);
    processor->processBlock (settled, midi);
    EXPECT_NEAR (processor->getInputLevel(), target, 1.0e-6f);
}

TEST (ProcessorSpineTests, CreatePluginFilterMakesTheProcessor)
{
    // The factory returns a raw pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    ASSERT_NE (dynamic_cast<Tamborn64AudioProcessor*> (processor.get()), nullptr);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
}

TEST (ProcessorSpineTests, OutputGainParameterRampsOnceOverTwentyMillisecondsAcrossBlocks)
{
    // The output gain is the last stage, so whatever runs before it, the output of a processor at -6 dB
    // is that of one at 0 dB times the ramp. The block size is half the ramp: the second block's pull
    // reads the same value again, which must not restart the ramp. (Float steps accumulate: 5e-5.)
    auto at0 = makePreparedProcessor (2, 48000.0, 480);
    auto atMinus6 = makePreparedProcessor (2, 48000.0, 480);
    for (auto* p : { at0.get(), atMinus6.get() })
    {
        setPlain (*p, "inputSource", 0.0f);
        p->reset();
    }
    // Set after the reset, so this processor ramps down from 0 dB while the other stays there.
    setPlain (*atMinus6, "globalOutputGainDb", -6.0f);

    // Four blocks: the ramp takes the first two, and the last two check that it holds its target.
    const auto input = makeSine (2, 1920, 48000.0, 440.0, 0.25f);
    auto a = input, b = input;
    processInBlocks (*at0, a, 480);
    processInBlocks (*atMinus6, b, 480);
    const double target = std::pow (10.0, -0.3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1920; ++i)
        {
            // The first sample is already one step down, hence i + 1. At i = 959 the gain reaches
            // 0.501 and std::min keeps it there. The tolerance scales with the sample, with a
            // small floor for the zero crossings.
            const double g = 1.0 + (target - 1.0) * std::min (i + 1, 960) / 960.0;
            ASSERT_NEAR (b.getSample (ch, i), g * a.getSample (ch, i), 5.0e-5 * std::abs (a.getSample (ch, i)) + 1.0e-9)
                << ch << ", " << i;
        }
}
