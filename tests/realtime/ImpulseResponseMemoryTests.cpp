// What reading a user impulse-response file costs in heap, seen by the allocator itself: the samples kept,
// one scratch block and the decoder's own state, whatever a header declares.
#include <gtest/gtest.h>

#include "AllocationProbe.h"
#include "ImpulseResponseFileCases.h"
#include "TestHelpers.h"
#include "dsp/cabinet/ImpulseResponseFile.h"

using tamborn64::ImpulseResponseFileLimits;

namespace
{
// The decoder's state: it is shown a header of at most 1 KiB of format and the samples, so beyond its
// fixed-size state it holds that header's cache at most.
constexpr std::int64_t decoderStateBytes = std::int64_t (1) << 20;

struct Decoded
{
    bool read = false;
    int frames = 0;
    probe::Counts counts;
};

Decoded decode (const juce::File& file)
{
    Decoded result;
    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
    probe::start();
    result.read = tamborn64::readImpulseResponseFile (file.getFullPathName(), buffer, rate);
    result.counts = probe::stop();
    result.frames = buffer.getNumSamples();
    return result;
}

// The samples kept from a file of this many channels, and the scratch block it is read through.
std::int64_t sampleBytes (int fileChannels, int framesKept)
{
    const int kept = std::min (fileChannels, ImpulseResponseFileLimits::keptChannels);
    return (std::int64_t) kept * framesKept * (std::int64_t) sizeof (float)
         + (std::int64_t) ImpulseResponseFileLimits::framesPerRead * fileChannels * (std::int64_t) sizeof (float);
}
} // namespace

// Headers that declare gigabytes of metadata or thousands of channels cost the decoder's fixed state at
// most; a long valid file costs its first ten seconds of two channels on top, and the probe sees them.
TEST (ImpulseResponseMemory, MalformedFilesHoldNoMoreThanTheirSamplesAndTheDecodersState)
{
    testhelpers::TemporaryFolder temp;
    for (const auto& c : irfiles::malformedCases())
    {
        SCOPED_TRACE (c.name);
        const auto file = temp.folder().getChildFile ("case.wav");
        ASSERT_TRUE (irfiles::writeBytes (file, c.bytes));
        const auto d = decode (file);
        EXPECT_EQ (d.read, c.readable);
        EXPECT_LE (d.counts.peakBytes, sampleBytes (ImpulseResponseFileLimits::maxChannels, d.frames) + decoderStateBytes);
    }

    const auto file = temp.folder().getChildFile ("long.wav");
    constexpr double rate = 48000.0;
    ASSERT_TRUE (testhelpers::writeWav (file, testhelpers::uniformNoise (4, (int) (12 * rate), 3), rate, 24));
    const auto d = decode (file);
    ASSERT_TRUE (d.read);
    ASSERT_EQ (d.frames, (int) (10 * rate));
    EXPECT_GE (d.counts.peakBytes, sampleBytes (4, d.frames));
    EXPECT_LE (d.counts.peakBytes, sampleBytes (4, d.frames) + decoderStateBytes);
}
