#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "ImpulseResponseFileCases.h"
#include "TestHelpers.h"
#include "dsp/cabinet/ImpulseResponseFile.h"

#include <chrono>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using tamborn64::ImpulseResponseFileLimits;
using tamborn64::readImpulseResponseFile;

namespace
{
// Full scale, silence, the smallest steps and noise, so every bit of every sample width is exercised.
juce::AudioBuffer<float> testSignal (int channels, int length, int seed)
{
    juce::AudioBuffer<float> buffer (channels, length);
    juce::Random random (seed);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const float edge[] = { 1.0f, -1.0f, 0.0f, 1.0e-6f, -3.0e-5f, 0.999f };
            buffer.setSample (ch, i, i < 6 ? edge[i] : random.nextFloat() * 2.0f - 1.0f);
        }
    return buffer;
}

// What the framework's own readers make of a file: every channel, at its rate.
bool readWithFramework (const juce::File& file, juce::AudioBuffer<float>& out, double& rate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return false;
    out.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    rate = reader->sampleRate;
    return reader->read (out.getArrayOfWritePointers(), out.getNumChannels(), 0, out.getNumSamples());
}

// 32-bit integer files, which the framework reads but does not write: WAV (little-endian) or AIFF.
std::vector<std::uint8_t> int32File (bool aiff, const std::vector<std::vector<std::int32_t>>& channels, std::uint32_t rate)
{
    const auto numChannels = (std::uint32_t) channels.size();
    const auto frames = (std::uint32_t) channels[0].size();
    irfiles::Bytes samples;
    for (std::uint32_t i = 0; i < frames; ++i)
        for (const auto& ch : channels)
            aiff ? samples.be32 ((std::uint32_t) ch[i]) : samples.le32 ((std::uint32_t) ch[i]);
    if (! aiff)
    {
        irfiles::Bytes format;
        format.le16 (1).le16 (numChannels).le32 (rate).le32 (rate * numChannels * 4).le16 (numChannels * 4).le16 (32);
        return irfiles::riff ({ irfiles::wavChunk ("fmt ", format), irfiles::wavChunk ("data", samples) }).data;
    }
    irfiles::Bytes content;
    content.tag ("AIFF").tag ("COMM").be32 (18).be16 (numChannels).be32 (frames).be16 (32).ieee80 (rate)
        .tag ("SSND").be32 (8 + samples.size()).be32 (0).be32 (0).append (samples);
    irfiles::Bytes file;
    return file.tag ("FORM").be32 (content.size()).append (content).data;
}

// An RF64 file (the 64-bit-length WAV of long recordings) of 16-bit samples: ds64 holds the lengths, the
// RIFF and data length fields hold 0xffffffff.
std::vector<std::uint8_t> rf64File (const std::vector<std::vector<std::int16_t>>& channels, std::uint32_t rate)
{
    const auto numChannels = (std::uint32_t) channels.size();
    const auto frames = (std::uint32_t) channels[0].size();
    const auto dataBytes = frames * numChannels * 2;
    irfiles::Bytes file;
    file.tag ("RF64").le32 (0xffffffffu).tag ("WAVE")
        .tag ("ds64").le32 (28).le32 (4 + 36 + 24 + 8 + dataBytes).le32 (0).le32 (dataBytes).le32 (0).le32 (frames).le32 (0).le32 (0)
        .tag ("fmt ").le32 (16).le16 (1).le16 (numChannels).le32 (rate).le32 (rate * numChannels * 2).le16 (numChannels * 2).le16 (16)
        .tag ("data").le32 (0xffffffffu);
    for (std::uint32_t i = 0; i < frames; ++i)
        for (const auto& ch : channels)
            file.le16 ((std::uint16_t) ch[i]);
    return file.data;
}

// The decoder's result against the framework's first two channels, sample for sample and bit for bit.
void expectSameAsFramework (const juce::File& file)
{
    juce::AudioBuffer<float> expected, actual;
    double expectedRate = 0.0, actualRate = 0.0;
    ASSERT_TRUE (readWithFramework (file, expected, expectedRate));
    ASSERT_TRUE (readImpulseResponseFile (file.getFullPathName(), actual, actualRate));
    EXPECT_EQ (actualRate, expectedRate);
    ASSERT_EQ (actual.getNumChannels(), std::min (2, expected.getNumChannels()));
    ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());
    for (int ch = 0; ch < actual.getNumChannels(); ++ch)
        for (int i = 0; i < actual.getNumSamples(); ++i)
            ASSERT_EQ (actual.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

// Runs the decoder on another thread and waits for its answer with a wall-clock bound; a decoder stuck in
// opening a FIFO is released by a writer afterwards, so the test fails instead of hanging.
bool decodesWithin (const juce::String& path, std::chrono::seconds bound, bool& result)
{
    auto answer = std::async (std::launch::async, [path]
    {
        juce::AudioBuffer<float> buffer;
        double rate = 0.0;
        return readImpulseResponseFile (path, buffer, rate);
    });
    if (answer.wait_for (bound) == std::future_status::ready)
    {
        result = answer.get();
        return true;
    }
    const int writer = ::open (path.toRawUTF8(), O_WRONLY | O_NONBLOCK);
    answer.wait();
    if (writer >= 0)
        ::close (writer);
    return false;
}
} // namespace

// Valid files of every width the framework writes, mono, stereo and three channels, at two rates, decode to
// exactly the framework's samples (the first two channels); 32-bit integer and RF64 files too.
TEST (ImpulseResponseFileTests, WellFormedFilesDecodeExactlyAsTheFrameworksReadersDoThem)
{
    testhelpers::TemporaryFolder temp;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    struct Case { juce::AudioFormat* format; const char* extension; int bits; };
    for (const auto c : { Case { &wav, "wav", 8 }, Case { &wav, "wav", 16 }, Case { &wav, "wav", 24 }, Case { &wav, "wav", 32 },
                          Case { &aiff, "aif", 8 }, Case { &aiff, "aif", 16 }, Case { &aiff, "aif", 24 } })
        for (const int channels : { 1, 2, 3 })
            for (const double rate : { 44100.0, 96000.0 })
            {
                SCOPED_TRACE (juce::String (c.extension) + " " + juce::String (c.bits) + " bits, " + juce::String (channels)
                              + " channels, " + juce::String (rate) + " Hz");
                const auto file = temp.folder().getChildFile ("written." + juce::String (c.extension));
                ASSERT_TRUE (testhelpers::writeAudioFile (*c.format, file, testSignal (channels, 3000, c.bits + channels), rate, c.bits));
                expectSameAsFramework (file);
            }

    const std::vector<std::int32_t> left { 0x7fffffff, -0x7fffffff - 1, 1, -1, 0x12345678, 0x00ffffff, 0x01000001 };
    const std::vector<std::int32_t> right { -5, 0x40000000, 0x7ffffff0, 0, -0x12345678, 0x00000080, 0x01000003 };
    for (const bool isAiff : { false, true })
        for (const auto& channels : { std::vector<std::vector<std::int32_t>> { left }, { left, right } })
        {
            SCOPED_TRACE (juce::String (isAiff ? "AIFF" : "WAV") + " 32-bit integer, " + juce::String ((int) channels.size()) + " channels");
            const auto file = temp.folder().getChildFile (isAiff ? "int32.aif" : "int32.wav");
            ASSERT_TRUE (irfiles::writeBytes (file, int32File (isAiff, channels, 48000)));
            expectSameAsFramework (file);
        }

    const auto file = temp.folder().getChildFile ("rf64.wav");
    ASSERT_TRUE (irfiles::writeBytes (file, rf64File ({ { 1, -2, 32767, -32768, 300 }, { 5, 6, 7, 8, -9 } }, 44100)));
    expectSameAsFramework (file);
}

// Each malformed input class, in its minimal form: refused, or read as exactly the samples it holds.
// A hang here shows as the test's time-out, an unbounded allocation as a crash.
TEST (ImpulseResponseFileTests, MalformedFilesAreRefusedOrReadAsTheSamplesTheyHold)
{
    testhelpers::TemporaryFolder temp;
    for (const auto& c : irfiles::malformedCases())
    {
        SCOPED_TRACE (c.name);
        const auto file = temp.folder().getChildFile (juce::String (c.name) + ".wav");
        ASSERT_TRUE (irfiles::writeBytes (file, c.bytes));

        juce::AudioBuffer<float> buffer (1, 3);
        buffer.clear();
        double rate = -1.0;
        const bool read = readImpulseResponseFile (file.getFullPathName(), buffer, rate);
        ASSERT_EQ (read, c.readable);
        if (! read)
        {
            EXPECT_EQ (rate, -1.0); // untouched
            EXPECT_EQ (buffer.getNumSamples(), 3);
            continue;
        }
        EXPECT_EQ (rate, 48000.0);
        ASSERT_EQ (buffer.getNumChannels(), 1);
        const auto& samples = irfiles::caseSamples();
        ASSERT_EQ (buffer.getNumSamples(), (int) samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            EXPECT_EQ (buffer.getSample (0, (int) i), samples[i] / 32768.0f) << i;
    }
}

// A FIFO (also behind a symbolic link), a device, a folder, a missing file and paths that are not absolute
// here are refused at once: none of them is opened for a blocking read. The FIFO stands for one swapped in
// after any earlier check of the path, since the decoder is handed its path directly.
TEST (ImpulseResponseFileTests, FifosDevicesFoldersAndOtherPathsAreRefusedWithoutBlocking)
{
    testhelpers::TemporaryFolder temp;
    const auto fifo = temp.folder().getChildFile ("cab.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto link = temp.folder().getChildFile ("link.wav");
    ASSERT_EQ (::symlink (fifo.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    const auto folder = temp.folder().getChildFile ("folder.wav");
    ASSERT_TRUE (folder.createDirectory());

    for (const auto& path : { fifo.getFullPathName(), link.getFullPathName(), juce::String ("/dev/zero"), juce::String ("/dev/null"),
                              folder.getFullPathName(), temp.folder().getChildFile ("missing.wav").getFullPathName(),
                              juce::String(), juce::String ("cab.wav"), juce::String ("C:\\IR\\cab.wav") })
    {
        SCOPED_TRACE (path);
        bool result = true;
        ASSERT_TRUE (decodesWithin (path, std::chrono::seconds (10), result)) << "blocked";
        EXPECT_FALSE (result);
    }
}

// Rates and channel counts at the bounds, and files longer than the cabinet uses: the first ten seconds
// are read (also from a file as large as may be read at all); a larger file is refused unread.
TEST (ImpulseResponseFileTests, BoundsOnRateChannelsLengthAndSize)
{
    testhelpers::TemporaryFolder temp;
    juce::WavAudioFormat wav;
    struct Case { double rate; int channels; int frames; bool readable; int expectedFrames; };
    for (const auto c : { Case { 8000.0, 1, 100, true, 100 }, Case { 384000.0, 2, 100, true, 100 },
                          Case { 48000.0, 8, 100, true, 100 }, Case { 7999.0, 1, 100, false, 0 },
                          Case { 384001.0, 1, 100, false, 0 }, Case { 8000.0, 1, 96000, true, 80000 } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.channels) + " channels, " + juce::String (c.frames) + " frames");
        const auto file = temp.folder().getChildFile ("bounds.wav");
        const auto written = testSignal (c.channels, c.frames, 5);
        ASSERT_TRUE (testhelpers::writeAudioFile (wav, file, written, c.rate, 24));
        juce::AudioBuffer<float> buffer;
        double rate = 0.0;
        ASSERT_EQ (readImpulseResponseFile (file.getFullPathName(), buffer, rate), c.readable);
        if (! c.readable)
            continue;
        juce::AudioBuffer<float> expected;
        double expectedRate = 0.0;
        ASSERT_TRUE (readWithFramework (file, expected, expectedRate));
        EXPECT_EQ (rate, c.rate);
        ASSERT_EQ (buffer.getNumChannels(), std::min (2, c.channels));
        ASSERT_EQ (buffer.getNumSamples(), c.expectedFrames);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < c.expectedFrames; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), expected.getSample (ch, i)) << ch << " " << i;
    }

    // A 16-bit mono file at 8 kHz whose data chunk fills the largest file read, and one byte more: sparse
    // files, so nothing is written past the header and the first samples.
    for (const auto size : { ImpulseResponseFileLimits::maxFileBytes, ImpulseResponseFileLimits::maxFileBytes + 1 })
    {
        SCOPED_TRACE (size);
        irfiles::Bytes samples;
        for (int i = 0; i < 16; ++i)
            samples.le16 (1000u * (std::uint32_t) i);
        auto bytes = irfiles::riff ({ irfiles::wavFormatChunk (1, 8000), irfiles::wavChunk ("data", samples, size - 44) });
        const auto riffLength = (std::uint32_t) (size - 8); // the whole file's, not what is written
        for (int b = 0; b < 4; ++b)
            bytes.data[(size_t) (4 + b)] = (std::uint8_t) (riffLength >> (8 * b));
        const auto file = temp.folder().getChildFile ("huge.wav");
        ASSERT_TRUE (irfiles::writeBytes (file, bytes.data));
        ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) size), 0);

        juce::AudioBuffer<float> buffer;
        double rate = 0.0;
        const bool read = readImpulseResponseFile (file.getFullPathName(), buffer, rate);
        ASSERT_EQ (read, size <= ImpulseResponseFileLimits::maxFileBytes);
        if (! read)
            continue;
        ASSERT_EQ (buffer.getNumSamples(), 80000); // ten seconds
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ (buffer.getSample (0, i), (float) (1000 * i) / 32768.0f) << i;
        EXPECT_EQ (buffer.getSample (0, 79999), 0.0f);
    }
}

// The fuzzer's seeds are files the product accepts: every one decodes.
TEST (ImpulseResponseFileTests, FuzzingSeedsAreAllAccepted)
{
    const auto seeds = juce::File (TAMBORN64_SOURCE_DIR).getChildFile ("tests/fuzz/seeds/ImpulseResponseFile");
    const auto files = seeds.findChildFiles (juce::File::findFiles, false);
    EXPECT_GE (files.size(), 8);
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        juce::AudioBuffer<float> buffer;
        double rate = 0.0;
        EXPECT_TRUE (readImpulseResponseFile (file.getFullPathName(), buffer, rate));
        EXPECT_GT (buffer.getNumSamples(), 0);
    }
}
