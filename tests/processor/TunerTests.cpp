/*
 * Checks a tuner's pitch readings against generated tones of known frequency, first on the
 * analyser alone and then inside a whole processor. A tone is built in full, cut into blocks and
 * run through the analyser in place; the assertions then read the frequency and confidence it last
 * published, where a frequency of exactly 0 stands for no pitch. The analyser is prepared with the
 * sample rate before it is enabled and fed. The processor tests add what muting does to the
 * output, to the input meter and to the stages after the tuner.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "processor/Tamborn64AudioProcessor.h"
#include "processor/TunerAnalyser.h"

using tamborn64::TunerAnalyser;
using namespace testhelpers;

namespace
{
enum class Tone { sine, sawtooth, plucked, noise, silence };

// Band-limited test tones, generated in double.
std::vector<float> makeTone (Tone tone, double rate, double frequency, int numSamples)
{
    std::vector<float> out ((size_t) numSamples, 0.0f);
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    juce::Random random (42);
    // Silence and noise come with frequency 0, for which the count would be infinite.
    const int harmonics = frequency > 0.0 ? std::max (1, (int) (0.45 * rate / frequency)) : 1;
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / rate;
        double v = 0.0;
        switch (tone)
        {
            case Tone::sine: v = 0.3 * std::sin (2.0 * pi * frequency * t); break;
            case Tone::sawtooth:
                // Summing sines up to 0.45 of the rate keeps the harmonics under half the rate,
                // where they would fold back as false pitches. At 44100 Hz and 82.41 Hz this gives
                // 240 harmonics, the highest near 19778 Hz.
                for (int n = 1; n <= harmonics; ++n)
                    v += 0.3 * std::sin (2.0 * pi * n * frequency * t) / n;
                break;
            case Tone::plucked:
                // Ideal string plucked at a fifth of its length: harmonic n has |sin(n pi / 5)| / n^2,
                // the upper ones decaying faster, under a slow overall decay.
                for (int n = 1; n <= std::min (harmonics, 40); ++n)
                    v += 0.5 * std::abs (std::sin (n * pi / 5.0)) / (n * n) * std::exp (-t * (1.0 + 0.5 * n))
                         * std::sin (2.0 * pi * n * frequency * t + 0.3 * n);
                break;
            case Tone::noise: v = 0.3 * (random.nextDouble() * 2.0 - 1.0); break;
            case Tone::silence: break;
        }
        out[(size_t) i] = (float) v;
    }
    return out;
}

// Feeds the tone in host-sized blocks (stereo, both channels alike) and returns the last published pitch.
std::pair<float, float> measure (Tone tone, double rate, double frequency, int blockSize = 512, double seconds = 0.25)
{
    // A new analyser per measurement means that no reading or window content carries over from the
    // tone before.
    TunerAnalyser tuner;
    tuner.prepare (rate);
    tuner.setEnabled (true);
    tuner.setMuteWhileActive (false);
    auto samples = makeTone (tone, rate, frequency, (int) (rate * seconds));
    // Processing replaces the samples where they lie, so the second channel needs memory of its
    // own.
    std::vector<float> right = samples;
    for (size_t start = 0; start < samples.size(); start += (size_t) blockSize)
    {
        // The last block takes what is left: 0.25 s at 48000 Hz is 12000 samples, which makes 23
        // blocks of 512 and one of 224.
        const auto n = std::min ((size_t) blockSize, samples.size() - start);
        float* channels[] = { samples.data() + start, right.data() + start };
        juce::dsp::AudioBlock<float> block (channels, 2, n);
        tuner.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
    return { tuner.frequencyHz.load(), tuner.confidence.load() };
}

// Signed distance in hundredths of a semitone, 1200 to the octave; at 110 Hz two cents are about
// 0.13 Hz. A measured 0 gives minus infinity, so a missing pitch also fails a check that the
// absolute distance is below 2.
double cents (double measured, double expected)
{
    return 1200.0 * std::log2 (measured / expected);
}
} // namespace

TEST (TunerTests, RingAndIntervalFollowTheRate)
{
    struct Case { double rate; int ring; int interval; };
    // The expected values scale with the rate: the ring holds about 46 ms (0.046 * 44100 = 2028.6,
    // expected as 2029) and an analysis falls due every 20 ms (44100 / 50 = 882).
    const Case cases[] = { { 44100.0, 2029, 882 }, { 48000.0, 2208, 960 }, { 96000.0, 4416, 1920 } };
    for (const auto& c : cases)
    {
        TunerAnalyser tuner;
        tuner.prepare (c.rate);
        EXPECT_EQ (tuner.getRingLength(), c.ring);
        EXPECT_EQ (tuner.getAnalysisInterval(), c.interval);
    }
}

TEST (TunerTests, GuitarStringsReadWithinTwoCentsAsPureAndRichTones)
{
    // The six open strings in standard tuning, preceded by the low D of a dropped sixth string.
    // The rich tones carry strong harmonics, which could tempt the analyser into reading an octave
    // or a twelfth too high.
    const double strings[] = { 73.42, 82.41, 110.0, 146.83, 196.0, 246.94, 329.63 };
    for (double rate : { 44100.0, 48000.0 })
        for (auto tone : { Tone::sine, Tone::sawtooth, Tone::plucked })
            for (double f : strings)
            {
                SCOPED_TRACE (::testing::Message() << rate << " Hz, tone " << (int) tone << ", " << f << " Hz");
                const auto [frequency, confidence] = measure (tone, rate, f);
                // Stops here when nothing was published, before the logarithm turns the zero into
                // a less telling failure.
                ASSERT_GT (frequency, 0.0f);
                EXPECT_LT (std::abs (cents (frequency, f)), 2.0);
                EXPECT_GE (confidence, 0.35f);
            }
}

TEST (TunerTests, HighRatesReadAsWellAsLowOnes)
{
    for (double rate : { 88200.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        // The low E is the demanding case at high rates, since its period grows with them: about
        // 582 samples at 48000 Hz but 2330 at 192000 Hz.
        const auto [frequency, confidence] = measure (Tone::sawtooth, rate, 82.41, 1024);
        EXPECT_LT (std::abs (cents (frequency, 82.41)), 2.0);
    }
}

TEST (TunerTests, NoPitchForSilenceNoiseAndTonesOutsideTheGuitarRange)
{
    struct Case { Tone tone; double frequency; };
    // The sines lie on both sides of the strings tested above, 40 and 55 Hz below them and 750 Hz
    // upwards above them. They are clean and steady, so it has to be their frequency that rules
    // them out.
    const Case cases[] = { { Tone::silence, 0.0 }, { Tone::noise, 0.0 }, { Tone::sine, 40.0 }, { Tone::sine, 55.0 },
                           { Tone::sine, 750.0 }, { Tone::sine, 1000.0 }, { Tone::sine, 2500.0 } };
    for (double rate : { 44100.0, 48000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (::testing::Message() << rate << " Hz, tone " << (int) c.tone << ", " << c.frequency << " Hz");
            EXPECT_EQ (measure (c.tone, rate, c.frequency).first, 0.0f);
        }
    // The loop looks at the frequency alone; for silence the confidence has to be zero as well.
    EXPECT_EQ (measure (Tone::silence, 48000.0, 0.0).second, 0.0f);
}

TEST (TunerTests, AbsurdRatesPublishNothingAndNeverFault)
{
    // By the 46 ms ratio a rate of 1e12 would call for a ring of 46 thousand million samples,
    // while 0, a negative rate and NaN give no usable length at all. Preparing and processing must
    // still return normally.
    for (double rate : { 0.0, -48000.0, 1.0, std::numeric_limits<double>::quiet_NaN(), 1.0e12 })
    {
        TunerAnalyser tuner;
        tuner.prepare (rate);
        tuner.setEnabled (true);
        std::vector<float> samples (4096, 0.5f);
        float* channels[] = { samples.data() };
        juce::dsp::AudioBlock<float> block (channels, 1, samples.size());
        tuner.process (juce::dsp::ProcessContextReplacing<float> (block));
        EXPECT_EQ (tuner.frequencyHz.load(), 0.0f);
    }
}

TEST (TunerTests, OnlyWhileEnabledIsAnythingPublished)
{
    TunerAnalyser tuner;
    tuner.prepare (48000.0);
    // These 4800 samples exceed the ring of 2208 and span five intervals of 960, so the zero below
    // cannot come from too little input.
    auto samples = makeTone (Tone::sine, 48000.0, 110.0, 4800);
    float* channels[] = { samples.data() };
    juce::dsp::AudioBlock<float> block (channels, 1, samples.size());
    tuner.process (juce::dsp::ProcessContextReplacing<float> (block));
    EXPECT_EQ (tuner.frequencyHz.load(), 0.0f);
    // The tone itself is far from a zero crossing at this index: 0.3 * sin (82.5 degrees) is about
    // 0.297.
    EXPECT_NE (samples[100], 0.0f); // not muted while off
}

TEST (TunerTests, MuteWhileTuningSilencesTheOutputWhileTheInputMeterMoves)
{
    auto processor = makePreparedProcessor (2, 48000.0, 512);
    // The mute parameter is left at its initial value here, so the silence checked below depends
    // on muting being on to begin with.
    setPlain (*processor, "tunerEnabled", 1.0f);
    setPlain (*processor, "inputSource", 0.0f);
    processor->reset();
    auto buffer = makeSine (2, 48000, 48000.0, 110.0, 0.3f);
    processInBlocks (*processor, buffer, 512);
    EXPECT_NEAR (processor->getInputLevel(), 0.3f, 1.0e-3f);
    // Compared exactly, because a muted output has to be true zeros and not merely quiet.
    EXPECT_EQ (processor->getOutputLevel(), 0.0f);
    // The pitch is still read although the output is silent, so the tuner must take its samples
    // before they are muted.
    EXPECT_LT (std::abs (cents (processor->getTuner().frequencyHz.load(), 110.0)), 2.0);

    // The tuner stays on and only the mute is lifted, which shows that the silence came from the
    // mute and not from the tuner running.
    setPlain (*processor, "tunerMuteWhileActive", 0.0f);
    auto more = makeSine (2, 4800, 48000.0, 110.0, 0.3f);
    processInBlocks (*processor, more, 512);
    EXPECT_GT (processor->getOutputLevel(), 0.0f);
}

TEST (TunerTests, NonFiniteInputReadsNoPitchUntilItLeavesTheWindow)
{
    // An infinity or NaN in the window must end the analysis at once (no pitch), never spin on it.
    const double rate = 48000.0;
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        TunerAnalyser tuner;
        tuner.prepare (rate);
        tuner.setEnabled (true);
        tuner.setMuteWhileActive (false);
        auto samples = makeTone (Tone::sine, rate, 110.0, (int) rate / 2);
        // At 48000 Hz an analysis falls due every 960 samples and the ring holds 2208. The seventh
        // analysis, at 6720, looks back as far as 4512 and so meets sample 6000; the one at 8640
        // looks back to 6432 and no longer does.
        samples[6000] = bad;
        const auto feed = [&tuner, &samples] (size_t start, size_t end)
        {
            for (; start < end; start += 480)
            {
                float* channels[] = { samples.data() + start };
                juce::dsp::AudioBlock<float> block (channels, 1, std::min ((size_t) 480, end - start));
                tuner.process (juce::dsp::ProcessContextReplacing<float> (block));
            }
        };
        feed (0, 6720); // the bad sample is in the window of the last analysis
        EXPECT_EQ (tuner.frequencyHz.load(), 0.0f);
        // The same analyser goes on without being prepared again, so the reading has to recover by
        // itself once the bad sample has passed.
        feed (6720, samples.size());
        EXPECT_LT (std::abs (cents (tuner.frequencyHz.load(), 110.0)), 2.0);
    }
}

TEST (TunerTests, MutingFeedsSilenceToTheLaterStagesWhoseTailsPlayOn)
{
    // Muting while tuning is exactly the same as the input falling silent at the tuner: every later
    // stage keeps running, so the echo and the room ring out as they would, while the input meter moves.
    const double rate = 48000.0;
    // Both lengths are multiples of the block, 50 and 100 blocks, so the tuner is switched on
    // exactly where the second input turns to zeros.
    const int block = 480, played = 24000, muted = 48000;
    auto tuning = makePreparedProcessor (2, rate, block);
    auto silenced = makePreparedProcessor (2, rate, block);
    for (auto* p : { tuning.get(), silenced.get() })
    {
        setPlain (*p, "cabinetRoomChoice", 3.0f);
        setPlain (*p, "echoEnabled", 1.0f);
        setPlain (*p, "cabinetRoomLevelDb", 0.0f);
    }

    auto a = makeSine (2, played + muted, rate, 196.0, 0.3f);
    juce::AudioBuffer<float> b;
    // A deep copy: both signals are processed in place, and shared memory would let one processor
    // overwrite the other's input.
    b.makeCopyOf (a);
    for (int ch = 0; ch < 2; ++ch)
        b.clear (ch, played, muted);

    juce::MidiBuffer midi;
    double tail = 0.0, worst = 0.0;
    for (int start = 0; start < played + muted; start += block)
    {
        if (start == played)
            setPlain (*tuning, "tunerEnabled", 1.0f);
        // These buffers refer to the samples of a and b without copying them, so each block is
        // processed within the long signal.
        juce::AudioBuffer<float> va (a.getArrayOfWritePointers(), 2, start, block);
        juce::AudioBuffer<float> vb (b.getArrayOfWritePointers(), 2, start, block);
        tuning->processBlock (va, midi);
        silenced->processBlock (vb, midi);
        if (start >= played)
        {
            // The meter of the tuning processor still follows the 0.3 tone, while the other one
            // really receives zeros. This is the one difference allowed between the two.
            EXPECT_GT (tuning->getInputLevel(), 0.25f);
            EXPECT_EQ (silenced->getInputLevel(), 0.0f);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    worst = std::max (worst, (double) std::abs (va.getSample (ch, i) - vb.getSample (ch, i)));
                    tail = std::max (tail, (double) std::abs (va.getSample (ch, i)));
                }
        }
    }
    // The outputs may differ by rounding at most. The tail has to be a thousand times that
    // tolerance, or two silent outputs would pass as equal.
    EXPECT_LT (worst, 1.0e-6);
    EXPECT_GT (tail, 1.0e-3); // the tails really sound while tuning
}
