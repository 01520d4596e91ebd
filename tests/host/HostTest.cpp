// Loads the built Tamborn 64.vst3 bundle through JUCE's VST3 hosting code, as a host would.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "../MessageLoop.h"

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

// Each test gets a new fixture whose SetUp scans the bundle and keeps the description found there.
// createInstance builds plug-ins from that description, so a test can hold several independent
// ones.
class HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (bundleFolder().isDirectory()) << bundleFolder().getFullPathName();
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundleFolder().getFullPathName());
        // A fatal failure in SetUp keeps the test body from running, so tests can rely on a filled
        // description.
        ASSERT_EQ (found.size(), 1);
        // This has to be a copy, because found deletes its entries when SetUp returns.
        description = *found[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance (double rate = 48000.0, int block = 512)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, rate, block, error);
        // The ASSERT macros need a function returning void, so this can only record the failure.
        // Callers must check for null themselves before using the instance.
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
    // The tests below edit parameters by index, so a shift in the order would make them touch the
    // wrong ones.
    EXPECT_EQ (names[0], "Phaser On");
    EXPECT_EQ (names[21], "Amp Drive");
    EXPECT_EQ (names[90], "Tone Match");
    EXPECT_TRUE (names.contains ("Bypass"));
}

TEST_F (HostTest, ProcessesASineToFiniteOutput)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    // The buses are settled before prepareToPlay so that the plug-in is prepared for the layout it
    // will process.
    instance->enableAllBuses();
    instance->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    double energy = 0.0;
    for (int b = 0; b < 40; ++b)
    {
        for (int i = 0; i < 512; ++i)
        {
            // The phase comes from the running sample number b * 512 + i, so the sine continues
            // without a jump between blocks. Forty blocks make 20480 samples, about 0.43 seconds.
            const auto v = 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (b * 512 + i) / 48000.0);
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }
        // Processing replaces the buffer's contents, which is why the input is written again for
        // each block.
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
    // Values set through the host are normalised to 0 to 1, so 0.25 is a quarter of the range and
    // not a drive setting of 0.25.
    params[21]->setValueNotifyingHost (drive); // Amp Drive
    params[54]->setValueNotifyingHost (gate);  // Noise Gate On

    juce::MemoryBlock state;
    first->getStateInformation (state);
    // The restore in a second instance would prove nothing if the saved block were empty.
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
    ASSERT_TRUE (testhelpers::runMessagesUntil (programArrived)) << "the plug-in never took program 2 over";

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
// Everything the plug-in tells its host, sorted by whether it arrived while a host call was still running.
struct HostCallProbe : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        ++(insideHostCall ? editsInside : editsAfter);
    }
    // What a component restart or a dirty flag from the plug-in becomes on JUCE's hosting side.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        ++(insideHostCall ? restartsInside : restartsAfter);
        programAnnouncedAfter += ! insideHostCall && details.programChanged ? 1 : 0;
    }

    bool insideHostCall = false;
    int editsInside = 0, editsAfter = 0, restartsInside = 0, restartsAfter = 0, programAnnouncedAfter = 0;
};

// The plug-in's window on screen. Once the host has attached it, the plug-in runs its messages on the host's
// thread, as in a host whose plug-in window is open (Ardour's preset menu sits on that window): a call back
// into the host then arrives inside the host's own call.
std::unique_ptr<juce::AudioProcessorEditor> openEditor (juce::AudioPluginInstance& instance)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
    if (editor == nullptr)
        return nullptr;
    editor->addToDesktop (0);
    editor->setVisible (true);
    // The host embeds the plug-in's view once its window is on the desktop; the plug-in then runs its
    // messages on this thread.
    if (! testhelpers::runMessagesUntil ([&] { return editor->getNumChildComponents() > 0; }))
        return nullptr;
    return editor;
}

TEST_F (HostTest, ChoosingAProgramFromTheHostCallsNothingBackInsideThatCall)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty()) << "no X display (Xvfb)";
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    auto editor = openEditor (*instance);
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (editor->isOnDesktop());

    HostCallProbe probe;
    instance->addListener (&probe);
    // "Amp Supply" of each program, normalised in its 65..100 % range.
    const std::pair<int, float> programs[] { { 1, 80.0f }, { 2, 68.0f }, { 0, 74.5f }, { 2, 68.0f } };
    for (auto [program, supply] : programs)
    {
        probe.insideHostCall = true;
        instance->setCurrentProgram (program);
        probe.insideHostCall = false;
        EXPECT_EQ (instance->getCurrentProgram(), program);
        EXPECT_NEAR (instance->getParameters()[22]->getValue(), (supply - 65.0f) / 35.0f, 1.0e-4f) << program;
    }
    // The plug-in does run on this thread: its value changes reached the host inside the call...
    EXPECT_GT (probe.editsInside, 0);
    // ...but no restart: Ardour 7.3 waits for its own lock in there for good.
    EXPECT_EQ (probe.restartsInside, 0);

    // Nor does one follow: the host chose the program and knows it.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (probe.programAnnouncedAfter, 0);
    EXPECT_EQ (instance->getCurrentProgram(), 2);
    instance->removeListener (&probe);
}

TEST_F (HostTest, RestoredStateIsWhatTheHostReadsForEveryParameter)
{
    constexpr int productParameters = 91;
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    auto& params = instance->getParameters();
    ASSERT_GE (params.size(), productParameters);

    // Raw values off every grid, set as a host's automation or a generic slider would.
    juce::Random random (24);
    std::vector<float> first (productParameters);
    for (int i = 0; i < productParameters; ++i)
        params[i]->setValueNotifyingHost (first[(size_t) i] = random.nextFloat());
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    for (int i = 0; i < productParameters; ++i)
        params[i]->setValueNotifyingHost (random.nextFloat());
    instance->setStateInformation (state.getData(), (int) state.getSize());

    // A fresh instance given the same state never held an off-grid value.
    auto fresh = createInstance();
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (state.getData(), (int) state.getSize());

    int discrete = 0;
    for (int i = 0; i < productParameters; ++i)
    {
        const auto name = params[i]->getName (100).toStdString();
        const auto value = params[i]->getValue();
        EXPECT_NEAR (value, fresh->getParameters()[i]->getValue(), 1.0e-6f) << name;
        // Switches and choices: the host knows their steps, so the saved value is the first raw value on
        // the nearest step.
        const int steps = params[i]->getNumSteps();
        if (steps >= 2 && steps <= 8)
        {
            ++discrete;
            const auto last = (float) (steps - 1);
            EXPECT_FLOAT_EQ (value, std::floor (first[(size_t) i] * last + 0.5f) / last) << name;
        }
    }
    EXPECT_EQ (discrete, 21); // 19 switches, "Amp Input" and "Input Source"
}
} // namespace

int main (int argc, char** argv)
{
    // This must outlive the test run, because it sets up the MessageManager that hosting and
    // runDispatchLoopUntil rely on, and shuts JUCE down when main returns.
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
