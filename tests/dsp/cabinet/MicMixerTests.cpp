#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "dsp/cabinet/MicMixer.h"

#include <cmath>
#include <complex>

using tamborn64::MicMixer;

namespace
{
constexpr double pi = testhelpers::pi;
using Complex = std::complex<double>;

// Double-precision frequency responses of the textbook designs (bilinear low/high-pass with Q, RBJ peak).
struct Design { double b0, b1, b2, a1, a2; };

Design lowPass (double fs, double f, double q)
{
    const double n = 1.0 / std::tan (pi * f / fs), c = 1.0 / (1.0 + n / q + n * n);
    return { c, 2 * c, c, 2 * c * (1 - n * n), c * (1 - n / q + n * n) };
}
Design highPass (double fs, double f, double q)
{
    const double n = std::tan (pi * f / fs), c = 1.0 / (1.0 + n / q + n * n);
    return { c, -2 * c, c, 2 * c * (n * n - 1), c * (1 - n / q + n * n) };
}
Design peakFilter (double fs, double f, double q, double gainDb)
{
    const double A = std::pow (10.0, gainDb / 40.0), w = 2 * pi * f / fs, alpha = std::sin (w) / (2 * q);
    const double a0 = 1 + alpha / A;
    return { (1 + alpha * A) / a0, -2 * std::cos (w) / a0, (1 - alpha * A) / a0, -2 * std::cos (w) / a0, (1 - alpha / A) / a0 };
}
Complex response (const Design& d, double f, double fs)
{
    const auto z = std::polar (1.0, -2 * pi * f / fs);
    return (d.b0 + d.b1 * z + d.b2 * z * z) / (1.0 + d.a1 * z + d.a2 * z * z);
}

// The microphone table, written out again: {Hz, Q, dB, dB per unit of position} for A1, B1, A2, B2.
const double table[3][4][4] = {
    { { 160, 1.1, 4, 2 }, { 3000, 0.9, 5, -8 }, { 200, 1.0, 1.5, 3.5 }, { 4000, 0.8, 0, -4 } },
    { { 140, 1.2, 3.5, 1.5 }, { 2000, 1.0, -2, -3 }, { 200, 1.05, 4, 2 }, { 2400, 0.9, -4.5, -2 } },
    { { 220, 1.0, 1.5, -1 }, { 3200, 0.85, 3, -2.5 }, { 240, 0.95, 2.5, -1.5 }, { 3400, 0.85, 2, -2 } },
};

struct MicSetup
{
    int choice1 = 0, choice2 = 1;
    float position1 = 0.0f, position2 = 0.5f; // already halved: 0, 0.5, 1
    bool on1 = true, on2 = false;
    float level1Db = 0.0f, level2Db = 0.0f;
    float pan1 = 0.0f, pan2 = 0.0f;
    bool stereo = false;
    int model = 0;
    float topRollHz = 5000.0f;
};

// Complex gain of output channel ch (0 or 1) for a steady input on every channel.
Complex expectedGain (const MicSetup& s, double fs, double f, int ch)
{
    const auto design = [fs] (double hz) { return std::min (hz, 0.45 * fs); };
    const Complex u = response (highPass (fs, 40, 0.707), f, fs)
                    * response (lowPass (fs, design (std::max (1000.0f, s.topRollHz)), 0.707), f, fs);
    const auto path = [&] (int choice, double position, int first)
    {
        Complex h = u;
        for (int p = first; p < first + 2; ++p)
        {
            const auto* row = table[choice][p];
            h *= response (peakFilter (fs, design (row[0]), row[1], std::max (-60.0, row[2] + row[3] * position)), f, fs);
        }
        return h;
    };
    const Complex v = path (s.choice1, s.position1, 0), w = path (s.choice2, s.position2, 2);
    const auto panGain = [] (float pan, int side)
    {
        const double angle = (pan + 1.0) * pi / 4.0;
        return side == 0 ? std::cos (angle) : std::sin (angle);
    };
    const double g1 = s.on1 ? std::pow (10.0, s.level1Db / 20.0) : 0.0;
    const double g2 = s.on2 ? std::pow (10.0, s.level2Db / 20.0) : 0.0;
    const auto mix = [&] (int side) { return g2 * panGain (s.pan2, side) * w + g1 * panGain (s.pan1, side) * v; };
    const Complex y = s.stereo ? mix (ch) : (mix (0) + mix (1)) * 0.5;
    const double offsets[] = { 0.0, 1.5, -2.5, -4.5 };
    return y * 1.4142135 * 0.6 * std::pow (10.0, offsets[s.model] / 20.0);
}

void apply (MicMixer& mixer, const MicSetup& s)
{
    mixer.setMicEnabled (s.on1, s.on2);
    mixer.setStereoOutput (s.stereo);
    mixer.setPan (0, s.pan1);
    mixer.setPan (1, s.pan2);
    mixer.setLevelDb (0, s.level1Db);
    mixer.setLevelDb (1, s.level2Db);
    mixer.setMicrophones (s.choice1, s.choice2, s.position1, s.position2);
    mixer.setCabinetModel (s.model);
    mixer.setTopRollHz (s.topRollHz);
}

void render (MicMixer& mixer, juce::AudioBuffer<float>& buffer, int block = 256)
{
    testhelpers::renderInBlocks (buffer, block, [&] (juce::dsp::AudioBlock<float>& b) { mixer.process (b); });
}

// Steady-state gain at one frequency, from the last half second of a one-second sine.
double measuredGain (MicMixer& mixer, int channels, double fs, double f, int ch)
{
    mixer.reset();
    auto buffer = testhelpers::makeSine (channels, (int) fs, fs, f, 0.5f);
    render (mixer, buffer);
    const int half = (int) fs / 2;
    return testhelpers::goertzelMagnitude (buffer.getReadPointer (ch), half, half, fs, f) / 0.5;
}

std::unique_ptr<MicMixer> preparedMixer (double fs, int channels, const MicSetup& s, int block = 256)
{
    auto mixer = std::make_unique<MicMixer>();
    apply (*mixer, s);
    mixer->prepare ({ fs, (juce::uint32) block, (juce::uint32) channels });
    apply (*mixer, s);
    // Let the glides that follow preparation land.
    juce::AudioBuffer<float> settle (channels, (int) (0.1 * fs));
    settle.clear();
    render (*mixer, settle, block);
    return mixer;
}
} // namespace

// Microphone 1 "SM57" on axis at 0 dB, centred, microphone 2 off, mono output, cabinet model 0, 48 kHz.
TEST (MicMixerTests, Sm57OnAxisResponseAt48k)
{
    constexpr double fs = 48000.0;
    const MicSetup s;
    auto mixer = preparedMixer (fs, 1, s);
    struct Point { double hz, db; };
    for (const auto p : { Point { 160, -0.44 }, Point { 1000, -3.61 }, Point { 3000, 0.09 }, Point { 5000, -4.97 } })
    {
        const double db = testhelpers::toDb (measuredGain (*mixer, 1, fs, p.hz, 0));
        EXPECT_NEAR (db, p.db, 0.01) << p.hz << " Hz";
        EXPECT_NEAR (db, testhelpers::toDb (std::abs (expectedGain (s, fs, p.hz, 0))), 0.005) << p.hz << " Hz";
    }
}

// Several microphone pairs, positions, pans and output modes against the model, on both channels.
TEST (MicMixerTests, MixesMatchTheModelForEveryMicrophoneAndPosition)
{
    std::vector<std::pair<MicSetup, double>> cases;
    {
        MicSetup s; // SM57 at the edge with R121 off axis, both on, stereo, panned apart
        s.position1 = 1.0f; s.on2 = true; s.level2Db = -4.0f; s.pan1 = -0.5f; s.pan2 = 0.7f; s.stereo = true;
        cases.push_back ({ s, 48000.0 });
    }
    {
        MicSetup s; // MD421 off axis as microphone 1, SM57 at the edge as microphone 2, mono, model 1
        s.choice1 = 2; s.position1 = 0.5f; s.choice2 = 0; s.position2 = 1.0f; s.on2 = true; s.level1Db = 6.0f;
        s.level2Db = -18.0f; s.pan2 = -1.0f; s.model = 1; s.topRollHz = 9000.0f;
        cases.push_back ({ s, 44100.0 });
    }
    {
        MicSetup s; // R121 as both, microphone 1 off, top roll below its floor, 96 kHz, model 2
        s.choice1 = 1; s.choice2 = 1; s.on1 = false; s.on2 = true; s.position2 = 0.0f; s.model = 2;
        s.topRollHz = 300.0f; s.stereo = true; s.pan2 = 0.3f;
        cases.push_back ({ s, 96000.0 });
    }
    {
        MicSetup s; // 8 kHz session: the 4 kHz peak and the top roll sit at 0.45 of the rate
        s.choice1 = 0; s.choice2 = 0; s.on2 = true; s.position2 = 1.0f; s.topRollHz = 16000.0f; s.model = 3;
        cases.push_back ({ s, 8000.0 });
    }

    for (size_t c = 0; c < cases.size(); ++c)
    {
        const auto& [s, fs] = cases[c];
        auto mixer = preparedMixer (fs, 2, s);
        for (const double hz : { 100.0, 160.0, 700.0, 2000.0, 3000.0, 3400.0 })
            for (int ch = 0; ch < 2; ++ch)
            {
                const double expected = std::abs (expectedGain (s, fs, hz, ch));
                const double measured = measuredGain (*mixer, 2, fs, hz, ch);
                if (expected < 1.0e-6)
                    EXPECT_LT (measured, 1.0e-6);
                else
                    EXPECT_NEAR (testhelpers::toDb (measured), testhelpers::toDb (expected), 0.02)
                        << "case " << c << ", " << hz << " Hz, channel " << ch;
            }
    }
}

// Pan -1 in stereo output: channel 1 is exactly silent and channel 0 is sqrt 2 times the centred mono mix.
TEST (MicMixerTests, HardLeftPanIsSilentOnTheRightAndRootTwoLouderOnTheLeft)
{
    constexpr double fs = 48000.0;
    MicSetup centred;
    auto mono = preparedMixer (fs, 2, centred);
    MicSetup left = centred;
    left.pan1 = -1.0f;
    left.stereo = true;
    auto stereo = preparedMixer (fs, 2, left);

    juce::AudioBuffer<float> input (2, 8192);
    juce::Random random (3);
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const auto v = random.nextFloat() - 0.5f;
        input.setSample (0, i, v);
        input.setSample (1, i, v);
    }
    auto a = input, b = input;
    mono->reset();
    stereo->reset();
    render (*mono, a);
    render (*stereo, b);
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        ASSERT_EQ (b.getSample (1, i), 0.0f) << i;
        ASSERT_NEAR (b.getSample (0, i), std::sqrt (2.0) * a.getSample (0, i), 2.0e-6) << i;
    }
}

// Model 3 against model 0: x 0.59566 (-4.5 dB) once the 50 ms glide has landed, halfway in dB at 25 ms.
TEST (MicMixerTests, CabinetModelOffsetGlidesOver50ms)
{
    constexpr double fs = 48000.0;
    const MicSetup s;
    auto reference = preparedMixer (fs, 1, s);
    auto changed = preparedMixer (fs, 1, s);
    reference->reset();
    changed->reset();
    changed->setCabinetModel (3);

    auto a = testhelpers::makeSine (1, 9600, fs, 440.0, 0.5f);
    auto b = a;
    render (*reference, a);
    render (*changed, b);
    int checked = 0;
    for (int i = 0; i < a.getNumSamples(); ++i)
    {
        const auto ref = a.getSample (0, i);
        if (std::abs (ref) < 1.0e-2f)
            continue;
        const double db = i < 2400 ? -4.5 * (i + 1) / 2400.0 : -4.5;
        ASSERT_NEAR (b.getSample (0, i) / ref, std::pow (10.0, db / 20.0), 2.0e-4) << i;
        ++checked;
    }
    EXPECT_GT (checked, 8000);
    EXPECT_NEAR (std::pow (10.0, -4.5 / 20.0), 0.59566, 1.0e-5);
}

// Switching a microphone off fades it out over 20 ms; with both off the output is silent after that.
TEST (MicMixerTests, MicrophoneSwitchesFadeOver20ms)
{
    constexpr double fs = 48000.0;
    MicSetup s;
    s.on2 = true;
    auto mixer = preparedMixer (fs, 2, s);
    mixer->setMicEnabled (false, false);
    auto buffer = testhelpers::makeSine (2, 4800, fs, 300.0, 0.5f);
    render (*mixer, buffer);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_GT (testhelpers::peak (buffer.getReadPointer (ch), 0, 480), 0.05);
        EXPECT_EQ (testhelpers::peak (buffer.getReadPointer (ch), 960, 4800 - 960), 0.0);
    }
}

// After preparation microphone 1's level starts at 1.0 and microphone 2's at 0.5; both glide to the
// requested level over 20 ms.
TEST (MicMixerTests, LevelsGlideFromTheirStartValuesAfterPreparation)
{
    constexpr double fs = 48000.0;
    for (const int mic : { 0, 1 })
    {
        SCOPED_TRACE (mic);
        MicSetup s;
        s.on1 = mic == 0;
        s.on2 = mic == 1;
        s.level1Db = s.level2Db = 6.0f;
        MicMixer fresh;
        apply (fresh, s); // switch states known before preparation: no on/off fade
        fresh.prepare ({ fs, 256, 1 });
        apply (fresh, s);
        auto settled = preparedMixer (fs, 1, s);
        settled->reset();

        auto a = testhelpers::makeSine (1, 4800, fs, 1000.0, 0.5f);
        auto b = a;
        render (fresh, a);
        render (*settled, b);
        const double start = mic == 0 ? 1.0 : 0.5, target = std::pow (10.0, 6.0 / 20.0);
        int checked = 0;
        for (int i = 0; i < 4800; ++i)
        {
            if (std::abs (b.getSample (0, i)) < 1.0e-2f)
                continue;
            const double g = i < 960 ? start + (i + 1) / 960.0 * (target - start) : target;
            ASSERT_NEAR (a.getSample (0, i) / b.getSample (0, i), g / target, 2.0e-4) << i;
            ++checked;
        }
        EXPECT_GT (checked, 4000);
    }
}

// The audio code never produces NaN from NaN settings, and blocks longer than the prepared size work.
TEST (MicMixerTests, NaNSettingsAreIgnoredAndLongBlocksArePiecedTogether)
{
    constexpr double fs = 48000.0;
    const MicSetup s;
    auto mixer = preparedMixer (fs, 2, s, 64);
    auto twin = preparedMixer (fs, 2, s, 64);
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    mixer->setPan (0, nan);
    mixer->setLevelDb (0, nan);
    mixer->setMicrophones (0, 1, nan, nan);
    mixer->setTopRollHz (nan); // reads as the 1000 Hz floor
    twin->setTopRollHz (1000.0f);
    EXPECT_EQ (mixer->getTopRollHz(), 1000.0f);

    auto a = testhelpers::makeSine (2, 3000, fs, 700.0, 0.5f);
    auto b = a;
    mixer->reset();
    twin->reset();
    render (*mixer, a, 1000);
    render (*twin, b, 64);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 3000; ++i)
        {
            ASSERT_TRUE (std::isfinite (a.getSample (ch, i)));
            ASSERT_NEAR (a.getSample (ch, i), b.getSample (ch, i), 1.0e-6) << ch << " " << i;
        }
}
