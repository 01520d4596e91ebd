#include "processor/StateIo.h"

#include <algorithm>
#include <cmath>

namespace tamborn64
{
namespace
{
const juce::Identifier& paramTypeId()  { static const juce::Identifier id ("PARAM"); return id; }
const juce::Identifier& idPropertyId() { static const juce::Identifier id ("id");    return id; }
const juce::Identifier& valueId()      { static const juce::Identifier id ("value"); return id; }

// The framework's XML reader recurses once per nesting level, so a hostile block nested a few hundred
// thousand deep would exhaust the stack. A state is two levels deep; this bound over-counts (comments and
// stray brackets count as openings) and only ever refuses what no state of ours contains.
constexpr int maximumNestingDepth = 32;

bool nestingIsShallow (const char* text, size_t length) noexcept
{
    int depth = 0;
    for (size_t i = 0; i + 1 < length; ++i)
    {
        const char c = text[i], next = text[i + 1];
        if (c == '<')
        {
            if (next == '/')
                --depth;
            else if (next != '?' && next != '!' && ++depth > maximumNestingDepth)
                return false;
        }
        else if (c == '/' && next == '>')
        {
            --depth;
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
    if (data == nullptr || sizeInBytes <= 8)
        return {};
    // The text the framework's decoder would read: after the magic and the length field, at most length bytes.
    const auto declaredLength = juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4);
    const auto textLength = std::min ((size_t) declaredLength, (size_t) sizeInBytes - 8);
    if (! nestingIsShallow (static_cast<const char*> (data) + 8, textLength))
        return {};
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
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
