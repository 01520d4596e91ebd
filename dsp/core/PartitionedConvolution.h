#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/core/FftEngine.h"

#include <array>
#include <memory>
#include <vector>

namespace tamborn64
{
// Zero-latency convolution of one response on one or two channels, in two stages of uniform partitions.
//
// The head of the response runs as JUCE's uniform engine does: partitions one block long, transformed on
// every call, so any call length up to the block works without latency. The rest, the tail, runs in
// partitions of a period (eight blocks or more): the head is two periods long, so a period's tail output is
// first due one whole period after its input is complete, and the transforms and products of each period
// are spread in equal steps over the blocks of the next one. Far fewer products per sample than partitions
// of one block over the whole response, and no block pays for a whole period's work.
//
// Two channels that carry the same samples since the last reset run as one (their states are equal, so one
// is computed and copied); when they part, the second takes the first one's state, and once they have been
// equal again for longer than the engine remembers, they are one again.
class PartitionedConvolution
{
public:
    // Allocates: the response's spectra and every buffer for calls of up to maxBlockSize samples.
    void prepare (const float* response, int responseLength, int maxBlockSize, int numChannels);
    void reset() noexcept;

    // In place on the block's first two channels (at most the prepared block length and channel count).
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    bool isPrepared() const noexcept { return prepared; }
    int getResponseLength() const noexcept { return responseLength; }
    // True while one computation serves both channels.
    bool isSharingChannels() const noexcept { return inStep; }
    // Samples after which an input no longer shows in the state.
    int getMemorySamples() const noexcept { return memorySamples; }

    // The partition lengths chosen for a block length: the head's and the tail's (the tail starts at twice
    // its partition).
    static int headPartitionFor (int maxBlockSize) noexcept;
    static int tailPartitionFor (int maxBlockSize) noexcept;

private:
    // One stage: a part of the response in segments of `partition` samples, as spectra of 2 x partition
    // points, real and imaginary parts apart (bins 0 .. partition, padded to a multiple of four).
    struct Stage
    {
        int partition = 0, numSegments = 0, paddedBins = 0;
        std::unique_ptr<RealFft> fft;
        std::vector<float> responseRe, responseIm; // numSegments x paddedBins

        void prepare (const float* response, int length, int newPartition);
        const float* re (int segment) const noexcept { return responseRe.data() + (size_t) segment * (size_t) paddedBins; }
        const float* im (int segment) const noexcept { return responseIm.data() + (size_t) segment * (size_t) paddedBins; }
    };

    // A ring of input spectra, newest first through `newest`.
    struct SpectrumRing
    {
        int slots = 0, paddedBins = 0, newest = 0;
        std::vector<float> re, im;

        void prepare (int numSlots, int bins);
        void clear() noexcept;
        void copyFrom (const SpectrumRing& other) noexcept;
        float* slotRe (int age) noexcept;
        float* slotIm (int age) noexcept;
        void advance() noexcept { newest = newest + 1 < slots ? newest + 1 : 0; }
    };

    struct Channel
    {
        // head
        std::vector<float> headInput;       // the block being filled, then zeros: 2 x head partition
        std::vector<float> headWork;        // transform buffer: 4 x head partition floats
        std::vector<float> headOverlap;     // the last full block's second half
        std::vector<float> headAccRe, headAccIm; // the older segments' products for the block being filled
        SpectrumRing headRing;
        // tail
        std::array<std::vector<float>, 2> tailInput; // the period being collected, the one being worked on
        std::vector<float> tailWork;        // transform buffer: 4 x tail partition floats
        std::vector<float> tailAccRe, tailAccIm;
        std::vector<float> tailOut;         // the tail's output for the current period
        std::vector<float> tailOverlap;     // the second half of the last result
        SpectrumRing tailRing;
        int collecting = 0;                 // which tailInput is being collected
        int headPosition = 0;               // samples of the current head block already in
        int tailPosition = 0;               // samples of the current tail period already in
        int tailStepsDone = 0;

        void allocate (const Stage& head, const Stage& tail);
        void clear() noexcept;
        void copyFrom (const Channel& other) noexcept;
    };

    void processChannel (Channel& c, float* data, int numSamples) noexcept;
    void headBlockStart (Channel& c) noexcept;
    void headCall (Channel& c, float* data, int numSamples) noexcept;
    void tailStep (Channel& c, int step) noexcept;
    void tailPeriodEnd (Channel& c) noexcept;

    Stage head, tail;
    std::array<Channel, 2> channels;
    int numChannels = 1;
    int responseLength = 0;
    int tailSteps = 0;           // steps a period's tail work is spread over, one per head block
    int memorySamples = 0;
    int samplesSinceChannelsDiffered = 0;
    bool inStep = true;
    bool prepared = false;
    bool cleared = true; // every state is zero: nothing has run since the last clear
};
} // namespace tamborn64
