#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace tamborn64
{
// What a user impulse-response file may make the reader do. A cabinet response is a fraction of a second;
// a long file (a song picked by mistake) would stall the message thread and the convolution, so only its
// start is used, and nothing is allocated for what lies beyond these bounds.
struct ImpulseResponseFileLimits
{
    static constexpr double maxSeconds = 10.0;
    static constexpr double minRate = 8000.0;
    static constexpr double maxRate = 384000.0;
    // The convolution uses one or two; a few more (a surround capture) are read past.
    static constexpr int maxChannels = 8;
    static constexpr int keptChannels = 2;
    // Ten seconds of eight 64-bit channels at the highest rate, with room for metadata.
    static constexpr std::int64_t maxFileBytes = std::int64_t (256) << 20;
    // Frames decoded per step into a scratch block of maxChannels interleaved floats.
    static constexpr int framesPerRead = 4096;
    // The format and sample chunks are looked for among this many; a format chunk longer than this is none
    // the decoder reads.
    static constexpr int maxChunks = 4096;
    static constexpr std::int64_t maxFormatBytes = 1024;
};

// Reads a WAV (also RF64 and extensible) or AIFF file the user picked, of integer PCM of 8 to 32 bits or
// floating point and 1 to maxChannels channels: its first two channels, at most maxSeconds of them, as
// floats at the file's own rate. Samples come out as the framework's readers give them (integers scaled by
// 2^-(bits-1)). The file is opened once, without blocking, and only a regular file of at most maxFileBytes
// is read. Its chunks are walked by their lengths to find the format and the samples, and only those two
// reach the decoder (one made for hostile input); metadata is skipped unread. Gives false, with out and
// fileRate untouched, for
// anything else: a relative path, a missing file, a folder, FIFO or device, another format, a header out
// of bounds, no samples. A file that ends before its header says gives the samples it holds.
bool readImpulseResponseFile (const juce::String& path, juce::AudioBuffer<float>& out, double& fileRate);
} // namespace tamborn64
