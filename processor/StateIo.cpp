#include "processor/StateIo.h"

#include <cmath>

namespace tamborn64
{
namespace
{
const juce::Identifier& paramTypeId()  { static const juce::Identifier id ("PARAM"); return id; }
const juce::Identifier& idPropertyId() { static const juce::Identifier id ("id");    return id; }
const juce::Identifier& valueId()      { static const juce::Identifier id ("value"); return id; }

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
