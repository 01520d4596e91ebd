#include "processor/StateIo.h"

#include "processor/StateXml.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace tamborn64
{
namespace
{
const juce::Identifier& paramTypeId()  { static const juce::Identifier id ("PARAM"); return id; }
const juce::Identifier& idPropertyId() { static const juce::Identifier id ("id");    return id; }
const juce::Identifier& valueId()      { static const juce::Identifier id ("value"); return id; }

constexpr juce::uint32 stateBlockMagic = 0x21324356; // "VC2!"

// The framework reads a number's exponent into an int without bound ("1e99999999999" overflows it). Nine
// significant digits cannot overflow, and any longer exponent reads as the same infinity or zero. The text
// with such exponents cut, or nothing when there are none.
std::optional<juce::String> withExponentsCut (const juce::var& value)
{
    if (! value.isString())
        return {};
    const auto text = value.toString();
    const auto isDigit = [] (juce::juce_wchar c) { return c >= '0' && c <= '9'; };
    juce::String result;
    auto copiedUpTo = text.getCharPointer();
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        if (const auto c = p.getAndAdvance(); c != 'e' && c != 'E')
            continue;
        auto digits = p;
        if (*digits == '+' || *digits == '-')
            ++digits;
        while (*digits == '0')
            ++digits;
        auto digitsEnd = digits;
        int count = 0;
        for (; isDigit (*digitsEnd); ++digitsEnd)
            ++count;
        if (count > 9)
        {
            result += juce::String (copiedUpTo, digits) + "999999999";
            copiedUpTo = p = digitsEnd;
        }
    }
    if (copiedUpTo == text.getCharPointer())
        return {};
    return result + juce::String (copiedUpTo);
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
    // The framework's block layout (getXmlFromBinary): the text runs for the declared length, or to the end of
    // the block when that comes first, and ends at a NUL byte.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != stateBlockMagic)
        return {};
    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4);
    if (declaredLength <= 0)
        return {};
    const auto* text = static_cast<const char*> (data) + 8;
    const auto available = (size_t) std::min (sizeInBytes - 8, declaredLength);
    const auto* nul = static_cast<const char*> (std::memchr (text, 0, available));
    auto tree = valueTreeFromStateXml (text, nul != nullptr ? (size_t) (nul - text) : available);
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

void replaceUnreadableValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
{
    for (auto child : tree)
    {
        if (! child.hasProperty (valueId()))
            continue; // the value-tree state uses the default for a child without a value
        auto* parameter = parameters.getParameter (child.getProperty (idPropertyId()).toString());
        if (parameter == nullptr)
            continue;
        if (const auto cut = withExponentsCut (child.getProperty (valueId())))
            child.setProperty (valueId(), *cut, nullptr);
        if (! std::isfinite ((double) child.getProperty (valueId())))
            child.setProperty (valueId(), defaultPlainValue (*parameter), nullptr);
    }
}

int intFromStateProperty (const juce::var& value)
{
    if (! value.isString())
        return value.isInt() ? (int) value : 0; // a decoded state holds text and binary data (which reads as 0)
    // As the framework's String::getIntValue reads it (digits wrap modulo 2^32), without its signed overflow
    // when negating "-2147483648".
    auto p = value.toString().getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    juce::uint32 magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        magnitude = magnitude * 10u + (juce::uint32) (*p - '0');
    return (int) (negative ? 0u - magnitude : magnitude);
}
} // namespace tamborn64
