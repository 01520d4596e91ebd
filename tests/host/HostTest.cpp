// Loads the built Tamborn 64.vst3 bundle through JUCE's VST3 hosting code, as a host would.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace
{
juce::File bundleFolder()
{
    // <bundle>/Contents/x86_64-linux/Tamborn 64.so
    return juce::File (TAMBORN64_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

// The product's own state inside what the host saves (the component's part of the host's block).
std::unique_ptr<juce::XmlElement> productState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);
    const auto hostXml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    auto* component = hostXml != nullptr ? hostXml->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock componentState;
    if (component == nullptr || ! componentState.fromBase64Encoding (component->getAllSubText()))
        return {};
    return juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int) componentState.getSize());
}

class HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (bundleFolder().isDirectory()) << bundleFolder().getFullPathName();
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundleFolder().getFullPathName());
        ASSERT_EQ (found.size(), 1);
        description = *found[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance (double rate = 48000.0, int block = 512)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
};

TEST_F (HostTest, DescribesItselfAsTheProduct)
{
    EXPECT_EQ (description.name, "Tamborn 64");
    EXPECT_EQ (description.version, "0.1.0");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_TRUE (description.category.contains ("Fx")) << description.category;
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST_F (HostTest, PublishesTheParametersInOrderPlusTheWrappers)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    const auto& params = instance->getParameters();
    juce::StringArray names;
    for (auto* p : params)
        names.add (p->getName (100));

    // 91 of the product, the wrapper's bypass, and a program parameter when there is more than one program.
    const int expected = 91 + 1 + (instance->getNumPrograms() > 1 ? 1 : 0);
    EXPECT_EQ (params.size(), expected) << names.joinIntoString (", ");
    EXPECT_EQ (names[0], "Phaser On");
    EXPECT_EQ (names[21], "Amp Drive");
    EXPECT_EQ (names[90], "Tone Match");
    EXPECT_TRUE (names.contains ("Bypass"));
}

TEST_F (HostTest, ProcessesASineToFiniteOutput)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->enableAllBuses();
    instance->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    double energy = 0.0;
    for (int b = 0; b < 40; ++b)
    {
        for (int i = 0; i < 512; ++i)
        {
            const auto v = 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (b * 512 + i) / 48000.0);
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }
        instance->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                const auto s = buffer.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (s));
                energy += (double) s * s;
            }
    }
    EXPECT_GT (energy, 0.0);
    instance->releaseResources();
}

TEST_F (HostTest, StateRoundTripsIntoAFreshInstance)
{
    auto first = createInstance();
    ASSERT_NE (first, nullptr);
    auto& params = first->getParameters();
    const float drive = 0.25f, gate = 1.0f;
    params[21]->setValueNotifyingHost (drive); // Amp Drive
    params[54]->setValueNotifyingHost (gate);  // Noise Gate On

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = createInstance();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (second->getParameters()[21]->getValue(), drive, 1.0e-3f);
    EXPECT_EQ (second->getParameters()[54]->getValue(), gate);
}

TEST_F (HostTest, ProgramAndParametersSetThroughTheHostComeBackInAFreshInstance)
{
    auto first = createInstance();
    ASSERT_NE (first, nullptr);
    ASSERT_EQ (first->getNumPrograms(), 3);
    EXPECT_EQ (first->getProgramName (0), "Tamborn Lead");
    EXPECT_EQ (first->getProgramName (2), "Tamborn Lead - Spongy");

    first->setCurrentProgram (2);
    EXPECT_EQ (first->getCurrentProgram(), 2);
    // The host may hand parameter changes on from its dispatcher's timer: the program must have arrived in
    // the plug-in before the edits made on top of it. Dispatch until the plug-in's own state shows it (its
    // Amp Supply at 68 %), however late a busy machine runs the timer.
    const auto programArrived = [&]
    {
        const auto xml = productState (*first);
        if (xml == nullptr || xml->getIntAttribute ("currentProgram", -1) != 2)
            return false;
        for (auto* child : xml->getChildIterator())
            if (child->getStringAttribute ("id") == "ampVoltagePercent")
                return std::abs (child->getDoubleAttribute ("value") - 68.0) < 1.0e-3;
        return false;
    };
    const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + 30000.0;
    while (! programArrived() && juce::Time::getMillisecondCounterHiRes() < giveUpAt)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    ASSERT_TRUE (programArrived()) << "the plug-in never took program 2 over";

    struct Edit { int index; float value; };
    const Edit edits[] { { 21, 0.25f }, { 54, 1.0f }, { 17, 0.5f }, { 56, 1.0f }, { 41, 0.0f }, { 90, 0.4f } };
    for (const auto& e : edits)
        first->getParameters()[e.index]->setValueNotifyingHost (e.value);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = createInstance();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    const auto& restored = second->getParameters();
    EXPECT_EQ (second->getCurrentProgram(), 2);
    for (const auto& e : edits)
        EXPECT_NEAR (restored[e.index]->getValue(), e.value, 1.0e-3f) << e.index;

    // Program 2's own values, where no edit covered them (normalised from the parameters' ranges).
    struct Expected { int index; float plain, minimum, maximum; };
    const Expected fromProgram[] {
        { 22, 68.0f, 65.0f, 100.0f },  // Amp Supply
        { 81, 80.0f, 50.0f, 80.0f },   // Slapback Time, 90 clamped to the range
        { 18, 0.18f, 0.0f, 1.0f },     // Echo Sustain
        { 60, -20.0f, -60.0f, 0.0f },  // Pre Comp Threshold
        { 55, -55.0f, -80.0f, -20.0f },// Noise Gate Threshold
        { 88, 12000.0f, 3000.0f, 16000.0f }, // Cabinet Top Roll
    };
    for (const auto& x : fromProgram)
        EXPECT_NEAR (restored[x.index]->getValue(), (x.plain - x.minimum) / (x.maximum - x.minimum), 1.0e-4f)
            << restored[x.index]->getName (100).toStdString();

    // The restored instance saves what it was given.
    juce::MemoryBlock again;
    second->getStateInformation (again);
    auto third = createInstance();
    ASSERT_NE (third, nullptr);
    third->setStateInformation (again.getData(), (int) again.getSize());
    EXPECT_EQ (third->getCurrentProgram(), 2);
    for (int i = 0; i < 91; ++i)
        EXPECT_NEAR (third->getParameters()[i]->getValue(), restored[i]->getValue(), 1.0e-6f)
            << restored[i]->getName (100).toStdString();
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
