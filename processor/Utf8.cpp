/*
 * Checks and decodes UTF-8 into code points, and builds framework strings from the result. Both
 * isValid and the byte overload of toString go through decode, so they accept the same sequences,
 * except that toString also refuses NUL.
 */
#include "processor/Utf8.h"

namespace tamborn64::utf8
{
bool decode (const char* data, size_t numBytes, CodePoints& out)
{
    const auto* p = reinterpret_cast<const unsigned char*> (data);
    const auto* end = p + numBytes;
    while (p < end)
    {
        const auto lead = *p;
        if (lead < 0x80)
        {
            out.push_back ((juce::juce_wchar) lead);
            ++p;
            continue;
        }

        // Sequence length, the value bits of the lead byte and the smallest code point of that length.
        size_t length = 0;
        juce::uint32 c = 0, smallest = 0;
        if      ((lead & 0xe0) == 0xc0) { length = 2; c = lead & 0x1fu; smallest = 0x80; }
        else if ((lead & 0xf0) == 0xe0) { length = 3; c = lead & 0x0fu; smallest = 0x800; }
        else if ((lead & 0xf8) == 0xf0) { length = 4; c = lead & 0x07u; smallest = 0x10000; }
        else
            return false; // a continuation byte or 0xf8..0xff in lead position

        // Checked before any continuation byte is read, so a sequence cut short at the end is
        // never read past.
        if ((size_t) (end - p) < length)
            return false;
        for (size_t i = 1; i < length; ++i)
        {
            if ((p[i] & 0xc0) != 0x80)
                return false;
            // Each continuation byte adds six bits: 0xc3 0xa9 starts as 3 and becomes (3 << 6) |
            // 0x29 = 0xe9.
            c = (c << 6) | (p[i] & 0x3fu);
        }
        // Overlong forms fail the first test: 0xc0 0x80 decodes to 0, below the 0x80 that two
        // bytes must reach.
        if (c < smallest || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            return false;
        out.push_back ((juce::juce_wchar) c);
        p += length;
    }
    return true;
}

bool isValid (const char* data, size_t numBytes)
{
    CodePoints ignored;
    // A code point takes at least one byte, so numBytes is always enough room.
    ignored.reserve (numBytes);
    return decode (data, numBytes, ignored);
}

juce::String toString (const juce::juce_wchar* codePoints, size_t count)
{
    if (count == 0)
        return {};
    // Reads exactly count characters and encodes each; nothing here decodes.
    return juce::String (juce::CharPointer_UTF32 (codePoints), count);
}

bool toString (const char* data, size_t numBytes, juce::String& result)
{
    result = {};
    CodePoints codePoints;
    codePoints.reserve (numBytes);
    if (! decode (data, numBytes, codePoints))
        return false;
    // decode accepts NUL, but a framework string would end there and silently lose the rest.
    for (auto c : codePoints)
        if (c == 0)
            return false;
    result = toString (codePoints.data(), codePoints.size());
    return true;
}
} // namespace tamborn64::utf8
