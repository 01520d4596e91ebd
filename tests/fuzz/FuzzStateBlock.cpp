// Any bytes as a state block from a host. A block the decoder takes restores with every parameter in range
// and a program index in range, and its tree, written again by the product, reads back as the same tree,
// both here and through the framework's own reader (safe on what the framework writes). A block it refuses
// leaves the processor's state as it was.
#include "FuzzSupport.h"

#include "processor/Parameters.h"
#include "processor/StateIo.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <cmath>

using fuzzsupport::check;

namespace
{
juce::MemoryBlock stateOf (Tamborn64AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzzsupport::initialise();
    static auto& processor = *new Tamborn64AudioProcessor();
    static const auto reference = [&]
    {
        processor.setCurrentProgram (1);
        return stateOf (processor);
    }();

    const auto sizeInBytes = (int) std::min (size, (size_t) std::numeric_limits<int>::max());
    const auto tree = tamborn64::stateTreeFromBlock (data, sizeInBytes);
    if (tree.isValid())
    {
        // Trees are compared by what the product writes of them: the framework's own comparison of two empty
        // binary properties is undefined.
        juce::MemoryBlock written, again, frameworks;
        check (tamborn64::stateTreeToBlock (tree, written), "a decoded tree cannot be written");
        check (tamborn64::stateTreeToBlock (tamborn64::stateTreeFromBlock (written.getData(), (int) written.getSize()), again)
                   && again == written,
               "a decoded tree, written again, reads back as another tree");
        const auto xml = juce::AudioProcessor::getXmlFromBinary (written.getData(), (int) written.getSize());
        check (xml != nullptr && tamborn64::stateTreeToBlock (juce::ValueTree::fromXml (*xml), frameworks) && frameworks == written,
               "the framework's reader reads the written tree as another tree");
    }

    processor.setStateInformation (data, sizeInBytes);
    if (! tree.isValid())
    {
        check (stateOf (processor) == reference, "a refused block changed the state");
        return 0;
    }
    for (const auto& row : parameterTable())
    {
        const auto value = processor.parameters.getRawParameterValue (row.id)->load();
        check (std::isfinite (value) && value >= row.minimum && value <= row.maximum, "a parameter out of range");
    }
    check (processor.getCurrentProgram() >= 0 && processor.getCurrentProgram() < 3, "a program index out of range");
    processor.setStateInformation (reference.getData(), (int) reference.getSize());
    return 0;
}
