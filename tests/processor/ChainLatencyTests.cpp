// The latency the processor reports is the delay an impulse really takes through the whole chain.
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "processor/Tamborn64AudioProcessor.h"

using namespace testhelpers;

namespace
{
juce::File writeUnitImpulse (const juce::File& folder, double rate)
{
    auto file = folder.getChildFile ("unit-impulse.wav");
    writeWav (file, makeImpulse (1, 64), rate);
    return file;
}

struct Measured
{
    int reportedLatency = -1;
    int peakAt = -1;
};

// Program 0 with a unit impulse as the cabinet response, the effects that add delayed copies of their
// own (phaser, flanger, echo, room) out of the way; returns where an impulse comes out.
Measured measure (double rate, bool ampOn, const juce::File& folder)
{
    const int block = 256;
    std::unique_ptr<Tamborn64AudioProcessor> processor (dynamic_cast<Tamborn64AudioProcessor*> (createPluginFilter()));
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor->setBusesLayout (layout);
    for (auto* id : { "phaserEnabled", "flangerEnabled", "echoEnabled" })
        setPlain (*processor, id, 0.0f);
    setPlain (*processor, "cabinetRoomChoice", 0.0f);
    setPlain (*processor, "inputSource", 0.0f);
    setPlain (*processor, "variacEnabled", ampOn ? 1.0f : 0.0f);
    processor->setRateAndBufferSizeDetails (rate, block);
    processor->prepareToPlay (rate, block);
    processor->loadCabinetImpulseResponse (writeUnitImpulse (folder, rate));
    // Reported as in use at once, but heard only once the convolution has swapped it in.
    const auto unitResponsePlays = waitForCabinetResponse (*processor, 1, block);
    if (! unitResponsePlays)
    {
        ADD_FAILURE() << unitResponsePlays.message();
        return {};
    }

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, block);
    for (int i = 0; i < (int) rate / block; ++i) // the glides finish
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
    }

    const int length = block * 16;
    auto impulse = makeImpulse (2, length, 0, 0.05f);
    processInBlocks (*processor, impulse, block);
    Measured m;
    m.reportedLatency = processor->getLatencySamples();
    float peakValue = 0.0f;
    for (int i = 0; i < length; ++i)
        if (std::abs (impulse.getSample (0, i)) > peakValue)
        {
            peakValue = std::abs (impulse.getSample (0, i));
            m.peakAt = i;
        }
    return m;
}
} // namespace

TEST (ChainLatencyTests, ReportedLatencyIsTheDelayTheAmplifierAddsToAnImpulse)
{
    // Every other stage is a causal filter without a pure delay: its impulse peaks a few samples late
    // whether or not the amplifier runs. What the amplifier's oversampler adds on top is the latency a
    // host must compensate, and the processor reports it (also while the amplifier is off).
    TemporaryHome home;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto on = measure (rate, true, home.folder());
        const auto off = measure (rate, false, home.folder());
        ASSERT_GE (on.peakAt, 0);
        ASSERT_GE (off.peakAt, 0);
        EXPECT_EQ (on.reportedLatency, 5);
        EXPECT_EQ (off.reportedLatency, 5);
        EXPECT_NEAR (on.peakAt - off.peakAt, on.reportedLatency, 1);
    }
}
