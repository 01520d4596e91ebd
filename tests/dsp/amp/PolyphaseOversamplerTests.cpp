#include <gtest/gtest.h>

#include "dsp/amp/PolyphaseOversampler.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using tamborn64::PolyphaseOversampler;
using JuceOversampler = juce::dsp::Oversampling<float>;

std::unique_ptr<JuceOversampler> makeJuce (size_t channels, size_t maxBlock)
{
    auto os = std::make_unique<JuceOversampler> (channels, 2, JuceOversampler::filterHalfBandPolyphaseIIR, true, false);
    os->initProcessing (maxBlock);
    return os;
}

enum class Signal { random, sine, tiny };

// Per channel a different signal, so a mixed-up channel shows. "tiny" hovers around the size below which
// the filter states are snapped to zero at the end of each block.
juce::AudioBuffer<float> makeSignal (Signal kind, int channels, int length, int seed)
{
    juce::AudioBuffer<float> audio (channels, length);
    juce::Random random (seed);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
        {
            float v = 0.0f;
            switch (kind)
            {
                case Signal::random: v = 2.0f * random.nextFloat() - 1.0f; break;
                case Signal::sine: v = 0.8f * (float) std::sin (0.0731 * (1.0 + 0.37 * ch) * i + ch); break;
                case Signal::tiny: v = 3.0e-8f * (2.0f * random.nextFloat() - 1.0f) * (i % 300 < 150 ? 1.0f : 0.05f); break;
            }
            audio.setSample (ch, i, v);
        }
    return audio;
}

// Something nonlinear between up and down, so the downsampler sees content above the host band.
void shape (juce::dsp::AudioBlock<float>& block)
{
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* x = block.getChannelPointer (ch);
        for (size_t i = 0; i < block.getNumSamples(); ++i)
            x[i] = x[i] > 1.0e-3f || x[i] < -1.0e-3f ? std::tanh (2.5f * x[i]) : 1.7f * x[i];
    }
}

bool sameBits (const float* a, const float* b, size_t n)
{
    return n == 0 || std::memcmp (a, b, n * sizeof (float)) == 0;
}

// Runs both oversamplers over `input` in the given block lengths (cycled), with a reset after `resetAfter`
// samples, and counts the blocks whose oversampled or downsampled bits differ.
struct Comparison
{
    int upMismatches = 0, downMismatches = 0, blocks = 0;
};

Comparison compare (const juce::AudioBuffer<float>& input, const std::vector<int>& blockLengths, int resetAfter)
{
    const auto channels = (size_t) input.getNumChannels();
    int maxBlock = 1;
    for (auto length : blockLengths)
        maxBlock = std::max (maxBlock, length);

    PolyphaseOversampler ours;
    ours.prepare (channels, (size_t) maxBlock);
    auto theirs = makeJuce (channels, (size_t) maxBlock);

    juce::AudioBuffer<float> a (input), b (input);
    Comparison result;
    bool resetDone = false;
    size_t which = 0;
    for (int position = 0; position < input.getNumSamples();)
    {
        if (! resetDone && position >= resetAfter)
        {
            ours.reset();
            theirs->reset();
            resetDone = true;
        }
        const int length = std::min (blockLengths[which++ % blockLengths.size()], input.getNumSamples() - position);
        auto blockA = juce::dsp::AudioBlock<float> (a).getSubBlock ((size_t) position, (size_t) length);
        auto blockB = juce::dsp::AudioBlock<float> (b).getSubBlock ((size_t) position, (size_t) length);

        auto upA = ours.processSamplesUp (blockA);
        auto upB = theirs->processSamplesUp (blockB);
        EXPECT_EQ (upA.getNumSamples(), upB.getNumSamples());
        EXPECT_EQ (upA.getNumChannels(), channels);
        for (size_t ch = 0; ch < channels; ++ch)
            if (! sameBits (upA.getChannelPointer (ch), upB.getChannelPointer (ch), upB.getNumSamples()))
                ++result.upMismatches;
        shape (upA);
        shape (upB);
        ours.processSamplesDown (blockA);
        theirs->processSamplesDown (blockB);
        for (size_t ch = 0; ch < channels; ++ch)
            if (! sameBits (blockA.getChannelPointer (ch), blockB.getChannelPointer (ch), (size_t) length))
                ++result.downMismatches;
        ++result.blocks;
        position += length;
    }
    return result;
}
} // namespace

TEST (PolyphaseOversamplerTests, UpAndDownAreBitIdenticalToJucesOversamplerAcrossBlockSizesAndReset)
{
    const std::vector<std::vector<int>> blockPlans { { 1 }, { 37 }, { 128 }, { 512 }, { 7, 128, 1, 300, 64, 2, 511 } };
    for (int channels : { 1, 2 })
        for (auto kind : { Signal::random, Signal::sine, Signal::tiny })
            for (const auto& plan : blockPlans)
            {
                const int length = plan.size() == 1 && plan[0] == 1 ? 3000 : 6000;
                const auto input = makeSignal (kind, channels, length, 17 + channels);
                const auto result = compare (input, plan, length / 2 + 3);
                SCOPED_TRACE ("channels " + std::to_string (channels) + ", signal " + std::to_string ((int) kind)
                              + ", first block " + std::to_string (plan[0]));
                EXPECT_GT (result.blocks, 3);
                EXPECT_EQ (result.upMismatches, 0);
                EXPECT_EQ (result.downMismatches, 0);
            }
}

TEST (PolyphaseOversamplerTests, TinySignalReallyExercisesTheSnapToZero)
{
    // Without the end-of-block snap the states of this signal would carry values below 1e-8 from block to
    // block; JUCE's snap zeroes them, which makes its output differ from an unsnapped run of the same filters.
    const auto input = makeSignal (Signal::tiny, 1, 4096, 5);
    auto snapped = makeJuce (1, 64);
    juce::AudioBuffer<float> a (input), b (input);
    auto once = makeJuce (1, 4096);
    for (int position = 0; position < 4096; position += 64)
    {
        auto block = juce::dsp::AudioBlock<float> (a).getSubBlock ((size_t) position, 64);
        auto up = snapped->processSamplesUp (block);
        snapped->processSamplesDown (block);
        juce::ignoreUnused (up);
    }
    juce::dsp::AudioBlock<float> whole (b);
    once->processSamplesUp (whole);
    once->processSamplesDown (whole);
    // Snapping happens per block, so 64-sample blocks and one 4096-sample block must differ here: the case
    // above then checks that our snap is JUCE's.
    EXPECT_FALSE (sameBits (a.getReadPointer (0), b.getReadPointer (0), 4096));
}

TEST (PolyphaseOversamplerTests, LatencyAndFactorEqualJucesOversampler)
{
    for (size_t channels : { (size_t) 1, (size_t) 2 })
    {
        PolyphaseOversampler ours;
        ours.prepare (channels, 128);
        auto theirs = makeJuce (channels, 128);
        EXPECT_EQ (ours.getLatencyInSamples(), theirs->getLatencyInSamples());
        EXPECT_NEAR (ours.getLatencyInSamples(), 4.432673f, 1.0e-5f);
        EXPECT_EQ (ours.getOversamplingFactor(), theirs->getOversamplingFactor());
        EXPECT_EQ (ours.getOversamplingFactor(), (size_t) 4);
    }
}

TEST (PolyphaseOversamplerTests, MonoBlockOnStereoOversamplerLeavesTheSecondChannelsStateAlone)
{
    constexpr int block = 64;
    const auto input = makeSignal (Signal::random, 2, 30 * block, 3);

    PolyphaseOversampler ours;
    ours.prepare (2, block);
    auto theirs = makeJuce (2, block);
    auto secondAlone = makeJuce (1, block); // fed only the blocks in which channel 1 took part

    juce::AudioBuffer<float> a (input), b (input), c (1, input.getNumSamples());
    c.copyFrom (0, 0, input, 1, 0, input.getNumSamples());
    int mismatches = 0, secondMismatches = 0;
    for (int k = 0; k < 30; ++k)
    {
        const bool monoBlock = k >= 10 && k < 20;
        const auto channels = monoBlock ? (size_t) 1 : (size_t) 2;
        auto blockA = juce::dsp::AudioBlock<float> (a).getSubBlock ((size_t) (k * block), block).getSubsetChannelBlock (0, channels);
        auto blockB = juce::dsp::AudioBlock<float> (b).getSubBlock ((size_t) (k * block), block).getSubsetChannelBlock (0, channels);
        auto upA = ours.processSamplesUp (blockA);
        auto upB = theirs->processSamplesUp (blockB);
        EXPECT_EQ (upA.getNumChannels(), channels);
        shape (upA);
        shape (upB);
        ours.processSamplesDown (blockA);
        theirs->processSamplesDown (blockB);
        // JUCE's second stage always runs every channel it was made for, so past the mono blocks only
        // channel 0 can be compared with it; channel 1 is compared with a mono oversampler below.
        mismatches += sameBits (blockA.getChannelPointer (0), blockB.getChannelPointer (0), block) ? 0 : 1;
        if (k < 10)
            mismatches += sameBits (blockA.getChannelPointer (1), blockB.getChannelPointer (1), block) ? 0 : 1;

        if (! monoBlock)
        {
            auto blockC = juce::dsp::AudioBlock<float> (c).getSubBlock ((size_t) (k * block), block);
            auto upC = secondAlone->processSamplesUp (blockC);
            shape (upC);
            secondAlone->processSamplesDown (blockC);
            secondMismatches += sameBits (blockA.getChannelPointer (1), blockC.getChannelPointer (0), block) ? 0 : 1;
        }
    }
    EXPECT_EQ (mismatches, 0);
    EXPECT_EQ (secondMismatches, 0);
    // Channel 1 of the mono blocks was not touched.
    EXPECT_TRUE (sameBits (a.getReadPointer (1, 10 * block), input.getReadPointer (1, 10 * block), 10 * block));
}

TEST (PolyphaseOversamplerTests, CopiedChannelContinuesAsIfItHadHeardTheOthersHistory)
{
    constexpr int block = 37;
    constexpr int historyBlocks = 12, laterBlocks = 12;
    constexpr int length = (historyBlocks + laterBlocks) * block;
    const auto input = makeSignal (Signal::random, 2, length, 9);

    for (size_t from : { (size_t) 0, (size_t) 1 })
    {
        const size_t to = 1 - from;
        PolyphaseOversampler ours;
        ours.prepare (2, block);
        // The reference hears channel `from`'s signal on both channels until the copy, then the real input.
        auto theirs = makeJuce (2, block);
        juce::AudioBuffer<float> a (input), b (input);
        b.copyFrom ((int) to, 0, input, (int) from, 0, historyBlocks * block);

        int mismatches = 0, differsBeforeCopy = 0;
        for (int k = 0; k < historyBlocks + laterBlocks; ++k)
        {
            if (k == historyBlocks)
                ours.copyChannelState (from, to);
            auto blockA = juce::dsp::AudioBlock<float> (a).getSubBlock ((size_t) (k * block), block);
            auto blockB = juce::dsp::AudioBlock<float> (b).getSubBlock ((size_t) (k * block), block);
            auto upA = ours.processSamplesUp (blockA);
            auto upB = theirs->processSamplesUp (blockB);
            shape (upA);
            shape (upB);
            ours.processSamplesDown (blockA);
            theirs->processSamplesDown (blockB);
            if (k < historyBlocks)
                differsBeforeCopy += sameBits (blockA.getChannelPointer (to), blockB.getChannelPointer (to), block) ? 0 : 1;
            else
                for (size_t ch = 0; ch < 2; ++ch)
                    mismatches += sameBits (blockA.getChannelPointer (ch), blockB.getChannelPointer (ch), block) ? 0 : 1;
        }
        EXPECT_EQ (differsBeforeCopy, historyBlocks); // the histories really were different
        EXPECT_EQ (mismatches, 0) << "copy from channel " << from;
    }
}

TEST (PolyphaseOversamplerTests, PassesALowSineAtUnityWithTheReportedDelay)
{
    // Independent of JUCE: a 1 kHz sine at 48 kHz comes out at the same level, delayed by the group delay.
    PolyphaseOversampler ours;
    ours.prepare (1, 256);
    constexpr int length = 256 * 188;
    constexpr double w = juce::MathConstants<double>::twoPi * 1000.0 / 48000.0;
    juce::AudioBuffer<float> audio (1, length);
    for (int i = 0; i < length; ++i)
        audio.setSample (0, i, (float) std::sin (w * i));
    for (int position = 0; position < length; position += 256)
    {
        auto block = juce::dsp::AudioBlock<float> (audio).getSubBlock ((size_t) position, 256);
        ours.processSamplesUp (block);
        ours.processSamplesDown (block);
    }
    double c = 0.0, s = 0.0;
    for (int i = length / 2; i < length; ++i)
    {
        c += audio.getSample (0, i) * std::cos (w * i);
        s += audio.getSample (0, i) * std::sin (w * i);
    }
    const double amplitude = 2.0 * std::sqrt (c * c + s * s) / (length / 2);
    const double delaySamples = -std::atan2 (c, s) / w;
    EXPECT_NEAR (juce::Decibels::gainToDecibels (amplitude), 0.0, 0.01);
    EXPECT_NEAR (delaySamples, ours.getLatencyInSamples(), 0.05);
}
