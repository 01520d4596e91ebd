#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Text from outside (state blocks, file names, preference files) is decoded here, byte by byte within its
// bounds, before the framework sees it: the framework's own UTF-8 decoding sizes and copies malformed
// sequences differently and reads past a sequence cut short.
namespace tamborn64::utf8
{
using CodePoints = std::vector<juce::juce_wchar>;

// Appends the code points of strict UTF-8 (shortest forms only, no surrogates, nothing above U+10FFFF) to
// out. False at the first malformed sequence; out then holds the code points before it. Reads nothing
// outside [data, data + numBytes); a NUL byte is decoded like any other character.
bool decode (const char* data, size_t numBytes, CodePoints& out);

bool isValid (const char* data, size_t numBytes);

// Code points as a framework string, which only encodes them. Each must lie in 1..U+10FFFF.
juce::String toString (const juce::juce_wchar* codePoints, size_t count);

// Strict UTF-8 as a string; false (and result empty) for anything else, a NUL byte included.
bool toString (const char* data, size_t numBytes, juce::String& result);
} // namespace tamborn64::utf8
