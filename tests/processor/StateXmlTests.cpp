// The strict state reader against the framework's own reader, on blocks the product writes (where the
// framework's reader is safe): the same tree, with property names in the same order and values of the same
// kind, and the same bytes when it is written again.
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "processor/StateIo.h"
#include "processor/StateXml.h"
#include "processor/Tamborn64AudioProcessor.h"
#include "processor/UserPresets.h"

namespace
{
void expectSameTree (const juce::ValueTree& ours, const juce::ValueTree& framework, const juce::String& path)
{
    ASSERT_TRUE (ours.isValid()) << path;
    ASSERT_EQ (ours.getType().toString(), framework.getType().toString()) << path;
    ASSERT_EQ (ours.getNumProperties(), framework.getNumProperties()) << path;
    for (int i = 0; i < framework.getNumProperties(); ++i)
    {
        const auto name = framework.getPropertyName (i);
        EXPECT_EQ (ours.getPropertyName (i).toString(), name.toString()) << path;
        const auto& a = ours[name];
        const auto& b = framework[name];
        EXPECT_EQ (a.isString(), b.isString()) << path << " " << name.toString();
        EXPECT_EQ (a.isBinaryData(), b.isBinaryData()) << path << " " << name.toString();
        if (a.isBinaryData() && b.isBinaryData()) // the framework's own comparison of two empty blocks is undefined
            EXPECT_EQ (a.getBinaryData()->toBase64Encoding(), b.getBinaryData()->toBase64Encoding()) << path << " " << name.toString();
        else
            EXPECT_TRUE (a.equalsWithSameType (b)) << path << " " << name.toString() << ": " << a.toString() << " / " << b.toString();
    }
    ASSERT_EQ (ours.getNumChildren(), framework.getNumChildren()) << path;
    for (int i = 0; i < framework.getNumChildren(); ++i)
        expectSameTree (ours.getChild (i), framework.getChild (i), path + "/" + juce::String (i));
}

juce::ValueTree frameworkTree (const juce::MemoryBlock& block)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

juce::MemoryBlock stateOf (Tamborn64AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

juce::ValueTree liveTreeOf (Tamborn64AudioProcessor& processor)
{
    const auto block = stateOf (processor);
    return frameworkTree (block);
}

juce::MemoryBlock blockOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    tamborn64::stateTreeToBlock (tree, block);
    return block;
}

// Texts a preset name or a file path can hold, each escaped differently by the framework's writer.
std::vector<juce::String> awkwardTexts()
{
    juce::String everyAscii;
    for (juce::juce_wchar c = 1; c < 128; ++c)
        everyAscii += juce::String::charToString (c);
    return {
        everyAscii,
        juce::String::fromUTF8 ("Cr\xc3\xbc" "nch \xe2\x82\xac 5 \xf0\x9f\x8e\xb8"), // two-, three- and four-byte characters
        juce::String::charToString (0xd800) + "lone surrogate", // a Windows file name can hold one
        "Lead \"/><a><b x='<!-- <![CDATA[ <!DOCTYPE > ]]> & &amp; &#x41; more",
        "  spaces kept  \t\r\n",
        juce::String::repeatedString ("long ", 4000),
        juce::String(),
    };
}
} // namespace

TEST (StateXmlTests, ProductBlocksReadAsTheFrameworksReaderReadsThemAndWriteBackByteIdentical)
{
    std::vector<std::pair<juce::String, juce::MemoryBlock>> blocks;

    Tamborn64AudioProcessor processor;
    blocks.push_back ({ "a new processor", stateOf (processor) });
    juce::Random random (4242);
    for (int i = 0; i < 10; ++i)
    {
        processor.setCurrentProgram (i % 3);
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (random.nextFloat());
        blocks.push_back ({ "random values " + juce::String (i), stateOf (processor) });
    }

    for (const auto& text : awkwardTexts())
    {
        auto tree = liveTreeOf (processor);
        tree.setProperty ("presetName", text, nullptr);
        tree.setProperty ("cabinetIRPath", "/home/user/IRs/" + text + ".wav", nullptr);
        blocks.push_back ({ "awkward text " + text.substring (0, 20), blockOf (tree) });
    }

    {
        // What a version before the studio parameters wrote: fewer children; and properties another version
        // may add, a binary one included.
        auto tree = liveTreeOf (processor);
        for (auto id : tamborn64::studioParameterIds)
            tree.removeChild (tree.getChildWithProperty ("id", parameterId (id)), nullptr);
        tree.setProperty ("laterVersion", 3, nullptr);
        tree.setProperty ("thumbnail", juce::var (juce::MemoryBlock ("\x00\x01\xff binary", 10)), nullptr);
        tree.setProperty ("emptyBinary", juce::var (juce::MemoryBlock()), nullptr);
        tree.setProperty ("base64:notBase64", "no dot here", nullptr);
        juce::ValueTree unknown ("SOMETHING");
        unknown.setProperty ("id", "noSuchParameter", nullptr);
        unknown.appendChild (juce::ValueTree ("NESTED"), nullptr);
        tree.appendChild (unknown, nullptr);
        blocks.push_back ({ "older and newer versions", blockOf (tree) });
    }

    {
        // The same state as the framework writes it for people: indented, wrapped, CR LF line ends.
        auto xml = juce::AudioProcessor::getXmlFromBinary (blocks[1].second.getData(), (int) blocks[1].second.getSize());
        const auto text = xml->toString();
        ASSERT_TRUE (text.contains ("\r\n  <PARAM"));
        blocks.push_back ({ "formatted over several lines", testhelpers::stateBlockFromText (text.toStdString()) });
    }

    {
        testhelpers::TemporaryHome home;
        for (const auto& name : { juce::String ("Clean/Bright"), juce::String::fromUTF8 ("\xc3\x9c" "ber \xe2\x82\xac"),
                                  juce::String ("x") + juce::String::charToString (1) + "y" })
        {
            const auto file = tamborn64::saveUserPreset (name, stateOf (processor));
            ASSERT_NE (file, juce::File()) << name;
            juce::MemoryBlock data;
            ASSERT_TRUE (file.loadFileAsData (data));
            blocks.push_back ({ "preset file " + name, data });
        }
    }

    for (const auto& [what, block] : blocks)
    {
        SCOPED_TRACE (what);
        const auto expected = frameworkTree (block);
        ASSERT_TRUE (expected.isValid());
        const auto ours = tamborn64::stateTreeFromBlock (block.getData(), (int) block.getSize());
        expectSameTree (ours, expected, "Tamborn64State");
        if (! what.startsWith ("formatted"))
            EXPECT_EQ (blockOf (ours), block);
    }
}
