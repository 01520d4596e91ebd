// What hosts do at once: the audio thread plays while another thread saves and restores the state and
// loads impulse responses. Run under ThreadSanitizer too (see the README).
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <atomic>
#include <thread>

using namespace testhelpers;

namespace
{
// The two callers pass 0.5 and -0.5, so the files differ in the sign of the spike at sample 40 and
// each load brings in a really different response.
bool writeResponse (const juce::File& file, float second)
{
    auto ir = makeImpulse (1, 256);
    ir.setSample (0, 40, second);
    return writeWav (file, ir, 48000.0);
}
} // namespace

TEST (ConcurrencyTests, StateAndImpulseResponsesChangeWhileTheAudioThreadPlays)
{
    TemporaryHome home;
    const auto first = home.folder().getChildFile ("A.wav"), second = home.folder().getChildFile ("B.wav");
    ASSERT_TRUE (writeResponse (first, 0.5f));
    ASSERT_TRUE (writeResponse (second, -0.5f));

    auto processor = makePreparedProcessor (2, 48000.0, 256);
    // Besides the processor under test, the two threads share only these three counters. They are
    // atomic so that a race reported by ThreadSanitizer comes from elsewhere than the test's own
    // bookkeeping.
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, nonFinite { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        // Runs on across blocks, so the sine keeps its phase at each block boundary. The buffer is
        // refilled each time because processBlock leaves its output in it.
        int64_t position = 0;
        while (! stop.load())
        {
            for (int i = 0; i < 256; ++i, ++position)
            {
                const auto v = 0.3f * (float) std::sin (2.0 * pi * 110.0 * (double) position / 48000.0);
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }
            processor->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        ++nonFinite;
            ++blocks;
        }
    });

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    juce::Random random (5);
    for (int round = 0; round < 60; ++round)
    {
        // Taken before the round's changes, so the wait at the end of the round needs a block that
        // finished after them or while they were being made.
        const int blocksBefore = blocks.load();
        processor->loadCabinetImpulseResponse (round % 2 == 0 ? first : second);
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        // Rounds 0, 3, 6 and so on go back to the state saved at the start, the others restore the
        // one just taken. Data and size must follow the same condition.
        processor->setStateInformation (round % 3 == 0 ? saved.getData() : state.getData(),
                                        (int) (round % 3 == 0 ? saved.getSize() : state.getSize()));
        processor->handleUpdateNowIfNeeded(); // the message loop's impulse-response reload
        processor->setCurrentProgram (round % 3);
        for (auto* parameter : processor->getParameters())
            if (random.nextInt (10) == 0)
                parameter->setValueNotifyingHost (random.nextFloat());
        if (round % 5 == 4)
            processor->clearCabinetImpulseResponse();
        juce::Thread::sleep (10);
        // Every round meets the audio thread at work, however slowly a busy machine lets it run.
        if (! waitUntil ([&] { return blocks.load() > blocksBefore; }))
        {
            // A fatal assertion would return here with the thread still joinable, and its
            // destructor would then end the whole test program. Leaving the loop instead lets the
            // join below run.
            ADD_FAILURE() << "the audio thread played no block in round " << round;
            break;
        }
    }
    stop = true;
    audio.join();
    // Each completed round saw at least one more block, so 60 full rounds pass this easily.
    EXPECT_GT (blocks.load(), 20);
    EXPECT_EQ (nonFinite.load(), 0);

    // Afterwards the state is still a whole one.
    juce::MemoryBlock finalState;
    processor->getStateInformation (finalState);
    auto xml = juce::AudioProcessor::getXmlFromBinary (finalState.getData(), (int) finalState.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 91);
}
