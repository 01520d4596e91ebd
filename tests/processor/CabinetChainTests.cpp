#include <gtest/gtest.h>

#include "ImpulseResponseFileCases.h"
#include "TestHelpers.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <chrono>
#include <cmath>
#include <thread>

#include <sys/stat.h>

using testhelpers::setPlain;

namespace
{
constexpr double fs = 48000.0;
constexpr int block = 256;

// Impulse on both channels at the start of a buffer of the given length.
juce::AudioBuffer<float> impulse (int length)
{
    return testhelpers::makeImpulse (2, length, 0, 0.5f);
}

void silence (Tamborn64AudioProcessor& processor, int samples)
{
    juce::AudioBuffer<float> buffer (2, samples);
    buffer.clear();
    testhelpers::processInBlocks (processor, buffer, block);
}

// Time-varying and nonlinear stages around the cabinet off, so that responses can be compared.
void isolateCabinet (Tamborn64AudioProcessor& processor)
{
    for (const auto* id : { "phaserEnabled", "flangerEnabled", "eqEnabled", "echoEnabled", "variacEnabled",
                            "cabinetRoomChoice", "noiseGateEnabled", "tunerEnabled", "preCompEnabled", "odEnabled",
                            "postEqEnabled", "postCompEnabled", "slapbackEnabled", "toneMatchAmount" })
        setPlain (processor, id, 0.0f);
}

juce::AudioBuffer<float> noise (int length, int seed)
{
    juce::AudioBuffer<float> buffer (2, length);
    juce::Random random (seed);
    for (int i = 0; i < length; ++i)
    {
        const auto v = 0.5f * (random.nextFloat() - 0.5f);
        buffer.setSample (0, i, v);
        buffer.setSample (1, i, v);
    }
    return buffer;
}
} // namespace

// The first block after a preparation already plays the cabinet and microphones: an impulse then gives
// the same response as an impulse played once everything has settled (no unfiltered placeholder burst
// from the convolution).
TEST (CabinetChainTests, FirstBlockAfterPreparationPlaysTheCabinet)
{
    auto processor = std::make_unique<Tamborn64AudioProcessor>();
    isolateCabinet (*processor);
    setPlain (*processor, "cabinetMic2LevelDb", -6.0f); // microphone 2 starts its glide at 0.5 (-6.02 dB)
    processor->setRateAndBufferSizeDetails (fs, block);

    const auto compare = [&] (const juce::AudioBuffer<float>& first)
    {
        silence (*processor, (int) (0.5 * fs));
        auto later = impulse (6000);
        testhelpers::processInBlocks (*processor, later, block);
        const double laterPeak = testhelpers::peak (later.getReadPointer (0), 0, 6000);
        ASSERT_GT (laterPeak, 0.01);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 6000; ++i)
                ASSERT_NEAR (first.getSample (ch, i), later.getSample (ch, i), 0.005 * laterPeak) << ch << " " << i;
    };

    // The switches above reach the other stages with the first preparation and their fades run in the first
    // blocks; the cabinet's own first preparation is checked sample by sample in its unit tests. Here: a
    // host that re-prepares (a new rate, then back) gets the cabinet from the first block again.
    processor->prepareToPlay (fs, block);
    silence (*processor, (int) (0.5 * fs));
    processor->prepareToPlay (fs, block);
    auto first = impulse (6000);
    testhelpers::processInBlocks (*processor, first, block);
    compare (first);

    processor->prepareToPlay (96000.0, 512);
    processor->prepareToPlay (fs, block);
    auto again = impulse (6000);
    testhelpers::processInBlocks (*processor, again, block);
    compare (again);
}

// The pull reaches the cabinet and the microphones: level, cabinet model, pan and stereo output, each
// against the chain with default settings.
TEST (CabinetChainTests, CabinetParametersReachTheChain)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
        double left, right; // expected gain against the baseline on each channel
    };
    const std::vector<std::pair<const char*, float>> mic2Off { { "cabinetMic2Enabled", 0.0f } };
    const std::vector<Case> cases {
        { "level +6 dB", { { "cabinetLevelDb", 6.0f } }, std::pow (10.0, 0.3), std::pow (10.0, 0.3) },
        { "level -18 dB", { { "cabinetLevelDb", -18.0f } }, std::pow (10.0, -0.9), std::pow (10.0, -0.9) },
        { "cabinet model 3", { { "cabinetModelIndex", 3.0f } }, 0.59566, 0.59566 },
        { "cabinet model 1", { { "cabinetModelIndex", 1.0f } }, std::pow (10.0, 1.5 / 20.0), std::pow (10.0, 1.5 / 20.0) },
        { "microphone 1 hard left, stereo", { { "cabinetMic1Pan", -1.0f }, { "cabinetMicStereo", 1.0f } }, std::sqrt (2.0), 0.0 },
        { "microphone 1 hard right, stereo", { { "cabinetMic1Pan", 1.0f }, { "cabinetMicStereo", 1.0f } }, 0.0, std::sqrt (2.0) },
    };

    const auto render = [] (const std::vector<std::pair<const char*, float>>& settings)
    {
        auto processor = testhelpers::makePreparedProcessor (2, fs, block);
        isolateCabinet (*processor);
        setPlain (*processor, "cabinetMic2Enabled", 0.0f);
        for (const auto& [id, value] : settings)
            setPlain (*processor, id, value);
        silence (*processor, (int) (0.3 * fs)); // every glide lands
        auto buffer = noise (8192, 11);
        testhelpers::processInBlocks (*processor, buffer, block);
        return buffer;
    };
    const auto baseline = render ({});
    const double baselineRms = testhelpers::rms (baseline.getReadPointer (0), 0, 8192);
    ASSERT_GT (baselineRms, 1.0e-3);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto out = render (c.settings);
        for (int ch = 0; ch < 2; ++ch)
        {
            const double expected = ch == 0 ? c.left : c.right;
            for (int i = 0; i < 8192; ++i)
                ASSERT_NEAR (out.getSample (ch, i), expected * baseline.getSample (ch, i), 1.0e-4 * baselineRms * 10.0) << ch << " " << i;
        }
    }
}

// A microphone choice and position change recomputes the filters: the tone moves as the table says,
// here microphone 1 "SM57" from on axis to the edge takes the 3 kHz presence peak from +5 to -3 dB.
TEST (CabinetChainTests, MicrophonePositionMovesThePresencePeak)
{
    const auto gainAt3k = [] (float position)
    {
        auto processor = testhelpers::makePreparedProcessor (2, fs, block);
        isolateCabinet (*processor);
        setPlain (*processor, "cabinetMic2Enabled", 0.0f);
        setPlain (*processor, "cabinetMic1Pos", position);
        silence (*processor, (int) (0.3 * fs));
        auto sine = testhelpers::makeSine (2, (int) fs, fs, 3000.0, 0.1f);
        testhelpers::processInBlocks (*processor, sine, block);
        return testhelpers::goertzelMagnitude (sine.getReadPointer (0), 24000, 24000, fs, 3000.0);
    };
    // The peak's own gain at its centre moves by 8 dB; the neighbouring filters are the same in both.
    EXPECT_NEAR (testhelpers::toDb (gainAt3k (2.0f) / gainAt3k (0.0f)), -8.0, 0.15);
}

// A guitar through the default mono routing into a stereo layout pays for one cabinet and one tone-match
// convolution; stereo input brings the second ones back, and returning to mono lets them go again.
TEST (CabinetChainTests, MonoRoutingSharesTheConvolutionsBetweenChannels)
{
    auto processor = std::make_unique<Tamborn64AudioProcessor>();
    processor->setCurrentProgram (0);
    setPlain (*processor, "cabinetRoomChoice", 0.0f); // the rooms would widen the output
    processor->setRateAndBufferSizeDetails (fs, 128);
    processor->prepareToPlay (fs, 128);
    const auto& cabinet = processor->getCabinet();
    const auto& toneMatch = processor->getToneMatch();

    const auto play = [&] (int samples, bool stereoInput, int seed)
    {
        auto buffer = noise (samples, seed);
        if (stereoInput)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (1, i, 0.3f * buffer.getSample (0, (i * 7) % samples));
        testhelpers::processInBlocks (*processor, buffer, 128);
        return buffer;
    };
    const auto channelsEqual = [] (const juce::AudioBuffer<float>& b, int from)
    {
        for (int i = from; i < b.getNumSamples(); ++i)
            if (b.getSample (0, i) != b.getSample (1, i))
                return false;
        return true;
    };

    auto out = play ((int) fs, false, 1);
    EXPECT_TRUE (cabinet.isSharingChannels());
    EXPECT_TRUE (toneMatch.isSharingChannels());
    EXPECT_TRUE (channelsEqual (out, 0));

    setPlain (*processor, "inputSource", 0.0f); // stereo: each channel its own input
    out = play ((int) fs / 2, true, 2);
    EXPECT_FALSE (cabinet.isSharingChannels());
    EXPECT_FALSE (toneMatch.isSharingChannels());
    EXPECT_FALSE (channelsEqual (out, 0));
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_GT (testhelpers::rms (out.getReadPointer (ch), 0, out.getNumSamples()), 1.0e-3);

    // Back to mono: the channels carry the same signal again, but the units' states keep the last bits of
    // the stereo stretch (the amplifier's slow followers for good), so both convolutions keep running; the
    // two outputs agree 80 dB below the signal.
    setPlain (*processor, "inputSource", 1.0f);
    out = play (3 * (int) fs, false, 3);
    double worst = 0.0;
    for (int i = 2 * (int) fs; i < out.getNumSamples(); ++i)
        worst = std::max (worst, (double) std::abs (out.getSample (0, i) - out.getSample (1, i)));
    EXPECT_LT (worst, 1.0e-4 * testhelpers::peak (out.getReadPointer (0), 0, out.getNumSamples()));
}

// A user pick of a malformed file, a FIFO or a device changes nothing: the stored and the loaded path stay,
// and the processor plays what it played, bit for bit, whether a user file or the built-in response was
// in use.
TEST (CabinetChainTests, MalformedImpulseResponsePicksLeaveThePlayingResponseAlone)
{
    testhelpers::TemporaryFolder temp;
    const auto folder = temp.folder();
    const auto good = folder.getChildFile ("good.wav");
    {
        juce::AudioBuffer<float> response (2, 2000);
        for (int i = 0; i < 2000; ++i)
            for (int ch = 0; ch < 2; ++ch)
                response.setSample (ch, i, std::exp (-i / 300.0f) * (float) std::sin (0.07 * i * (ch + 1)) + 0.01f);
        ASSERT_TRUE (testhelpers::writeWav (good, response, fs, 24));
    }

    std::vector<juce::File> refused;
    for (const auto& c : irfiles::malformedCases())
        if (! c.readable)
        {
            refused.push_back (folder.getChildFile (juce::String (c.name) + ".wav"));
            ASSERT_TRUE (irfiles::writeBytes (refused.back(), c.bytes));
        }
    refused.push_back (folder.getChildFile ("fifo.wav"));
    ASSERT_EQ (mkfifo (refused.back().getFullPathName().toRawUTF8(), 0600), 0);
    refused.push_back (juce::File ("/dev/zero"));

    // Plays silence, as an audio thread would, while the convolution's loader has time to deliver a request.
    const auto playAWhile = [] (Tamborn64AudioProcessor& p, int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            silence (p, block);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    };

    for (const bool startWithUserFile : { false, true })
    {
        SCOPED_TRACE (startWithUserFile ? "over a user file" : "over the built-in response");
        auto processor = testhelpers::makePreparedProcessor (2, fs, block);
        isolateCabinet (*processor);
        if (startWithUserFile)
        {
            processor->loadCabinetImpulseResponse (good);
            ASSERT_TRUE (testhelpers::waitForCabinetResponse (*processor, 2000, block));
        }
        const auto render = [&]
        {
            processor->reset();
            silence (*processor, (int) (0.3 * fs));
            auto buffer = noise (8192, 5);
            testhelpers::processInBlocks (*processor, buffer, block);
            return buffer;
        };
        const auto before = render();
        const auto storedPath = processor->getCabinetImpulseResponsePath();
        const auto loadedPath = processor->getLoadedCabinetImpulseResponsePath();
        EXPECT_EQ (processor->isUsingBuiltInCabinetResponse(), ! startWithUserFile);

        for (const auto& file : refused)
        {
            SCOPED_TRACE (file.getFileName());
            processor->loadCabinetImpulseResponse (file);
            EXPECT_EQ (processor->getCabinetImpulseResponsePath(), storedPath);
            EXPECT_EQ (processor->getLoadedCabinetImpulseResponsePath(), loadedPath);
            EXPECT_EQ (processor->isUsingBuiltInCabinetResponse(), ! startWithUserFile);
        }
        playAWhile (*processor, 60);

        const auto after = render();
        ASSERT_TRUE (testhelpers::bitIdentical (before, after));
        EXPECT_GT (testhelpers::rms (after.getReadPointer (0), 0, 8192), 1.0e-3);
    }
}
