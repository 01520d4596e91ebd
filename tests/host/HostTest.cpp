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
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
