/*
 * Turns the XML text of a saved state into a value tree in one forward pass, or into an invalid
 * tree at the first thing it refuses. The entry point at the end checks the size, decodes the
 * bytes to code points and hands them to a reader built for that one text. The reader's methods
 * share a single cursor, which each moves past what it has accepted; a false result means the
 * whole text is refused, so the cursor need not be restored. Limits on depth, elements, attributes
 * and distinct names are checked while reading, before the element or name concerned enters the
 * tree.
 */
#include "processor/StateXml.h"

#include "processor/Utf8.h"

#include <cstring>
#include <set>

namespace tamborn64
{
namespace
{
using juce::juce_wchar;

bool isSpace (juce_wchar c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The characters the framework's reader takes into a name, so that every name it reads, and so writes back,
// reads here too.
bool isNameCharacter (juce_wchar c) noexcept
{
    // A name may start with a digit, '-' or '.', which standard XML forbids. '!', '?' and '/' are
    // not in the set, and that is how a start tag is told from a comment, a declaration or a close
    // tag.
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == ':' || c == '.';
    return c >= 160 && juce::CharacterFunctions::isLetterOrDigit (c);
}

// The framework's base64 form of a memory block (MemoryBlock::toBase64Encoding): the size in decimal, a dot,
// then exactly the characters that size needs, from its own alphabet. Its decoder trusts the size, so nothing
// else is handed to it.
bool isFrameworkBase64 (const juce::String& text)
{
    static constexpr const char* alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    auto p = text.getCharPointer();
    size_t size = 0, digits = 0;
    for (; p.isDigit(); ++p)
    {
        // Seven digits cannot overflow the sum, and a second digit after a leading zero is
        // refused, so "0." passes but "03." does not.
        if (++digits > 7 || (digits > 1 && size == 0))
            return false;
        size = size * 10 + (size_t) (*p - '0');
    }
    if (digits == 0 || *p != '.' || size > maximumStateTextBytes)
        return false;
    size_t characters = 0;
    for (++p; ! p.isEmpty(); ++p, ++characters)
    {
        const auto c = *p;
        if (c >= 0x80 || std::strchr (alphabet, (int) c) == nullptr)
            return false;
    }
    // Six bits per character, rounded up: a size of 3 gives (24 + 5) / 6 = 4 characters, a size of
    // 0 gives none.
    return characters == ((size << 3) + 5) / 6;
}

// Works for one document only: the cursor, the name set and the element count are never reset. It
// holds bare pointers into the caller's code points, which must outlive it.
class StateXmlReader
{
public:
    StateXmlReader (const juce_wchar* begin, const juce_wchar* end) noexcept : p (begin), end (end) {}

    juce::ValueTree readDocument()
    {
        skipSpace();
        // The character after "<?xml" must be a space or '?', so a longer target such as
        // "<?xmlfoo" is not skipped here and then fails the start tag test below.
        if (lookingAt ("<?xml") && end - p > 5 && (isSpace (p[5]) || p[5] == '?') && ! skipPast (5, "?>"))
            return {};

        struct OpenElement
        {
            // A ValueTree is a handle to a shared node, so children added through this copy also
            // appear under the root and the parent that already hold it.
            juce::ValueTree tree;
            const juce_wchar* nameBegin;
            const juce_wchar* nameEnd;
        };
        std::vector<OpenElement> open;
        juce::ValueTree root;
        if (! skipWhiteSpaceAndComments() || ! atStartTag())
            return {};

        for (;;)
        {
            // Tested before the tag is read, so with 32 elements open even a self-closing child is
            // refused.
            if ((int) open.size() >= maximumStateNestingDepth)
                return {};
            ++p;
            OpenElement element;
            bool isEmpty = false;
            if (! readStartTag (element.tree, element.nameBegin, element.nameEnd, isEmpty))
                return {};
            if (open.empty())
                root = element.tree;
            else
                open.back().tree.appendChild (element.tree, nullptr);
            if (! isEmpty)
                open.push_back (element);

            for (;;)
            {
                if (! skipWhiteSpaceAndComments())
                    return {};
                // Reached once the root has closed, or at once for a self-closing root. Only white
                // space and comments may follow it; a second root fails here.
                if (open.empty())
                    return p == end ? root : juce::ValueTree();
                if (lookingAt ("</"))
                {
                    p += 2;
                    const auto* nameBegin = p;
                    skipName();
                    const auto& expected = open.back();
                    // The lengths are compared first because std::equal reads as many characters
                    // from the opening name as the closing one has.
                    if (p - nameBegin != expected.nameEnd - expected.nameBegin
                        || ! std::equal (nameBegin, p, expected.nameBegin))
                        return {};
                    skipSpace();
                    if (p == end || *p != '>')
                        return {};
                    ++p;
                    open.pop_back();
                    continue;
                }
                if (atStartTag())
                    break;
                return {}; // text, CDATA, a processing instruction, a document type, or the end of the text
            }
        }
    }

private:
    bool atStartTag() const noexcept
    {
        return end - p >= 2 && p[0] == '<' && isNameCharacter (p[1]);
    }

    bool lookingAt (const char* ascii) const noexcept
    {
        const auto length = std::strlen (ascii);
        if ((size_t) (end - p) < length)
            return false;
        for (size_t i = 0; i < length; ++i)
            if (p[i] != (juce_wchar) (unsigned char) ascii[i])
                return false;
        return true;
    }

    void skipSpace() noexcept
    {
        while (p != end && isSpace (*p))
            ++p;
    }

    void skipName() noexcept
    {
        while (p != end && isNameCharacter (*p))
            ++p;
    }

    // Moves past the next terminator after the first `offset` characters; false when there is none.
    bool skipPast (size_t offset, const char* terminator) noexcept
    {
        // The offset must not exceed what is left; callers pass the length of an opener they have
        // just matched. Starting beyond it keeps "<!-->" from counting as a complete comment.
        for (p += offset; p != end; ++p)
            if (lookingAt (terminator))
            {
                p += std::strlen (terminator);
                return true;
            }
        return false;
    }

    bool skipWhiteSpaceAndComments() noexcept
    {
        for (;;)
        {
            skipSpace();
            if (! lookingAt ("<!--"))
                return true;
            if (! skipPast (4, "-->"))
                return false;
        }
    }

    // Names are kept by the framework's string pool, whose cost grows with the square of their number.
    bool makeName (const juce_wchar* begin, const juce_wchar* nameEnd, juce::String& name)
    {
        return registerName (utf8::toString (begin, (size_t) (nameEnd - begin)), name);
    }

    // Call this before making an Identifier from the text, since that is what puts the name in the
    // pool. A repeated name costs nothing, and an empty one is refused.
    bool registerName (const juce::String& candidate, juce::String& name)
    {
        if (candidate.isEmpty())
            return false;
        if (names.count (candidate) == 0)
        {
            if ((int) names.size() >= maximumStateDistinctNames)
                return false;
            names.insert (candidate);
        }
        name = candidate;
        return true;
    }

    // Expects the cursor just after '<'. The name's bounds are handed back so that the close tag
    // can be matched against the original characters.
    bool readStartTag (juce::ValueTree& tree, const juce_wchar*& nameBegin, const juce_wchar*& nameEnd, bool& isEmpty)
    {
        nameBegin = p;
        skipName();
        nameEnd = p;
        juce::String type;
        if (nameBegin == nameEnd || ++elements > maximumStateElements || ! makeName (nameBegin, nameEnd, type))
            return false;
        tree = juce::ValueTree (juce::Identifier (type));

        for (int attributes = 0;;)
        {
            // Noted before the space is skipped, because an attribute needs white space in front
            // of it while '>' and "/>" do not: a="1"b="2" is refused.
            const bool spaced = p != end && isSpace (*p);
            skipSpace();
            if (p == end)
                return false;
            if (lookingAt ("/>"))
            {
                p += 2;
                isEmpty = true;
                return true;
            }
            if (*p == '>')
            {
                ++p;
                isEmpty = false;
                return true;
            }
            if (! spaced || ++attributes > maximumStateAttributesPerElement)
                return false;

            const auto* attributeBegin = p;
            skipName();
            juce::String name, value;
            if (attributeBegin == p || ! makeName (attributeBegin, p, name))
                return false;
            skipSpace();
            if (p == end || *p != '=')
                return false;
            ++p;
            skipSpace();
            if (! readAttributeValue (value) || ! addProperty (tree, name, value))
                return false;
        }
    }

    bool readAttributeValue (juce::String& value)
    {
        if (p == end || (*p != '"' && *p != '\''))
            return false;
        const auto quote = *p++;
        utf8::CodePoints text;
        for (;;)
        {
            if (p == end || *p == '<')
                return false;
            const auto c = *p;
            // Only the quote that opened the value ends it; the other kind is ordinary text. A
            // quote written as a reference never gets here, as readReference appends it directly.
            if (c == quote)
            {
                ++p;
                value = utf8::toString (text.data(), text.size());
                return true;
            }
            if (c == '&')
            {
                if (! readReference (text))
                    return false;
                continue;
            }
            text.push_back (c);
            ++p;
        }
    }

    // At '&': one of the predefined entities or a character reference, which the framework writes for every
    // character outside printable ASCII.
    bool readReference (utf8::CodePoints& text) noexcept
    {
        static constexpr std::pair<const char*, juce_wchar> entities[] {
            { "&amp;", '&' }, { "&lt;", '<' }, { "&gt;", '>' }, { "&quot;", '"' }, { "&apos;", '\'' }
        };
        for (const auto& [name, character] : entities)
            if (lookingAt (name))
            {
                p += std::strlen (name);
                text.push_back (character);
                return true;
            }

        if (! lookingAt ("&#"))
            return false;
        p += 2;
        const bool hex = p != end && *p == 'x';
        if (hex)
            ++p;
        // The largest values, 9999999 and 0xFFFFFF, fit easily in 32 bits; the range check follows
        // the loop. Leading zeros count as digits.
        const int maximumDigits = hex ? 6 : 7; // enough for U+10FFFF, too few to overflow
        juce::uint32 code = 0;
        int digits = 0;
        for (; p != end && *p != ';'; ++p)
        {
            const int digit = hex ? juce::CharacterFunctions::getHexDigitValue (*p)
                                  : (*p >= '0' && *p <= '9' ? (int) (*p - '0') : -1);
            if (digit < 0 || ++digits > maximumDigits)
                return false;
            // For "&#233;" the code goes 2, 23, 233.
            code = code * (hex ? 16u : 10u) + (juce::uint32) digit;
        }
        // Zero is refused because it would end the string early.
        if (p == end || digits == 0 || code == 0 || code > 0x10ffff)
            return false;
        ++p;
        text.push_back ((juce_wchar) code);
        return true;
    }

    // As the framework's NamedValueSet::setFromXmlAttributes reads an attribute.
    bool addProperty (juce::ValueTree& tree, const juce::String& name, const juce::String& value)
    {
        juce::String propertyName = name;
        juce::var propertyValue (value);
        // Without a dot the value cannot be the base64 form, so it stays a string under its full
        // name, prefix included.
        if (name.startsWith ("base64:") && value.containsChar ('.'))
        {
            juce::MemoryBlock data;
            // The form is checked before decoding. The shortened name is registered as well, so
            // such an attribute can use two places in the name limit; a bare "base64:" leaves an
            // empty name and is refused.
            if (! isFrameworkBase64 (value) || ! registerName (name.substring (7), propertyName)
                || ! data.fromBase64Encoding (value))
                return false;
            propertyValue = juce::var (data);
        }
        const juce::Identifier id (propertyName);
        // Tested on the final name, so "x" and a decoded "base64:x" in one element clash.
        // setProperty alone would silently replace the first value.
        if (tree.hasProperty (id))
            return false;
        tree.setProperty (id, propertyValue, nullptr);
        return true;
    }

    const juce_wchar* p;
    const juce_wchar* const end;
    std::set<juce::String> names;
    int elements = 0;
};
} // namespace

// numBytes must leave out any terminating NUL, since a zero anywhere in the counted text makes the
// result invalid.
juce::ValueTree valueTreeFromStateXml (const char* text, size_t numBytes)
{
    if (text == nullptr || numBytes == 0 || numBytes > maximumStateTextBytes)
        return {};
    utf8::CodePoints codePoints;
    // UTF-8 uses at least one byte per code point, so this is room enough for the whole text.
    codePoints.reserve (numBytes);
    if (! utf8::decode (text, numBytes, codePoints))
        return {};
    for (auto c : codePoints)
        if (c == 0)
            return {};
    return StateXmlReader (codePoints.data(), codePoints.data() + codePoints.size()).readDocument();
}
} // namespace tamborn64
