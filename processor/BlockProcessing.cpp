#include "processor/Tamborn64AudioProcessor.h"

#include <cstring>

namespace
{
// Whether a run of stages may process channel 0 alone for both channels: while both channels carry the same
// samples and the stages have seen nothing else since the last reset. When the channels part, channel 1 of
// each stage takes up channel 0's state (sync), which is exactly where it would be had it run.
template <typename Sync>
bool runsOnceForBoth (const juce::dsp::AudioBlock<float>& block, bool allowed, bool& inStep, Sync&& sync) noexcept
{
    if (block.getNumChannels() != 2 || block.getNumSamples() == 0 || ! inStep)
        return false;
    if (allowed && std::memcmp (block.getChannelPointer (0), block.getChannelPointer (1), block.getNumSamples() * sizeof (float)) == 0)
        return true;
    sync();
    inStep = false;
    return false;
}

// One bad sample from a host must not leave every recursive filter of the chain stuck at NaN.
void replaceNonFinite (juce::dsp::AudioBlock<float>& block) noexcept
{
    if (block.getNumSamples() == 0)
        return; // an empty block has no channel data to point at
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* data = block.getChannelPointer (ch);
        for (size_t i = 0; i < block.getNumSamples(); ++i)
            if (! std::isfinite (data[i]))
                data[i] = 0.0f;
    }
}
} // namespace

float Tamborn64AudioProcessor::measurePeakLevel (const juce::dsp::AudioBlock<const float>& block) noexcept
{
    float peak = 0.0f;
    if (block.getNumSamples() == 0)
        return peak; // an empty block has no channel data to point at
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        const auto* data = block.getChannelPointer (ch);
        for (size_t i = 0; i < block.getNumSamples(); ++i)
        {
            const auto magnitude = std::abs (data[i]);
            if (magnitude > peak && std::isfinite (magnitude))
                peak = magnitude;
        }
    }
    return std::min (peak, 4.0f);
}

void Tamborn64AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    for (int ch = std::max (n, 0); ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());
    if (n < 1)
        return;

    updateDspFromParameters();

    // Units size their buffers for the prepared block: a longer host block runs in prepared-size chunks.
    const int total = buffer.getNumSamples();
    const int chunk = maximumBlockSize > 0 ? maximumBlockSize : std::max (total, 1);
    float inputPeak = 0.0f, outputPeak = 0.0f;
    int start = 0;
    do
    {
        const int length = std::min (chunk, total - start);
        processChunk (buffer, n, start, length, inputPeak, outputPeak);
        start += length;
    } while (start < total);

    inputLevel.store (inputPeak, std::memory_order_relaxed);
    outputLevel.store (outputPeak, std::memory_order_relaxed);
}

void Tamborn64AudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int n, int startSample, int numSamples,
                                            float& inputPeak, float& outputPeak) noexcept
{
    if (numSamples > 0)
        applyInputRouting (buffer, n, startSample, numSamples);

    // Built directly (not through getSubBlock), so an empty host block is a valid empty block too.
    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) n, (size_t) startSample, (size_t) numSamples);
    const juce::dsp::ProcessContextReplacing<float> context (block);

    // A mono guitar reaches both channels: the stages up to the echo then run on channel 0 alone and
    // channel 0 is copied over.
    const bool runOnce = runsOnceForBoth (block, channelSharingAllowed, preAmpChannelsInStep, [this]
    {
        inputGain.syncSecondChannel();
        noiseGate.syncSecondChannel();
        overdrive.syncSecondChannel();
        phaser.syncSecondChannel();
        flanger.syncSecondChannel();
        sixBandEq.syncSecondChannel();
        echo.syncSecondChannel();
    });
    auto stageBlock = runOnce ? block.getSubsetChannelBlock (0, 1) : block;
    const juce::dsp::ProcessContextReplacing<float> stageContext (stageBlock);

    inputGain.process (stageContext);
    inputPeak = std::max (inputPeak, measurePeakLevel (stageBlock));
    replaceNonFinite (stageBlock);

    // stage: noiseGate
    noiseGate.process (stageContext);

    // stage: tuner
    tuner.process (stageContext); // mutes while tuning; every later stage still runs on the silence

    // stage: preComp
    preComp.process (stageContext);

    // stage: overdrive
    overdrive.process (stageContext);

    // stage: phaser
    phaser.process (stageContext);

    // stage: flanger
    flanger.process (stageContext);

    // stage: sixBandEq
    sixBandEq.process (stageContext);

    // stage: echo
    echo.process (stageContext);

    if (runOnce)
        block.getSingleChannelBlock (1).copyFrom (stageBlock);

    // stage: ampModel
    ampModel.process (block);

    // stage: cabinet convolution
    cabinet.processConvolution (block);

    // stage: micMixer
    cabinet.getMicMixer().process (block);

    // stage: toneMatch
    toneMatch.process (context);

    // The microphones are often mixed to the middle: the post EQ, compressor and slapback then run once as well.
    const bool postRunOnce = runsOnceForBoth (block, channelSharingAllowed, postChannelsInStep, [this]
    {
        postEq.syncSecondChannel();
        slapback.syncSecondChannel();
    });
    auto postBlock = postRunOnce ? block.getSubsetChannelBlock (0, 1) : block;
    const juce::dsp::ProcessContextReplacing<float> postContext (postBlock);

    // stage: postEq
    postEq.process (postContext);

    // stage: postComp
    postComp.process (postContext);

    // stage: slapback
    slapback.process (postContext);

    if (postRunOnce)
        block.getSingleChannelBlock (1).copyFrom (postBlock);

    // stage: room reverbs
    cabinet.processReverbs (block);

    outputGain.process (context);
    outputPeak = std::max (outputPeak, measurePeakLevel (block));
}

void Tamborn64AudioProcessor::applyInputRouting (juce::AudioBuffer<float>& buffer, int n, int startSample, int numSamples) noexcept
{
    const int choice = readInputSource();
    if (n < 2 && choice == 2)
        return;

    if (choice != currentInputSource)
    {
        previousInputSource = currentInputSource;
        currentInputSource = choice;
        inputSourceFade = 0.0f;
    }

    if (inputSourceFade >= 1.0f)
    {
        if (choice == 0)
            return;
        const int src = choice == 2 ? 1 : 0;
        if (src < n)
            for (int ch = 0; ch < n; ++ch)
                if (ch != src)
                    buffer.copyFrom (ch, startSample, buffer, src, startSample, numSamples);
        return;
    }

    if ((int) inputRoutingScratch.size() < numSamples)
        return;

    auto* left = buffer.getWritePointer (0, startSample);
    auto* right = n >= 2 ? buffer.getWritePointer (1, startSample) : nullptr;
    std::copy (left, left + numSamples, inputRoutingScratch.begin());
    const float* originalLeft = inputRoutingScratch.data();

    // Source pair of a routing: which original channel feeds the left and the right output.
    struct Sources { bool leftFromRight, rightFromRight; };
    const auto sourcesOf = [n] (int routing) -> Sources
    {
        if (routing == 0) return { false, true };
        if (routing == 2 && n >= 2) return { true, true };
        return { false, false };
    };
    const auto oldSources = sourcesOf (previousInputSource);
    const auto newSources = sourcesOf (currentInputSource);

    float p = inputSourceFade;
    for (int i = 0; i < numSamples; ++i)
    {
        p = std::min (p + inputSourceFadeStep, 1.0f);
        const float l = originalLeft[i];
        const float r = right != nullptr ? right[i] : l;
        const float oldLeft = oldSources.leftFromRight ? r : l;
        const float newLeft = newSources.leftFromRight ? r : l;
        left[i] = (1.0f - p) * oldLeft + p * newLeft;
        if (right != nullptr)
        {
            const float oldRight = oldSources.rightFromRight ? r : l;
            const float newRight = newSources.rightFromRight ? r : l;
            right[i] = (1.0f - p) * oldRight + p * newRight;
        }
    }
    inputSourceFade = p;
}
