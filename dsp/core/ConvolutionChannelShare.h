#pragma once

#include <juce_dsp/juce_dsp.h>

namespace tamborn64
{
// Runs a two-channel juce::dsp::Convolution as one channel while both channels carry the same signal and
// play the same response: a guitar through a mono chain pays for one convolution, not two.
//
// JUCE gives no way to copy one channel's history into the other, so the second channel is convolved as
// the difference from the first: right = conv(left) + conv(right - left), which is the same sum by
// linearity. While the channels are equal that difference is zero; once it has been zero for longer than
// the engine remembers, the second engine's state is exactly zero, it can be skipped, and it can take up
// the difference again at any block without a seam.
//
// With two different responses (a stereo file) the channels are convolved directly. A switch between the
// two ways happens when a new response is handed to the convolution, which starts that engine from a
// cleared history anyway.
class ConvolutionChannelShare
{
public:
    // The convolution's prepared block and an upper bound of the response length it will play, in samples
    // at the processing rate (never below the longest bound seen so far); the second engine counts as busy
    // until told otherwise by reset().
    void prepare (int convolutionBlockSize, int responseLengthBound) noexcept;

    // A response on its way: whether both channels play the same one, and its length at the processing
    // rate (an upper bound). The engine's memory only ever grows here, so an outgoing longer response is
    // still waited for.
    void setResponse (bool sameOnBothChannels, int responseLengthBound) noexcept;

    // The convolution's history was cleared.
    void reset() noexcept;

    // In place on the block's first two channels; a block of one channel runs as it is.
    void process (juce::dsp::Convolution& convolution, const juce::dsp::AudioBlock<float>& block) noexcept;

    // One response for both channels and nothing left in the second engine: equal channels run as one.
    bool isSharing() const noexcept { return sameResponse && quietSamples >= settleSamples; }

    // How long JUCE's zero-latency uniform engine remembers its input: its input segments, one engine
    // block each, plus the block being filled and the overlap it carries.
    static int engineMemorySamples (int convolutionBlockSize, int responseLength) noexcept;

private:
    int blockSize = 1;
    int lengthBound = 0;
    int settleSamples = 0;
    int quietSamples = 0; // samples since the second channel last differed (capped at settleSamples)
    bool sameResponse = true;
};
} // namespace tamborn64
