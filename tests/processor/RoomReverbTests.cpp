/*
 * Renders noise bursts and impulses through complete processors with cabinetRoomChoice at 0, 1, 2
 * or 3 and judges the room by comparing runs. A run with choice 0 gives the dry chain, so
 * subtracting it, or adding a standalone reverb to it, isolates what the room contributes. The
 * helpers build the input, the settings and their 0..1 equivalents, and the tests combine them.
 * The sample-by-sample comparisons depend on identical input in both runs, hence the fixed random
 * seed and a fresh processor for each render. Switching and reset are tested on one processor kept
 * across several buffers, because the tail left inside it is the subject.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "dsp/rooms/ChamberReverb.h"
#include "dsp/rooms/PlateReverb.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <cmath>

using testhelpers::maxDifference;
using testhelpers::makePreparedProcessor;
using testhelpers::setPlain;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

// A noise burst on both channels, then silence.
juce::AudioBuffer<float> burst (int length, int burstLength = 2400, unsigned seed = 11)
{
    // burstLength must not exceed length, since the loop writes without a check. The defaults give
    // 2400 samples, 50 ms at 48 kHz, with values from -0.25 up to just under 0.25.
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    juce::Random random ((juce::int64) seed);
    // The channel loop is the inner one, so left and right receive different random values and the
    // burst is a true stereo signal.
    for (int i = 0; i < burstLength; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));
    return buffer;
}

juce::AudioBuffer<float> render (float roomChoice, const juce::AudioBuffer<float>& input,
                                 const std::function<void (Tamborn64AudioProcessor&)>& configure = {})
{
    // The order matters: the room choice is set first and configure runs after it, so a callback
    // could override it. Both happen before the first block, and the input is copied because
    // processing works in place.
    auto processor = makePreparedProcessor (2, rate, block);
    setPlain (*processor, "cabinetRoomChoice", roomChoice);
    if (configure)
        configure (*processor);
    juce::AudioBuffer<float> buffer (input);
    testhelpers::processInBlocks (*processor, buffer, block);
    return buffer;
}

// The field order is the order in which roomValues lists its values and in which the reverbs take
// their arguments. The first seven are 0..1 positions, while levelDb stays in decibels.
struct Normalised
{
    float decay, high, low, diffusion, highPass, lowPass, preDelay, levelDb;
};

// The room values as the processor holds them, normalised by the parameter ranges.
Normalised roomValues (const Tamborn64AudioProcessor& p)
{
    // Clamping absorbs rounding at the ends of a range, where the quotient could land slightly
    // below 0 or above 1.
    const auto unit = [] (float x) { return std::min (1.0f, std::max (0.0f, x)); };
    // With the values of setRoom, a decay of 3.1 gives (3.1 - 0.3) / 5.7 = 0.491. High damping
    // runs backwards: 18000 Hz is 0 and 700 Hz is 1, so 4200 Hz gives 13800 / 17300 = 0.798.
    return { unit ((p.getParameterValue ("cabinetReverbDecayTime") - 0.3f) / 5.7f),
             unit ((p.getParameterValue ("cabinetReverbDampingHigh") - 18000.0f) / -17300.0f),
             unit ((p.getParameterValue ("cabinetReverbDampingLow") - 50.0f) / 450.0f),
             unit (p.getParameterValue ("cabinetReverbDiffusion") / 100.0f),
             unit ((p.getParameterValue ("cabinetReverbHighPass") - 20.0f) / 1180.0f),
             unit ((p.getParameterValue ("cabinetReverbLowPass") - 2000.0f) / 10000.0f),
             unit (p.getParameterValue ("cabinetReverbPreDelay") / 200.0f),
             p.getParameterValue ("cabinetRoomLevelDb") };
}

// The seven normalised values all fall strictly between 0 and 1 (the low-pass at 0.5, the
// pre-delay at 0.06), so the clamp in roomValues cannot hide a wrong conversion.
void setRoom (Tamborn64AudioProcessor& p)
{
    setPlain (p, "cabinetReverbDecayTime", 3.1f);
    setPlain (p, "cabinetReverbDampingHigh", 4200.0f);
    setPlain (p, "cabinetReverbDampingLow", 260.0f);
    setPlain (p, "cabinetReverbDiffusion", 40.0f);
    setPlain (p, "cabinetReverbHighPass", 250.0f);
    setPlain (p, "cabinetReverbLowPass", 7000.0f);
    setPlain (p, "cabinetReverbPreDelay", 12.0f);
    setPlain (p, "cabinetRoomLevelDb", -3.0f);
}
} // namespace

TEST (RoomReverbTests, PlateAndLongPlateAreBitIdentical)
{
    const auto input = burst (48000);
    const auto plate = render (1.0f, input, setRoom);
    const auto longPlate = render (2.0f, input, setRoom);
    const auto dry = render (0.0f, input, setRoom);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (plate.getSample (ch, i), longPlate.getSample (ch, i)) << ch << " " << i;
    // Without this check two silent rooms would also pass as identical.
    EXPECT_GT (maxDifference (plate, dry), 0.01);
}

// The room stage adds exactly what a plate or chamber of its own adds to the chain's output when
// handed the settings through their normalised ranges.
TEST (RoomReverbTests, PullHandsTheRoomSettingsToTheSelectedReverb)
{
    const auto input = burst (48000);
    const auto dry = render (0.0f, input, setRoom);

    for (const float choice : { 1.0f, 3.0f })
    {
        auto processor = makePreparedProcessor (2, rate, block);
        // Read before setRoom changes anything, because the reference plate below has to start
        // from the values a newly prepared processor holds.
        const auto defaults = roomValues (*processor);
        setPlain (*processor, "cabinetRoomChoice", choice);
        setRoom (*processor);
        const auto values = roomValues (*processor);
        juce::AudioBuffer<float> wet (input);
        testhelpers::processInBlocks (*processor, wet, block);

        // The reverb adds its output to the buffer it is given, so the reference starts as the dry
        // chain output and ends as dry plus room.
        juce::AudioBuffer<float> reference (dry);
        const juce::dsp::ProcessSpec spec { rate, (juce::uint32) block, 2 };
        // The plate takes a linear gain, limited to -40..18 dB. The -3 dB of setRoom becomes
        // 0.708, and anything at or under -40 dB becomes 0.01.
        const auto gain = [] (float db) { return std::pow (10.0f, std::min (18.0f, std::max (-40.0f, db)) / 20.0f); };
        if (choice == 1.0f)
        {
            tamborn64::PlateReverb plate;
            plate.prepare (spec);
            plate.reset();
            // The plate is given the defaults first and the new values only with the first block,
            // so that any glide between the two runs over the same samples as in the processor.
            plate.setParameters (defaults.decay, defaults.high, defaults.low, defaults.diffusion, defaults.highPass,
                                 defaults.lowPass, defaults.preDelay, gain (defaults.levelDb));
            testhelpers::renderInBlocks (reference, block, [&] (juce::dsp::AudioBlock<float>& b)
            {
                plate.setParameters (values.decay, values.high, values.low, values.diffusion, values.highPass,
                                     values.lowPass, values.preDelay, gain (values.levelDb));
                plate.process (b);
            });
        }
        else
        {
            tamborn64::ChamberReverb chamber;
            chamber.prepare (spec);
            testhelpers::renderInBlocks (reference, block, [&] (juce::dsp::AudioBlock<float>& b)
            {
                // Unlike the plate, the chamber is handed the level in decibels, so no gain
                // conversion is applied here.
                chamber.setParameters (true, values.decay, values.high, values.low, values.diffusion, values.highPass,
                                       values.lowPass, values.preDelay, values.levelDb);
                chamber.process (b);
            });
        }
        // The room must be audible before the match below means anything; otherwise two dry
        // signals would agree.
        EXPECT_GT (maxDifference (wet, dry), 0.01) << choice;
        EXPECT_LT (maxDifference (wet, reference), 1.0e-6) << choice;
    }
}

TEST (RoomReverbTests, LevelAtOrBelowMinus40dBIsOneHundredthNotSilence)
{
    // After a second of silence every glide has settled; then only the level differs.
    juce::AudioBuffer<float> input (2, 96000);
    input.clear();
    const auto tail = burst (48000);
    // The burst sits in the second half, from sample 48000, after one second of silence.
    for (int ch = 0; ch < 2; ++ch)
        input.copyFrom (ch, 48000, tail, ch, 0, 48000);

    const auto dry = render (0.0f, input);
    for (const float choice : { 1.0f, 3.0f })
    {
        const auto at = [&] (float db)
        { return render (choice, input, [db] (Tamborn64AudioProcessor& p) { setPlain (p, "cabinetRoomLevelDb", db); }); };
        const auto full = at (0.0f), floor = at (-40.0f);
        double worst = 0.0, largest = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 48000; i < 96000; ++i)
            {
                // Subtracting the dry run leaves the room's share alone. At -40 dB that share must
                // be 0.01 of the one at 0 dB, so a wet sample of 0.05 has to shrink to 0.0005.
                const double wetFull = full.getSample (ch, i) - dry.getSample (ch, i);
                const double wetFloor = floor.getSample (ch, i) - dry.getSample (ch, i);
                worst = std::max (worst, std::abs (wetFloor - 0.01 * wetFull));
                largest = std::max (largest, std::abs (wetFull));
            }
        // Guards the comparison below, which would hold trivially if the room were silent at both
        // levels.
        EXPECT_GT (largest, 0.01) << choice;
        EXPECT_LT (worst, 1.0e-6) << choice;
    }
}

TEST (RoomReverbTests, SwitchingOffAndOnRestartsTheChamberAndResumesThePlate)
{
    // Burst, 0.25 s with the room on, 0.5 s off (the cabinet's own tail has died), then on again
    // with silence at the input.
    const int on1 = 12000, off = 24000, on2 = 24000;
    for (const float choice : { 1.0f, 3.0f })
    {
        auto processor = makePreparedProcessor (2, rate, block);
        // The echo and flanger keep their own tails; only the rooms are under test here.
        setPlain (*processor, "echoEnabled", 0.0f);
        setPlain (*processor, "flangerEnabled", 0.0f);
        setPlain (*processor, "cabinetRoomChoice", choice);
        auto first = burst (on1);
        testhelpers::processInBlocks (*processor, first, block);

        setPlain (*processor, "cabinetRoomChoice", 0.0f);
        juce::AudioBuffer<float> silence (2, off);
        silence.clear();
        testhelpers::processInBlocks (*processor, silence, block);
        // Looks at the last 0.1 s of the off phase, samples 19200 to 23999. It must be silent, so
        // whatever sounds after switching back on comes from the room itself.
        EXPECT_LT (testhelpers::peak (silence.getReadPointer (0), off - 4800, 4800), 1.0e-6) << choice;

        setPlain (*processor, "cabinetRoomChoice", choice);
        juce::AudioBuffer<float> again (2, on2);
        again.clear();
        testhelpers::processInBlocks (*processor, again, block);
        // Taken over the whole half second, so a tail that appears late counts as well.
        const double level = testhelpers::rms (again.getReadPointer (0), 0, on2);
        if (choice == 3.0f)
            EXPECT_LT (level, 1.0e-7) << "chamber must start from an empty network";
        else
            EXPECT_GT (level, 1.0e-4) << "the plate's tank sounds on"; // three orders above the chamber's bound
    }
}

TEST (RoomReverbTests, MonoLayoutCarriesTheRoom)
{
    for (const float choice : { 1.0f, 3.0f })
    {
        auto processor = makePreparedProcessor (1, rate, block);
        setPlain (*processor, "cabinetRoomChoice", choice);
        juce::AudioBuffer<float> buffer (1, 48000);
        buffer.clear();
        buffer.setSample (0, 0, 0.5f);
        testhelpers::processInBlocks (*processor, buffer, block);
        // Long after the cabinet's response, the room still rings.
        EXPECT_GT (testhelpers::rms (buffer.getReadPointer (0), 24000, 4800), 1.0e-5) << choice;
        // Covers the full second from the impulse onwards, so a NaN or infinity outside the window
        // measured above is found too.
        EXPECT_TRUE (std::isfinite (testhelpers::rms (buffer.getReadPointer (0), 0, 48000)));
    }
}

TEST (RoomReverbTests, ProcessorResetClearsBothRoomTails)
{
    for (const float choice : { 1.0f, 3.0f })
    {
        auto processor = makePreparedProcessor (2, rate, block);
        setPlain (*processor, "cabinetRoomChoice", choice);
        auto first = burst (12000);
        testhelpers::processInBlocks (*processor, first, block);
        // The reset falls 0.2 s after the burst ended, while the tail is still inside the
        // processor.
        processor->reset();
        juce::AudioBuffer<float> silence (2, 24000);
        silence.clear();
        testhelpers::processInBlocks (*processor, silence, block);
        // Measured from the first sample after the reset. The echo and flanger are not switched
        // off here, so their tails have to be gone as well.
        EXPECT_LT (testhelpers::peak (silence.getReadPointer (0), 0, 24000), 1.0e-6) << choice;
        EXPECT_LT (testhelpers::peak (silence.getReadPointer (1), 0, 24000), 1.0e-6) << choice;
    }
}
