/*
 * Chooses per block whether a stereo convolution runs on one channel or two, from a running count
 * of samples for which both inputs matched. Preparing or announcing a response sets how high that
 * count must climb, a reset fills it at once, and processing advances or zeroes it.
 */
#include "dsp/core/ConvolutionChannelShare.h"

#include <algorithm>
#include <limits>

namespace tamborn64
{
int ConvolutionChannelShare::engineMemorySamples (int convolutionBlockSize, int responseLength) noexcept
{
    // Block 64 with a 1000-sample response: FFT size 256, 1000 / 192 + 1 = 6 segments, tripled to
    // 18, so (18 + 2) * 64 = 1280 samples.
    const auto block = (juce::int64) juce::nextPowerOfTwo (std::max (1, convolutionBlockSize));
    const auto fftSize = block > 128 ? 2 * block : 4 * block;
    const auto segments = (juce::int64) std::max (0, responseLength) / (fftSize - block) + 1;
    const auto inputSegments = block > 128 ? segments : 3 * segments;
    return (int) std::min ((inputSegments + 2) * block, (juce::int64) std::numeric_limits<int>::max());
}

void ConvolutionChannelShare::prepare (int convolutionBlockSize, int responseLengthBound) noexcept
{
    blockSize = std::max (1, convolutionBlockSize);
    // A preparation rebuilds the engine from the response it has, which may be longer than the bound given.
    lengthBound = std::max (lengthBound, responseLengthBound);
    settleSamples = engineMemorySamples (blockSize, lengthBound);
    quietSamples = 0;
}

void ConvolutionChannelShare::setResponse (bool sameOnBothChannels, int responseLengthBound) noexcept
{
    sameResponse = sameOnBothChannels;
    lengthBound = std::max (lengthBound, responseLengthBound);
    // A longer bound can lift the threshold above a full count, which suspends sharing until more
    // equal samples have run.
    settleSamples = engineMemorySamples (blockSize, lengthBound);
    quietSamples = std::min (quietSamples, settleSamples);
}

void ConvolutionChannelShare::reset() noexcept
{
    quietSamples = settleSamples;
}

void ConvolutionChannelShare::process (juce::dsp::Convolution& convolution, const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numSamples = (int) block.getNumSamples();
    if (block.getNumChannels() < 2 || numSamples == 0)
    {
        auto all = block;
        convolution.process (juce::dsp::ProcessContextReplacing<float> (all));
        return;
    }

    auto pair = block.getSubsetChannelBlock (0, 2);
    float* left = pair.getChannelPointer (0);
    float* right = pair.getChannelPointer (1);

    if (! sameResponse)
    {
        convolution.process (juce::dsp::ProcessContextReplacing<float> (pair));
        // The second channel was just fed right itself, not a difference, so the zero run starts
        // over.
        quietSamples = 0;
        return;
    }

    const bool equal = std::equal (left, left + numSamples, right);
    if (equal && quietSamples >= settleSamples)
    {
        auto mono = pair.getSingleChannelBlock (0);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (mono));
        juce::FloatVectorOperations::copy (right, left, numSamples);
        return;
    }

    // Must precede the convolution: left is still the input here, but holds its convolved output
    // by the add below.
    juce::FloatVectorOperations::subtract (right, left, numSamples);
    convolution.process (juce::dsp::ProcessContextReplacing<float> (pair));
    juce::FloatVectorOperations::add (right, left, numSamples);
    // The cap keeps the count from overflowing during long equal stretches.
    quietSamples = equal ? std::min (quietSamples + numSamples, settleSamples) : 0;
}
} // namespace tamborn64
