#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

// Impulse-response files built byte by byte: the malformed inputs that once hung, exhausted or corrupted
// the framework's WAV and AIFF readers, and the well-formed files around them.
namespace irfiles
{
// Appends RIFF (little-endian) and AIFF (big-endian) fields.
struct Bytes
{
    std::vector<std::uint8_t> data;

    Bytes& tag (const char* fourCharacters);
    Bytes& le16 (std::uint32_t v);
    Bytes& le32 (std::uint32_t v);
    Bytes& be16 (std::uint32_t v);
    Bytes& be32 (std::uint32_t v);
    Bytes& ieee80 (double v); // AIFF's 80-bit extended sample rate
    Bytes& append (const Bytes& other);
    Bytes& zeros (size_t count);
    std::uint32_t size() const { return (std::uint32_t) data.size(); }
};

// Writes the bytes as a file (replacing any file there); false when it cannot.
bool writeBytes (const juce::File& file, const std::vector<std::uint8_t>& bytes);

// The 16-bit samples of every readable case, and what they read as: value / 32768.
const std::vector<std::int16_t>& caseSamples();

// fmt chunk of 16-bit PCM.
Bytes wavFormatChunk (int channels, std::uint32_t rate);
// data chunk of caseSamples(), the same on every channel.
Bytes wavDataChunk (int channels = 1);
// RIFF header, WAVE, then the chunks in order.
Bytes riff (const std::vector<Bytes>& chunks);
// A chunk: tag, little-endian length (the body's unless given), body, pad byte.
Bytes wavChunk (const char* tag, const Bytes& body, std::int64_t declaredLength = -1);

struct Case
{
    std::string name;
    std::vector<std::uint8_t> bytes;
    bool readable = false;  // true: reads as caseSamples() at 48 kHz, mono; false: refused
};

// Every malformed input class, each with a minimal input, and what a careful reader makes of it.
std::vector<Case> malformedCases();
} // namespace irfiles
