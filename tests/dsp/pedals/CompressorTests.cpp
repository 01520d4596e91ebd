#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "dsp/pedals/Compressor.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <cmath>

using namespace testhelpers;

namespace
{
constexpr double rate = 48000.0;

struct Settings
{
    float thresholdDb = -18.0f, ratio = 4.0f, attackMs = 10.0f, releaseMs = 120.0f, makeupDb = 0.0f;
};

// Prepared already switched on, so no fade-in precedes the measurement.
tamborn64::Compressor makeCompressor (Settings s, double sampleRate = rate, bool on = true)
{
    tamborn64::Compressor c;
    c.setEnabled (on);
    c.setParameters (s.thresholdDb, s.ratio, s.attackMs, s.releaseMs, s.makeupDb);
    c.prepare ({ sampleRate, 512, 2 });
    return c;
}

void render (tamborn64::Compressor& c, juce::AudioBuffer<float>& buffer, int blockSize = 256)
{
    renderInBlocks (buffer, blockSize, [&c] (juce::dsp::AudioBlock<float>& block)
    {
        c.process (juce::dsp::ProcessContextReplacing<float> (block));
    });
}

juce::AudioBuffer<float> makeDc (int channels, int samples, float value)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, samples);
    return b;
}

float dbfs (double db) { return (float) std::pow (10.0, db / 20.0); }

double gainDbAt (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& in, int ch, int i)
{
    return 20.0 * std::log10 ((double) out.getSample (ch, i) / in.getSample (ch, i));
}

// Processor with only the dynamics and pedals of interest in play, stereo input kept stereo.
std::unique_ptr<Tamborn64AudioProcessor> makeQuietProcessor()
{
    auto p = makePreparedProcessor (2, rate, 256);
    for (auto* id : { "phaserEnabled", "flangerEnabled", "eqEnabled", "echoEnabled", "variacEnabled", "cabinetRoomChoice", "inputSource" })
        setPlain (*p, id, 0.0f);
    return p;
}
} // namespace

TEST (CompressorTests, StaticCurveWithDcFollowsTheSoftKnee)
{
    // Threshold -18 dB, ratio 4 unless stated: below T - 3 dB untouched; inside the 6 dB knee
    // (1/R - 1)(d + 3)^2 / 12; above, T + d / R. Values worked out by hand.
    struct Case { double inDb; double outDb; Settings s; };
    const Case cases[] = {
        { -6.0, -15.0, {} },
        { -18.0, -18.5625, {} },
        { -21.0, -21.0, {} },            // 2d = -6: the knee formula, zero reduction
        { -15.0, -17.25, {} },           // 2d = +6: knee and line meet, (-3/4) 36 / 12
        { -19.5, -19.640625, {} },       // d = -1.5: (-3/4) 2.25 / 12
        { -40.0, -40.0, {} },
        { 0.0, -13.5, {} },
        { 0.0, -0.375, { 0.0f, 2.0f } }, // threshold 0, full scale: inside the knee, (-1/2) 9 / 12
        { -6.0, -6.0, { -40.0f, 1.0f } }, // ratio 1: no reduction at all
        { -6.0, 6.0, { -40.0f, 1.0f, 10.0f, 120.0f, 12.0f } }, // ratio 1 with make-up: make-up only
        { -6.0, -16.0, { -30.0f, 20.0f, 10.0f, 120.0f, 12.8f } }, // -30 + 24/20 + 12.8
    };
    for (const auto& c : cases)
    {
        auto comp = makeCompressor (c.s);
        const auto in = makeDc (2, 48000, dbfs (c.inDb));
        auto out = in;
        render (comp, out);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (gainDbAt (out, in, ch, 47999) + c.inDb, c.outDb, 1.0e-3) << c.inDb << " dBFS in";
    }
}

TEST (CompressorTests, AttackAndReleaseMoveTheGainInDbWithTheirTimeConstants)
{
    // A step into -6 dBFS asks for -9 dB; after n samples the gain is -9 (1 - c^n), c = exp(-1/(ms rate)).
    struct Case { double sampleRate; float attackMs; int samples; double expectedDb; };
    const Case cases[] = {
        { 48000.0, 10.0f, 480, -5.689 },                                   // one time constant
        { 48000.0, 10.0f, 1, -9.0 * (1.0 - std::exp (-1.0 / 480.0)) },
        { 44100.0, 0.1f, 1, -9.0 * (1.0 - 0.797) },                         // c = exp(-1/4.41) = 0.797
    };
    for (const auto& c : cases)
    {
        auto comp = makeCompressor ({ -18.0f, 4.0f, c.attackMs, 120.0f, 0.0f }, c.sampleRate);
        const auto in = makeDc (2, c.samples, dbfs (-6.0));
        auto out = in;
        render (comp, out);
        EXPECT_NEAR (gainDbAt (out, in, 0, c.samples - 1), c.expectedDb, 2.0e-3) << c.sampleRate << " Hz, " << c.attackMs << " ms";
    }

    // Release: settled at -9 dB, then the level drops below the knee; after 120 ms the reduction is -9/e.
    auto comp = makeCompressor ({});
    auto loud = makeDc (2, 48000, dbfs (-6.0));
    render (comp, loud);
    const auto quiet = makeDc (2, 5760, dbfs (-40.0));
    auto out = quiet;
    render (comp, out);
    EXPECT_NEAR (gainDbAt (out, quiet, 0, 5759), -9.0 * std::exp (-1.0), 2.0e-3);
}

TEST (CompressorTests, StereoDetectionLinksBothChannels)
{
    // The louder channel sets one gain for both: left -6 dBFS asks for -9 dB, the quiet right channel
    // (-30 dBFS, far below the knee) takes the same -9 dB. A third and fourth channel pass untouched.
    auto comp = makeCompressor ({});
    juce::AudioBuffer<float> in (4, 48000);
    juce::FloatVectorOperations::fill (in.getWritePointer (0), dbfs (-6.0), 48000);
    juce::FloatVectorOperations::fill (in.getWritePointer (1), -dbfs (-30.0), 48000);
    juce::FloatVectorOperations::fill (in.getWritePointer (2), 0.9f, 48000);
    juce::FloatVectorOperations::fill (in.getWritePointer (3), -0.9f, 48000);
    auto out = in;
    render (comp, out);
    EXPECT_NEAR (gainDbAt (out, in, 0, 47999), -9.0, 1.0e-3);
    EXPECT_NEAR (gainDbAt (out, in, 1, 47999), -9.0, 1.0e-3);
    for (int ch = 2; ch < 4; ++ch)
        for (int i = 0; i < 48000; ++i)
            ASSERT_EQ (out.getSample (ch, i), in.getSample (ch, i));

    // Swapping which side is loud changes nothing: the detector takes the larger magnitude.
    auto swapped = makeCompressor ({});
    juce::AudioBuffer<float> in2 (2, 48000);
    in2.copyFrom (0, 0, in, 1, 0, 48000);
    in2.copyFrom (1, 0, in, 0, 0, 48000);
    render (swapped, in2);
    EXPECT_EQ (in2.getSample (0, 47999), out.getSample (1, 47999));
    EXPECT_EQ (in2.getSample (1, 47999), out.getSample (0, 47999));

    // A mono block is compressed on its own level.
    auto mono = makeCompressor ({});
    juce::AudioBuffer<float> single (1, 48000);
    juce::FloatVectorOperations::fill (single.getWritePointer (0), dbfs (-6.0), 48000);
    const auto dry = single;
    render (mono, single);
    EXPECT_NEAR (gainDbAt (single, dry, 0, 47999), -9.0, 1.0e-3);
}

TEST (CompressorTests, MakeupGlidesLinearlyOver20ms)
{
    // Ratio 1 leaves only the make-up: 0 dB to +24 dB (x15.849) as a straight line over 960 samples.
    auto comp = makeCompressor ({ -18.0f, 1.0f, 10.0f, 120.0f, 0.0f });
    comp.setParameters (-18.0f, 1.0f, 10.0f, 120.0f, 24.0f);
    const auto in = makeDc (2, 1200, 0.01f);
    auto out = in;
    renderInBlocks (out, 64, [&] (juce::dsp::AudioBlock<float>& b)
    {
        // Repeating the same target every block must not restart the ramp.
        comp.setParameters (-18.0f, 1.0f, 10.0f, 120.0f, 24.0f);
        comp.process (juce::dsp::ProcessContextReplacing<float> (b));
    });
    const double target = std::pow (10.0, 24.0 / 20.0);
    for (int i : { 0, 239, 479, 958 })
        EXPECT_NEAR (out.getSample (0, i) / 0.01, 1.0 + (target - 1.0) * (i + 1) / 960.0, 1.0e-3) << i;
    EXPECT_NEAR (out.getSample (0, 959) / 0.01, 15.849, 1.0e-3);
    EXPECT_NEAR (out.getSample (1, 1199) / 0.01, 15.849, 1.0e-3);
}

TEST (CompressorTests, SwitchingOffReturnsToDryWithin10msAndOnFadesIn)
{
    struct Case { double sampleRate; int fadeSamples; };
    for (auto c : { Case { 48000.0, 480 }, Case { 44100.0, 441 }, Case { 96000.0, 960 } })
    {
        auto comp = makeCompressor ({ -40.0f, 10.0f, 1.0f, 200.0f, 6.0f }, c.sampleRate);
        const int n = 9600, switchAt = 4800;
        const auto input = makeSine (2, n, c.sampleRate, 440.0, 0.5f);
        auto buffer = input;
        int position = 0;
        renderInBlocks (buffer, 96, [&] (juce::dsp::AudioBlock<float>& b)
        {
            if (position == switchAt)
                comp.setEnabled (false);
            position += (int) b.getNumSamples();
            comp.process (juce::dsp::ProcessContextReplacing<float> (b));
        });
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_NE (buffer.getSample (ch, switchAt + c.fadeSamples - 2), input.getSample (ch, switchAt + c.fadeSamples - 2));
            for (int i = switchAt + c.fadeSamples - 1; i < n; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << c.sampleRate << " Hz, sample " << i;
        }
    }

    // Switched on from off: the factor moves from 1 to the compressed gain along (k + 1) / 480. With DC
    // far above the knee the reduction arrives at once with a 0.1 ms attack, so the fade is the only ramp.
    tamborn64::Compressor comp;
    comp.setParameters (-30.0f, 20.0f, 0.1f, 2000.0f, 0.0f);
    comp.prepare ({ rate, 512, 2 });
    comp.setEnabled (true);
    const auto in = makeDc (2, 1000, dbfs (-6.0));
    auto out = in;
    render (comp, out);
    const double compressed = std::pow (10.0, (-30.0 + 24.0 / 20.0 + 6.0) / 20.0);
    for (int k : { 239, 479, 999 })
    {
        const double fade = std::min (1.0, (k + 1) / 480.0);
        EXPECT_NEAR (out.getSample (0, k) / in.getSample (0, k), 1.0 + (compressed - 1.0) * fade, 2.0e-3) << k;
    }
}

TEST (CompressorTests, NonFiniteParametersKeepTheLastSettingsAndRangesClamp)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const auto in = makeDc (2, 24000, dbfs (-6.0));

    auto reference = makeCompressor ({ -24.0f, 6.0f, 5.0f, 300.0f, 3.0f });
    auto expected = in;
    render (reference, expected);

    auto comp = makeCompressor ({ -24.0f, 6.0f, 5.0f, 300.0f, 3.0f });
    comp.setParameters (nan, inf, -inf, nan, nan);
    auto out = in;
    render (comp, out);
    for (int i = 0; i < 24000; ++i)
        ASSERT_EQ (out.getSample (0, i), expected.getSample (0, i)) << i;

    // Threshold -90 acts as -60, ratio 50 as 20, make-up +40 as +24: -60 + 54/20 + 24 = -33.3 dB.
    auto wide = makeCompressor ({ -90.0f, 50.0f, 10.0f, 120.0f, 40.0f });
    auto clamped = in;
    render (wide, clamped);
    EXPECT_NEAR (gainDbAt (clamped, in, 0, 23999) - 6.0, -33.3, 1.0e-3);
}

TEST (CompressorTests, SilenceLeavesTheGainAtUnity)
{
    // Silence reads as -120 dB: no reduction, and with 0 dB make-up the block comes back bit for bit.
    auto comp = makeCompressor ({ -60.0f, 20.0f, 0.1f, 5.0f, 0.0f });
    juce::AudioBuffer<float> buffer (2, 4800);
    buffer.clear();
    buffer.setSample (0, 2400, 1.0e-4f); // one tick at -80 dBFS, far below the -63 dB knee
    const auto dry = buffer;
    render (comp, buffer);
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (buffer.getSample (0, i), dry.getSample (0, i));
}

TEST (CompressorTests, PreCompressorInTheProcessorActsOnTheInputWithItsParameters)
{
    // With nothing before it in play, the processor's output for x equals its output, pre-compressor
    // off, for the unit's own rendering of x.
    auto withComp = makeQuietProcessor();
    auto withoutComp = makeQuietProcessor();
    const std::pair<const char*, float> settings[] = { { "preCompThreshold", -36.0f }, { "preCompRatio", 8.0f },
        { "preCompAttack", 2.0f }, { "preCompRelease", 60.0f }, { "preCompMakeup", 9.0f } };
    for (auto* p : { withComp.get(), withoutComp.get() })
    {
        for (const auto& s : settings)
            setPlain (*p, s.first, s.second);
        p->reset();
    }
    setPlain (*withComp, "preCompEnabled", 1.0f);

    // As in the processor: prepared at the default settings, then handed the new ones.
    tamborn64::Compressor comp;
    comp.prepare ({ rate, 256, 2 });
    comp.setEnabled (true);
    comp.setParameters (-36.0f, 8.0f, 2.0f, 60.0f, 9.0f);

    auto input = makeSine (2, 24000, rate, 220.0, 0.5f);
    for (int i = 0; i < 24000; ++i)
        input.setSample (1, i, 0.3f * input.getSample (1, i) * (i < 12000 ? 1.0f : 0.1f));
    auto compressed = input;
    render (comp, compressed, 256);

    auto a = input;
    processInBlocks (*withComp, a, 256);
    auto b = compressed;
    processInBlocks (*withoutComp, b, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 24000; ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << ch << ", " << i;
}

TEST (CompressorTests, PostCompressorInTheProcessorSwitchesBackToTheUncompressedOutput)
{
    // Two processors fed alike; one has the post-compressor on for 0.2 s and then off. From 480 samples
    // after the switch its output is bit-identical to the other's, and while on it is clearly quieter.
    auto switched = makeQuietProcessor();
    auto never = makeQuietProcessor();
    for (auto* p : { switched.get(), never.get() })
    {
        setPlain (*p, "postCompThreshold", -40.0f);
        setPlain (*p, "postCompRatio", 10.0f);
        p->reset();
    }
    setPlain (*switched, "postCompEnabled", 1.0f);

    const int block = 96, switchAt = 9600, n = 19200;
    const auto input = makeSine (2, n, rate, 330.0, 0.5f);
    auto a = input, b = input;
    processInBlocks (*never, b, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < n; start += block)
    {
        if (start == switchAt)
            setPlain (*switched, "postCompEnabled", 0.0f);
        juce::AudioBuffer<float> view (a.getArrayOfWritePointers(), 2, start, block);
        switched->processBlock (view, midi);
    }

    EXPECT_LT (rms (a.getReadPointer (0), switchAt - 4800, 4800), 0.5 * rms (b.getReadPointer (0), switchAt - 4800, 4800));
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NE (a.getSample (ch, switchAt + 478), b.getSample (ch, switchAt + 478));
        for (int i = switchAt + 479; i < n; ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << ch << ", " << i;
    }
}

TEST (CompressorTests, OutputDoesNotDependOnTheBlockSize)
{
    // A burst and a quiet tail, switched on from off: every block partition gives the same samples.
    auto input = makeSine (2, 12000, rate, 523.0, 0.8f);
    for (int i = 6000; i < 12000; ++i)
        for (int ch = 0; ch < 2; ++ch)
            input.setSample (ch, i, 0.05f * input.getSample (ch, i));
    std::vector<juce::AudioBuffer<float>> outputs;
    for (int blockSize : { 1, 37, 64, 512 })
    {
        tamborn64::Compressor comp;
        comp.prepare ({ rate, 512, 2 });
        comp.setEnabled (true);
        comp.setParameters (-30.0f, 6.0f, 3.0f, 80.0f, 4.0f);
        auto buffer = input;
        render (comp, buffer, blockSize);
        outputs.push_back (buffer);
    }
    for (size_t k = 1; k < outputs.size(); ++k)
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 12000; ++i)
                ASSERT_EQ (outputs[k].getSample (ch, i), outputs[0].getSample (ch, i)) << k << ", " << ch << ", " << i;
}
