#include <gtest/gtest.h>

#include "dsp/amp/AmpTestSupport.h"
#include "TestHelpers.h"
#include "dsp/amp/AmpModel.h"
#include "dsp/amp/ShapingCurve.h"
#include "dsp/core/FastTanh.h"

#include <cmath>
#include <complex>
#include <random>

using namespace testhelpers;

namespace
{
using amptest::AmpSettings;
using amptest::apply;

struct AmpRig
{
    tamborn64::AmpModel amp;
    double sampleRate;
    int blockSize;

    // Prepared as the processor prepares it: the settings arrive after prepare.
    AmpRig (const AmpSettings& settings, double rate = 44100.0, int block = 128, int channels = 2)
        : sampleRate (rate), blockSize (block)
    {
        amp.prepare (rate, block, channels);
        apply (amp, settings);
    }

    // Renders in blocks; the settings are pushed before every block, as the processor does.
    void render (juce::AudioBuffer<float>& buffer, const AmpSettings& settings)
    {
        renderInBlocks (buffer, blockSize, [&] (juce::dsp::AudioBlock<float>& block)
        {
            apply (amp, settings);
            amp.process (block);
        });
    }
};

double levelDbAt (const juce::AudioBuffer<float>& buffer, int channel, int start, double rate, double hz)
{
    return toDb (goertzelMagnitude (buffer.getReadPointer (channel), start, buffer.getNumSamples() - start, rate, hz));
}

double peakAll (const juce::AudioBuffer<float>& buffer, int start = 0)
{
    double p = 0.0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        p = std::max (p, peak (buffer.getReadPointer (ch), start, buffer.getNumSamples() - start));
    return p;
}

// Group delay in samples of an impulse response at one frequency: Re(sum n h[n] e^-jwn / sum h[n] e^-jwn).
double groupDelaySamples (const float* h, int length, double sampleRate, double hz)
{
    const double w = 2.0 * pi * hz / sampleRate;
    std::complex<double> plain, weighted;
    for (int n = 0; n < length; ++n)
    {
        const auto e = std::polar ((double) h[n], -w * n);
        plain += e;
        weighted += (double) n * e;
    }
    return (weighted / plain).real();
}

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
    rig.render (buffer, on);
    EXPECT_EQ (peak (buffer.getReadPointer (2), 0, buffer.getNumSamples()), 0.0);
    EXPECT_GT (rms (buffer.getReadPointer (0), 1000, 1000), 1.0e-3);
    EXPECT_GT (rms (buffer.getReadPointer (1), 1000, 1000), 1.0e-3);
}

TEST (AmpModelTests, OffFreezesStateAndResumesWhereItStopped)
{
    // Two amps fed the same signal; one is switched off for a while in between, fed something else.
    AmpSettings on;
    AmpSettings off = on;
    off.enabled = false;
    AmpRig a (on, 48000.0, 64, 1), b (on, 48000.0, 64, 1);

    auto first = makeSine (1, 4800, 48000.0, 220.0, 0.3f);
    auto firstB = first;
    a.render (first, on);
    b.render (firstB, on);

    auto noise = makeSine (1, 3000, 48000.0, 3000.0, 0.9f);
    b.render (noise, off);

    auto second = makeSine (1, 4800, 48000.0, 330.0, 0.3f);
    auto secondB = second;
    a.render (second, on);
    b.render (secondB, on);
    for (int i = 0; i < second.getNumSamples(); ++i)
        ASSERT_EQ (second.getSample (0, i), secondB.getSample (0, i)) << i;
}

TEST (AmpModelTests, RenderedImpulseIsDelayedByTheReportedLatency)
{
    // The amp's circuit delays by a fixed time (so by twice the samples at twice the rate), the oversampler
    // by a fixed number of host samples. Group delays at 48 and 96 kHz separate the two.
    const auto groupDelayAt = [] (double rate, double hz)
    {
        AmpSettings s;
        AmpRig rig (s, rate, 256, 1);
        EXPECT_EQ ((int) std::ceil (rig.amp.getLatencySamples()), 5);
        // A quiet impulse keeps every stage in its linear range.
        auto buffer = makeImpulse (1, (int) rate / 2, 100, 1.0e-3f);
        rig.render (buffer, s);
        return groupDelaySamples (buffer.getReadPointer (0) + 100, buffer.getNumSamples() - 100, rate, hz);
    };
    // The same four-times polyphase IIR design on its own, as the yardstick at each frequency.
    const auto oversamplerGroupDelayAt = [] (double rate, double hz)
    {
        juce::dsp::Oversampling<float> oversampler (1, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        oversampler.initProcessing (256);
        oversampler.reset();
        auto buffer = makeImpulse (1, (int) rate / 2, 100, 1.0f);
        juce::dsp::AudioBlock<float> whole (buffer);
        for (size_t start = 0; start < whole.getNumSamples(); start += 256)
        {
            auto block = whole.getSubBlock (start, std::min<size_t> (256, whole.getNumSamples() - start));
            oversampler.processSamplesUp (block);
            oversampler.processSamplesDown (block);
        }
        return groupDelaySamples (buffer.getReadPointer (0) + 100, buffer.getNumSamples() - 100, rate, hz);
    };

    for (const double hz : { 1000.0, 2000.0, 4000.0 })
    {
        const double at48 = groupDelayAt (48000.0, hz), at96 = groupDelayAt (96000.0, hz);
        const double oversamplerDelay = 2.0 * at48 - at96;
        const double expected = 0.5 * (oversamplerGroupDelayAt (48000.0, hz) + oversamplerGroupDelayAt (96000.0, hz));
        // Each exp-mapped one-pole low-pass of the circuit runs half an oversampled period (1/8 host sample)
        // ahead of its analog model, which the separation counts with the oversampler: allow for four.
        EXPECT_NEAR (oversamplerDelay, expected, 0.5) << hz << " Hz";
        // What the host compensates is never less than the delay.
        EXPECT_LE (oversamplerDelay, 5.0) << hz << " Hz";
        EXPECT_EQ ((int) std::ceil (expected), 5) << hz << " Hz";
    }
}

TEST (AmpModelTests, SilenceInIsExactSilenceOut)
{
    for (const bool libraryTanh : { false, true })
    {
        AmpSettings s;
        AmpRig rig (s, 48000.0, 128);
        rig.amp.setUseLibraryTanh (libraryTanh);
        juce::AudioBuffer<float> buffer (2, 48000);
        buffer.clear();
        rig.render (buffer, s);
        EXPECT_EQ (peakAll (buffer), 0.0) << (libraryTanh ? "library" : "fast");
    }
}

TEST (AmpModelTests, BottomJackIsPaddedAndLowPassedAt1kHz)
{
    // At -40 dBFS the amp is close to linear, so the jack difference is the pad (-6.0 dB) plus the
    // 4400 Hz one-pole at the oversampled rate.
    const double rate = 44100.0;
    const double fs = 4.0 * rate;
    const double c = std::exp (-2.0 * pi * 4400.0 / fs);
    const std::complex<double> zInv = std::polar (1.0, -2.0 * pi * 1000.0 / fs);
    const double lowPassDb = toDb (std::abs ((1.0 - c) / (1.0 - c * zInv)));
    const double expected = toDb (std::pow (10.0, -0.3)) + lowPassDb;

    const auto measure = [&] (int jack)
    {
        AmpSettings s;
        s.jack = jack;
        AmpRig rig (s, rate);
        auto buffer = makeSine (1, (int) rate, rate, 1000.0, 0.01f);
        rig.render (buffer, s);
        return levelDbAt (buffer, 0, (int) rate / 2, rate, 1000.0);
    };

    const double top = measure (0), bottom = measure (1);
    EXPECT_NEAR (bottom - top, expected, 0.1);
    EXPECT_NEAR (bottom - top, -6.24, 0.1);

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
        auto buffer = makeSine (1, (int) rate, rate, 1000.0, 0.01f);
        rig.render (buffer, s);
        return levelDbAt (buffer, 0, (int) rate / 2, rate, 1000.0);
    };
    const double full = measure (1.0f), zero = measure (0.0f);
    EXPECT_NEAR (zero - full, -36.0, 0.1);
}

TEST (AmpModelTests, SilentWhenTheSelectedVolumeIsZeroAndBridgedOnlyWhenBothAre)
{
    // Channel I at volume 0 must be inaudible within 0.5 s; the louder Channel II and bridged settings leave
    // more of the power stage's slow average to decay, so they get a second.
    struct Case { int jack; bool bridge; float master; float driveDb; bool silent; double withinSeconds; };
    const Case cases[] = {
        { 0, false, 0.0f, 26.0f, true, 0.5 },
        { 1, false, 0.0f, 26.0f, true, 0.5 },
        { 2, false, 0.55f, 0.0f, true, 1.0 },
        { 3, false, 0.55f, 0.0f, true, 1.0 },
        { 2, false, 0.0f, 26.0f, false, 1.0 },
        { 0, true, 0.0f, 26.0f, false, 1.0 },
        { 1, true, 0.55f, 0.0f, false, 1.0 },
        { 0, true, 0.0f, 0.0f, true, 1.0 },
        { 3, true, 0.0f, 0.0f, true, 1.0 },
    };
    const double rate = 44100.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "jack " << c.jack << " bridge " << c.bridge << " master " << c.master
                                         << " drive " << c.driveDb);
        // Playing at -20 dBFS, then the volume turns while the guitar keeps playing.
        AmpSettings playing;
        playing.jack = c.jack;
        playing.bridge = c.bridge;
        AmpRig rig (playing, rate);
        auto warmUp = makeSine (1, (int) (0.3 * rate), rate, 220.0, 0.1f);
        rig.render (warmUp, playing);
        ASSERT_GT (peak (warmUp.getReadPointer (0), warmUp.getNumSamples() / 2, warmUp.getNumSamples() / 2), 1.0e-2);

        AmpSettings turned = playing;
        turned.master = c.master;
        turned.driveDb = c.driveDb;
        const int deadline = (int) (c.withinSeconds * rate);
        auto buffer = makeSine (1, deadline + (int) (0.1 * rate), rate, 220.0, 0.1f);
        rig.render (buffer, turned);
        EXPECT_EQ (rig.amp.getChannel (0).volumeNetwork.isSilent(), c.silent);
        const double after = peak (buffer.getReadPointer (0), deadline, buffer.getNumSamples() - deadline);
        if (c.silent)
            EXPECT_LT (toDb (after), -140.0);
        else
            EXPECT_GT (toDb (after), -60.0);
    }
}

TEST (AmpModelTests, SilencedAmpTailDecaysWithThePowerStageDroop)
{
    // Once the network is silent, what is left is the power stage's slow average (6e-5 per oversampled
    // sample) leaking out through the output coupling: an exponential with that time constant.
    for (const double rate : { 44100.0, 48000.0 })
    {
        AmpSettings playing;
        playing.jack = 0;
        AmpRig rig (playing, rate);
        auto warmUp = makeSine (1, (int) (0.3 * rate), rate, 220.0, 0.3f);
        rig.render (warmUp, playing);

        AmpSettings silent = playing;
        silent.master = 0.0f;
        auto buffer = makeSine (1, (int) (0.6 * rate), rate, 220.0, 0.3f);
        rig.render (buffer, silent);

        const double tau = 1.0 / (-std::log (1.0 - 6.0e-5) * 4.0 * rate);
        const int window = (int) (0.05 * rate);
        const double early = peak (buffer.getReadPointer (0), (int) (0.3 * rate), window);
        const double late = peak (buffer.getReadPointer (0), (int) (0.5 * rate), window);
        EXPECT_NEAR (toDb (late) - toDb (early), toDb (std::exp (-0.2 / tau)), 0.3) << rate;
    }
}

TEST (AmpModelTests, SagTimeConstantsAt176k4FollowTheSupply)
{
    const double fs = 176400.0;
    struct Case { float supplyPercent; double attackMs, releaseMs, lowPassHz; };
    for (const auto& c : { Case { 100.0f, 4.0, 180.0, 5.5 }, Case { 65.0f, 8.0, 400.0, 2.5 },
                           Case { 82.5f, 6.0, 290.0, 4.0 } })
    {
        AmpSettings s;
        s.supplyPercent = c.supplyPercent;
        AmpRig rig (s, 44100.0);
        ASSERT_EQ (rig.amp.getOversampledRate(), fs);
        EXPECT_NEAR (rig.amp.getSagAttack(), 1.0 - std::exp (-1.0 / (c.attackMs * 0.001 * fs)), 1.0e-6 * rig.amp.getSagAttack());
        EXPECT_NEAR (rig.amp.getSagRelease(), 1.0 - std::exp (-1.0 / (c.releaseMs * 0.001 * fs)), 1.0e-6 * rig.amp.getSagRelease());
        EXPECT_NEAR (rig.amp.getSupplyLowPass(), 1.0 - std::exp (-2.0 * pi * c.lowPassHz / fs), 1.0e-6 * rig.amp.getSupplyLowPass());
        EXPECT_NEAR (rig.amp.getSagDecay(), std::exp (-1.0 / (0.15 * fs)), 1.0e-7);

        // A supply change recomputes them at once.
        AmpSettings full = s;
        full.supplyPercent = 100.0f;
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
    buffer.clear();
    rig.render (buffer, s);

    for (size_t k = 0; k < 2; ++k)
    {
        const auto& c = rig.amp.getChannel (k);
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
        EXPECT_NEAR (rig.amp.getChannel (k).biasI.getReleaseCoeff(), releaseCoeff (0.022), 1.0e-12);
        EXPECT_NEAR (rig.amp.getChannel (k).biasII.getReleaseCoeff(), releaseCoeff (0.022), 1.0e-12);
        EXPECT_NEAR (rig.amp.getChannel (k).biasIII.getReleaseCoeff(), releaseCoeff (0.08), 1.0e-12);
    }
}

namespace
{
// Harsher than playing: a low sine, a square, white noise and DC steps, each a quarter of the buffer.
juce::AudioBuffer<float> fullScaleMaterial (int numSamples, double rate)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (99);
    const int quarter = numSamples / 4;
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
        buffer.setSample (1, i, -v);
    }
    return buffer;
}

// Full-scale playing: sines at 82, 440 and 2000 Hz and a 1 kHz square, each a quarter of the buffer.
juce::AudioBuffer<float> fullScalePlaying (int numSamples, double rate)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    const int quarter = numSamples / 4;
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / rate;
        float v;
        if (i < quarter)
            v = (float) std::sin (2.0 * pi * 82.0 * t);
        else if (i < 2 * quarter)
            v = (float) std::sin (2.0 * pi * 440.0 * t);
        else if (i < 3 * quarter)
            v = (float) std::sin (2.0 * pi * 2000.0 * t);
        else
            v = std::fmod (t * 1000.0, 1.0) < 0.5 ? 1.0f : -1.0f;
        buffer.setSample (0, i, v);
        buffer.setSample (1, i, -v);
    }
    return buffer;
}
} // namespace

TEST (AmpModelTests, FullScaleAtExtremeSettingsStaysFiniteBelowPoint6)
{
    // Every control at each end of its range in turn, the others at their defaults.
    std::vector<std::pair<std::string, AmpSettings>> extremes;
    const auto add = [&extremes] (const std::string& name, const std::function<void (AmpSettings&)>& change)
    {
        AmpSettings s;
        change (s);
        extremes.emplace_back (name, s);
    };
    for (const float end : { 0.0f, 1.0f })
    {
        const auto tag = std::string (end > 0 ? " max" : " min");
        add ("drive" + tag, [end] (AmpSettings& s) { s.driveDb = 36.0f * end; });
        add ("supply" + tag, [end] (AmpSettings& s) { s.supplyPercent = 65.0f + 35.0f * end; });
        add ("bass" + tag, [end] (AmpSettings& s) { s.bass = end; });
        add ("mid" + tag, [end] (AmpSettings& s) { s.mid = end; });
        add ("treble" + tag, [end] (AmpSettings& s) { s.treble = end; });
        add ("presence" + tag, [end] (AmpSettings& s) { s.presence = end; });
        add ("master" + tag, [end] (AmpSettings& s) { s.master = end; });
        add ("sag" + tag, [end] (AmpSettings& s) { s.sag = end; });
        add ("power master" + tag, [end] (AmpSettings& s) { s.powerMaster = end; });
        add ("mid boost" + tag, [end] (AmpSettings& s) { s.midBoost = end > 0; });
        add ("fat" + tag, [end] (AmpSettings& s) { s.fat = end > 0; });
        add ("bridge" + tag, [end] (AmpSettings& s) { s.bridge = end > 0; });
    }
    for (int position = 0; position < 3; ++position)
        add ("bright " + std::to_string (position), [position] (AmpSettings& s) { s.bright = position; });
    for (int jack = 0; jack < 4; ++jack)
        add ("jack " + std::to_string (jack), [jack] (AmpSettings& s) { s.jack = jack; });

    for (const double rate : { 44100.0, 96000.0 })
    {
        for (const auto& [name, s] : extremes)
        {
            AmpRig rig (s, rate, 256);
            auto buffer = fullScalePlaying ((int) (0.4 * rate), rate);
            rig.render (buffer, s);
            ASSERT_TRUE (allFinite (buffer)) << name;
            EXPECT_LT (peakAll (buffer), 0.6) << name << " at " << rate;
        }
    }
}

TEST (AmpModelTests, FullScaleAtEveryCornerStaysFiniteAndBounded)
{
    std::mt19937 random (2024);
    const auto pick = [&random] (int n) { return (int) (random() % (unsigned) n); };

    std::vector<AmpSettings> corners;
    for (int n = 0; n < 40; ++n)
    {
        AmpSettings s;
        s.driveDb = pick (2) ? 36.0f : 0.0f;
        s.supplyPercent = pick (2) ? 100.0f : 65.0f;
        s.bass = (float) pick (2); s.mid = (float) pick (2); s.treble = (float) pick (2); s.presence = (float) pick (2);
        s.master = (float) pick (2); s.sag = (float) pick (2);
        s.midBoost = pick (2) != 0; s.bright = pick (3); s.fat = pick (2) != 0; s.jack = pick (4);
        s.powerMaster = (float) pick (2); s.bridge = pick (2) != 0;
        corners.push_back (s);
    }

    for (const double rate : { 44100.0, 96000.0 })
    {
        // One continuous run through every corner, so the glides between them run at full scale too.
        AmpRig rig (corners.front(), rate, 256);
        double worst = 0.0;
        for (const auto& s : corners)
        {
            auto buffer = fullScaleMaterial ((int) (0.2 * rate), rate);
            rig.render (buffer, s);
            ASSERT_TRUE (allFinite (buffer));
            worst = std::max (worst, peakAll (buffer));
        }
        // The output transformer saturates below 1; its 12 Hz coupling can at most double a swing.
        EXPECT_LT (worst, 2.0) << rate;
    }
}

TEST (AmpModelTests, RecoversFromNonNumbersFedStraightIn)
{
    const double rate = 48000.0;
    AmpSettings s;
    AmpRig rig (s, rate, 128), reference (s, rate, 128);
    auto buffer = makeSine (2, (int) rate, rate, 440.0, 0.3f);
    auto clean = buffer;
    for (int i = 9000; i < 9050; ++i)
        buffer.setSample (0, i, i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity());
    rig.render (buffer, s);
    reference.render (clean, s);
    ASSERT_TRUE (allFinite (buffer));
    const int tail = (int) rate / 2;
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (toDb (rms (buffer.getReadPointer (ch), tail, (int) rate - tail)),
                     toDb (rms (clean.getReadPointer (ch), tail, (int) rate - tail)), 0.1);
}

TEST (AmpModelTests, ExpTanhMatchesTheLibrary)
{
    double worstDouble = 0.0, worstFloat = 0.0;
    for (int i = -300000; i <= 300000; ++i)
    {
        const double x = i * 1.0e-4;
        const double tiny = i * 1.0e-9;
        for (const double v : { x, tiny })
        {
            const double ref = std::tanh (v);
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
    EXPECT_EQ (tamborn64::tanhViaExp (100.0), 1.0);
    EXPECT_EQ (tamborn64::tanhViaExp (-100.0), -1.0);
    EXPECT_TRUE (std::isnan (tamborn64::tanhViaExp (std::numeric_limits<double>::quiet_NaN())));
}

TEST (AmpModelTests, FastCurvesRenderSinesLikeTheLibraryTanhWithinA24BitDitheredInput)
{
    // The fast curves differ from the library's tanh in the last bits; the amp's gain then carries such a
    // difference along just as it carries the rounding of its input. So the fast render may differ from the
    // plain one by no more (RMS) than a 24-bit dithered input changes the plain render.
    AmpSettings clean;
    clean.driveDb = 10; clean.master = 0.3f;
    AmpSettings defaults;
    AmpSettings driven;
    driven.driveDb = 36; driven.master = 1; driven.jack = 0; driven.bridge = true; driven.sag = 1;
    driven.supplyPercent = 65; driven.midBoost = true; driven.bright = 2;
    for (const auto& s : { clean, defaults, driven })
    {
        for (const int channels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << "drive " << s.driveDb << ", " << channels << " channels");
            const double rate = 48000.0;
            AmpRig fast (s, rate, 128, channels), library (s, rate, 128, channels), dithered (s, rate, 128, channels);
            library.amp.setUseLibraryTanh (true);
            dithered.amp.setUseLibraryTanh (true);

            auto input = makeSine (channels, (int) (0.5 * rate), rate, 110.0, 0.5f);
            juce::Random random (5);
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (channels - 1, i, 0.2f * (random.nextFloat() - 0.5f) + input.getSample (0, i));
            auto ditheredInput = ditheredTo24Bits (input, 9);

            auto a = input, b = input;
            fast.render (a, s);
            library.render (b, s);
            dithered.render (ditheredInput, s);

            ASSERT_GT (peakAll (b), 1.0e-3);
            const double fastDifference = rmsDifference (a, b);
            const double ditherDifference = rmsDifference (ditheredInput, b);
            EXPECT_GT (fastDifference, 0.0); // the fast form really ran
            std::printf ("sine, drive %g, %d channels: RMS(fast - plain) %.3g, RMS(dithered - plain) %.3g\n", s.driveDb,
                         channels, fastDifference, ditherDifference);
            EXPECT_LE (fastDifference, ditherDifference);
        }
    }
}

TEST (AmpModelTests, EmptyBlockLeavesTheSoundUnchanged)
{
    AmpSettings s;
    AmpRig a (s, 48000.0, 64), b (s, 48000.0, 64);
    auto first = makeSine (2, 1000, 48000.0, 300.0, 0.4f), firstB = first;
    a.render (first, s);
    b.render (firstB, s);

    juce::AudioBuffer<float> empty (2, 0);
    juce::dsp::AudioBlock<float> emptyBlock (empty);
    apply (b.amp, s);
    b.amp.process (emptyBlock);

    auto second = makeSine (2, 1000, 48000.0, 300.0, 0.4f), secondB = second;
    a.render (second, s);
    b.render (secondB, s);
    for (int i = 0; i < second.getNumSamples(); ++i)
        ASSERT_EQ (second.getSample (0, i), secondB.getSample (0, i)) << i;
}

TEST (AmpModelTests, OutputDoesNotDependOnTheBlockSizeWhileNothingMoves)
{
    // Also from the very first block: playback starts at the settings, not with a glide towards them.
    // (The oversampler flushes its states below 1e-8 at the end of each block, hence the tolerance.)
    AmpSettings s;
    const double rate = 48000.0;
    auto reference = makeSine (2, (int) (0.3 * rate), rate, 196.0, 0.4f);
    const auto input = reference;
    AmpRig whole (s, rate, 512);
    whole.render (reference, s);
    for (const int block : { 1, 37, 128 })
    {
        AmpRig rig (s, rate, 512);
        auto buffer = input;
        renderInBlocks (buffer, block, [&] (juce::dsp::AudioBlock<float>& b)
        {
            apply (rig.amp, s);
            rig.amp.process (b);
        });
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_NEAR (buffer.getSample (ch, i), reference.getSample (ch, i), 1.0e-6) << block << " " << ch << " " << i;
    }
}

TEST (AmpModelTests, EachStereoChannelSoundsAsTheSameAmpInMono)
{
    // The channels share only their settings: a stereo amp is two mono amps, whether its two inputs are the
    // same (computed once) or part company half-way through.
    AmpSettings s;
    const double rate = 48000.0;
    const int length = (int) (0.4 * rate);
    for (const int splitAt : { length, length / 2, 0 })
    {
        juce::AudioBuffer<float> input (2, length);
        juce::Random random (11);
        for (int i = 0; i < length; ++i)
        {
            const auto v = 0.4f * (float) std::sin (2.0 * pi * 147.0 * i / rate);
            input.setSample (0, i, v);
            input.setSample (1, i, i < splitAt ? v : v + 0.05f * (random.nextFloat() - 0.5f));
        }
        AmpRig stereo (s, rate, 128, 2);
        auto both = input;
        stereo.render (both, s);
        for (int ch = 0; ch < 2; ++ch)
        {
            AmpRig mono (s, rate, 128, 1);
            juce::AudioBuffer<float> one (1, length);
            one.copyFrom (0, 0, input, ch, 0, length);
            mono.render (one, s);
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (both.getSample (ch, i), one.getSample (0, i)) << "split " << splitAt << " channel " << ch << " sample " << i;
        }
    }
}

TEST (AmpModelTests, SecondChannelThatSitsOutBlocksResumesAsTheSameAmpInMono)
{
    // Both channels start identical (computed once); then two blocks reach the amp with channel 0 only.
    // Channel 1 must resume exactly where its own history left it, like a mono amp that never saw those
    // blocks, and channel 0 must be a mono amp that saw them all.
    AmpSettings s;
    const double rate = 48000.0;
    constexpr int block = 128, numBlocks = 40, firstOut = 12, lastOut = 13;
    const int length = block * numBlocks;
    juce::AudioBuffer<float> input (2, length);
    juce::Random random (5);
    for (int i = 0; i < length; ++i)
    {
        const auto v = 0.4f * (float) std::sin (2.0 * pi * 196.0 * i / rate) + 0.02f * (random.nextFloat() - 0.5f);
        input.setSample (0, i, v);
        input.setSample (1, i, i < 20 * block ? v : -v);
    }

    AmpRig stereo (s, rate, block, 2);
    auto both = input;
    for (int k = 0; k < numBlocks; ++k)
    {
        const size_t channels = k >= firstOut && k <= lastOut ? 1 : 2;
        auto audio = juce::dsp::AudioBlock<float> (both).getSubBlock ((size_t) (k * block), block).getSubsetChannelBlock (0, channels);
        apply (stereo.amp, s);
        stereo.amp.process (audio);
    }

    AmpRig mono0 (s, rate, block, 1), mono1 (s, rate, block, 1);
    juce::AudioBuffer<float> one0 (1, length), one1 (1, length - 2 * block);
    one0.copyFrom (0, 0, input, 0, 0, length);
    one1.copyFrom (0, 0, input, 1, 0, firstOut * block);
    one1.copyFrom (0, firstOut * block, input, 1, (lastOut + 1) * block, length - (lastOut + 1) * block);
    mono0.render (one0, s);
    mono1.render (one1, s);

    for (int i = 0; i < length; ++i)
        ASSERT_EQ (both.getSample (0, i), one0.getSample (0, i)) << "channel 0 sample " << i;
    for (int i = 0; i < length; ++i)
    {
        const int k = i / block;
        if (k >= firstOut && k <= lastOut)
            continue;
        const int j = k > lastOut ? i - 2 * block : i;
        ASSERT_EQ (both.getSample (1, i), one1.getSample (0, j)) << "channel 1 sample " << i;
    }
}

TEST (AmpModelTests, RationalTanhMatchesTheLibrary)
{
    double worstDouble = 0.0;
    int floatMismatches = 0, floatCount = 0;
    float worstFloatUlps = 0.0f;
    for (int i = -400000; i <= 400000; ++i)
    {
        const double x = i * 1.0e-4;
        const double tiny = i * 1.0e-9;
        for (const double v : { x, tiny })
        {
            const double ref = std::tanh (v);
            if (ref != 0.0)
                worstDouble = std::max (worstDouble, std::abs (tamborn64::tanhRational (v) - ref) / std::abs (ref));
            // The single-precision form must round to what the library's double tanh rounds to.
            const float vf = (float) v;
            const float reff = (float) std::tanh ((double) vf);
            const float fast = tamborn64::tanhRational (vf);
            ++floatCount;
            if (fast != reff)
            {
                ++floatMismatches;
                const float ulp = std::nextafter (std::abs (reff), 2.0f) - std::abs (reff);
                worstFloatUlps = std::max (worstFloatUlps, std::abs (fast - reff) / ulp);
            }
        }
    }
    EXPECT_LT (worstDouble, 1.0e-12);
    EXPECT_LE (worstFloatUlps, 1.0f);
    EXPECT_LT (floatMismatches, floatCount / 10000);
    EXPECT_EQ (tamborn64::tanhRational (0.0), 0.0);
    EXPECT_NEAR (tamborn64::tanhRational (100.0), 1.0, 1.0e-13);
    EXPECT_NEAR (tamborn64::tanhRational (-1.0e300), -1.0, 1.0e-13);
    EXPECT_EQ (tamborn64::tanhRational (40.0f), 1.0f);
    EXPECT_EQ (tamborn64::tanhRational (-40.0f), -1.0f);
    EXPECT_TRUE (std::isnan (tamborn64::tanhRational (std::numeric_limits<double>::quiet_NaN())));
}

TEST (AmpModelTests, ShortRationalTanhIsWithin1e10OfTheLibrary)
{
    double worst = 0.0;
    for (int i = -400000; i <= 400000; ++i)
        for (const double v : { i * 5.0e-5, i * 1.0e-9, i * 1.0e-14 })
        {
            const double ref = std::tanh (v);
            if (ref != 0.0)
                worst = std::max (worst, std::abs (tamborn64::tanhRationalShort (v) - ref) / std::abs (ref));
        }
    EXPECT_LT (worst, 1.1e-10);
    EXPECT_GT (worst, 1.0e-12); // really the short fit, not the long one
    EXPECT_EQ (tamborn64::tanhRationalShort (0.0), 0.0);
    EXPECT_NEAR (tamborn64::tanhRationalShort (100.0), 1.0, 1.1e-10);
    EXPECT_NEAR (tamborn64::tanhRationalShort (-1.0e300), -1.0, 1.1e-10);
    EXPECT_TRUE (std::isnan (tamborn64::tanhRationalShort (std::numeric_limits<double>::quiet_NaN())));
}

TEST (AmpModelTests, ShorterRationalFitsStayWithinTheirBoundsOfTheLibrary)
{
    // Each fit against the library's tanh over its range, and what it returns beyond.
    struct Case
    {
        const char* name;
        double (*curve) (double);
        double limit, bound;
        bool singlePrecision; // compared with the library's tanh of the input rounded to single precision
    };
    const Case cases[] = {
        { "triode", [] (double x) { return tamborn64::tanhRationalTriode (x); }, 16.0, 4.3e-13, false },
        { "single", [] (double x) { return (double) tamborn64::tanhRationalSingle ((float) x); }, 9.5, 6.0e-8, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        double worst = 0.0;
        for (int i = -400000; i <= 400000; ++i)
            for (const double v : { i * c.limit / 400000.0, i * 1.0e-9, i * 1.0e-14 })
            {
                const double x = c.singlePrecision ? (double) (float) v : v;
                const double ref = std::tanh (x);
                if (ref != 0.0)
                    worst = std::max (worst, std::abs (c.curve (x) - ref) / std::abs (ref));
            }
        EXPECT_LT (worst, c.bound);
        EXPECT_EQ (c.curve (0.0), 0.0);
        EXPECT_NEAR (c.curve (1.0e300), std::tanh (c.limit), c.bound);
        EXPECT_NEAR (c.curve (-1.0e300), -std::tanh (c.limit), c.bound);
        EXPECT_TRUE (std::isnan (c.curve (std::numeric_limits<double>::quiet_NaN())));
    }

    // The single-precision fit rounds as the library's double tanh rounds almost everywhere.
    int mismatches = 0, count = 0;
    for (int i = -400000; i <= 400000; ++i, ++count)
    {
        const float x = (float) (i * 3.0e-5);
        mismatches += tamborn64::tanhRationalSingle (x) != (float) std::tanh ((double) x) ? 1 : 0;
    }
    EXPECT_LT (mismatches, count / 1000);
}

TEST (AmpModelTests, ShapingCurveFollowsTheTwoTanhFormulaOverItsRange)
{
    // The power stage's shaping as one curve against the formula with the library's tanh, worked out here
    // again, wherever z = 1.35 tanh(...) can be; the curve keeps d(0) = 0 and holds its end value beyond.
    const auto formula = [] (double z)
    {
        const double t = std::tanh (0.1);
        return (std::tanh (0.85 * z + 0.15 * (z - 0.42 * std::tanh (z / 0.42)) + 0.1) - t) / (1.0 + t);
    };
    double worst = 0.0;
    for (int i = -270000; i <= 270000; ++i)
    {
        const double z = i * 5.0e-6;
        if (std::abs (z) > 1.0e-3) // nearer 0 the formula itself cancels
            worst = std::max (worst, std::abs (tamborn64::shaping::curve (z) - formula (z)) / std::abs (formula (z)));
    }
    EXPECT_LT (worst, 3.0e-11);
    EXPECT_EQ (tamborn64::shaping::curve (0.0), 0.0);
    // The slope at 0: the inner curve's term cancels there, leaving 0.85 tanh'(0.1) / (1 + tanh 0.1).
    const double slope = 0.85 * (1.0 - std::tanh (0.1) * std::tanh (0.1)) / (1.0 + std::tanh (0.1));
    EXPECT_NEAR (tamborn64::shaping::curve (1.0e-9) / 1.0e-9, slope, 1.0e-9);
    EXPECT_NEAR (tamborn64::shaping::curve (5.0), formula (1.35), 1.0e-10);
    EXPECT_NEAR (tamborn64::shaping::curve (-5.0), formula (-1.35), 1.0e-10);
    EXPECT_TRUE (std::isnan (tamborn64::shaping::curve (std::numeric_limits<double>::quiet_NaN())));
}

TEST (AmpModelTests, FastCurvesRenderGuitarLikeTheLibraryTanhWithinA24BitDitheredInput)
{
    // Three seconds of plucked notes (decaying harmonics, a little pick noise) through the fast and the plain
    // curves, at a clean, the default and a driven setting, mono and with two different stereo channels: the
    // fast render may differ from the plain one by no more (RMS) than a 24-bit dithered input changes it.
    const double rate = 48000.0;
    const int length = (int) (3.0 * rate);
    amptest::PluckedNotes notes;
    notes.notesPerChannel = 12;
    notes.channelDelay = 97;
    notes.noteStep = 1;
    notes.seed = 23;
    const auto guitar = [&] (int channels) { return amptest::pluckedNotes (channels, length, rate, notes); };

    AmpSettings clean;
    clean.driveDb = 8; clean.master = 0.25f; clean.bright = 0; clean.fat = false; clean.jack = 0;
    AmpSettings defaults;
    AmpSettings driven;
    driven.driveDb = 36; driven.master = 1; driven.jack = 2; driven.bridge = true; driven.sag = 1;
    driven.supplyPercent = 65; driven.midBoost = true; driven.bright = 2; driven.presence = 1; driven.bass = 1;
    for (const auto& s : { clean, defaults, driven })
        for (const int channels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << "drive " << s.driveDb << ", " << channels << " channels");
            AmpRig fast (s, rate, 128, channels), library (s, rate, 128, channels), dithered (s, rate, 128, channels);
            library.amp.setUseLibraryTanh (true);
            dithered.amp.setUseLibraryTanh (true);
            auto a = guitar (channels), b = a;
            auto c = ditheredTo24Bits (a, 31);
            fast.render (a, s);
            library.render (b, s);
            dithered.render (c, s);
            ASSERT_GT (peakAll (b), 1.0e-3);
            const double fastDifference = rmsDifference (a, b);
            const double ditherDifference = rmsDifference (c, b);
            std::printf ("drive %g, %d channels: RMS(fast - plain) %.3g, RMS(dithered - plain) %.3g\n", s.driveDb,
                         channels, fastDifference, ditherDifference);
            EXPECT_LE (fastDifference, ditherDifference);
        }
}
