// State blocks through the real processor: byte layout, round trips, migration of older trees, rejected
// and fuzzed blocks, the user impulse-response path and setParameterPlainValue.
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "processor/StateIo.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <cmath>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <thread>

namespace
{
// Reads the value in the parameter's own units, not the 0..1 position. The ID must exist: the
// lookup returns a null pointer for an unknown one, and it is dereferenced here.
float plain (Tamborn64AudioProcessor& p, const juce::String& id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// The values come in the order of parameterTable(), so index i in the result belongs to
// parameterTable()[i].
std::vector<float> allPlainValues (Tamborn64AudioProcessor& p)
{
    std::vector<float> values;
    for (const auto& row : parameterTable())
        values.push_back (plain (p, row.id));
    return values;
}

juce::MemoryBlock saveState (Tamborn64AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (Tamborn64AudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// Sets every parameter to a random legal value through the host interface.
void randomise (Tamborn64AudioProcessor& p, juce::Random& random)
{
    // The random number is a 0..1 position, not a plain value. It is not rounded to a step first,
    // so stepped parameters are usually handed a position between two steps.
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
}

juce::String xmlText (const juce::MemoryBlock& block)
{
    // Skips the eight header bytes (four of magic, four of length) and leaves out the closing zero
    // byte, hence 9 in all. A block of 1009 bytes yields 1000 bytes of text. The block must hold
    // at least 9 bytes.
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

// Goes through the framework's own writer, so header and length are right and only the content of
// the XML is under test. The text must parse, since the result is dereferenced; malformed text
// needs rawStateBlock instead.
juce::MemoryBlock blockFromXml (const juce::String& xml)
{
    juce::MemoryBlock block;
    auto parsed = juce::parseXML (xml);
    jassert (parsed != nullptr);
    juce::AudioProcessor::copyXmlToBinary (*parsed, block);
    return block;
}

// Rewrites one state block through its tree.
template <typename Edit>
juce::MemoryBlock editedBlock (const juce::MemoryBlock& block, Edit&& edit)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    jassert (xml != nullptr);
    // The edit works on the parsed tree, and the header is written anew afterwards. The length
    // field therefore matches the changed text, and a refusal or a default seen later comes from
    // the edit, not from a broken frame.
    edit (*xml);
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (*xml, out);
    return out;
}

void removeParam (juce::XmlElement& xml, const juce::String& id)
{
    for (auto* child : xml.getChildIterator())
        if (child->getStringAttribute ("id") == id)
        {
            // The element is deleted here, so the loop must end at once: its iterator would
            // otherwise step on from a freed child. An ID that is not present leaves the tree as
            // it is.
            xml.removeChildElement (child, true);
            return;
        }
}

// Takes the value as text, which lets a test store forms such as "nan" or "1e999" that no
// parameter would produce itself.
void setParamText (juce::XmlElement& xml, const juce::String& id, const juce::String& value)
{
    for (auto* child : xml.getChildIterator())
        if (child->getStringAttribute ("id") == id)
            child->setAttribute ("value", value);
}

// The envelope exp(-i / 200) falls below 1e-4 after sample 1842, and the cosine decides where the
// last larger sample lies. Sample 1833, with about 1.04e-4, is that last one, which gives the
// length of 1834.
double impulseResponseSample (int i)
{
    return std::exp (-i / 200.0) * std::cos (i * 0.3);
}

// A short decaying mono impulse response as a 24-bit WAV file.
bool writeImpulseResponse (const juce::File& file)
{
    juce::AudioBuffer<float> ir (1, 2048);
    for (int i = 0; i < ir.getNumSamples(); ++i)
        ir.setSample (0, i, (float) impulseResponseSample (i));
    return testhelpers::writeWav (file, ir, 48000.0, 24);
}

// The convolution trims the end that lies below -80 dB (1e-4): 1834 samples stay. No sample comes within
// 24-bit rounding of the threshold.
int trimmedImpulseResponseLength()
{
    // Counts back from the end until a sample reaches the threshold. The lower bound of 1 keeps
    // the index valid even if all samples were small.
    int length = 2048;
    while (length > 1 && std::abs (impulseResponseSample (length - 1)) < 1.0e-4)
        --length;
    return length;
}

bool inRange (Tamborn64AudioProcessor& p, const ParameterSpec& row)
{
    // Both limits count as inside. The finite check states outright that NaN fails, rather than
    // leaving it to how NaN compares.
    const auto v = plain (p, row.id);
    return std::isfinite (v) && v >= row.minimum && v <= row.maximum;
}
} // namespace

TEST (StateTests, BlockHasMagicLengthSingleLineXmlAndEveryParameter)
{
    Tamborn64AudioProcessor processor;
    // Program 1 rather than 0, so the attribute checked below cannot be right merely by being the
    // default.
    processor.setCurrentProgram (1);
    const auto block = saveState (processor);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    // An assertion that ends the test, because the lines below index the header and the last two
    // bytes directly.
    ASSERT_GT (block.getSize(), 9u);

    EXPECT_EQ (bytes[0], 0x56); // "VC2!"
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The length is stored with its lowest byte first. A text of 1000 bytes, 0x3E8, appears as E8
    // 03 00 00. Assembling it byte by byte makes the check independent of the machine's byte
    // order.
    const auto length = (juce::uint32) bytes[4] | ((juce::uint32) bytes[5] << 8) | ((juce::uint32) bytes[6] << 16)
                      | ((juce::uint32) bytes[7] << 24);
    // The field counts the text alone, without the eight header bytes and the closing zero.
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    EXPECT_EQ (bytes[block.getSize() - 2], '>');

    const auto text = xmlText (block);
    // A space, not a line break, separates the XML declaration from the root element, in keeping
    // with the single-line layout checked below.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Tamborn64State")) << text.substring (0, 80);
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_FALSE (text.containsChar ('\r'));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("currentProgram", -1), 1);
    EXPECT_FALSE (xml->hasAttribute ("cabinetIRPath")); // never set
    std::map<juce::String, int> seen;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        // Counting instead of collecting makes a duplicate show as 2. An ID that never appeared
        // reads as 0 in the check below, since the map creates it on access.
        ++seen[child->getStringAttribute ("id")];
    }
    // The total finds a child with an unknown ID, which the check by table row would not notice.
    EXPECT_EQ (xml->getNumChildElements(), 91);
    for (const auto& row : parameterTable())
        EXPECT_EQ (seen[row.id], 1) << row.id;
}

TEST (StateTests, TwoSavesInARowAreByteIdenticalAndLeaveTheLiveTreeAlone)
{
    Tamborn64AudioProcessor processor;
    processor.setCurrentProgram (2);
    const auto first = saveState (processor);
    const auto second = saveState (processor);
    EXPECT_EQ (first, second);
    // The program and the cabinet path belong to the saved copy alone. Left in the live tree, they
    // would be a second record that can go stale once the program or the path changes.
    EXPECT_FALSE (processor.parameters.state.hasProperty ("currentProgram"));
    EXPECT_FALSE (processor.parameters.state.hasProperty ("cabinetIRPath"));
}

TEST (StateTests, RandomValuesAndProgramSurviveARoundTripIntoANewProcessor)
{
    juce::Random random (1234);
    for (int trial = 0; trial < 20; ++trial)
    {
        Tamborn64AudioProcessor source;
        // The program is chosen before the random values, so whatever it sets is overwritten and
        // does not replace them.
        source.setCurrentProgram (trial % 3);
        randomise (source, random);
        const auto block = saveState (source);

        Tamborn64AudioProcessor target;
        // The two programs differ in every trial, for example 2 in the source and 0 in the target
        // at trial 2, so the right index can only come from the block.
        target.setCurrentProgram ((trial + 1) % 3);
        restore (target, block);
        EXPECT_EQ (target.getCurrentProgram(), trial % 3);
        const auto expected = allPlainValues (source);
        const auto actual = allPlainValues (target);
        // Compared for exact equality: the text form in the block must carry enough digits to give
        // back the same float.
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ (actual[i], expected[i]) << parameterTable()[i].id;
        // Saving the target again has to reproduce the block byte for byte, which also covers the
        // order and form of the attributes.
        EXPECT_EQ (saveState (target), block);
    }
}

TEST (StateTests, EveryRestoredParameterReadsTheStatesValueEvenWhereAnOffGridValueSnappedToIt)
{
    // Records the last value the host was given for each parameter.
    struct LastValues : juce::AudioProcessorListener
    {
        // Later calls overwrite earlier ones, so if restoring reports a parameter more than once,
        // the last report is the one that counts.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { last[index] = value; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::map<int, float> last;
    };

    juce::Random random (246);
    for (int trial = 0; trial < 10; ++trial)
    {
        SCOPED_TRACE (trial);
        Tamborn64AudioProcessor processor;
        LastValues host;
        processor.addListener (&host);
        // Raw values as a host's automation sets them, mostly between the steps of the stepped parameters.
        randomise (processor, random);
        const auto block = saveState (processor);
        // A second set of random values moves the processor away from the saved ones, so the
        // restore has real changes to make and to report.
        randomise (processor, random);
        restore (processor, block);

        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        ASSERT_NE (xml, nullptr);
        for (const auto& row : parameterTable())
        {
            const auto* child = xml->getChildByAttribute ("id", row.id);
            ASSERT_NE (child, nullptr) << row.id;
            const auto saved = (float) child->getDoubleAttribute ("value");
            // Every range is linear.
            const auto normalised = (saved - row.minimum) / (row.maximum - row.minimum);
            auto* parameter = processor.parameters.getParameter (row.id);
            // Three views of one value have to agree: the plain value, the normalised value of the
            // parameter object, and what the host was last told. An off-grid position set earlier
            // must not survive in any of them.
            EXPECT_EQ (plain (processor, row.id), saved) << row.id;
            EXPECT_NEAR (parameter->getValue(), normalised, 1.0e-6f) << row.id;
            // at() throws if the host never heard of this parameter, so a missing notification
            // fails the test instead of reading as 0.
            EXPECT_NEAR (host.last.at (parameter->getParameterIndex()), normalised, 1.0e-6f) << row.id;
        }
        // The listener is declared after the processor and is destroyed before it, so it has to be
        // taken off here or the processor would keep a pointer to a dead object.
        processor.removeListener (&host);
    }
}

TEST (StateTests, MissingParametersComeBackAtTheirDefaultsWhileTheOthersKeepTheBlocksValues)
{
    // The defaults older versions played with, written out here from the parameter list.
    const std::vector<std::pair<const char*, float>> migrated {
        { "inputSource", 0.0f }, // "Stereo", not the parameter's own default
        { "globalInputGainDb", 0.0f }, { "globalOutputGainDb", 0.0f }, { "noiseGateEnabled", 0.0f },
        { "noiseGateThresholdDb", -60.0f },
        { "ampPowerMaster", 1.0f }, { "ampChannelBridge", 0.0f },
        { "preCompEnabled", 0.0f }, { "preCompThreshold", -18.0f }, { "preCompRatio", 4.0f }, { "preCompAttack", 10.0f },
        { "preCompRelease", 120.0f }, { "preCompMakeup", 0.0f },
        { "odEnabled", 0.0f }, { "odDrive", 4.0f }, { "odTone", 6.0f }, { "odLevel", 7.0f },
        { "postEqEnabled", 0.0f }, { "postEqHighPass", 40.0f }, { "postEqLowMid", 0.0f }, { "postEqAttack", 0.0f },
        { "postEqShelf", 0.0f },
        { "postCompEnabled", 0.0f }, { "postCompThreshold", -18.0f }, { "postCompRatio", 4.0f },
        { "postCompAttack", 10.0f }, { "postCompRelease", 120.0f }, { "postCompMakeup", 0.0f },
        { "slapbackEnabled", 0.0f }, { "slapbackTimeMs", 65.0f }, { "slapbackMix", 0.15f }, { "slapbackFeedback", 0.1f },
        { "cabinetMic2Enabled", 1.0f }, { "cabinetMic1Pan", 0.0f }, { "cabinetMic2Pan", 0.0f },
        { "cabinetMicStereo", 0.0f }, { "cabinetTopRollHz", 5000.0f }, { "cabinetMic1Enabled", 1.0f },
        { "toneMatchAmount", 0.0f },
    };

    // The removed entries are positions in the migrated list above, not IDs. Inserting or moving a
    // row there shifts them: 0 is inputSource, 4 the gate threshold and 37 the switch of
    // microphone 1.
    struct Case { const char* what; std::vector<size_t> removed; };
    std::vector<size_t> all;
    for (size_t i = 0; i < migrated.size(); ++i)
        all.push_back (i);
    const std::vector<Case> cases {
        { "before the input source existed", { 0 } },
        { "without the gate threshold", { 4 } },
        { "without microphone 1's switch", { 37 } },
        { "before the global and studio parameters existed", all },
    };

    juce::Random random (99);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Tamborn64AudioProcessor source;
        randomise (source, random);
        // Values away from every default, so a kept value cannot pass for a restored default.
        testhelpers::setPlain (source, "inputSource", 2.0f);
        testhelpers::setPlain (source, "noiseGateThresholdDb", -30.0f);
        testhelpers::setPlain (source, "cabinetMic1Enabled", 0.0f);
        const auto fullBlock = saveState (source);
        const auto block = editedBlock (fullBlock, [&] (juce::XmlElement& xml)
        {
            for (auto index : c.removed)
                removeParam (xml, migrated[index].first);
        });

        Tamborn64AudioProcessor target;
        // The target gets values of its own, so a parameter missing from the block cannot simply
        // stay where it was and pass.
        randomise (target, random);
        testhelpers::setPlain (target, "inputSource", 2.0f);
        testhelpers::setPlain (target, "noiseGateThresholdDb", -30.0f);
        testhelpers::setPlain (target, "cabinetMic1Enabled", 0.0f);
        restore (target, block);

        std::set<juce::String> removedIds;
        for (auto index : c.removed)
        {
            removedIds.insert (migrated[index].first);
            EXPECT_NEAR (plain (target, migrated[index].first), migrated[index].second, 1.0e-6f) << migrated[index].first;
        }
        // The parameters still in the block must equal the source exactly, which shows that
        // filling the gaps touches nothing else.
        for (const auto& row : parameterTable())
            if (removedIds.count (row.id) == 0)
                EXPECT_EQ (plain (target, row.id), plain (source, row.id)) << row.id;

        // Every parameter is in the restored tree again, once.
        auto saved = juce::parseXML (xmlText (saveState (target)));
        ASSERT_NE (saved, nullptr);
        // In the last case the block arrives with 52 children, 91 less the 39 removed, and must
        // still be saved with all 91.
        EXPECT_EQ (saved->getNumChildElements(), 91);
    }
}

TEST (StateTests, MigrationAddsOnlyWhatIsMissingAndMatchesIdsExactly)
{
    Tamborn64AudioProcessor processor;
    juce::ValueTree tree ("Tamborn64State");
    juce::ValueTree other ("SOMETHING");
    other.setProperty ("id", "odDrive", nullptr); // any child type counts
    other.setProperty ("value", 9.0, nullptr);
    tree.appendChild (other, nullptr);
    juce::ValueTree wrongCase ("PARAM");
    wrongCase.setProperty ("id", "oddrive", nullptr);
    tree.appendChild (wrongCase, nullptr);

    tamborn64::migrateStateTree (tree, processor.parameters);
    EXPECT_TRUE (tamborn64::findParamChildById (tree, "odDrive"));
    // Two children were there, and 1 + 4 + 34 = 39 parameters can be added. One of those, odDrive,
    // is already present, so 38 are added and the tree ends with 40.
    EXPECT_EQ (tree.getNumChildren(), 2 + 1 + 4 + 34 - 1);
    int odDriveChildren = 0;
    for (const auto& child : tree)
        odDriveChildren += child["id"].toString() == "odDrive" ? 1 : 0;
    EXPECT_EQ (odDriveChildren, 1);

    // Added children come after the existing ones, "inputSource" first, with the properties id then value.
    const auto firstAdded = tree.getChild (2);
    EXPECT_EQ (firstAdded.getType().toString(), "PARAM");
    EXPECT_EQ (firstAdded.getPropertyName (0).toString(), "id");
    EXPECT_EQ (firstAdded.getPropertyName (1).toString(), "value");
    EXPECT_EQ (firstAdded["id"].toString(), "inputSource");
    EXPECT_EQ ((double) firstAdded["value"], 0.0);
    EXPECT_EQ (tree.getChild (3)["id"].toString(), "globalInputGainDb");
    EXPECT_EQ (tree.getChild (tree.getNumChildren() - 1)["id"].toString(), "toneMatchAmount");
}

TEST (StateTests, NonFiniteValuesAreRestoredAtTheParametersDefaults)
{
    Tamborn64AudioProcessor source;
    // The source values lie away from the defaults expected below, so a default found after the
    // restore cannot have come from the source.
    testhelpers::setPlain (source, "ampDriveDb", 5.0f);
    testhelpers::setPlain (source, "echoTimeMs", 1000.0f);
    testhelpers::setPlain (source, "eq100Hz", 10.0f);
    testhelpers::setPlain (source, "cabinetMic2LevelDb", 10.0f);
    testhelpers::setPlain (source, "odLevel", 1.0f);
    testhelpers::setPlain (source, "ampBass", 0.9f);
    const auto block = editedBlock (saveState (source), [] (juce::XmlElement& xml)
    {
        // The spellings cover several ways to a non-finite number: NaN in two letter cases, both
        // infinities, and 1e999, which is too large for a double.
        setParamText (xml, "ampDriveDb", "nan");
        setParamText (xml, "echoTimeMs", "inf");
        setParamText (xml, "eq100Hz", "-inf");
        setParamText (xml, "cabinetMic2LevelDb", "1e999");
        setParamText (xml, "odLevel", "NaN");
    });

    Tamborn64AudioProcessor target;
    restore (target, block);
    EXPECT_EQ (plain (target, "ampDriveDb"), 26.0f);
    EXPECT_EQ (plain (target, "echoTimeMs"), 290.0f);
    EXPECT_NEAR (plain (target, "eq100Hz"), -2.2f, 1.0e-5f); // the default on its 0.1 dB grid
    EXPECT_EQ (plain (target, "cabinetMic2LevelDb"), -4.0f);
    EXPECT_EQ (plain (target, "odLevel"), 7.0f);
    // The one edited-around value: ampBass was left alone in the block and must arrive unchanged,
    // so one bad number does not send the whole state back to its defaults.
    EXPECT_FLOAT_EQ (plain (target, "ampBass"), 0.9f);
    for (const auto& row : parameterTable())
        EXPECT_TRUE (inRange (target, row)) << row.id;
}

TEST (StateTests, ProgramIndexOutsideTheProgramsGivesZeroWhileTheValuesAreRestored)
{
    // There are three programs, 0 to 2, so 3 is the first index past the end. The text "abc" is
    // not a number at all.
    for (const char* stored : { "7", "-1", "abc", "3" })
    {
        SCOPED_TRACE (stored);
        Tamborn64AudioProcessor source;
        testhelpers::setPlain (source, "ampDriveDb", 12.5f);
        const auto block = editedBlock (saveState (source), [&] (juce::XmlElement& xml)
        {
            xml.setAttribute ("currentProgram", stored);
        });
        Tamborn64AudioProcessor target;
        // Starting from program 2 shows that the 0 expected below is actively set, not left over
        // from construction.
        target.setCurrentProgram (2);
        restore (target, block);
        EXPECT_EQ (target.getCurrentProgram(), 0);
        EXPECT_FLOAT_EQ (plain (target, "ampDriveDb"), 12.5f);
    }
}

TEST (StateTests, RestoringDoesNotApplyTheStoredProgram)
{
    Tamborn64AudioProcessor source;
    source.setCurrentProgram (1);
    // Set after the program is chosen, as choosing it would overwrite the value. If restoring
    // applied program 1 again, the target would show 80 instead of 99.
    testhelpers::setPlain (source, "ampVoltagePercent", 99.0f); // program 1 has 80
    Tamborn64AudioProcessor target;
    restore (target, saveState (source));
    EXPECT_EQ (target.getCurrentProgram(), 1);
    EXPECT_FLOAT_EQ (plain (target, "ampVoltagePercent"), 99.0f);
}

TEST (StateTests, OtherRootPropertiesStayAndAreSavedAgain)
{
    Tamborn64AudioProcessor source;
    const auto block = editedBlock (saveState (source), [] (juce::XmlElement& xml)
    {
        xml.setAttribute ("presetName", "Crunch / Live");
    });
    Tamborn64AudioProcessor target;
    restore (target, block);
    // Changing a parameter between restore and save makes sure that the property survives in the
    // tree itself and that the block is not just handed back.
    testhelpers::setPlain (target, "ampMid", 0.1f);
    auto xml = juce::parseXML (xmlText (saveState (target)));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Crunch / Live");

    // A block without it replaces the tree, and the name is gone.
    restore (target, saveState (source));
    // The source never had the property, since only its exported block was edited, so its own
    // state serves as the block without one.
    xml = juce::parseXML (xmlText (saveState (target)));
    EXPECT_FALSE (xml->hasAttribute ("presetName"));
}

TEST (StateTests, RejectedBlocksChangeNothing)
{
    Tamborn64AudioProcessor donor;
    // The donor's value differs from that of the processor under test, so even a partly applied
    // block would show up in the comparison below.
    testhelpers::setPlain (donor, "ampDriveDb", 3.0f);
    const auto valid = saveState (donor);

    auto withByte = [&] (size_t index, juce::uint8 value)
    {
        auto b = valid;
        static_cast<juce::uint8*> (b.getData())[index] = value;
        return b;
    };
    // Cuts the data but leaves the header as it was, so from eight bytes up the length field
    // promises more text than follows.
    auto truncated = [&] (size_t size) { return juce::MemoryBlock (valid.getData(), size); };
    juce::MemoryBlock randomBytes (4096);
    juce::Random random (7);
    random.fillBitsRandomly (randomBytes.getData(), randomBytes.getSize());
    juce::MemoryBlock zeroLength = valid;
    // Overwrites bytes 4 to 7, the length field, while magic and text stay intact.
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);

    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases {
        { "another plug-in's root", blockFromXml ("<OtherPluginState><PARAM id=\"ampDriveDb\" value=\"3\"/></OtherPluginState>") },
        { "root name in other case", blockFromXml ("<tamborn64state><PARAM id=\"ampDriveDb\" value=\"3\"/></tamborn64state>") },
        { "wrong magic", withByte (0, 0x57) },
        { "length field zero", zeroLength },
        { "truncated to half", truncated (valid.getSize() / 2) },
        { "only the header", truncated (8) },
        { "three bytes", truncated (3) },
        { "empty", juce::MemoryBlock() },
        { "random bytes", randomBytes },
        { "plain text", juce::MemoryBlock ("hello world, not a state", 24) },
    };

    Tamborn64AudioProcessor processor;
    processor.setCurrentProgram (2);
    testhelpers::setPlain (processor, "odTone", 1.5f);
    // The program and one parameter are moved off their starting values first, so a reset to
    // defaults would count as a change too.
    const auto before = saveState (processor);
    for (const auto& [what, block] : cases)
    {
        SCOPED_TRACE (what);
        restore (processor, block);
        EXPECT_EQ (processor.getCurrentProgram(), 2);
        EXPECT_EQ (saveState (processor), before);
    }
    // Two argument errors apart from the content: no data with a positive size, and good data with
    // a negative size.
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (valid.getData(), -5);
    EXPECT_EQ (saveState (processor), before);
}

TEST (StateTests, TenThousandFuzzedBlocksNeverCrashAndRejectedOnesChangeNothing)
{
    Tamborn64AudioProcessor donor;
    donor.setCurrentProgram (1);
    const auto valid = saveState (donor);

    Tamborn64AudioProcessor processor;
    testhelpers::setPlain (processor, "ampDriveDb", 7.0f);
    const auto reference = saveState (processor);
    // Holds what the processor must look like after a refused block. It is renewed after each
    // accepted one.
    auto current = reference;

    // The fixed seed makes the run repeatable, so an iteration number in a failure message always
    // means the same block.
    juce::Random random (20261219);
    int rejected = 0;
    for (int iteration = 0; iteration < 10000; ++iteration)
    {
        juce::MemoryBlock fuzzed = valid;
        auto* bytes = static_cast<juce::uint8*> (fuzzed.getData());
        switch (random.nextInt (4))
        {
            case 0: // flip a few bytes anywhere, header included
                // Changes one to eight positions. A position may be hit twice or receive the byte
                // it already had, so a block can come out valid.
                for (int k = 1 + random.nextInt (8); --k >= 0;)
                    bytes[random.nextInt ((int) fuzzed.getSize())] = (juce::uint8) random.nextInt (256);
                break;
            case 1: // cut short
                // The new size runs from 0 to one less than the full size, so the empty block and
                // pieces of the header occur as well.
                fuzzed.setSize ((size_t) random.nextInt ((int) fuzzed.getSize()));
                break;
            case 2: // a wrong length field
            {
                // Any 32-bit value can result, including lengths far beyond the data and ones that
                // are negative when read as a signed number.
                const auto length = (juce::uint32) random.nextInt64();
                std::memcpy (bytes + 4, &length, 4);
                break;
            }
            default: // text characters that break the XML
            {
                const char breakers[] = "<>\"&=/ \0";
                // The positions run from byte 8 to the last byte of text, so neither the header
                // nor the closing zero is touched and the XML alone is damaged. The zero character
                // is among the eight choices.
                for (int k = 1 + random.nextInt (4); --k >= 0;)
                    bytes[8 + random.nextInt ((int) fuzzed.getSize() - 9)] = (juce::uint8) breakers[random.nextInt (8)];
                break;
            }
        }

        // The parsing function is asked on its own first. Its answer decides which rule the
        // processor is held to: no change for a refused block, or legal values for an accepted
        // one.
        const bool acceptable = tamborn64::stateTreeFromBlock (fuzzed.getData(), (int) fuzzed.getSize()).isValid();
        processor.setStateInformation (fuzzed.getData(), (int) fuzzed.getSize());
        const auto after = saveState (processor);
        if (! acceptable)
        {
            ++rejected;
            // Compares complete saves, so a change in any parameter, the program or the path would
            // be seen. It stops at the first mismatch, since later iterations build on this state.
            ASSERT_EQ (after, current) << "iteration " << iteration;
        }
        else
        {
            // An accepted block may still carry altered numbers, for instance a changed digit, so
            // its values are checked against their limits and not against the donor's.
            for (const auto& row : parameterTable())
                ASSERT_TRUE (inRange (processor, row)) << row.id << " iteration " << iteration;
            ASSERT_GE (processor.getCurrentProgram(), 0);
            ASSERT_LT (processor.getCurrentProgram(), 3);
            // Returns to known values before the next round, so damage accepted here does not pile
            // up over the iterations.
            restore (processor, reference);
            current = saveState (processor);
        }
    }
    // Makes sure that the refusing branch was really exercised and that the loop did not mostly
    // see blocks that remained valid.
    EXPECT_GT (rejected, 5000);
}

TEST (StateTests, CabinetPathIsKeptOutOfTheLiveTreeAndAddedToEverySave)
{
    testhelpers::TemporaryHome home;
    const auto irFile = home.folder().getChildFile ("My Cab.wav");
    ASSERT_TRUE (writeImpulseResponse (irFile));
    const auto notAudio = home.folder().getChildFile ("notes.wav");
    // A file with the right extension but no audio in it, to show that the name alone does not
    // make it loadable.
    ASSERT_TRUE (notAudio.replaceWithText ("not really audio"));

    Tamborn64AudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    // Tells a missing attribute from an empty one, which a plain read would both return as an
    // empty string. The two differ: absent means no path was ever set, empty means it was cleared.
    auto savedPath = [&] () -> juce::String
    {
        auto xml = juce::parseXML (xmlText (saveState (processor)));
        return xml->hasAttribute ("cabinetIRPath") ? xml->getStringAttribute ("cabinetIRPath") : "<absent>";
    };
    EXPECT_EQ (savedPath(), "<absent>");

    // Missing files, folders and special files are ignored.
    processor.loadCabinetImpulseResponse (juce::File());
    processor.loadCabinetImpulseResponse (home.folder().getChildFile ("missing.wav"));
    processor.loadCabinetImpulseResponse (home.folder());
    const auto fifo = home.folder().getChildFile ("fifo.wav");
    // Opening a FIFO for reading blocks until somebody writes to it. A loader that opened it would
    // hang the test here rather than fail it.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    processor.loadCabinetImpulseResponse (fifo);
    processor.loadCabinetImpulseResponse (notAudio);
    // One check after all five attempts: none of them may leave a path behind or replace the
    // built-in response.
    EXPECT_EQ (savedPath(), "<absent>");
    EXPECT_TRUE (processor.isUsingBuiltInCabinetResponse());

    processor.loadCabinetImpulseResponse (irFile);
    EXPECT_EQ (savedPath(), irFile.getFullPathName());
    EXPECT_FALSE (processor.isUsingBuiltInCabinetResponse());
    // Two separate records: the path of the response actually loaded and the path the state asks
    // for. They agree after a successful load but can differ when a restored path is unusable.
    EXPECT_EQ (processor.getLoadedCabinetImpulseResponsePath(), irFile.getFullPathName());
    EXPECT_EQ (processor.getCabinetImpulseResponsePath(), irFile.getFullPathName());
    EXPECT_FALSE (processor.parameters.state.hasProperty ("cabinetIRPath"));
    const auto withPath = saveState (processor);

    processor.clearCabinetImpulseResponse();
    EXPECT_EQ (savedPath(), ""); // present and empty
    EXPECT_TRUE (processor.isUsingBuiltInCabinetResponse());

    // A restored path comes back into the member, not the live tree, reaches the cabinet once the
    // message thread runs the update (and is heard once the convolution has swapped it in), and is saved
    // again.
    Tamborn64AudioProcessor target;
    target.setRateAndBufferSizeDetails (48000.0, 256);
    target.prepareToPlay (48000.0, 256);
    restore (target, withPath);
    // Runs the pending update on the spot, because no message loop is running in this test to
    // deliver it.
    target.handleUpdateNowIfNeeded();
    EXPECT_EQ (target.getCabinetImpulseResponsePath(), irFile.getFullPathName());
    EXPECT_EQ (target.getLoadedCabinetImpulseResponsePath(), irFile.getFullPathName());
    // The trimmed length identifies the file's response: 1834 samples, against 4320 for the
    // built-in one. That tells which response the convolution is using, not just which path is
    // recorded.
    EXPECT_TRUE (testhelpers::waitForCabinetResponse (target, trimmedImpulseResponseLength(), 256));
    EXPECT_FALSE (target.parameters.state.hasProperty ("cabinetIRPath"));
    // The target was otherwise at its initial values like the first processor, so even the whole
    // block has to match byte for byte.
    EXPECT_EQ (saveState (target), withPath);

    // A block without the property goes back to the built-in response (90 ms at 48 kHz).
    Tamborn64AudioProcessor plainProcessor;
    // This processor never had a path, so its state lacks the attribute, unlike the cleared one
    // above, which stored an empty string.
    restore (target, saveState (plainProcessor));
    target.handleUpdateNowIfNeeded();
    EXPECT_EQ (target.getCabinetImpulseResponsePath(), "");
    EXPECT_TRUE (target.isUsingBuiltInCabinetResponse());
    EXPECT_TRUE (testhelpers::waitForCabinetResponse (target, 4320, 256));
    auto xml = juce::parseXML (xmlText (saveState (target)));
    EXPECT_FALSE (xml->hasAttribute ("cabinetIRPath"));
}

TEST (StateTests, AStateNamingAFifoOrAnUnusablePathPlaysTheBuiltInResponseAndKeepsThePath)
{
    testhelpers::TemporaryHome home;
    const auto fifo = home.folder().getChildFile ("cab.wav");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // A FIFO, a relative path, a path with a drive letter and a file that is gone. They fail for
    // different reasons but must all end in the same way.
    for (const auto& path : { fifo.getFullPathName(), juce::String ("relative/cab.wav"), juce::String ("C:\\IR\\cab.wav"),
                              home.folder().getChildFile ("gone.wav").getFullPathName() })
    {
        Tamborn64AudioProcessor source;
        const auto block = editedBlock (saveState (source), [&] (juce::XmlElement& xml)
        {
            // Written into the block directly, because the normal loading call ignores such files
            // and would leave no path to save.
            xml.setAttribute ("cabinetIRPath", path);
        });
        Tamborn64AudioProcessor processor;
        processor.prepareToPlay (48000.0, 256);
        restore (processor, block);
        processor.handleUpdateNowIfNeeded(); // returns: nothing opens the FIFO
        EXPECT_EQ (processor.getCabinetImpulseResponsePath(), path); // kept, and saved again as it was
        EXPECT_TRUE (processor.isUsingBuiltInCabinetResponse());
    }
}

TEST (StateTests, SetParameterPlainValueSnapsClampsAndIgnoresUnknownIdsAndNaN)
{
    Tamborn64AudioProcessor processor;
    const auto before = saveState (processor);
    // Neither an unknown ID nor a NaN may have any effect, so the complete state is compared, not
    // just the one parameter.
    processor.setParameterPlainValue ("noSuchParameter", 1.0f);
    processor.setParameterPlainValue ("ampDriveDb", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (saveState (processor), before);

    struct Case { const char* id; float in, out; };
    // The cases show rounding to a step (74.53 to 74.5, 1.6 to 2, 5504 to 5500), clamping at the
    // upper end (90 to 80) and the lower end (10 to 40), and legal values that pass unchanged.
    for (const auto& c : { Case { "ampVoltagePercent", 74.53f, 74.5f }, Case { "slapbackTimeMs", 90.0f, 80.0f },
                           Case { "echoTimeMs", 10.0f, 40.0f }, Case { "ampBrightCap", 1.6f, 2.0f },
                           Case { "ampInput", 2.0f, 2.0f }, Case { "ampFat", 0.0f, 0.0f },
                           Case { "cabinetReverbDampingHigh", 5504.0f, 5500.0f } })
    {
        processor.setParameterPlainValue (c.id, c.in);
        EXPECT_NEAR (plain (processor, c.id), c.out, 1.0e-4f) << c.id;
    }
}

TEST (StateTests, ParamChildrenAreWrittenInTheFrameworksOrderByIdWithOffGridDefaultsSnapped)
{
    // Debian's JUCE keeps its parameter adapters in a map, so a new state lists the children by ID, not in
    // creation order; readers match children by ID and never depend on the order.
    Tamborn64AudioProcessor processor;
    auto xml = juce::parseXML (xmlText (saveState (processor)));
    ASSERT_NE (xml, nullptr);
    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
        ids.add (child->getStringAttribute ("id"));
    auto sorted = ids;
    // The argument is false for a comparison that respects letter case, which is the order the
    // child list has to follow.
    sorted.sort (false);
    EXPECT_EQ (ids, sorted);

    // The EQ defaults lie off their 0.1 dB grid; the framework reports them snapped to it.
    EXPECT_NEAR (plain (processor, "eq100Hz"), -2.2f, 1.0e-5f);
    EXPECT_NEAR (plain (processor, "eq1600Hz"), 2.5f, 1.0e-5f);
}

TEST (StateTests, DeeplyNestedXmlIsRefusedWithoutExhaustingTheStack)
{
    // A hostile block or preset file of a mebibyte can nest elements a few hundred thousand deep.
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Tamborn64State>";
    // The elements are never closed, so the text is not valid XML in any case. What counts is that
    // it is turned down without following 200000 levels of nesting by recursion.
    for (int i = 0; i < 200000; ++i)
        text << "<a>";
    juce::MemoryBlock block;
    {
        // The inner scope matters: the stream may reserve more memory than it writes, and the
        // block is cut to its true size when the stream is destroyed.
        juce::MemoryOutputStream out (block, false);
        // Written with the lowest byte first, this gives 56 43 32 21, the magic the layout test
        // expects. Header and length are right, so the block is not refused for its frame.
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getDataSize());
        out.write (text.getData(), text.getDataSize());
        out.writeByte (0);
    }
    Tamborn64AudioProcessor processor;
    const auto before = saveState (processor);
    restore (processor, block);
    // Getting this far already shows that the stack held; the comparison adds that nothing was
    // applied on the way.
    EXPECT_EQ (saveState (processor), before);
    EXPECT_FALSE (tamborn64::stateTreeFromBlock (block.getData(), (int) block.getSize()).isValid());
}

TEST (StateTests, AHostSavingOnItsOwnThreadWhileTheCabinetPathChangesAlwaysGetsAWholeState)
{
    testhelpers::TemporaryHome home;
    const auto irFile = home.folder().getChildFile ("Cab.wav");
    ASSERT_TRUE (writeImpulseResponse (irFile));
    Tamborn64AudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    // The second thread counts problems instead of asserting. The counters are atomic because the
    // test thread reads the number of saves while the loop is still running.
    std::atomic<int> saves { 0 }, bad { 0 };
    std::thread host ([&]
    {
        while (! stop.load())
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
            const auto path = xml != nullptr ? xml->getStringAttribute ("cabinetIRPath", "<absent>") : "<broken>";
            // Three paths are legitimate: absent before the first load, empty after a clear, and
            // the full file name after a load. Anything else would be a string read halfway
            // through a change, and a wrong child count an incomplete state.
            if (xml == nullptr || xml->getNumChildElements() != 91 || (path != "" && path != "<absent>" && path != irFile.getFullPathName()))
                ++bad;
            ++saves;
        }
    });
    // At least 200 changes, and on until the host has saved 50 times meanwhile, however a busy machine
    // shares the time between the two threads.
    int changes = 0;
    // The step is ten load and clear pairs, so 200 changes take at least 20 steps. The result
    // tells whether both goals were reached, since a run without overlap would prove nothing.
    const bool overlapped = testhelpers::playUntil (
        [&]
        {
            for (int i = 0; i < 10; ++i, ++changes)
            {
                processor.loadCabinetImpulseResponse (irFile);
                processor.clearCabinetImpulseResponse();
            }
        },
        [&] { return changes >= 200 && saves.load() >= 50; });
    // The thread must be joined before the function returns: it uses the processor by reference,
    // and destroying a thread that is still joinable ends the program.
    stop = true;
    host.join();
    EXPECT_TRUE (overlapped) << saves.load() << " saves during " << changes << " path changes";
    EXPECT_EQ (bad.load(), 0);
}

namespace
{
// Frames any text as a state block by hand. blockFromXml cannot serve here, because it parses its
// input first and these tests need text that must not get through a parser.
juce::MemoryBlock rawStateBlock (const std::string& xmlText)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) xmlText.size());
    out.write (xmlText.data(), xmlText.size());
    out.writeByte (0);
    return block;
}

std::string repeated (const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}
} // namespace

TEST (StateTests, DeepNestingHiddenBehindStrayClosingMarksIsStillRefused)
{
    // "/>" in text, in attribute values and in comments closes nothing, so it must not hide real openings.
    // An overlong UTF-8 sequence (C0 BC) is decoded to a '<' before the parser sees the text.
    const char* const disguises[] { "<a>/>", "<a x=\"/>\">", "<a x='/>'>", "<a><!-- /> -->", "<a><![CDATA[/>]]>",
                                    "<a><?pi /> ?>", "\xc0\xbc" "a>" };
    // Each fragment opens exactly one element and closes none. A check that took every "/>" for a
    // closing mark would stay near depth 0 and miss 200000 levels. The last literal is split in
    // two because the letter a would otherwise be read as part of the hex escape.
    for (auto* disguise : disguises)
    {
        SCOPED_TRACE (disguise);
        const auto text = std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Tamborn64State>")
                        + repeated (disguise, 200000);
        const auto block = rawStateBlock (text);
        // Asked of the parsing function first and then of a fresh processor, so both ways in are
        // covered for each disguise.
        EXPECT_FALSE (tamborn64::stateTreeFromBlock (block.getData(), (int) block.getSize()).isValid());
        Tamborn64AudioProcessor processor;
        const auto before = saveState (processor);
        restore (processor, block);
        EXPECT_EQ (saveState (processor), before);
    }
}

TEST (StateTests, DocumentTypeDeclarationsAreRefusedSoEntitiesCannotRecurseOrMultiply)
{
    // The framework's parser expands entities from an internal document type, recursively and without limit.
    const std::string cases[] {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <!DOCTYPE s [<!ENTITY a \"x&a;\">]>"
        " <Tamborn64State presetName=\"&a;\"><PARAM id=\"ampDriveDb\" value=\"3\"/></Tamborn64State>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <!DOCTYPE s [<!ENTITY n \"3\">]>"
        " <Tamborn64State><PARAM id=\"ampDriveDb\" value=\"&n;\"/></Tamborn64State>",
    };
    // The first text has an entity that refers to itself and would expand without end. The second
    // expands once to a harmless 3 and is refused all the same, so the rule depends on the
    // declaration and not on what the entities do.
    for (const auto& text : cases)
    {
        const auto block = rawStateBlock (text);
        EXPECT_FALSE (tamborn64::stateTreeFromBlock (block.getData(), (int) block.getSize()).isValid());
        Tamborn64AudioProcessor processor;
        const auto before = saveState (processor);
        restore (processor, block);
        EXPECT_EQ (saveState (processor), before);
    }
}

TEST (StateTests, MarkupCharactersInsideValuesStillRoundTrip)
{
    // The nesting check reads quoted values as values: a name full of markup is a state like any other.
    const juce::String name ("Lead \"/><a><b x='<!-- <![CDATA[ <!DOCTYPE > ]]> & more");
    Tamborn64AudioProcessor source;
    testhelpers::setPlain (source, "ampDriveDb", 11.0f);
    const auto block = editedBlock (saveState (source), [&] (juce::XmlElement& xml)
    {
        // The writer escapes the quotes and angle brackets, so the block itself is well formed.
        // Some of the marks, such as the word after the exclamation mark, still stand in it as
        // plain text.
        xml.setAttribute ("presetName", name);
    });
    Tamborn64AudioProcessor target;
    restore (target, block);
    // Shows that the block was accepted: a refusal would have left the target at its own value.
    EXPECT_FLOAT_EQ (plain (target, "ampDriveDb"), 11.0f);
    auto xml = juce::parseXML (xmlText (saveState (target)));
    ASSERT_NE (xml, nullptr);
    // The name must come back character for character, so it has to survive two rounds of escaping
    // and reading, one in the edited block and one in the new save.
    EXPECT_EQ (xml->getStringAttribute ("presetName"), name);
}
