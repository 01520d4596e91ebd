// One convolution serving both channels while they are equal: against a direct double-precision convolution
// of each channel, through equal and different stretches, at several block sizes.
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "dsp/core/ConvolutionChannelShare.h"

#include <random>

using tamborn64::ConvolutionChannelShare;

namespace
{
constexpr double rate = 48000.0;
constexpr int preparedBlock = 128;
constexpr int responseLength = 3000;

juce::AudioBuffer<float> makeResponse (int channels, unsigned seed)
{
    juce::AudioBuffer<float> response (channels, responseLength);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < responseLength; ++i)
            response.setSample (ch, i, noise (random) * std::exp (-(float) i / 600.0f));
    return response;
}

std::vector<double> convolveDirect (const float* x, int length, const float* h)
{
    std::vector<double> y ((size_t) length, 0.0);
    for (int n = 0; n < length; ++n)
        for (int k = 0; k < responseLength && k <= n; ++k)
            y[(size_t) n] += (double) h[k] * (double) x[n - k];
    return y;
}

// Equal channels, then a stretch where the right one differs, equal again for longer than the engine
// remembers, and different again at the end.
struct Stretch { int start, end; bool equal; };
const std::vector<Stretch> stretches { { 0, 6000, true }, { 6000, 9000, false }, { 9000, 19000, true }, { 19000, 22000, false } };
constexpr int totalLength = 22000;

juce::AudioBuffer<float> makeInput()
{
    juce::AudioBuffer<float> input (2, totalLength);
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    for (int i = 0; i < totalLength; ++i)
    {
        const float left = noise (random);
        bool equal = true;
        for (const auto& s : stretches)
            if (i >= s.start && i < s.end)
                equal = s.equal;
        input.setSample (0, i, left);
        input.setSample (1, i, equal ? left : left + 0.3f * (float) std::sin (0.01 * i));
    }
    return input;
}

struct Run
{
    juce::AudioBuffer<float> output;
    std::vector<bool> sharingAfterSample; // the sharing state after the block that ends at each sample
    bool rightCopiedWhileSharing = true; // bit for bit
};

Run render (const juce::AudioBuffer<float>& response, bool sameResponse, int blockSize)
{
    juce::dsp::Convolution convolution;
    auto copy = response;
    // Loaded before preparation, so the engine is built at once.
    convolution.loadImpulseResponse (std::move (copy), rate, response.getNumChannels() > 1 ? juce::dsp::Convolution::Stereo::yes : juce::dsp::Convolution::Stereo::no,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    convolution.prepare ({ rate, (juce::uint32) preparedBlock, 2 });

    ConvolutionChannelShare share;
    share.prepare (preparedBlock, 0);
    share.setResponse (sameResponse, responseLength);
    share.reset();

    Run run;
    run.output = makeInput();
    run.sharingAfterSample.assign ((size_t) totalLength, false);
    for (int start = 0; start < totalLength; start += blockSize)
    {
        const int length = std::min (blockSize, totalLength - start);
        juce::dsp::AudioBlock<float> block (run.output.getArrayOfWritePointers(), 2, (size_t) start, (size_t) length);
        share.process (convolution, block);
        // Sharing after a block means the second engine holds nothing: its channel is then an exact copy.
        if (share.isSharing() && ! std::equal (block.getChannelPointer (0), block.getChannelPointer (0) + length, block.getChannelPointer (1)))
            run.rightCopiedWhileSharing = false;
        for (int i = start; i < start + length; ++i)
            run.sharingAfterSample[(size_t) i] = share.isSharing();
    }
    return run;
}

void expectMatchesDirect (const Run& run, const juce::AudioBuffer<float>& response)
{
    const auto input = makeInput();
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto reference = convolveDirect (input.getReadPointer (ch), totalLength,
                                               response.getReadPointer (std::min (ch, response.getNumChannels() - 1)));
        double worst = 0.0, peak = 0.0;
        for (int i = 0; i < totalLength; ++i)
        {
            worst = std::max (worst, std::abs ((double) run.output.getSample (ch, i) - reference[(size_t) i]));
            peak = std::max (peak, std::abs (reference[(size_t) i]));
        }
        EXPECT_LT (worst, 2.0e-6 * peak) << "channel " << ch;
    }
}
} // namespace

class ConvolutionChannelShareBlocks : public ::testing::TestWithParam<int>
{
};

TEST_P (ConvolutionChannelShareBlocks, SharedResponseMatchesDirectConvolutionOfEachChannel)
{
    const auto response = makeResponse (1, 3);
    const auto run = render (response, true, GetParam());
    expectMatchesDirect (run, response);
    EXPECT_TRUE (run.rightCopiedWhileSharing);

    const int settle = ConvolutionChannelShare::engineMemorySamples (preparedBlock, responseLength);
    ASSERT_LT (settle, 6000);
    // Shares from the start (the engine starts cleared), stops at the first difference, waits out the
    // engine's memory of it, then shares again until the next difference.
    EXPECT_TRUE (run.sharingAfterSample[5000]);
    EXPECT_FALSE (run.sharingAfterSample[7000]);
    EXPECT_FALSE (run.sharingAfterSample[(size_t) (9000 + settle - GetParam() - 1)]);
    EXPECT_TRUE (run.sharingAfterSample[(size_t) (9000 + settle + GetParam())]);
    EXPECT_FALSE (run.sharingAfterSample[20000]);
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, ConvolutionChannelShareBlocks, ::testing::Values (128, 37, 64, 1));

TEST (ConvolutionChannelShare, TwoResponsesConvolveEachChannelDirectly)
{
    const auto response = makeResponse (2, 5);
    const auto run = render (response, false, 128);
    expectMatchesDirect (run, response);
    EXPECT_FALSE (run.sharingAfterSample[5000]);
}

TEST (ConvolutionChannelShare, EngineMemoryFollowsJuceUniformPartitioning)
{
    // Worked by hand from the engine's layout: block B (rounded up to a power of two), FFT 4B up to 128 and
    // 2B beyond, L / (FFT - B) + 1 response segments, three input segments per response segment up to 128.
    struct Case { int block, length, expected; };
    for (const auto& c : { Case { 128, 3000, (3 * 8 + 2) * 128 }, Case { 100, 3000, (3 * 8 + 2) * 128 },
                           Case { 512, 16384, (33 + 2) * 512 }, Case { 64, 0, (3 + 2) * 64 },
                           Case { 4096, 16384, (5 + 2) * 4096 } })
        EXPECT_EQ (ConvolutionChannelShare::engineMemorySamples (c.block, c.length), c.expected) << c.block << " " << c.length;
}

TEST (ConvolutionChannelShare, MonoBlockRunsAsItIs)
{
    auto response = makeResponse (1, 9);
    juce::dsp::Convolution convolution;
    auto copy = response;
    convolution.loadImpulseResponse (std::move (copy), rate, juce::dsp::Convolution::Stereo::no,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    convolution.prepare ({ rate, (juce::uint32) preparedBlock, 1 });
    ConvolutionChannelShare share;
    share.prepare (preparedBlock, responseLength);
    share.reset();

    auto input = makeInput();
    juce::AudioBuffer<float> mono (1, totalLength);
    mono.copyFrom (0, 0, input, 0, 0, totalLength);
    for (int start = 0; start < totalLength; start += preparedBlock)
    {
        juce::dsp::AudioBlock<float> block (mono.getArrayOfWritePointers(), 1, (size_t) start,
                                            (size_t) std::min (preparedBlock, totalLength - start));
        share.process (convolution, block);
    }
    const auto reference = convolveDirect (input.getReadPointer (0), totalLength, response.getReadPointer (0));
    double worst = 0.0;
    for (int i = 0; i < totalLength; ++i)
        worst = std::max (worst, std::abs ((double) mono.getSample (0, i) - reference[(size_t) i]));
    EXPECT_LT (worst, 1.0e-5);
}
