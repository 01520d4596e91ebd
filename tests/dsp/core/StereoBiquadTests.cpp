#include <gtest/gtest.h>

#include "dsp/core/StereoBiquad.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

using tamborn64::StereoBiquad;

namespace
{
using Array = juce::dsp::IIR::ArrayCoefficients<double>;
using JuceFilter = juce::dsp::IIR::Filter<double>;
constexpr double fs = 48000.0;

struct Design
{
    const char* name;
    std::array<double, 6> coefficients;
};

// Designs as the microphone mixer uses them, plus slow decays whose tails cross the snap threshold.
std::vector<Design> designs()
{
    return {
        { "high-pass 40 Hz", Array::makeHighPass (fs, 40.0, 0.707) },
        { "low-pass 5 kHz", Array::makeLowPass (fs, 5000.0, 0.707) },
        { "low-pass 0.45 fs", Array::makeLowPass (fs, 0.45 * fs, 0.707) },
        { "peak 160 Hz +6 dB", Array::makePeakFilter (fs, 160.0, 1.1, std::pow (10.0, 6.0 / 20.0)) },
        { "peak 3 kHz -60 dB", Array::makePeakFilter (fs, 3000.0, 0.9, 0.001) },
        { "low-pass 20 Hz Q 8", Array::makeLowPass (fs, 20.0, 8.0) },
        { "high-pass 10 Hz", Array::makeHighPass (fs, 10.0, 0.707) },
    };
}

enum class Signal { random, sine, quietImpulses };

// Channel 1 always differs from channel 0. Quiet impulses leave long tails of the order of 1e-8, where
// the end-of-call snap decides every following sample.
std::vector<double> makeSignal (Signal kind, int channel, int length)
{
    std::vector<double> x ((size_t) length, 0.0);
    juce::Random random (17 + channel);
    for (int i = 0; i < length; ++i)
    {
        switch (kind)
        {
            case Signal::random: x[(size_t) i] = 2.0 * random.nextDouble() - 1.0; break;
            case Signal::sine: x[(size_t) i] = 0.7 * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 1130.0 * channel) * i / fs + channel); break;
            case Signal::quietImpulses: x[(size_t) i] = i % (1500 + 700 * channel) == 0 ? 3.0e-6 * (channel + 1) : 0.0; break;
        }
    }
    return x;
}

bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

// Block lengths: a fixed size, or a varying sequence when size is 0.
std::vector<int> blockSequence (int size, int length)
{
    static constexpr int varying[] = { 1, 64, 3, 512, 37, 2, 128, 255, 17, 1000 };
    std::vector<int> blocks;
    for (int done = 0, k = 0; done < length; ++k)
    {
        const int n = std::min (length - done, size > 0 ? size : varying[k % 10]);
        blocks.push_back (n);
        done += n;
    }
    return blocks;
}

// Runs one JUCE filter per channel and the two-channel section over the same blocks and reports the
// first sample where any channel's output differs in any bit. betweenBlocks(k, juce filters, section)
// may change coefficients or reset before block k.
struct Scenario
{
    std::array<double, 6> coefficients;
    Signal signal = Signal::random;
    int channels = 2;
    int blockSize = 128;
    int length = 24000;
    std::function<void (int, std::array<JuceFilter, 2>&, StereoBiquad&)> betweenBlocks;
};

::testing::AssertionResult matchesJuce (const Scenario& run)
{
    std::array<JuceFilter, 2> reference;
    StereoBiquad section;
    for (auto& f : reference)
    {
        *f.coefficients = run.coefficients;
        f.reset();
    }
    section.setCoefficients (run.coefficients);
    section.reset();

    std::vector<double> expected[2], actual[2];
    for (int ch = 0; ch < run.channels; ++ch)
        expected[ch] = actual[ch] = makeSignal (run.signal, ch, run.length);

    int start = 0, k = 0;
    for (const int n : blockSequence (run.blockSize, run.length))
    {
        if (run.betweenBlocks)
            run.betweenBlocks (k, reference, section);
        for (int ch = 0; ch < run.channels; ++ch)
        {
            double* pointers[] = { expected[ch].data() + start };
            juce::dsp::AudioBlock<double> block (pointers, 1, (size_t) n);
            reference[(size_t) ch].process (juce::dsp::ProcessContextReplacing<double> (block));
        }
        section.process (actual[0].data() + start, run.channels > 1 ? actual[1].data() + start : nullptr, n);
        start += n;
        ++k;
    }

    for (int i = 0; i < run.length; ++i)
        for (int ch = 0; ch < run.channels; ++ch)
            if (! sameBits (expected[ch][(size_t) i], actual[ch][(size_t) i]))
                return ::testing::AssertionFailure() << "channel " << ch << " sample " << i << ": JUCE "
                                                     << expected[ch][(size_t) i] << ", section " << actual[ch][(size_t) i];
    return ::testing::AssertionSuccess();
}
} // namespace

// Every design, signal, channel count and block pattern: the same bits as one JUCE filter per channel.
TEST (StereoBiquadTests, OutputIsBitIdenticalToOneJuceFilterPerChannel)
{
    for (const auto& design : designs())
        for (const auto signal : { Signal::random, Signal::sine, Signal::quietImpulses })
            for (const int channels : { 1, 2 })
                for (const int blockSize : { 1, 37, 128, 512, 0 })
                {
                    Scenario run;
                    run.coefficients = design.coefficients;
                    run.signal = signal;
                    run.channels = channels;
                    run.blockSize = blockSize;
                    EXPECT_TRUE (matchesJuce (run)) << design.name << ", signal " << (int) signal << ", "
                                                    << channels << " channel(s), block " << blockSize;
                }
}

// The quiet tails really reach the snap: JUCE's states end at exact zero between the impulses, and a
// section without the snap would keep ringing there.
TEST (StereoBiquadTests, QuietTailsSnapToExactZeroAsJuceDoes)
{
    StereoBiquad section;
    section.setCoefficients (Array::makeHighPass (fs, 40.0, 0.707));
    // After 50 samples the states are near 2e-8 and 4e-8, after 300 near 3e-9 and 6e-9 (below 1e-8).
    std::vector<double> left (300, 0.0), right (300, 0.0);
    left[0] = 3.0e-6;
    right[0] = -6.0e-6;
    section.process (left.data(), right.data(), 50);
    EXPECT_GT (std::abs (section.getState (0, 0)), 1.0e-8);
    EXPECT_GT (std::abs (section.getState (1, 0)), 1.0e-8);
    section.process (left.data() + 50, right.data() + 50, 250);
    EXPECT_NE (left[299], 0.0);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (section.getState (ch, 0), 0.0) << ch;
        EXPECT_EQ (section.getState (ch, 1), 0.0) << ch;
    }
    // With both states at zero and no input, the output stays exactly zero.
    std::vector<double> silence (64, 0.0), silence2 (64, 0.0);
    section.process (silence.data(), silence2.data(), 64);
    for (int i = 0; i < 64; ++i)
    {
        ASSERT_EQ (silence[(size_t) i], 0.0) << i;
        ASSERT_EQ (silence2[(size_t) i], 0.0) << i;
    }
}

// A coefficient change between blocks keeps the state (as assigning JUCE's coefficients does), a reset
// clears it; channel 1 left out of a one-channel call keeps its state for the next two-channel call.
TEST (StereoBiquadTests, CoefficientChangesResetsAndOneChannelCallsMatchJuce)
{
    const auto all = designs();
    for (const int blockSize : { 1, 37, 128, 512, 0 })
        for (const auto signal : { Signal::random, Signal::quietImpulses })
        {
            Scenario run;
            run.coefficients = all[0].coefficients;
            run.signal = signal;
            run.blockSize = blockSize;
            run.betweenBlocks = [&all, blockSize] (int k, std::array<JuceFilter, 2>& reference, StereoBiquad& section)
            {
                const int every = blockSize == 1 ? 997 : 7;
                if (k % every == every - 1)
                {
                    const auto& c = all[(size_t) ((k / every) % (int) all.size())].coefficients;
                    for (auto& f : reference)
                        *f.coefficients = c;
                    section.setCoefficients (c);
                }
                if (k % (every * 5) == every * 5 - 2)
                {
                    for (auto& f : reference)
                        f.reset();
                    section.reset();
                }
            };
            EXPECT_TRUE (matchesJuce (run)) << "block " << blockSize << ", signal " << (int) signal;
        }

    // Channel 1 skips some calls: its JUCE filter is simply not run for them.
    std::array<JuceFilter, 2> reference;
    StereoBiquad section;
    const auto c = Array::makePeakFilter (fs, 200.0, 1.0, 2.0);
    for (auto& f : reference)
        *f.coefficients = c;
    section.setCoefficients (c);
    for (auto& f : reference)
        f.reset();
    std::vector<double> expected[2], actual[2];
    for (int ch = 0; ch < 2; ++ch)
        expected[ch] = actual[ch] = makeSignal (Signal::random, ch, 64 * 20);
    for (int k = 0; k < 20; ++k)
    {
        const bool both = k % 3 != 1;
        for (int ch = 0; ch < (both ? 2 : 1); ++ch)
        {
            double* pointers[] = { expected[ch].data() + 64 * k };
            juce::dsp::AudioBlock<double> block (pointers, 1, 64);
            reference[(size_t) ch].process (juce::dsp::ProcessContextReplacing<double> (block));
        }
        section.process (actual[0].data() + 64 * k, both ? actual[1].data() + 64 * k : nullptr, 64);
    }
    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < expected[ch].size(); ++i)
            ASSERT_TRUE (sameBits (expected[ch][i], actual[ch][i])) << ch << " " << i;
}

// Stored coefficients: each one times the reciprocal of a0, as JUCE keeps them (not a division, which can
// round differently), and a0 = 0 gives a section that outputs silence, as JUCE's does.
TEST (StereoBiquadTests, CoefficientsAreStoredAsJuceNormalisesThem)
{
    const std::array<double, 6> raw { 0.3, -0.11, 0.1, 7.0, 0.2, -0.9 };
    JuceFilter reference;
    *reference.coefficients = raw;
    StereoBiquad section;
    section.setCoefficients (raw);
    const auto* juceValues = reference.coefficients->getRawCoefficients();
    const auto& stored = section.getCoefficients();
    for (size_t i = 0; i < stored.size(); ++i)
    {
        EXPECT_TRUE (sameBits (stored[i], juceValues[i])) << i;
        EXPECT_TRUE (sameBits (stored[i], raw[i < 3 ? i : i + 1] * (1.0 / 7.0))) << i;
    }
    // 0.3 / 7 and 0.3 * (1 / 7) differ in the last bit: the test above tells the two apart.
    EXPECT_NE (0.3 / 7.0, 0.3 * (1.0 / 7.0));

    section.setCoefficients ({ 0.5, 0.5, 0.5, 0.0, 0.5, 0.5 });
    for (const auto value : section.getCoefficients())
        EXPECT_EQ (value, 0.0);
}
