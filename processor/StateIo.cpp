#include "processor/StateIo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tamborn64
{
namespace
{
const juce::Identifier& paramTypeId()  { static const juce::Identifier id ("PARAM"); return id; }
const juce::Identifier& idPropertyId() { static const juce::Identifier id ("id");    return id; }
const juce::Identifier& valueId()      { static const juce::Identifier id ("value"); return id; }

// The framework's XML reader recurses once per nesting level, so a hostile block nested a few hundred
// thousand deep would exhaust the stack; from a document type it expands entities recursively and without
// limit. A state is two levels deep and has no document type, so both are refused before parsing.
constexpr int maximumNestingDepth = 32;
constexpr juce::uint32 stateBlockMagic = 0x21324356; // "VC2!"

// Reads the text as the framework's parser does: only a tag opened in content nests, and "/>" closes a tag
// only outside its quoted values; comments, processing instructions and CDATA sections hide nothing.
// False for deeper nesting or a document type; true otherwise (the parser judges the rest).
bool markupIsSafe (const char* text) noexcept
{
    const auto startsWith = [] (const char* at, const char* prefix) noexcept
    {
        return std::strncmp (at, prefix, std::strlen (prefix)) == 0;
    };
    // Just past the next terminator, or at the end of the text.
    const auto skipPast = [] (const char* from, const char* terminator) noexcept
    {
        const auto* found = std::strstr (from, terminator);
        return found != nullptr ? found + std::strlen (terminator) : from + std::strlen (from);
    };
    // Comments and processing instructions, which the parser skips wherever it skips white space.
    const auto skipIgnorable = [&] (const char*& p) noexcept
    {
        if (startsWith (p, "<!--")) { p = skipPast (p + 4, "-->"); return true; }
        if (startsWith (p, "<?"))   { p = skipPast (p + 2, "?>");  return true; }
        return false;
    };

    int depth = 0;
    for (const char* p = text; *p != 0;)
    {
        if (*p != '<')          { ++p; continue; }
        if (skipIgnorable (p))  continue;
        if (startsWith (p, "<![CDATA[")) { p = skipPast (p + 9, "]]>"); continue; }
        if (p[1] == '!')        return false; // a document type, or nothing a state holds
        if (p[1] == '/')
        {
            if (--depth <= 0)
                return true; // the parser reads nothing after the root
            p = skipPast (p + 2, ">");
            continue;
        }

        if (++depth > maximumNestingDepth)
            return false;
        for (++p;;)
        {
            if (*p == 0)
                return true;
            if (*p == '"' || *p == '\'')
            {
                const char quote[2] { *p, 0 };
                p = skipPast (p + 1, quote);
                continue;
            }
            if (skipIgnorable (p))
                continue;
            if (*p == '/' && p[1] == '>')
            {
                p += 2;
                if (--depth <= 0)
                    return true;
                break;
            }
            if (*p++ == '>')
                break;
        }
    }
    return true;
}

void appendDefaultIfMissing (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters,
                             const juce::String& parameterId, double value)
{
    if (parameters.getParameter (parameterId) == nullptr || findParamChildById (tree, parameterId))
        return;
    juce::ValueTree child (paramTypeId());
    child.setProperty (idPropertyId(), parameterId, nullptr);
    child.setProperty (valueId(), value, nullptr);
    tree.appendChild (child, nullptr);
}
} // namespace

const juce::Identifier& stateTypeId()      { static const juce::Identifier id ("Tamborn64State"); return id; }
const juce::Identifier& currentProgramId() { static const juce::Identifier id ("currentProgram"); return id; }
const juce::Identifier& cabinetIrPathId()  { static const juce::Identifier id ("cabinetIRPath");  return id; }

juce::ValueTree stateTreeFromBlock (const void* data, int sizeInBytes)
{
    // The framework's decoding (getXmlFromBinary), done here so that the check sees what the parser sees:
    // the framework keeps malformed UTF-8 as it is and decodes it while parsing, so an overlong sequence
    // becomes a '<'. Re-encoding first makes the checked text and the parsed text the same characters.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != stateBlockMagic)
        return {};
    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4);
    if (declaredLength <= 0)
        return {};
    const auto* start = static_cast<const char*> (data) + 8;
    const juce::String raw (juce::CharPointer_UTF8 (start),
                            juce::CharPointer_UTF8 (start + std::min (sizeInBytes - 8, declaredLength)));
    const juce::String text (raw.toUTF32());
    if (! markupIsSafe (text.toRawUTF8()))
        return {};
    const auto xml = juce::parseXML (text);
    if (xml == nullptr)
        return {};
    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid() || ! tree.hasType (stateTypeId()))
        return {};
    return tree;
}

bool stateTreeToBlock (const juce::ValueTree& tree, juce::MemoryBlock& dest)
{
    dest.reset();
    const auto xml = tree.createXml();
    if (xml == nullptr)
        return false;
    juce::AudioProcessor::copyXmlToBinary (*xml, dest);
    return dest.getSize() > 0;
}

bool findParamChildById (const juce::ValueTree& tree, const juce::String& parameterId)
{
    for (const auto& child : tree)
        if (child.getProperty (idPropertyId()).toString() == parameterId)
            return true;
    return false;
}

double defaultPlainValue (const juce::RangedAudioParameter& parameter)
{
    const auto normalised = juce::jlimit (0.0f, 1.0f, parameter.getDefaultValue());
    const auto& range = parameter.getNormalisableRange();
    return (double) range.snapToLegalValue (range.convertFrom0to1 (normalised));
}

void migrateStateTree (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
{
    appendDefaultIfMissing (tree, parameters, parameterId (Param::inputSource), 0.0);

    const auto addDefaults = [&] (const auto& ids)
    {
        for (auto p : ids)
            if (auto* parameter = parameters.getParameter (parameterId (p)))
                appendDefaultIfMissing (tree, parameters, parameterId (p), defaultPlainValue (*parameter));
    };
    addDefaults (globalParameterIds);
    addDefaults (studioParameterIds);
}

void replaceNonFiniteValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
{
    for (auto child : tree)
    {
        if (! child.hasProperty (valueId()))
            continue; // the value-tree state uses the default for a child without a value
        auto* parameter = parameters.getParameter (child.getProperty (idPropertyId()).toString());
        if (parameter == nullptr)
            continue;
        if (! std::isfinite ((double) child.getProperty (valueId())))
            child.setProperty (valueId(), defaultPlainValue (*parameter), nullptr);
    }
}
} // namespace tamborn64
