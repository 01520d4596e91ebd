// The whole chain as hosts drive it: nothing on the audio thread allocates, frees or locks, odd block
// sizes change nothing, and bad input never sticks.
#include <gtest/gtest.h>

#include "AllocationProbe.h"
#include "TestHelpers.h"
#include "dsp/cabinet/CabinetSection.h"
#include "dsp/post/ToneMatch.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace testhelpers;

namespace
{
constexpr int preparedBlock = 1024;

// Factory programs the processor offers, or the defaults of a new processor when it has none.
std::vector<int> programsToTry()
{
    Tamborn64AudioProcessor p;
    std::vector<int> programs;
    for (int i = 0; i < p.getNumPrograms(); ++i)
        programs.push_back (i);
    return programs;
}

std::unique_ptr<Tamborn64AudioProcessor> makeProcessor (int channels, double rate, int program)
{
    auto processor = std::make_unique<Tamborn64AudioProcessor>();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor->setBusesLayout (layout);
    processor->setCurrentProgram (program);
    processor->setRateAndBufferSizeDetails (rate, preparedBlock);
    processor->prepareToPlay (rate, preparedBlock);
    return processor;
}

void fillGuitarLike (juce::AudioBuffer<float>& buffer, double rate, int64_t& position)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
    {
        const double t = (double) position / rate;
        const auto v = (float) (0.4 * std::sin (2.0 * pi * 110.0 * t) * std::exp (-std::fmod (t, 0.5) * 4.0)
                                + 0.1 * std::sin (2.0 * pi * 330.0 * t));
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, i, v);
    }
}

probe::Counts processCounted (Tamborn64AudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    probe::start();
    processor.processBlock (buffer, midi);
    return probe::stop();
}

// The cabinet stage alone (convolution, then microphones) on one block, counted.
probe::Counts processCabinetCounted (tamborn64::CabinetSection& cabinet, juce::AudioBuffer<float>& buffer)
{
    const juce::dsp::AudioBlock<float> block (buffer);
    probe::start();
    cabinet.processConvolution (block);
    cabinet.getMicMixer().process (block);
    return probe::stop();
}

bool allFinite (const juce::AudioBuffer<float>& buffer, float bound, float& largest)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto v = buffer.getSample (ch, i);
            if (! std::isfinite (v) || std::abs (v) > bound)
                return false;
            largest = std::max (largest, std::abs (v));
        }
    return true;
}
} // namespace

TEST (RealTimeSafety, ProbeSeesAnAllocationAndALock)
{
    probe::start();
    auto* p = new std::vector<int> (100);
    delete p;
    std::mutex m;
    m.lock();
    m.unlock();
    const auto counts = probe::stop();
    EXPECT_GE (counts.allocations, 1);
    EXPECT_GE (counts.frees, 1);
    EXPECT_GE (counts.locks, 1);
}

TEST (RealTimeSafety, NoAllocationOrLockInProcessBlockAtAnyRateLayoutOrBlockSize)
{
    const double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    const int blocks[] = { 1, 17, 64, 128, 512, 1024, 4096 };
    for (int program : programsToTry())
        for (int channels : { 1, 2 })
            for (double rate : rates)
            {
                auto processor = makeProcessor (channels, rate, program);
                int64_t position = 0;
                for (int block : blocks)
                {
                    SCOPED_TRACE (::testing::Message() << "program " << program << ", " << channels << " ch, "
                                                       << rate << " Hz, block " << block);
                    juce::AudioBuffer<float> buffer (channels, block);
                    const int repeats = std::max (2, 4096 / block);
                    for (int r = 0; r < repeats; ++r)
                    {
                        fillGuitarLike (buffer, rate, position);
                        const auto counts = processCounted (*processor, buffer);
                        ASSERT_EQ (counts.allocations, 0);
                        ASSERT_EQ (counts.frees, 0);
                        ASSERT_EQ (counts.locks, 0);
                    }
                }
            }
}

TEST (RealTimeSafety, NoAllocationOrLockWhileEveryParameterIsAutomatedEveryBlock)
{
    for (int channels : { 1, 2 })
    {
        auto processor = makeProcessor (channels, 48000.0, 0);
        juce::Random random (7 + channels);
        juce::AudioBuffer<float> buffer (channels, 256);
        int64_t position = 0;
        for (int b = 0; b < 400; ++b)
        {
            // A host writes automation from its audio thread between blocks.
            for (auto* parameter : processor->getParameters())
                parameter->setValue (random.nextFloat());
            fillGuitarLike (buffer, 48000.0, position);
            const auto counts = processCounted (*processor, buffer);
            ASSERT_EQ (counts.allocations, 0) << "block " << b;
            ASSERT_EQ (counts.frees, 0) << "block " << b;
            ASSERT_EQ (counts.locks, 0) << "block " << b;
            float largest = 0.0f;
            ASSERT_TRUE (allFinite (buffer, 64.0f, largest)) << "block " << b;
        }
    }
}

TEST (RealTimeSafety, NonFiniteInputNeverSticksAndTheChainRecoversWithinOneSecond)
{
    const double rate = 48000.0;
    for (int program : programsToTry())
    {
        SCOPED_TRACE (program);
        auto processor = makeProcessor (2, rate, program);
        juce::AudioBuffer<float> buffer (2, 512);
        int64_t position = 0;
        for (int b = 0; b < 40; ++b)
        {
            fillGuitarLike (buffer, rate, position);
            processCounted (*processor, buffer);
        }
        const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };
        for (int b = 0; b < 20; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), bad[b % 3], 512);
            processCounted (*processor, buffer);
            float largest = 0.0f;
            ASSERT_TRUE (allFinite (buffer, 64.0f, largest)) << "bad block " << b;
        }
        // One second of normal input: the output is finite throughout and alive at the end.
        double energy = 0.0;
        for (int b = 0; b < (int) (rate / 512); ++b)
        {
            fillGuitarLike (buffer, rate, position);
            processCounted (*processor, buffer);
            float largest = 0.0f;
            ASSERT_TRUE (allFinite (buffer, 64.0f, largest)) << "recovery block " << b;
            if (b > (int) (rate / 512) - 10)
                energy += rms (buffer.getReadPointer (0), 0, 512);
        }
        EXPECT_GT (energy, 1.0e-6);
    }
}

TEST (RealTimeSafety, HostBlockSizesThatVaryDoNotChangeTheOutput)
{
    // Units whose settings are read once per block (the parameter pull and the tuner) see the same
    // values whatever the block size while nothing is automated. The one exception is rounding: the
    // cabinet and tone-match convolutions transform partial blocks in float, so their arithmetic (not
    // their maths) follows the call size, and the tone match lifts the lows by up to 23 dB. That stays
    // some 100 dB below full scale; anything larger is a real block-size dependence.
    const double rate = 48000.0;
    const int length = (int) rate * 2;
    for (int program : programsToTry())
    {
        SCOPED_TRACE (program);
        auto whole = makeProcessor (2, rate, program);
        auto varied = makeProcessor (2, rate, program);
        juce::AudioBuffer<float> a (2, length), b (2, length);
        int64_t position = 0;
        fillGuitarLike (a, rate, position);
        b.makeCopyOf (a);

        processInBlocks (*whole, a, preparedBlock);
        juce::Random random (99);
        juce::MidiBuffer midi;
        for (int start = 0; start < length;)
        {
            const int n = std::min (length - start, 1 + random.nextInt (preparedBlock));
            juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 2, start, n);
            varied->processBlock (view, midi);
            start += n;
        }
        double worst = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                worst = std::max (worst, (double) std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
        EXPECT_LT (worst, 2.0e-5);
    }
}

// JUCE's own FFT takes its scratch space from the heap from 32768 points on, and a convolution's FFT
// is twice its block: the tone match must stay allocation-free for the longest blocks hosts send.
TEST (RealTimeSafety, ToneMatchAllocatesNothingAtVeryLargeHostBlocks)
{
    for (int block : { 1024, 8192, 16384, 32768 })
    {
        SCOPED_TRACE (block);
        tamborn64::ToneMatch toneMatch;
        toneMatch.setAmount (1.0f);
        toneMatch.prepare ({ 48000.0, (juce::uint32) block, 2 });
        juce::AudioBuffer<float> buffer (2, block);
        int64_t position = 0;
        for (int repeat = 0; repeat < 2; ++repeat)
        {
            fillGuitarLike (buffer, 48000.0, position);
            juce::dsp::AudioBlock<float> audio (buffer);
            probe::start();
            toneMatch.process (juce::dsp::ProcessContextReplacing<float> (audio));
            const auto counts = probe::stop();
            EXPECT_EQ (counts.allocations, 0);
            EXPECT_EQ (counts.frees, 0);
            EXPECT_EQ (counts.locks, 0);
        }
    }
}

// The cabinet's impulse-response hand-over as fast preset browsing drives it: requests are made between
// blocks (on another thread in a host), and the blocks that forward them to the convolution, swap engines
// and crossfade neither allocate, free nor lock. Each request is played until the loader thread has
// delivered it, however long a busy machine makes that take.
TEST (RealTimeSafety, CabinetResponseHandOverNeitherAllocatesNorLocks)
{
    const double rate = 48000.0;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("tamborn64-rt-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    folder.createDirectory();
    const auto file = folder.getChildFile ("cab.wav");
    {
        juce::AudioBuffer<float> response (2, 2000);
        for (int i = 0; i < 2000; ++i)
            for (int ch = 0; ch < 2; ++ch)
                response.setSample (ch, i, std::exp (-i / 200.0f) * (float) std::sin (0.05 * i * (ch + 1)));
        ASSERT_TRUE (writeWav (file, response, rate));
    }

    for (int channels : { 1, 2 })
    {
        tamborn64::CabinetSection cabinet;
        cabinet.prepare ({ rate, 256, (juce::uint32) channels });
        juce::AudioBuffer<float> buffer (channels, 256);
        int64_t position = 0;
        int swaps = 0, lastSize = cabinet.getCurrentIrSize(), b = 0;
        for (int request = 0; request < 24; ++request)
        {
            if (request % 2 == 0)
                ASSERT_TRUE (cabinet.loadImpulseResponseFile (file.getFullPathName()));
            else
                ASSERT_TRUE (cabinet.setImpulseResponsePath ({}));
            // 25 blocks per request at the least, and on until the loader thread has delivered it.
            const int swapsBefore = swaps;
            const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::duration<double> (waitTimeoutSeconds);
            for (int played = 0; played < 25 || swaps == swapsBefore; ++played, ++b)
            {
                ASSERT_TRUE (std::chrono::steady_clock::now() < giveUpAt) << "request " << request << " never played";
                fillGuitarLike (buffer, rate, position);
                const auto counts = processCabinetCounted (cabinet, buffer);
                ASSERT_EQ (counts.allocations, 0) << "block " << b;
                ASSERT_EQ (counts.frees, 0) << "block " << b;
                ASSERT_EQ (counts.locks, 0) << "block " << b;
                if (cabinet.getCurrentIrSize() != lastSize)
                {
                    ++swaps;
                    lastSize = cabinet.getCurrentIrSize();
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        }
        EXPECT_GE (swaps, 6) << channels << " channels";
    }

    // The longest blocks hosts send: the convolution's FFT must stay below the size JUCE takes from the heap.
    for (int block : { 8192, 16384, 32768 })
    {
        SCOPED_TRACE (block);
        tamborn64::CabinetSection cabinet;
        cabinet.setImpulseResponsePath (file.getFullPathName());
        cabinet.prepare ({ rate, (juce::uint32) block, 2 });
        juce::AudioBuffer<float> buffer (2, block);
        int64_t position = 0;
        for (int repeat = 0; repeat < 2; ++repeat)
        {
            fillGuitarLike (buffer, rate, position);
            const auto counts = processCabinetCounted (cabinet, buffer);
            EXPECT_EQ (counts.allocations, 0);
            EXPECT_EQ (counts.frees, 0);
            EXPECT_EQ (counts.locks, 0);
        }
    }
    folder.deleteRecursively();
}
