// Golden renders: a second and a half of plucked guitar notes through the defaults and each factory program at
// 48 kHz, kept as figures (RMS, peak and the RMS in ten octave bands). Every change to the chain shows here
// whether, and by how much, the sound moved. Both forms of the chain, the plain reference one and the faster
// one, may move only within what a 24-bit dithered input does to the plain render (stored with the figures:
// its RMS for the RMS and the bands, its largest sample for the peak).
//
// The figures were recorded from the plain forms. After a deliberate change of the sound, record them again:
//   TAMBORN64_RECORD_GOLDEN=1 build/tests/tamborn64_tests --gtest_filter='GoldenRender*'
// prints the table below.
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "dsp/post/ToneMatch.h"

#include <array>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstdio>
#include <vector>

using namespace testhelpers;

namespace
{
constexpr double rate = 48000.0;
constexpr double seconds = 1.5;
constexpr int blockSize = 128;
constexpr size_t numBands = 10;

struct Figures
{
    double rms = 0.0, peak = 0.0;
    std::array<double, numBands> bands {}; // 20-40 Hz, 40-80 Hz, ... 5120-10240 Hz, and 10240 Hz up
};

struct Golden
{
    int program;
    Figures figures;
    double ditherRms, ditherPeak; // what a 24-bit dithered input changes: RMS and largest sample
};

// Recorded from the plain forms (see the top of the file).
const Golden goldens[] = {
    { -1, { 0.0134257342, 0.0543961599, { 1.82808563e-05, 0.00057534578, 0.00446864671, 0.0116457589, 0.00378076764, 0.00251711849, 0.00289790443, 0.00082516057, 2.03669816e-05, 1.05372377e-07 } }, 3.288e-07, 1.685e-06 },
    { 0, { 0.193201786, 0.759072125, { 0.000314110117, 0.00641703088, 0.0702429492, 0.100422916, 0.106718736, 0.0861235527, 0.0415947735, 0.0445026276, 0.00969508905, 0.00063226274 } }, 8.23e-06, 4.332e-05 },
    { 1, { 0.20001115, 0.820161462, { 0.000341894885, 0.0067896835, 0.0673612846, 0.0920863251, 0.1125191, 0.102165712, 0.0467082546, 0.0447918856, 0.00896055584, 0.000695955756 } }, 8.195e-06, 5.812e-05 },
    { 2, { 0.197571143, 0.688030601, { 0.000388830199, 0.00823181498, 0.0768294787, 0.109346259, 0.110261468, 0.0817158459, 0.0372767942, 0.0349123952, 0.00679775351, 0.000441704312 } }, 8.866e-06, 5.567e-05 },
};

// Octave-band RMS from Hann-windowed frames of 4096 samples at half overlap, scaled so that the bands'
// mean squares add up to the signal's (Parseval per frame).
std::array<double, numBands> octaveBands (const juce::AudioBuffer<float>& audio)
{
    constexpr int frame = 4096, hop = frame / 2;
    std::vector<double> window ((size_t) frame);
    double windowEnergy = 0.0;
    for (int n = 0; n < frame; ++n)
    {
        window[(size_t) n] = 0.5 - 0.5 * std::cos (2.0 * pi * n / frame);
        windowEnergy += window[(size_t) n] * window[(size_t) n];
    }

    std::array<double, numBands> power {};
    int frames = 0;
    std::vector<std::complex<double>> bins ((size_t) frame);
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int start = 0; start + frame <= audio.getNumSamples(); start += hop, ++frames)
        {
            for (int n = 0; n < frame; ++n)
                bins[(size_t) n] = window[(size_t) n] * audio.getSample (ch, start + n);
            tamborn64::fftInPlace (bins, false);
            for (int k = 1; k < frame; ++k)
            {
                const double f = (k <= frame / 2 ? k : frame - k) * rate / frame;
                if (f < 20.0)
                    continue;
                const auto band = std::min (numBands - 1, (size_t) std::floor (std::log2 (f / 20.0)));
                power[band] += std::norm (bins[(size_t) k]) / frame;
            }
        }
    for (auto& p : power)
        p = std::sqrt (p / (frames * windowEnergy));
    return power;
}

Figures figuresOf (const juce::AudioBuffer<float>& audio)
{
    Figures f;
    double sum = 0.0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        sum += std::pow (rms (audio.getReadPointer (ch), 0, audio.getNumSamples()), 2.0);
        f.peak = std::max (f.peak, peak (audio.getReadPointer (ch), 0, audio.getNumSamples()));
    }
    f.rms = std::sqrt (sum / audio.getNumChannels());
    f.bands = octaveBands (audio);
    return f;
}

bool recording()
{
    const char* flag = std::getenv ("TAMBORN64_RECORD_GOLDEN");
    return flag != nullptr && flag[0] == '1';
}

// The largest movement of a figure as a share of what the dithered input moves it; above 1 fails.
struct Movement
{
    double worstShare = 0.0;
    juce::String worstFigure;

    void check (const juce::String& name, double value, double golden, double bound)
    {
        const double share = std::abs (value - golden) / bound;
        if (share > worstShare || worstFigure.isEmpty())
        {
            worstShare = share;
            worstFigure = name;
        }
    }
};

Movement movementOf (const Figures& now, const Golden& golden)
{
    Movement m;
    m.check ("rms", now.rms, golden.figures.rms, golden.ditherRms);
    m.check ("peak", now.peak, golden.figures.peak, golden.ditherPeak);
    for (size_t b = 0; b < numBands; ++b)
        m.check ("band " + juce::String ((int) b), now.bands[b], golden.figures.bands[b], golden.ditherRms);
    return m;
}
} // namespace

class GoldenRender : public testing::TestWithParam<Golden>
{
};

TEST_P (GoldenRender, SoundMovesOnlyWithinWhatADitheredInputDoes)
{
    const auto& golden = GetParam();
    const auto input = monoGuitarOnTwoChannels (seconds, rate);
    const auto plain = renderProgram (golden.program, rate, blockSize, true, input);

    if (recording())
    {
        const auto dithered = renderProgram (golden.program, rate, blockSize, true, ditheredTo24Bits (input, 29));
        const auto f = figuresOf (plain);
        std::printf ("    { %d, { %.9g, %.9g, {", golden.program, f.rms, f.peak);
        for (size_t b = 0; b < numBands; ++b)
            std::printf ("%s %.9g", b > 0 ? "," : "", f.bands[b]);
        std::printf (" } }, %.4g, %.4g },\n", rmsDifference (dithered, plain), maxDifference (dithered, plain));
        GTEST_SKIP() << "recorded";
    }

    ASSERT_GT (golden.ditherRms, 0.0) << "no figures recorded";
    const auto fast = renderProgram (golden.program, rate, blockSize, false, input);
    for (const auto& [name, render] : { std::pair { "plain", &plain }, std::pair { "fast", &fast } })
    {
        const auto movement = movementOf (figuresOf (*render), golden);
        std::printf ("program %d, %s forms: moved at most %.3g of the dithered input's change (%s)\n", golden.program,
                     name, movement.worstShare, movement.worstFigure.toRawUTF8());
        EXPECT_LE (movement.worstShare, 1.0) << name << " forms, " << movement.worstFigure;
    }
}

INSTANTIATE_TEST_SUITE_P (Programs, GoldenRender, testing::ValuesIn (goldens),
                          [] (const testing::TestParamInfo<Golden>& info)
                          { return info.param.program < 0 ? std::string ("Defaults") : "Program" + std::to_string (info.param.program); });
