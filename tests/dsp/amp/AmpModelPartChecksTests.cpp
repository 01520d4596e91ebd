/*
 * Renders the same plucked test signal through AmpModel and through a simple reference amplifier,
 * and requires the two outputs to agree sample by sample. The reference oversamples by four,
 * advances its smoothed controls once per oversampled sample, runs each channel through one long
 * chain of stages and downsamples in place. Each channel carries its own filter, bias, feedback
 * and sag state from one sample to the next, so the order of calls inside the chain is part of the
 * result. One test holds the settings constant; the other switches them between blocks, where the
 * reference has to be told of the change before it renders the block.
 */
#include <gtest/gtest.h>

#include "dsp/amp/AmpTestSupport.h"
#include "TestHelpers.h"
#include "dsp/amp/AmpModel.h"

#include <cmath>
#include <functional>
#include <memory>

using namespace testhelpers;

namespace
{
// The product's defaults with a lower supply, more sag and the power master down.
struct Settings : amptest::AmpSettings
{
    Settings()
    {
        supplyPercent = 72.0f;
        sag = 0.8f;
        powerMaster = 0.8f;
    }
};
using amptest::apply;

float clampf (float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }
float tanhf1 (float x) { return (float) std::tanh ((double) x); }

// A plain, sample-by-sample rendering of the amplifier with constant settings, written straight from the
// circuit description (headroom, input, triodes, network, third triode, tone stack, power stage, output,
// sag), using the reviewed building blocks for the filters. No pipelining, no shortcuts.
struct ReferenceAmp
{
    Settings s;
    double fs;
    int numChannels;
    tamborn64::AmpChannel c[2];
    std::unique_ptr<juce::dsp::Oversampling<float>> os;
    // Sag state per channel. A sample reads env and bounce as the previous sample left them and
    // updates them at its end, so the sag loop has a delay of one sample.
    float env[2] {}, sagPeak[2] {}, bounce[2] {}, prevDrop[2] {};
    float attack, release, lowPass, decay;
    float pad, pm, supply, g, bI, bII;
    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    Smoothed pmS, supplyS, sagS, bIS, bIIS, bassS, midS, trebleS, presenceS;
    float presenceNow = 0.0f;

    ReferenceAmp (const Settings& settings, double rate, int block, int channels)
        : s (settings), numChannels (channels)
    {
        os = std::make_unique<juce::dsp::Oversampling<float>> (
            (size_t) channels, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        // The block size given here is the largest the oversampler is prepared for, so process()
        // must not be handed longer blocks.
        os->initProcessing ((size_t) block);
        os->reset();
        // The factor argument 2 counts doubling stages, giving 2^2 = 4 times the rate: 192000 for
        // 48000. Filters and time constants below must use this rate, not the host's.
        fs = 4.0 * rate;

        // The jack number packs two choices: 1 and 3 take the padded, low-passed input, while 2
        // and 3 select channel II.
        const bool bottom = s.jack == 1 || s.jack == 3;
        const bool channelII = s.jack == 2 || s.jack == 3;
        // 10^-0.3 is about 0.501, a pad of 6 dB.
        pad = bottom ? (float) std::pow (10.0, -0.3) : 1.0f;
        // The bright cap follows the volume of the channel in use: the drive scaled by 36 dB when
        // channel II plays alone, otherwise the master. A drive of 30 dB gives 0.833.
        const float brightVolume = (! s.bridge && channelII) ? s.driveDb / 36.0f : s.master;
        for (auto& ch : c)
        {
            ch.prepare (fs);
            ch.jackLowPass.coefficient = bottom ? std::exp (-2.0f * (float) pi * 4400.0f / (float) fs) : 0.0f;
            ch.jackLowPass.state = 0.0f;
            ch.brightCap.prepare (s.bright, brightVolume);
            // Start at the target values instead of gliding to them. change() leaves this call
            // out, so later bright and volume changes are not snapped.
            ch.brightCap.snapToTargets();
            // Bass goes through an exponential taper: 1 maps to 1, and 0 maps to exp(-3.4), about
            // 0.033.
            ch.toneStack.updateCoefficients (fs, s.treble, s.mid, std::exp (3.4 * ((double) s.bass - 1.0)),
                                             s.midBoost ? 1.75 : 0.0);
            ch.volumeNetwork.setBridge (s.bridge);
            ch.volumeNetwork.update (s.master, s.driveDb / 36.0f, channelII);
            ch.couplingI.setBlendTarget (s.fat ? 1.0f : 0.0f);
            ch.couplingII.setBlendTarget (s.fat ? 1.0f : 0.0f);
            ch.couplingI.reset();
            ch.couplingII.reset();
            ch.stage3LowPass.setCutoff (10000.0f);
            ch.biasI.setReleaseSeconds (s.fat ? 0.047 : 0.022);
            ch.biasII.setReleaseSeconds (s.fat ? 0.047 : 0.022);
        }
        // Blend weights of the two input triodes: bridging gives 1 and 1, jacks 0 and 1 give 1 and
        // 0, and jack 2 without the bridge gives 0 and 1.
        bI = (s.bridge || ! channelII) ? 1.0f : 0.0f;
        bII = (s.bridge || channelII) ? 1.0f : 0.0f;
        // The power master spans 36 dB: 1 is unity gain, and the default 0.8 here is -7.2 dB, a
        // factor of about 0.437.
        pm = (float) std::pow (10.0, (36.0 * s.powerMaster - 36.0) / 20.0);
        supply = s.supplyPercent * 0.01f;
        g = s.sag;

        const double f = (double) (float) fs;
        // k runs from 0 at full supply to 1 at 65 percent or less and slows the sag. At 72 percent
        // k is 0.8, so the attack is 7.2 ms, the release 356 ms and the bounce low-pass 3.1 Hz.
        const double k = clampf ((100.0f - s.supplyPercent) / 35.0f, 0.0f, 1.0f);
        attack = (float) (1.0 - std::exp (-1.0 / ((4.0 + 4.0 * k) * 0.001 * f)));
        release = (float) (1.0 - std::exp (-1.0 / ((180.0 + 220.0 * k) * 0.001 * f)));
        lowPass = (float) (1.0 - std::exp (-2.0 * pi * (5.5 - 3.0 * k) / f));
        decay = (float) std::exp (-1.0 / (0.15 * f));

        const int steps = (int) std::floor (0.02 * fs);
        const std::pair<Smoothed*, float> start[] = { { &pmS, pm }, { &supplyS, supply }, { &sagS, g }, { &bIS, bI },
                                                      { &bIIS, bII }, { &bassS, s.bass }, { &midS, s.mid },
                                                      { &trebleS, s.treble }, { &presenceS, s.presence } };
        for (auto& [smoother, value] : start)
        {
            // Sets the glide length of 20 ms, 3840 steps at 192000. With no step count, JUCE's
            // setTargetValue would jump straight to the new value.
            smoother->reset (steps);
            smoother->setCurrentAndTargetValue (value);
        }
        presenceNow = s.presence;
    }

    // Recomputes the supply-dependent coefficients from the target supply, not from its gliding
    // value, so they jump at the block boundary. The peak decay is left alone because it doesn't
    // depend on the supply.
    void computeSag()
    {
        const double f = (double) (float) fs;
        const double k = clampf ((100.0f - s.supplyPercent) / 35.0f, 0.0f, 1.0f);
        attack = (float) (1.0 - std::exp (-1.0 / ((4.0 + 4.0 * k) * 0.001 * f)));
        release = (float) (1.0 - std::exp (-1.0 / ((180.0 + 220.0 * k) * 0.001 * f)));
        lowPass = (float) (1.0 - std::exp (-2.0 * pi * (5.5 - 3.0 * k) / f));
    }

    // What changes at a block boundary: targets for the per-sample glides, the jack at once, the tone stack
    // in block-sized steps.
    void change (const Settings& n, int numOversampled)
    {
        // Must be compared before s is overwritten, or a jack change would never be noticed.
        const bool jackChanged = n.jack != s.jack;
        s = n;
        // Calling this for every block is harmless to a running glide: JUCE ignores a target equal
        // to the current one, so the countdown isn't restarted.
        pmS.setTargetValue ((float) std::pow (10.0, (36.0 * s.powerMaster - 36.0) / 20.0));
        supplyS.setTargetValue (s.supplyPercent * 0.01f);
        sagS.setTargetValue (s.sag);
        computeSag();
        const bool bottom = s.jack == 1 || s.jack == 3;
        const bool channelII = s.jack == 2 || s.jack == 3;
        bIS.setTargetValue ((s.bridge || ! channelII) ? 1.0f : 0.0f);
        bIIS.setTargetValue ((s.bridge || channelII) ? 1.0f : 0.0f);
        bassS.setTargetValue (s.bass);
        midS.setTargetValue (s.mid);
        trebleS.setTargetValue (s.treble);
        presenceS.setTargetValue (s.presence);
        // These four are advanced by a whole block here and not in process(), so the block is
        // rendered with the value reached at its end. numOversampled must therefore be the
        // oversampled length. With 256 per block and 3528 steps, the glide takes 14 blocks.
        bassS.skip (numOversampled);
        midS.skip (numOversampled);
        trebleS.skip (numOversampled);
        presenceS.skip (numOversampled);
        presenceNow = presenceS.getCurrentValue();
        if (jackChanged)
            pad = bottom ? (float) std::pow (10.0, -0.3) : 1.0f;
        const float brightVolume = (! s.bridge && channelII) ? s.driveDb / 36.0f : s.master;
        for (auto& ch : c)
        {
            if (jackChanged)
            {
                ch.jackLowPass.coefficient = bottom ? std::exp (-2.0f * (float) pi * 4400.0f / (float) fs) : 0.0f;
                ch.jackLowPass.state = 0.0f;
            }
            ch.brightCap.prepare (s.bright, brightVolume);
            ch.toneStack.updateCoefficients (fs, trebleS.getCurrentValue(), midS.getCurrentValue(),
                                             std::exp (3.4 * ((double) bassS.getCurrentValue() - 1.0)),
                                             s.midBoost ? 1.75 : 0.0);
            ch.volumeNetwork.setBridge (s.bridge);
            ch.volumeNetwork.update (s.master, s.driveDb / 36.0f, channelII);
            ch.couplingI.setBlendTarget (s.fat ? 1.0f : 0.0f);
            ch.couplingII.setBlendTarget (s.fat ? 1.0f : 0.0f);
            ch.biasI.setReleaseSeconds (s.fat ? 0.047 : 0.022);
            ch.biasII.setReleaseSeconds (s.fat ? 0.047 : 0.022);
        }
    }

    // Renders one oversampled sample of channel k. It must run exactly once per channel and
    // sample, in order, since nearly every stage moves its own state forward.
    float sample (int k, float x0)
    {
        auto& ch = c[k];
        const float sv = supply;
        const float triodeSupply = 1.0f - (1.0f - sv) * 0.3f;
        // Sag deepens as the supply falls: at 0.72 with sag 0.8 it is (0.8 * 0.4 + 0.12) * 0.8 =
        // 0.352.
        const float sagDepth = (clampf ((1.0f - sv) / 0.35f, 0.0f, 1.0f) * 0.4f + 0.12f) * g;
        // Offset and slope of tanh at the bias point 0.18. Subtracting T0 maps zero to zero, and
        // dividing by D0 restores unit slope, so small signals keep their gain whatever the
        // headroom hT is.
        const double T0 = std::tanh (0.18), D0 = 1.0 - T0 * T0;
        const float presenceKeep = 1.0f - 0.95f * presenceNow;

        // headroom
        const float e = env[k];
        const float hT = std::max (0.2f, (1.0f - 0.05f * g * e) * triodeSupply);
        const float dropF = clampf (sagDepth * e, 0.0f, 0.6f);
        // With env at 1, a supply of 0.72 and a depth of 0.352, sP is 0.648 * 0.72 = 0.467, hP is
        // about 0.693 and drop is 0.253. The lower bounds keep the later divisions by hT, hP and
        // sP away from zero.
        const float sP = std::max (0.2f, (1.0f - dropF) * sv);
        const float hP = std::max (0.05f, (clampf (sv, 0.2f, 1.0f) * 0.15f + 0.85f) * 1.55f * sP);
        const float drop = sv - sP;

        // input
        float x = pad * x0;
        x = ch.inputHighPass.processSample (x);
        x = ch.jackLowPass.processSample (x);
        x = ch.bandLimitLowPass.processSample (x);

        // input triodes
        const float u1 = ch.shelfI.process (0.75f * (x - 0.55f * ch.bassCut.process (x)));
        // The bias follower sees the sample first, and its new value shifts the same sample's
        // operating point; removeDc then works on the shaped result.
        const double b1 = ch.biasI.follow (u1);
        const double t1 = (std::tanh ((6.5 * u1 - b1) / hT + 0.18) - T0) * hT / D0;
        const float o1 = ch.couplingI.process ((float) ch.biasI.removeDc (t1));
        const float u2 = ch.shelfII.process (0.75f * x);
        const double b2 = ch.biasII.follow (u2);
        const double t2 = (std::tanh ((6.5 * u2 - b2) / hT + 0.18) - T0) * hT / D0;
        const float o2 = ch.couplingII.process ((float) ch.biasII.removeDc (t2));

        // network, bright, mid shelf, low-pass
        float y = ch.volumeNetwork.process ((double) (o1 * bI), (double) (o2 * bII));
        y = ch.brightCap.process (y);
        y = ch.shelfMid.process (y);
        y = ch.stage3LowPass.processSample (y);

        // third triode
        const double b3 = ch.biasIII.follow (y);
        const double t3 = (std::tanh ((4.0 * y - b3) / hT + 0.18) - T0) * hT / D0;
        y = 1.5f * tanhf1 ((float) ch.biasIII.removeDc (t3) / 1.5f);

        y = ch.toneStack.process (y);

        // power stage
        const float p = 1.6f * pm * y;
        // Feedback comes from the previous sample, which is what lets the loop be computed without
        // solving for the current output.
        const float f = ch.powerFeedback;
        const float h = ch.presenceHighPass.processSample (f);
        // Presence takes the high-passed part out of the feedback: at 0 the feedback is whole, at
        // 1 just 5 percent of h remains.
        const float fb = 0.55f * (f - h + presenceKeep * h);
        const float m = s.midBoost ? 1.1220185f : 1.0f;
        const float z = 1.35f * tanhf1 ((m * 2.6f * p / hP - 2.6f * fb / hP) / 1.35f);
        double d = 0.0;
        // The 0.1 offset makes the curve asymmetric, and subtracting tanh(0.1) returns the resting
        // output to zero.
        if (z != 0.0f)
            d = (std::tanh (0.85 * z + 0.15 * (z - 0.42 * std::tanh (z / 0.42)) + 0.1) - std::tanh (0.1))
                / (1.0 + std::abs (std::tanh (0.1)));
        ch.powerFeedback = tanhf1 ((float) (0.9 * d)) * hP;
        // A very slow average of the power output, with a time constant of about 16700 samples or
        // 87 ms at 192000. It is updated before being subtracted below, so the current sample is
        // included.
        ch.droop += ((float) d * hP - ch.droop) * 6.0e-5f;
        // The detector listens to the drive into the power stage, not to its output, and reaches 1
        // once p exceeds about 0.271 in magnitude.
        sagPeak[k] = std::max (sagPeak[k], clampf (std::abs (p) * 2.6f * 2.2f / 1.55f, 0.0f, 1.0f));
        const float q = ch.powerLowPass.processSample ((float) d * hP - ch.droop);
        const float a = tanhf1 (1.35f * q);
        // The weights 0.62 and 0.38 add up to 1, so a full-scale a stays at 1 before the division.
        // The outer tanh caps the output at 4 * sP, which shrinks as the supply sags.
        const float o = 4.0f * sP * tanhf1 (((0.62f * a + 0.38f * a * a * a) / 1.35f) * (1.0f + g * bounce[k]) / (4.0f * sP));
        const float out = ch.outputHighPass.process (o);

        // sag
        const float diff = sagPeak[k] - e;
        // Uses e from the start of the sample and the peak before its decay. A rising difference
        // takes the fast attack, a falling one the slow release.
        env[k] = clampf (e + diff * (diff * attack > 0.0f ? attack : release), 0.0f, 1.0f);
        sagPeak[k] *= decay;
        const float delta = drop - prevDrop[k];
        prevDrop[k] = drop;
        // fs * delta is the speed of the supply drop per second, so the bounce reacts to changes
        // in sag and fades to zero while the drop holds still.
        bounce[k] = clampf (bounce[k] + ((float) fs * delta * 30.0f * 0.001f - bounce[k]) * lowPass, -0.35f, 0.35f);
        return out;
    }

    void process (juce::dsp::AudioBlock<float> block)
    {
        auto up = os->processSamplesUp (block);
        for (size_t i = 0; i < up.getNumSamples(); ++i)
        {
            // Advanced once per sample outside the channel loop; inside it, stereo would glide
            // twice as fast as mono and the channels would get different values.
            pm = pmS.getNextValue();
            supply = supplyS.getNextValue();
            g = sagS.getNextValue();
            bI = bIS.getNextValue();
            bII = bIIS.getNextValue();
            for (int k = 0; k < numChannels; ++k)
                up.setSample (k, (int) i, sample (k, up.getSample (k, (int) i)));
        }
        os->processSamplesDown (block);
    }
};

// A plucked-string-like test signal: decaying partials with a new attack every 60 ms, loud enough to sag.
float pluck (int n, double rate, int channel)
{
    // The envelope restarts every 60 ms, having fallen to exp(-3), about 5 percent, while the
    // sines run on from absolute time.
    const double t = n / rate;
    const double local = std::fmod (t, 0.06);
    const double env = std::exp (-local / 0.02);
    const double f = channel == 0 ? 196.0 : 247.0;
    return (float) (0.6 * env * (std::sin (2.0 * pi * f * t) + 0.4 * std::sin (2.0 * pi * 3.1 * f * t)));
}

struct Case
{
    const char* name;
    Settings settings;
};

Settings with (std::function<void (Settings&)> change)
{
    Settings s;
    change (s);
    return s;
}
} // namespace

// Every step of the per-sample chain, in its order, against an independent plain rendering: any wrong
// constant, formula or order of steps shows up as a sample-level difference.
TEST (AmpModelPartChecksTests, RenderMatchesAPlainSampleBySampleReferenceOfTheCircuit)
{
    const Case cases[] = {
        { "defaults jack 1", Settings {} },
        { "jack 0 top", with ([] (Settings& s) { s.jack = 0; }) },
        { "jack 2 channel II", with ([] (Settings& s) { s.jack = 2; s.driveDb = 30.0f; }) },
        { "jack 3 bridged", with ([] (Settings& s) { s.jack = 3; s.bridge = true; }) },
        { "mid boost, bright 2, fat off", with ([] (Settings& s) { s.midBoost = true; s.bright = 2; s.fat = false; }) },
        { "bright 0, full supply, no sag", with ([] (Settings& s) { s.bright = 0; s.supplyPercent = 100.0f; s.sag = 0.0f; }) },
        { "low supply, full sag, presence 1", with ([] (Settings& s) { s.supplyPercent = 65.0f; s.sag = 1.0f; s.presence = 1.0f; s.powerMaster = 1.0f; }) },
    };

    const double rate = 48000.0;
    const int block = 96;
    // 5760 samples are 120 ms, or two plucks. The halfway point, sample 2880, is exactly the
    // second attack, so the channels part there.
    const int length = block * 60;
    for (const auto& c : cases)
    {
        for (int channels : { 1, 2 })
        {
            SCOPED_TRACE (std::string (c.name) + (channels == 1 ? " mono" : " stereo"));
            tamborn64::AmpModel amp;
            // The reference calls std::tanh throughout, so the model is switched to the library
            // function for a comparison this tight.
            amp.setUseLibraryTanh (true);
            amp.prepare (rate, block, channels);
            apply (amp, c.settings);
            ReferenceAmp ref (c.settings, rate, block, channels);

            juce::AudioBuffer<float> a (channels, length), b (channels, length);
            for (int ch = 0; ch < channels; ++ch)
                for (int n = 0; n < length; ++n)
                {
                    // Channel 1 equals channel 0 for the first half, then plays its own note.
                    const float v = pluck (n, rate, (ch == 1 && n >= length / 2) ? 1 : 0);
                    a.setSample (ch, n, v);
                    b.setSample (ch, n, v);
                }

            for (int start = 0; start < length; start += block)
            {
                juce::dsp::AudioBlock<float> blockA (a), blockB (b);
                apply (amp, c.settings);
                amp.process (blockA.getSubBlock ((size_t) start, (size_t) block));
                ref.process (blockB.getSubBlock ((size_t) start, (size_t) block));
            }

            for (int ch = 0; ch < channels; ++ch)
            {
                const double level = peak (b.getReadPointer (ch), 0, length);
                // Rules out a pass on near silence, where the limit relative to the peak would
                // mean little.
                ASSERT_GT (level, 0.01);
                double worst = 0.0;
                int worstAt = 0;
                for (int n = 0; n < length; ++n)
                {
                    const double diff = std::abs ((double) a.getSample (ch, n) - b.getSample (ch, n));
                    if (diff > worst)
                    {
                        worst = diff;
                        worstAt = n;
                    }
                }
                // The limit is 80 dB below the reference's peak, so it scales with how loud each
                // case is.
                EXPECT_LT (worst, 1.0e-4 * level) << "channel " << ch << " at sample " << worstAt << ", peak " << level;
            }
        }
    }
}

// Every glide at a block boundary against the same reference: power master, supply (with its sag time
// constants at once), sag, the channel blend of a jack change (pad, jack low-pass and silence rule at once),
// tone controls and presence in block steps, fat (coupling glide, bias release at once), bright and volumes.
TEST (AmpModelPartChecksTests, GlidesAfterASettingChangeMatchThePlainReference)
{
    Settings before;
    before.jack = 0;
    Settings after = before;
    after.jack = 3;
    after.powerMaster = 0.3f;
    after.supplyPercent = 95.0f;
    after.sag = 0.3f;
    after.bass = 0.9f;
    after.mid = 0.2f;
    after.treble = 0.3f;
    after.presence = 0.1f;
    after.fat = false;
    after.bright = 2;
    after.midBoost = true;
    after.driveDb = 20.0f;
    after.master = 0.8f;

    const double rate = 44100.0;
    const int block = 64;
    const int length = block * 80;
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        tamborn64::AmpModel amp;
        amp.setUseLibraryTanh (true);
        amp.prepare (rate, block, channels);
        apply (amp, before);
        ReferenceAmp ref (before, rate, block, channels);

        juce::AudioBuffer<float> a (channels, length), b (channels, length);
        for (int ch = 0; ch < channels; ++ch)
            for (int n = 0; n < length; ++n)
            {
                const float v = pluck (n, rate, ch);
                a.setSample (ch, n, v);
                b.setSample (ch, n, v);
            }

        for (int start = 0; start < length; start += block)
        {
            // 5120 / 3 is 1706, so the first block with the new settings starts at sample 1728,
            // about 39 ms in. The 20 ms glides then finish well before the end, and the settled
            // sound is compared too.
            const auto& now = start < length / 3 ? before : after;
            juce::dsp::AudioBlock<float> blockA (a), blockB (b);
            apply (amp, now);
            amp.process (blockA.getSubBlock ((size_t) start, (size_t) block));
            // Called for each block, as apply() is for the model, and before rendering. The factor
            // 4 turns the block length into oversampled samples.
            ref.change (now, block * 4);
            ref.process (blockB.getSubBlock ((size_t) start, (size_t) block));
        }

        for (int ch = 0; ch < channels; ++ch)
        {
            const double level = peak (b.getReadPointer (ch), 0, length);
            ASSERT_GT (level, 0.01);
            double worst = 0.0;
            int worstAt = 0;
            for (int n = 0; n < length; ++n)
            {
                const double diff = std::abs ((double) a.getSample (ch, n) - b.getSample (ch, n));
                if (diff > worst)
                {
                    worst = diff;
                    worstAt = n;
                }
            }
            EXPECT_LT (worst, 1.0e-4 * level) << "channel " << ch << " at sample " << worstAt << ", peak " << level;
        }
    }
}
