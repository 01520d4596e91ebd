/*
 * Checks the amp model by rendering known signals through it and measuring level, peak or exact
 * samples. AmpRig pushes a complete AmpSettings through apply before each block, so a test mostly
 * consists of choosing settings and input. Some tests run two amps side by side and compare their
 * outputs; others read the coefficients the amp exposes and compare them with the formulas. An amp
 * keeps its state between render calls, which the freeze, recovery and silence tests rely on, so
 * independent measurements each build a new rig.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "dsp/AmpModel.h"
#include "dsp/FastTanh.h"

#include <cmath>
#include <complex>
#include <random>

using namespace testhelpers;

namespace
{
// Every amp setting, with the product's parameter defaults.
struct AmpSettings
{
    // The tests use 0 to 36. Zero does not mean unity gain: it silences jacks 2 and 3 unless the
    // bridge is on.
    float driveDb = 26.0f;
    // The tests use 65 to 100; a lower supply makes the sag slower.
    float supplyPercent = 75.0f;
    float bass = 0.45f, mid = 0.72f, treble = 0.68f, presence = 0.62f;
    float master = 0.55f;
    float sag = 0.62f;
    bool midBoost = false;
    // One of three positions, 0 to 2.
    int bright = 1;
    bool fat = true;
    // Jacks 0 and 1 are governed by master, 2 and 3 by driveDb. The odd one of each pair is the
    // padded, duller input.
    int jack = 1;
    float powerMaster = 1.0f;
    // When on, both volumes are heard whichever jack is used.
    bool bridge = false;
    bool enabled = true;
};

// The calls the processor makes at the start of every block, in its order.
void apply (tamborn64::AmpModel& amp, const AmpSettings& s)
{
    amp.setEnabled (s.enabled);
    amp.setFat (s.fat);
    amp.setParameters (s.driveDb, s.supplyPercent, s.bass, s.mid, s.treble, s.presence, s.master, s.sag, s.midBoost, s.bright);
    // Drive and master go in twice, here and in setParameters, so both calls must take them from
    // the same settings. A field added to AmpSettings has no effect until it is passed on in this
    // function.
    amp.setVolumes (s.driveDb, s.master);
    amp.updateVolumeGains();
    amp.updateBrightCap();
    amp.setInputJack (s.jack);
    amp.setPowerMaster (s.powerMaster);
    amp.setChannelBridge (s.bridge);
}

// An amp that is ready to play, with the rate and block size it was prepared for.
struct AmpRig
{
    tamborn64::AmpModel amp;
    double sampleRate;
    int blockSize;

    AmpRig (const AmpSettings& settings, double rate = 44100.0, int block = 128, int channels = 2)
        : sampleRate (rate), blockSize (block)
    {
        // Applied on both sides of prepare: the settings are in place while it runs, and anything
        // it resets receives them again.
        apply (amp, settings);
        amp.prepare (rate, block, channels);
        apply (amp, settings);
    }

    // Renders in blocks; the settings are pushed before every block, as the processor does.
    void render (juce::AudioBuffer<float>& buffer, const AmpSettings& settings)
    {
        // The settings may differ from those of the constructor or the previous call; the amp then
        // changes over while it plays, with its state kept.
        renderInBlocks (buffer, blockSize, [&] (juce::dsp::AudioBlock<float>& block)
        {
            apply (amp, settings);
            amp.process (block);
        });
    }
};

// Level of one frequency from `start` to the end of the buffer, so `start` can skip the time the
// amp needs to settle.
double levelDbAt (const juce::AudioBuffer<float>& buffer, int channel, int start, double rate, double hz)
{
    return toDb (goertzelMagnitude (buffer.getReadPointer (channel), start, buffer.getNumSamples() - start, rate, hz));
}

// Highest peak over all channels from `start` on; 0 for a buffer without channels.
double peakAll (const juce::AudioBuffer<float>& buffer, int start = 0)
{
    double p = 0.0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        p = std::max (p, peak (buffer.getReadPointer (ch), start, buffer.getNumSamples() - start));
    return p;
}

// Needed beside peakAll: std::max keeps its first argument when the second is NaN, so a peak
// search can miss one. Check this before trusting a peak.
bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}
} // namespace

TEST (AmpModelTests, OffPassesEveryChannelBitExactAndOnZeroesTheThird)
{
    AmpSettings off;
    off.enabled = false;
    AmpRig rig (off, 48000.0, 128, 2);

    // One channel more than the amp was prepared for.
    juce::AudioBuffer<float> input (3, 2000);
    juce::Random random (7);
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    auto buffer = input;
    rig.render (buffer, off);
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << "channel " << ch << " sample " << i;

    AmpSettings on;
    buffer = input;
    // The same rig, now switched on, with the untouched input again.
    rig.render (buffer, on);
    // The amp writes silence to a channel it does not handle instead of letting the dry signal
    // through.
    EXPECT_EQ (peak (buffer.getReadPointer (2), 0, buffer.getNumSamples()), 0.0);
    // Skips the first 1000 samples, about 21 ms, to leave out the start.
    EXPECT_GT (rms (buffer.getReadPointer (0), 1000, 1000), 1.0e-3);
    EXPECT_GT (rms (buffer.getReadPointer (1), 1000, 1000), 1.0e-3);
}

TEST (AmpModelTests, OffFreezesStateAndResumesWhereItStopped)
{
    // Two amps fed the same signal; one is switched off for a while in between, fed something else.
    AmpSettings on;
    AmpSettings off = on;
    off.enabled = false;
    // Both rigs get the same signal whenever they are on, so any difference in the end must come
    // from the time b spent switched off.
    AmpRig a (on, 48000.0, 64, 1), b (on, 48000.0, 64, 1);

    auto first = makeSine (1, 4800, 48000.0, 220.0, 0.3f);
    auto firstB = first;
    a.render (first, on);
    b.render (firstB, on);

    // A loud 3 kHz sine, unlike the rest of the material, so that state which moved while the amp
    // was off would show afterwards.
    auto noise = makeSine (1, 3000, 48000.0, 3000.0, 0.9f);
    b.render (noise, off);

    auto second = makeSine (1, 4800, 48000.0, 330.0, 0.3f);
    auto secondB = second;
    a.render (second, on);
    b.render (secondB, on);
    // Exact equality: a filter, bias or sag value that had advanced or been reset would change the
    // samples.
    for (int i = 0; i < second.getNumSamples(); ++i)
        ASSERT_EQ (second.getSample (0, i), secondB.getSample (0, i)) << i;
}

TEST (AmpModelTests, BottomJackIsPaddedAndLowPassedAt1kHz)
{
    // At -40 dBFS the amp is close to linear, so the jack difference is the pad (-6.0 dB) plus the
    // 4400 Hz one-pole at the oversampled rate.
    const double rate = 44100.0;
    // The amp runs at four times the host rate, here 176400 Hz.
    const double fs = 4.0 * rate;
    const double c = std::exp (-2.0 * pi * 4400.0 / fs);
    const std::complex<double> zInv = std::polar (1.0, -2.0 * pi * 1000.0 / fs);
    // The gain of a one-pole low-pass at 1 kHz, from its transfer function (1 - c) / (1 - c / z).
    // It comes to about -0.22 dB.
    const double lowPassDb = toDb (std::abs ((1.0 - c) / (1.0 - c * zInv)));
    // 10^-0.3 is 0.501, or -6.0 dB, so the total is about -6.22 dB.
    const double expected = toDb (std::pow (10.0, -0.3)) + lowPassDb;

    const auto measure = [&] (int jack)
    {
        AmpSettings s;
        s.jack = jack;
        // A new rig for each jack, so no state carries over. One second is rendered and only the
        // second half measured.
        AmpRig rig (s, rate);
        auto buffer = makeSine (1, (int) rate, rate, 1000.0, 0.01f);
        rig.render (buffer, s);
        return levelDbAt (buffer, 0, (int) rate / 2, rate, 1000.0);
    };

    const double top = measure (0), bottom = measure (1);
    EXPECT_NEAR (bottom - top, expected, 0.1);
    // A fixed figure beside the computed one, so a mistake in the formula above cannot go
    // unnoticed.
    EXPECT_NEAR (bottom - top, -6.24, 0.1);

    // The other pair of jacks has to show the same pad and filter.
    const double topII = measure (2), bottomII = measure (3);
    EXPECT_NEAR (bottomII - topII, expected, 0.1);
}

TEST (AmpModelTests, PowerMasterAtZeroIs36dBDown)
{
    const double rate = 44100.0;
    const auto measure = [&] (float powerMaster)
    {
        AmpSettings s;
        s.powerMaster = powerMaster;
        AmpRig rig (s, rate);
        // Quiet enough for the amp to be nearly linear, so the difference is the control's own
        // gain and not a change in compression.
        auto buffer = makeSine (1, (int) rate, rate, 1000.0, 0.01f);
        rig.render (buffer, s);
        return levelDbAt (buffer, 0, (int) rate / 2, rate, 1000.0);
    };
    const double full = measure (1.0f), zero = measure (0.0f);
    std::cout << "pm full " << full << " zero " << zero << std::endl;
    // The control's lowest position is a fixed 36 dB cut, not silence.
    EXPECT_NEAR (zero - full, -36.0, 0.1);
}

TEST (AmpModelTests, SilentWhenTheSelectedVolumeIsZeroAndBridgedOnlyWhenBothAre)
{
    // `silent` is the expected outcome once the two volumes are set to the values in the row.
    struct Case { int jack; bool bridge; float master; float driveDb; bool silent; };
    const Case cases[] = {
        { 0, false, 0.0f, 26.0f, true },
        { 1, false, 0.0f, 26.0f, true },
        { 2, false, 0.55f, 0.0f, true },
        { 3, false, 0.55f, 0.0f, true },
        { 2, false, 0.0f, 26.0f, false },
        { 0, true, 0.0f, 26.0f, false },
        { 1, true, 0.55f, 0.0f, false },
        { 0, true, 0.0f, 0.0f, true },
        { 3, true, 0.0f, 0.0f, true },
    };
    const double rate = 44100.0;
    for (const auto& c : cases)
    {
        // Starts with the default volumes, so the amp is playing before they are turned down.
        AmpSettings playing;
        playing.jack = c.jack;
        playing.bridge = c.bridge;
        AmpRig rig (playing, rate);
        auto warmUp = makeSine (1, (int) (0.3 * rate), rate, 220.0, 0.3f);
        rig.render (warmUp, playing);
        // Proves the rig made sound first; without this, an amp that is always silent would pass
        // the silent rows.
        ASSERT_GT (peak (warmUp.getReadPointer (0), warmUp.getNumSamples() / 2, warmUp.getNumSamples() / 2), 1.0e-2);

        AmpSettings turned = playing;
        turned.master = c.master;
        turned.driveDb = c.driveDb;
        auto buffer = makeSine (1, (int) (0.6 * rate), rate, 220.0, 0.3f);
        rig.render (buffer, turned);
        // Measures only the last 0.1 s, half a second after the change, when glides and tails have
        // died away.
        const double after = peak (buffer.getReadPointer (0), (int) (0.5 * rate), buffer.getNumSamples() - (int) (0.5 * rate));
        SCOPED_TRACE (testing::Message() << "jack " << c.jack << " bridge " << c.bridge << " master " << c.master
                                         << " drive " << c.driveDb);
        // The limits lie 80 dB apart, so a result between them fails either way.
        if (c.silent)
            EXPECT_LT (toDb (after), -140.0);
        else
            EXPECT_GT (toDb (after), -60.0);
    }
}

TEST (AmpModelTests, SagTimeConstantsAt176k4FollowTheSupply)
{
    const double fs = 176400.0;
    struct Case { float supplyPercent; double attackMs, releaseMs, lowPassHz; };
    // The last case checks interpolation: 82.5 % is halfway between 65 and 100, and each of its
    // expected values is halfway too, such as an attack of 6 ms between 8 and 4.
    for (const auto& c : { Case { 100.0f, 4.0, 180.0, 5.5 }, Case { 65.0f, 8.0, 400.0, 2.5 },
                           Case { 82.5f, 6.0, 290.0, 4.0 } })
    {
        AmpSettings s;
        s.supplyPercent = c.supplyPercent;
        AmpRig rig (s, 44100.0);
        ASSERT_EQ (rig.amp.getOversampledRate(), fs);
        // One-pole step for a time constant t: 1 - exp(-1 / (t * fs)). For 4 ms that is 1 / 705.6
        // in the exponent, about 0.00142. The coefficients are this small, so the tolerance is
        // relative.
        EXPECT_NEAR (rig.amp.getSagAttack(), 1.0 - std::exp (-1.0 / (c.attackMs * 0.001 * fs)), 1.0e-6 * rig.amp.getSagAttack());
        EXPECT_NEAR (rig.amp.getSagRelease(), 1.0 - std::exp (-1.0 / (c.releaseMs * 0.001 * fs)), 1.0e-6 * rig.amp.getSagRelease());
        EXPECT_NEAR (rig.amp.getSupplyLowPass(), 1.0 - std::exp (-2.0 * pi * c.lowPassHz / fs), 1.0e-6 * rig.amp.getSupplyLowPass());
        // A multiplier just below 1, about 0.99996 for 0.15 s, and the same for each supply
        // setting.
        EXPECT_NEAR (rig.amp.getSagDecay(), std::exp (-1.0 / (0.15 * fs)), 1.0e-7);

        // A supply change recomputes them at once.
        AmpSettings full = s;
        full.supplyPercent = 100.0f;
        // Only the setters run, with no audio rendered, so the new coefficients have to come from
        // them.
        apply (rig.amp, full);
        EXPECT_NEAR (rig.amp.getSagAttack(), 1.0 - std::exp (-1.0 / (0.004 * fs)), 1.0e-6 * rig.amp.getSagAttack());
    }
}

TEST (AmpModelTests, InputTriodeBiasReleaseFollowsFatAt176k4)
{
    const double fs = 176400.0;
    const auto releaseCoeff = [fs] (double seconds) { return 1.0 - std::exp (-1.0 / (seconds * fs)); };

    AmpSettings s;
    s.fat = true;
    AmpRig rig (s, 44100.0);
    juce::AudioBuffer<float> buffer (2, 128);
    // Silence is enough, because the coefficients checked below depend on the settings and the
    // rate, not on the signal.
    buffer.clear();
    // Renders a block first, so the values are read as the amp uses them while processing.
    rig.render (buffer, s);

    for (size_t k = 0; k < 2; ++k)
    {
        const auto& c = rig.amp.getChannel (k);
        // With Fat on the first two triodes release in 47 ms; the third has its own 80 ms.
        EXPECT_NEAR (c.biasI.getReleaseCoeff(), releaseCoeff (0.047), 1.0e-12);
        EXPECT_NEAR (c.biasII.getReleaseCoeff(), releaseCoeff (0.047), 1.0e-12);
        EXPECT_NEAR (c.biasIII.getReleaseCoeff(), releaseCoeff (0.08), 1.0e-12);
        EXPECT_NEAR (c.biasI.getAttackCoeff(), 1.0 - std::exp (-1.0 / (0.001 * fs)), 1.0e-12);
        EXPECT_NEAR (c.biasIII.getDcCoeff(), 1.0 - std::exp (-2.0 * pi * 5.0 / fs), 1.0e-12);
    }

    s.fat = false;
    rig.render (buffer, s);
    for (size_t k = 0; k < 2; ++k)
    {
        // With Fat off the first two drop to 22 ms, while the third must stay where it was.
        EXPECT_NEAR (rig.amp.getChannel (k).biasI.getReleaseCoeff(), releaseCoeff (0.022), 1.0e-12);
        EXPECT_NEAR (rig.amp.getChannel (k).biasII.getReleaseCoeff(), releaseCoeff (0.022), 1.0e-12);
        EXPECT_NEAR (rig.amp.getChannel (k).biasIII.getReleaseCoeff(), releaseCoeff (0.08), 1.0e-12);
    }
}

namespace
{
// Full-scale material: a low sine, a square, white noise and DC steps, each a quarter of the buffer.
juce::AudioBuffer<float> fullScaleMaterial (int numSamples, double rate)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    // A fixed seed gives the same noise in each call.
    juce::Random random (99);
    const int quarter = numSamples / 4;
    // The DC steps flip at multiples of 2000 counted from the start of the buffer, not of the
    // quarter. With 8820 samples the last quarter starts at 6615 on -1 and flips to +1 at 8000.
    for (int i = 0; i < numSamples; ++i)
    {
        float v;
        if (i < quarter)
            v = (float) std::sin (2.0 * pi * 82.0 * i / rate);
        else if (i < 2 * quarter)
            v = std::fmod (i * 1000.0 / rate, 1.0) < 0.5 ? 1.0f : -1.0f;
        else if (i < 3 * quarter)
            v = random.nextFloat() * 2.0f - 1.0f;
        else
            v = ((i / 2000) % 2) == 0 ? 1.0f : -1.0f;
        buffer.setSample (0, i, v);
        // The second channel is the first inverted, so the two are driven in opposite directions.
        buffer.setSample (1, i, -v);
    }
    return buffer;
}
} // namespace

TEST (AmpModelTests, FullScaleAtExtremeSettingsStaysFiniteBelowPoint6)
{
    // The seed is fixed and the standard defines this generator's output, so the same settings are
    // drawn on each platform. Adding or reordering pick calls changes all the draws after them.
    std::mt19937 random (2024);
    // Gives 0 to n - 1.
    const auto pick = [&random] (int n) { return (int) (random() % (unsigned) n); };

    std::vector<AmpSettings> extremes;
    AmpSettings lowest;
    lowest.driveDb = 0; lowest.supplyPercent = 65; lowest.bass = lowest.mid = lowest.treble = lowest.presence = 0;
    lowest.master = 0; lowest.sag = 0; lowest.bright = 0; lowest.fat = false; lowest.jack = 0; lowest.powerMaster = 0;
    AmpSettings highest;
    highest.driveDb = 36; highest.supplyPercent = 100; highest.bass = highest.mid = highest.treble = highest.presence = 1;
    highest.master = 1; highest.sag = 1; highest.midBoost = true; highest.bright = 2; highest.jack = 0; highest.powerMaster = 1;
    highest.bridge = true;
    extremes.push_back (lowest);
    extremes.push_back (highest);
    for (int n = 0; n < 40; ++n)
    {
        AmpSettings s;
        // Each continuous control goes to one of its two ends; the switches may take any of their
        // positions.
        s.driveDb = pick (2) ? 36.0f : 0.0f;
        s.supplyPercent = pick (2) ? 100.0f : 65.0f;
        s.bass = (float) pick (2); s.mid = (float) pick (2); s.treble = (float) pick (2); s.presence = (float) pick (2);
        s.master = (float) pick (2); s.sag = (float) pick (2);
        s.midBoost = pick (2) != 0; s.bright = pick (3); s.fat = pick (2) != 0; s.jack = pick (4);
        s.powerMaster = (float) pick (2); s.bridge = pick (2) != 0;
        extremes.push_back (s);
    }

    for (const double rate : { 44100.0, 96000.0 })
    {
        // One continuous run: every extreme in turn, so the glides between them run at full scale too.
        AmpRig rig (extremes.front(), rate, 256);
        // Highest peak over all the settings at this rate.
        double worst = 0.0;
        for (const auto& s : extremes)
        {
            // 0.2 s for each of the 42 settings, about 8.4 s in one run.
            auto buffer = fullScaleMaterial ((int) (0.2 * rate), rate);
            rig.render (buffer, s);
            // Comes before the peak, which could otherwise pass over a NaN.
            ASSERT_TRUE (allFinite (buffer));
            worst = std::max (worst, peakAll (buffer));
        }
        std::cout << rate << " worst peak " << worst << std::endl;
        EXPECT_LT (worst, 0.6) << rate;
    }
}

TEST (AmpModelTests, RecoversFromNonNumbersFedStraightIn)
{
    const double rate = 48000.0;
    AmpSettings s;
    // The reference gets the same sine without the bad samples and shows the level the damaged run
    // should return to.
    AmpRig rig (s, rate, 128), reference (s, rate, 128);
    auto buffer = makeSine (2, (int) rate, rate, 440.0, 0.3f);
    auto clean = buffer;
    // 50 samples on channel 0 alone, NaN at even and infinity at odd positions, so both kinds
    // reach the amp.
    for (int i = 9000; i < 9050; ++i)
        buffer.setSample (0, i, i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity());
    rig.render (buffer, s);
    reference.render (clean, s);
    // Covers the whole buffer, so nothing invalid may come out even while the bad samples go in.
    ASSERT_TRUE (allFinite (buffer));
    // The last half second, which starts about 0.31 s after the bad samples end.
    const int tail = (int) rate / 2;
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (toDb (rms (buffer.getReadPointer (ch), tail, (int) rate - tail)),
                     toDb (rms (clean.getReadPointer (ch), tail, (int) rate - tail)), 0.1);
}

TEST (AmpModelTests, ExpTanhMatchesTheLibrary)
{
    double worstDouble = 0.0, worstFloat = 0.0;
    // Covers -30 to 30 in steps of 0.0001, and with `tiny` the range of +/-0.0003 much more
    // finely. Near zero a tanh built from exponentials subtracts nearly equal numbers, which is
    // where relative accuracy is easily lost.
    for (int i = -300000; i <= 300000; ++i)
    {
        const double x = i * 1.0e-4;
        const double tiny = i * 1.0e-9;
        for (const double v : { x, tiny })
        {
            const double ref = std::tanh (v);
            // The error is relative, so a reference of zero has to be left out; zero is checked
            // exactly below.
            if (ref != 0.0)
                worstDouble = std::max (worstDouble, std::abs (tamborn64::tanhViaExp (v) - ref) / std::abs (ref));
            const float vf = (float) v;
            const float reff = std::tanh (vf);
            if (reff != 0.0f)
                worstFloat = std::max (worstFloat, (double) std::abs (tamborn64::tanhViaExp (vf) - reff) / std::abs (reff));
        }
    }
    EXPECT_LT (worstDouble, 1.0e-12);
    EXPECT_LT (worstFloat, 1.0e-6);
    EXPECT_EQ (tamborn64::tanhViaExp (0.0), 0.0);
    // Far out the result must be exactly 1 or -1, not merely close.
    EXPECT_EQ (tamborn64::tanhViaExp (100.0), 1.0);
    EXPECT_EQ (tamborn64::tanhViaExp (-100.0), -1.0);
}

TEST (AmpModelTests, FastCurvesRenderTheSameAsTheLibraryTanh)
{
    AmpSettings clean;
    // High gain with both volumes heard, so the curves are also compared well into saturation and
    // not just in their nearly straight part.
    AmpSettings driven;
    driven.driveDb = 36; driven.master = 1; driven.jack = 0; driven.bridge = true; driven.sag = 1;
    driven.supplyPercent = 65; driven.midBoost = true; driven.bright = 2;
    for (const auto& s : { clean, driven })
    {
        const double rate = 48000.0;
        AmpRig fast (s, rate), library (s, rate);
        // Set before the first render, so the two amps differ in nothing but the tanh they use
        // from the first sample on.
        library.amp.setUseLibraryTanh (true);
        auto input = makeSine (2, (int) (0.5 * rate), rate, 110.0, 0.5f);
        juce::Random random (5);
        // The right channel is the left plus noise of up to +/-0.1, so the two channels carry
        // different signals.
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (1, i, 0.2f * (random.nextFloat() - 0.5f) + input.getSample (0, i));
        auto a = input, b = input;
        fast.render (a, s);
        library.render (b, s);
        double worst = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                worst = std::max (worst, (double) std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
        // The difference is judged against the output's own peak: at a peak of 0.3 the limit of
        // one millionth allows 3e-7.
        const double scale = peakAll (b);
        // Rules out a pass, or a division by zero, from two silent outputs.
        ASSERT_GT (scale, 1.0e-2);
        std::cout << "fast vs library " << worst / scale << std::endl;
        EXPECT_LT (worst / scale, 1.0e-6);
    }
}

TEST (AmpModelTests, EmptyBlockLeavesTheSoundUnchanged)
{
    AmpSettings s;
    AmpRig a (s, 48000.0, 64), b (s, 48000.0, 64);
    auto first = makeSine (2, 1000, 48000.0, 300.0, 0.4f), firstB = first;
    a.render (first, s);
    b.render (firstB, s);

    // Two channels with no samples, as a host may send.
    juce::AudioBuffer<float> empty (2, 0);
    juce::dsp::AudioBlock<float> emptyBlock (empty);
    // Amp b gets the full start-of-block calls and an empty process; amp a gets neither.
    apply (b.amp, s);
    b.amp.process (emptyBlock);

    auto second = makeSine (2, 1000, 48000.0, 300.0, 0.4f), secondB = second;
    a.render (second, s);
    b.render (secondB, s);
    // Exact equality shows that neither the repeated setters nor the empty block moved any state
    // that can be heard.
    for (int i = 0; i < second.getNumSamples(); ++i)
        ASSERT_EQ (second.getSample (0, i), secondB.getSample (0, i)) << i;
}
