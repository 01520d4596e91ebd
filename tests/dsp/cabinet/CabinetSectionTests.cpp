#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "TestHelpers.h"
#include "dsp/cabinet/CabinetSection.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using tamborn64::CabinetSection;

namespace
{
constexpr double pi = testhelpers::pi;

// Textbook biquads in double precision (bilinear low/high-pass with Q, RBJ peaking EQ), as an independent
// model of the built-in cabinet.
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;

    double process (double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    static Biquad lowPass (double fs, double f, double q)
    {
        const double n = 1.0 / std::tan (pi * f / fs), c = 1.0 / (1.0 + n / q + n * n);
        return { c, 2 * c, c, 2 * c * (1 - n * n), c * (1 - n / q + n * n) };
    }
    static Biquad highPass (double fs, double f, double q)
    {
        const double n = std::tan (pi * f / fs), c = 1.0 / (1.0 + n / q + n * n);
        return { c, -2 * c, c, 2 * c * (n * n - 1), c * (1 - n / q + n * n) };
    }
    static Biquad peak (double fs, double f, double q, double gain)
    {
        const double A = std::sqrt (gain), w = 2 * pi * f / fs, alpha = std::sin (w) / (2 * q);
        const double a0 = 1 + alpha / A;
        return { (1 + alpha * A) / a0, -2 * std::cos (w) / a0, (1 - alpha * A) / a0, -2 * std::cos (w) / a0, (1 - alpha / A) / a0 };
    }
};

int builtInLength (double fs) { return std::max (256, (int) (0.09 * fs)); }

// The built-in response as the cabinet should play it: normalised to the convolution's energy 1/64, then
// corrected by sqrt (48000 / rate).
std::vector<double> referenceBuiltIn (double fs)
{
    const auto design = [fs] (double f) { return std::min (f, 0.45 * fs); };
    std::vector<Biquad> chain { Biquad::highPass (fs, design (90), 0.707),
                                Biquad::peak (fs, design (100), 1.4, std::pow (10.0, 0.35)),
                                Biquad::peak (fs, design (230), 0.8, std::pow (10.0, 0.15)),
                                Biquad::peak (fs, design (3200), 1.2, std::pow (10.0, 0.225)),
                                Biquad::lowPass (fs, design (5500), 0.707),
                                Biquad::lowPass (fs, design (6800), 0.707) };
    const int length = builtInLength (fs);
    std::vector<double> h ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        double x = i == 0 ? 1.0 : 0.0;
        for (auto& b : chain)
            x = b.process (x);
        h[(size_t) i] = x;
    }
    const int fade = std::min ((int) (0.015 * fs), length);
    for (int i = 0; i < fade; ++i)
        h[(size_t) (length - fade + i)] *= 1.0 - (double) i / fade;

    double energy = 0;
    for (auto v : h)
        energy += v * v;
    const double scale = 0.125 / std::sqrt (energy) * std::sqrt (48000.0 / std::max (fs, 8000.0));
    for (auto& v : h)
        v *= scale;
    return h;
}

template <typename Sequence>
double dftMagnitude (const Sequence& h, int length, double fs, double f)
{
    std::complex<double> sum = 0;
    for (int n = 0; n < length; ++n)
        sum += (double) h[n] * std::polar (1.0, -2 * pi * f * n / fs);
    return std::abs (sum);
}

void prepareCabinet (CabinetSection& cabinet, double fs, int block, int channels)
{
    cabinet.prepare ({ fs, (juce::uint32) block, (juce::uint32) channels });
}

// Runs the convolution stage over a buffer in blocks.
void render (CabinetSection& cabinet, juce::AudioBuffer<float>& buffer, int block)
{
    testhelpers::renderInBlocks (buffer, block, [&] (juce::dsp::AudioBlock<float>& b) { cabinet.processConvolution (b); });
}

juce::AudioBuffer<float> impulseResponseOf (CabinetSection& cabinet, int channels, int length, int block)
{
    cabinet.reset();
    auto buffer = testhelpers::makeImpulse (channels, length);
    render (cabinet, buffer, block);
    return buffer;
}

// Lets a wrongly issued request reach the convolution if there were one.
void playForAWhile (CabinetSection& cabinet, int channels, int block = 256)
{
    juce::AudioBuffer<float> silence (channels, block);
    for (int i = 0; i < 60; ++i)
    {
        silence.clear();
        render (cabinet, silence, block);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

juce::File writeWav (const juce::File& file, double fs, const std::vector<std::vector<float>>& channels, int bits = 32)
{
    juce::AudioBuffer<float> data ((int) channels.size(), (int) channels[0].size());
    for (int ch = 0; ch < data.getNumChannels(); ++ch)
        for (int i = 0; i < data.getNumSamples(); ++i)
            data.setSample (ch, i, channels[(size_t) ch][(size_t) i]);
    EXPECT_TRUE (testhelpers::writeWav (file, data, fs, bits));
    return file;
}

// Left: 1.0 at sample 0; right: 0.5 at sample 10.
juce::File writeStereoTestWav (const juce::File& folder)
{
    std::vector<float> left (64, 0.0f), right (64, 0.0f);
    left[0] = 1.0f;
    right[10] = 0.5f;
    return writeWav (folder.getChildFile ("stereo.wav"), 48000.0, { left, right });
}

double energyOf (const float* data, int start, int end)
{
    double e = 0;
    for (int i = start; i < end; ++i)
        e += (double) data[i] * data[i];
    return e;
}

} // namespace

// The built-in 4x12 at the three common rates: its energy after the rate correction, where it ends, and its
// shape relative to 1 kHz, all from the first block after preparation.
TEST (CabinetSectionTests, BuiltInResponseEnergyLengthAndShapeAtCommonRates)
{
    struct Case { double fs; int endSample; double energy; };
    for (const auto c : { Case { 44100.0, 3969, 0.017007 }, Case { 48000.0, 4320, 0.015625 }, Case { 96000.0, 8640, 0.0078125 } })
    {
        SCOPED_TRACE (c.fs);
        CabinetSection cabinet;
        prepareCabinet (cabinet, c.fs, 512, 1);
        EXPECT_TRUE (cabinet.usingDefaultIr());
        EXPECT_EQ (cabinet.loadedIrPath(), juce::String());

        // Rendered straight after preparation: the response is live from the first block.
        const int length = c.endSample + 2048;
        auto buffer = testhelpers::makeImpulse (1, length);
        render (cabinet, buffer, 512);
        const auto* y = buffer.getReadPointer (0);

        EXPECT_NEAR (energyOf (y, 0, length), c.energy, c.energy * 0.003);
        EXPECT_NEAR (energyOf (y, 0, length), 0.015625 * 48000.0 / c.fs, c.energy * 0.003);

        double tail = 0;
        for (int i = c.endSample; i < length; ++i)
            tail = std::max (tail, (double) std::abs (y[i]));
        EXPECT_LT (tail, 1.0e-5);
        EXPECT_EQ (cabinet.getCurrentIrSize(), c.endSample); // nothing trimmed

        const double at1k = dftMagnitude (y, length, c.fs, 1000.0);
        EXPECT_NEAR (testhelpers::toDb (at1k), -13.17, 0.15);
        // The bilinear designs put 6.8 kHz at -8.06 dB at 96 kHz (less warping); the sample-by-sample
        // comparison below covers that rate.
        struct Point { double hz, db; };
        for (const auto p : { Point { 100, 5.1 }, Point { 230, 3.2 }, Point { 3200, 3.3 }, Point { 6800, -8.4 } })
            if (c.fs < 96000.0 || p.hz < 6000.0)
                EXPECT_NEAR (testhelpers::toDb (dftMagnitude (y, length, c.fs, p.hz) / at1k), p.db, 0.15) << p.hz << " Hz";

        // Sample by sample against the double-precision model.
        const auto reference = referenceBuiltIn (c.fs);
        double worst = 0;
        for (int i = 0; i < c.endSample; ++i)
            worst = std::max (worst, std::abs (y[i] - reference[(size_t) i]));
        EXPECT_LT (worst, 2.0e-5);
    }
}

// At 8 and 11.025 kHz the chain's top-end designs would sit above Nyquist; the response stays finite, at
// least 256 samples long, with the rate-corrected energy.
TEST (CabinetSectionTests, BuiltInResponseStaysFiniteAtLowRates)
{
    for (const double fs : { 8000.0, 11025.0, 4000.0 })
    {
        SCOPED_TRACE (fs);
        CabinetSection cabinet;
        prepareCabinet (cabinet, fs, 256, 2);
        EXPECT_NEAR (cabinet.getIrRateGain(), std::sqrt (48000.0 / std::max (fs, 8000.0)), 1.0e-6);
        const int end = builtInLength (fs);
        auto buffer = impulseResponseOf (cabinet, 2, end + 1024, 256);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* y = buffer.getReadPointer (ch);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (y[i])) << i;
            const double expected = 0.015625 * 48000.0 / std::max (fs, 8000.0);
            EXPECT_NEAR (energyOf (y, 0, buffer.getNumSamples()), expected, expected * 0.003);
            EXPECT_LT (testhelpers::peak (y, end, 1024), 1.0e-5);

            const auto reference = referenceBuiltIn (fs);
            double worst = 0;
            for (int i = 0; i < end; ++i)
                worst = std::max (worst, std::abs (y[i] - reference[(size_t) i]));
            EXPECT_LT (worst, 5.0e-5);
        }
    }
}

// The rate correction at the rates a guitarist meets.
TEST (CabinetSectionTests, RateCorrectionFollowsSquareRootOf48kOverRate)
{
    struct Case { double fs, gain; };
    for (const auto c : { Case { 44100.0, 1.0433 }, Case { 48000.0, 1.0 }, Case { 96000.0, 0.7071 }, Case { 8000.0, 2.4495 }, Case { 4000.0, 2.4495 } })
    {
        CabinetSection cabinet;
        prepareCabinet (cabinet, c.fs, 128, 2);
        EXPECT_NEAR (cabinet.getIrRateGain(), c.gain, 1.0e-4) << c.fs;
    }
}

// The level scales the cabinet's output, glides over 20 ms, and stops at +-18 dB.
TEST (CabinetSectionTests, LevelGlidesOver20msAndClampsAt18dB)
{
    constexpr double fs = 48000.0;
    CabinetSection cabinet;
    prepareCabinet (cabinet, fs, 256, 1);
    const auto unity = impulseResponseOf (cabinet, 1, 6000, 256);

    struct Case { float db; double gain; };
    for (const auto c : { Case { 18.0f, 7.943282 }, Case { -18.0f, 0.125893 }, Case { 40.0f, 7.943282 }, Case { -40.0f, 0.125893 } })
    {
        cabinet.setLevelDb (c.db);
        cabinet.reset(); // lands the glide
        const auto scaled = impulseResponseOf (cabinet, 1, 6000, 256);
        const double ratio = std::sqrt (energyOf (scaled.getReadPointer (0), 0, 6000) / energyOf (unity.getReadPointer (0), 0, 6000));
        EXPECT_NEAR (ratio, c.gain, c.gain * 1.0e-4) << c.db;
    }

    // From -18 dB to 0 dB: a linear ramp of 960 samples, seen against a twin that stays at -18 dB.
    CabinetSection twin;
    prepareCabinet (twin, fs, 256, 1);
    for (auto* c : { &cabinet, &twin })
    {
        c->setLevelDb (-18.0f);
        c->reset();
    }
    auto a = testhelpers::makeSine (1, 16000, fs, 1000.0, 0.5f);
    auto b = a;
    juce::dsp::AudioBlock<float> whole (a), wholeB (b);
    twin.processConvolution (whole.getSubBlock (0, 12000));
    cabinet.processConvolution (wholeB.getSubBlock (0, 12000));
    cabinet.setLevelDb (0.0f);
    twin.processConvolution (whole.getSubBlock (12000, 4000));
    cabinet.processConvolution (wholeB.getSubBlock (12000, 4000));
    const double low = std::pow (10.0, -18.0 / 20.0);
    int checked = 0;
    for (int k = 0; k < 4000; ++k)
    {
        const auto ref = a.getSample (0, 12000 + k);
        if (std::abs (ref) < 1.0e-3f)
            continue;
        const double g = k < 960 ? low + (k + 1) / 960.0 * (1.0 - low) : 1.0;
        ASSERT_NEAR (b.getSample (0, 12000 + k) / ref, g / low, 1.0e-3 * g / low) << k;
        ++checked;
    }
    EXPECT_GT (checked, 3000);
}

// A stereo file written here: each channel gets its own response, normalised so that the louder channel
// has energy 1/64, with the right channel's 10-sample delay kept.
TEST (CabinetSectionTests, UserStereoWavPlaysPerChannelAt48k)
{
    testhelpers::TemporaryFolder temp;
    const auto file = writeStereoTestWav (temp.folder());
    constexpr double fs = 48000.0;

    // Loaded while playing (hand-over through the loader and crossfade) and loaded before preparation.
    for (const bool beforePreparation : { false, true })
    {
        SCOPED_TRACE (beforePreparation);
        CabinetSection cabinet;
        if (beforePreparation)
        {
            EXPECT_TRUE (cabinet.setImpulseResponsePath (file.getFullPathName()));
            prepareCabinet (cabinet, fs, 256, 2);
            EXPECT_EQ (cabinet.getCurrentIrSize(), 11); // trimmed to the last non-silent sample
        }
        else
        {
            prepareCabinet (cabinet, fs, 256, 2);
            EXPECT_TRUE (cabinet.loadImpulseResponseFile (file.getFullPathName()));
            ASSERT_TRUE (testhelpers::waitForCabinetResponse (cabinet, 11, 2, fs));
        }
        EXPECT_FALSE (cabinet.usingDefaultIr());
        EXPECT_EQ (cabinet.loadedIrPath(), file.getFullPathName());

        cabinet.reset();
        juce::AudioBuffer<float> input (2, 4096);
        juce::Random random (7);
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const auto v = random.nextFloat() * 2.0f - 1.0f;
            input.setSample (0, i, v);
            input.setSample (1, i, v);
        }
        auto output = input;
        render (cabinet, output, 256);
        double worst = 0;
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            worst = std::max (worst, (double) std::abs (output.getSample (0, i) - 0.125f * input.getSample (0, i)));
            const auto delayed = i >= 10 ? 0.0625f * input.getSample (1, i - 10) : 0.0f;
            worst = std::max (worst, (double) std::abs (output.getSample (1, i) - delayed));
        }
        EXPECT_LT (worst, 1.0e-5);
    }
}

// Most cabinet files are integer PCM: 16- and 24-bit files play the same per-channel responses as a float file.
TEST (CabinetSectionTests, IntegerPcmWavPlaysLikeTheFloatFile)
{
    testhelpers::TemporaryFolder temp;
    std::vector<float> left (64, 0.0f), right (64, 0.0f);
    left[0] = 0.5f;
    right[10] = 0.25f;
    for (const int bits : { 16, 24 })
    {
        SCOPED_TRACE (bits);
        const auto file = writeWav (temp.folder().getChildFile ("pcm" + juce::String (bits) + ".wav"), 48000.0, { left, right }, bits);
        CabinetSection cabinet;
        prepareCabinet (cabinet, 48000.0, 256, 2);
        ASSERT_TRUE (cabinet.loadImpulseResponseFile (file.getFullPathName()));
        ASSERT_TRUE (testhelpers::waitForCabinetResponse (cabinet, 11, 2, 48000.0));
        const auto response = impulseResponseOf (cabinet, 2, 256, 256);
        // Normalised so the louder channel has energy 1/64: 0.125 on the left, 0.0625 ten samples late on the right.
        EXPECT_NEAR (response.getSample (0, 0), 0.125, 1.0e-5);
        EXPECT_NEAR (response.getSample (1, 10), 0.0625, 1.0e-5);
        EXPECT_NEAR (energyOf (response.getReadPointer (0), 0, 256), 0.015625, 1.0e-6);
        EXPECT_NEAR (energyOf (response.getReadPointer (1), 0, 256), 0.0625 * 0.0625, 1.0e-6);
    }
}

// A mono file feeds both channels with the same response.
TEST (CabinetSectionTests, UserMonoWavFeedsBothChannels)
{
    testhelpers::TemporaryFolder temp;
    std::vector<float> mono (32, 0.0f);
    mono[0] = 1.0f;
    mono[5] = -0.5f;
    const auto file = writeWav (temp.folder().getChildFile ("mono.wav"), 48000.0, { mono });

    CabinetSection cabinet;
    prepareCabinet (cabinet, 48000.0, 128, 2);
    ASSERT_TRUE (cabinet.loadImpulseResponseFile (file.getFullPathName()));
    ASSERT_TRUE (testhelpers::waitForCabinetResponse (cabinet, 6, 2, 48000.0, 128));

    const auto response = impulseResponseOf (cabinet, 2, 256, 128);
    const double scale = 0.125 / std::sqrt (1.25);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR (response.getSample (ch, 0), scale, 1.0e-6);
        EXPECT_NEAR (response.getSample (ch, 5), -0.5 * scale, 1.0e-6);
        EXPECT_NEAR (energyOf (response.getReadPointer (ch), 0, 256), scale * scale * 1.25, 1.0e-6);
    }
}

// A darker, decaying stereo response at 48 kHz: right = half the left, 10 samples late.
juce::File writeRoomyStereoWav (const juce::File& folder)
{
    std::vector<float> left (2400, 0.0f), right (2400, 0.0f);
    juce::Random random (42);
    float lp = 0.0f;
    for (size_t i = 0; i < 2390; ++i)
    {
        lp += 0.3f * ((random.nextFloat() * 2.0f - 1.0f) - lp);
        left[i] = lp * std::exp (-(float) i / 300.0f);
        right[i + 10] = 0.5f * left[i];
    }
    return writeWav (folder.getChildFile ("roomy.wav"), 48000.0, { left, right });
}

// The 48 kHz files in a 44.1 kHz session are resampled: the short test file keeps its shape at the new
// rate (length, energy, the right channel's delay), and a realistic response keeps its tone, level and
// channel balance.
TEST (CabinetSectionTests, UserWavIsResampledToTheSessionRate)
{
    testhelpers::TemporaryFolder temp;
    {
        const auto file = writeStereoTestWav (temp.folder());
        constexpr double fs = 44100.0;
        CabinetSection cabinet;
        prepareCabinet (cabinet, fs, 256, 2);
        ASSERT_TRUE (cabinet.loadImpulseResponseFile (file.getFullPathName()));
        ASSERT_TRUE (testhelpers::waitForCabinetResponse (cabinet, (int) std::lround (11 * fs / 48000.0), 2, fs));
        const auto response = impulseResponseOf (cabinet, 2, 512, 256);
        const auto* left = response.getReadPointer (0);
        const auto* right = response.getReadPointer (1);
        EXPECT_NEAR (energyOf (left, 0, 512), 0.015625 * 48000.0 / fs, 0.015625 * 0.01);
        const auto loudest = [] (const float* h) { return (int) (std::max_element (h, h + 512, [] (float a, float b) { return std::abs (a) < std::abs (b); }) - h); };
        EXPECT_EQ (loudest (left), 0);
        EXPECT_EQ (loudest (right), (int) std::lround (10 * fs / 48000.0));
    }

    const auto file = writeRoomyStereoWav (temp.folder());
    const auto spectrumAt = [&] (double fs)
    {
        CabinetSection cabinet;
        cabinet.setImpulseResponsePath (file.getFullPathName());
        prepareCabinet (cabinet, fs, 256, 2);
        return impulseResponseOf (cabinet, 2, 4096, 256);
    };
    const auto reference = spectrumAt (48000.0);
    const auto resampled = spectrumAt (44100.0);
    const auto spectrum = [] (const juce::AudioBuffer<float>& h, int ch, double fs, double hz)
    {
        std::complex<double> sum = 0;
        for (int n = 0; n < h.getNumSamples(); ++n)
            sum += (double) h.getSample (ch, n) * std::polar (1.0, -2 * pi * hz * n / fs);
        return sum;
    };
    // The resampler's anti-alias filter takes some top end away before normalisation, so the rest comes up
    // by about half a decibel.
    for (const double hz : { 200.0, 500.0, 1000.0, 2000.0 })
    {
        SCOPED_TRACE (hz);
        const auto l48 = spectrum (reference, 0, 48000.0, hz);
        const auto l44 = spectrum (resampled, 0, 44100.0, hz), r44 = spectrum (resampled, 1, 44100.0, hz);
        EXPECT_NEAR (testhelpers::toDb (std::abs (l44) / std::abs (l48)), 0.0, 1.0);
        EXPECT_NEAR (std::abs (r44) / std::abs (l44), 0.5, 0.025);
    }
}

// A user pick that cannot be used changes nothing and says so, whether the built-in response or a user
// file is playing.
TEST (CabinetSectionTests, UnusableFilesKeepTheResponseAndReportFailure)
{
    testhelpers::TemporaryFolder temp;
    const auto good = writeStereoTestWav (temp.folder());
    const auto folder = temp.folder().getChildFile ("folder.wav");
    folder.createDirectory();
    const auto fifo = temp.folder().getChildFile ("fifo.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto text = temp.folder().getChildFile ("notes.wav");
    text.replaceWithText ("These are not samples, just a text file with a .wav name.\n");
    const auto silent = writeWav (temp.folder().getChildFile ("silent.wav"), 48000.0, { std::vector<float> (64, 0.0f) });

    const juce::StringArray rejected { "", folder.getFullPathName(), temp.folder().getChildFile ("missing.wav").getFullPathName(),
                                       fifo.getFullPathName(), text.getFullPathName(), silent.getFullPathName(),
                                       "relative/cab.wav", "C:\\Impulses\\cab.wav", "/dev/zero" };

    for (const bool startWithUserFile : { false, true })
    {
        CabinetSection cabinet;
        prepareCabinet (cabinet, 48000.0, 256, 2);
        if (startWithUserFile)
        {
            ASSERT_TRUE (cabinet.loadImpulseResponseFile (good.getFullPathName()));
            ASSERT_TRUE (testhelpers::waitForCabinetResponse (cabinet, 11, 2, 48000.0));
        }
        const auto before = impulseResponseOf (cabinet, 2, 6000, 256);
        const auto loadedBefore = cabinet.loadedIrPath();
        const auto defaultBefore = cabinet.usingDefaultIr();

        for (const auto& path : rejected)
        {
            SCOPED_TRACE (path + (startWithUserFile ? " over a user file" : " over the built-in response"));
            EXPECT_FALSE (CabinetSection::isUsableImpulseResponseFile (path));
            EXPECT_FALSE (cabinet.loadImpulseResponseFile (path));
            EXPECT_EQ (cabinet.loadedIrPath(), loadedBefore);
            EXPECT_EQ (cabinet.usingDefaultIr(), defaultBefore);

            playForAWhile (cabinet, 2);
            const auto after = impulseResponseOf (cabinet, 2, 6000, 256);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 6000; ++i)
                    ASSERT_EQ (after.getSample (ch, i), before.getSample (ch, i)) << ch << " " << i;
        }
    }
}

// A restored state's path that cannot be used here (deleted file, a Windows path, a renamed text file)
// plays the built-in response, never the convolution's unfiltered placeholder, and the path is kept.
TEST (CabinetSectionTests, RestoredPathThatCannotBeUsedPlaysTheBuiltInResponse)
{
    testhelpers::TemporaryFolder temp;
    const auto good = writeStereoTestWav (temp.folder());
    const auto text = temp.folder().getChildFile ("notes.wav");
    text.replaceWithText ("not audio");
    constexpr double fs = 48000.0;
    const auto reference = referenceBuiltIn (fs);

    for (const auto& path : { juce::String ("C:\\Users\\guitar\\IRs\\4x12.wav"), text.getFullPathName(),
                              temp.folder().getChildFile ("gone.wav").getFullPathName() })
    {
        SCOPED_TRACE (path);
        CabinetSection cabinet;
        prepareCabinet (cabinet, fs, 256, 1);
        ASSERT_TRUE (cabinet.loadImpulseResponseFile (good.getFullPathName()));
        ASSERT_TRUE (testhelpers::waitForCabinetResponse (cabinet, 11, 1, fs));

        EXPECT_FALSE (cabinet.setImpulseResponsePath (path));
        EXPECT_TRUE (cabinet.usingDefaultIr());
        EXPECT_EQ (cabinet.loadedIrPath(), juce::String());
        EXPECT_EQ (cabinet.userIrPath(), path);
        ASSERT_TRUE (testhelpers::waitForCabinetResponse (cabinet, builtInLength (fs), 1, fs));

        const auto response = impulseResponseOf (cabinet, 1, 5000, 256);
        double worst = 0;
        for (int i = 0; i < 4320; ++i)
            worst = std::max (worst, std::abs (response.getSample (0, i) - reference[(size_t) i]));
        EXPECT_LT (worst, 2.0e-5);
    }
}

// An empty path goes back to the built-in response; a path set before preparation is what the first
// block plays; a new rate re-synthesises the built-in response.
TEST (CabinetSectionTests, EmptyPathAndNewRateRebuildTheBuiltInResponse)
{
    testhelpers::TemporaryFolder temp;
    const auto good = writeStereoTestWav (temp.folder());

    CabinetSection cabinet;
    prepareCabinet (cabinet, 48000.0, 256, 2);
    ASSERT_TRUE (cabinet.loadImpulseResponseFile (good.getFullPathName()));
    ASSERT_TRUE (testhelpers::waitForCabinetResponse (cabinet, 11, 2, 48000.0));

    EXPECT_TRUE (cabinet.setImpulseResponsePath ({}));
    EXPECT_TRUE (cabinet.usingDefaultIr());
    EXPECT_EQ (cabinet.loadedIrPath(), juce::String());
    ASSERT_TRUE (testhelpers::waitForCabinetResponse (cabinet, 4320, 2, 48000.0));

    prepareCabinet (cabinet, 96000.0, 512, 2);
    EXPECT_EQ (cabinet.getCurrentIrSize(), 8640);
    const auto response = impulseResponseOf (cabinet, 2, 9000, 512);
    const auto reference = referenceBuiltIn (96000.0);
    double worst = 0;
    for (int i = 0; i < 8640; ++i)
        worst = std::max (worst, std::abs (response.getSample (1, i) - reference[(size_t) i]));
    EXPECT_LT (worst, 2.0e-5);

    // Re-preparing keeps a user file.
    ASSERT_TRUE (cabinet.loadImpulseResponseFile (good.getFullPathName()));
    prepareCabinet (cabinet, 48000.0, 256, 2);
    EXPECT_EQ (cabinet.getCurrentIrSize(), 11);
    EXPECT_FALSE (cabinet.usingDefaultIr());
}

// Blocks longer than the prepared maximum give the same output as prepared-size blocks.
TEST (CabinetSectionTests, LongBlocksAreProcessedInPreparedSizePieces)
{
    CabinetSection reference, chunked;
    prepareCabinet (reference, 48000.0, 64, 2);
    prepareCabinet (chunked, 48000.0, 64, 2);
    auto input = testhelpers::makeSine (2, 4000, 48000.0, 220.0, 0.5f);
    auto a = input, b = input;
    render (reference, a, 64);
    render (chunked, b, 1000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4000; ++i)
            ASSERT_NEAR (a.getSample (ch, i), b.getSample (ch, i), 1.0e-6) << ch << " " << i;
}

// A second thread flips between a user file and the built-in response while audio plays: nothing
// crashes, nothing goes non-finite, and no hand-over is louder or steeper than the louder of the two
// responses playing the same tone.
TEST (CabinetSectionTests, HammeredLoadsWhilePlayingStayWithinBothResponses)
{
    testhelpers::TemporaryFolder temp;
    constexpr double fs = 48000.0;
    constexpr int block = 128;

    // A second cabinet-like response: a decaying, darker noise burst.
    std::vector<float> user (2400);
    juce::Random random (99);
    float lp = 0.0f;
    for (size_t i = 0; i < user.size(); ++i)
    {
        lp += 0.2f * ((random.nextFloat() * 2.0f - 1.0f) - lp);
        user[i] = lp * std::exp (-(float) i / 400.0f);
    }
    const auto file = writeWav (temp.folder().getChildFile ("dark.wav"), fs, { user, user });

    // How loud each response plays the test tone, including its onset from silence at any phase: a freshly
    // loaded response starts without history, so its onset is part of what it sounds like.
    const auto steadyPeak = [&] (bool useFile)
    {
        CabinetSection cabinet;
        if (useFile)
            cabinet.setImpulseResponsePath (file.getFullPathName());
        prepareCabinet (cabinet, fs, block, 2);
        double peakValue = 0, step = 0;
        for (int phase = 0; phase < 16; ++phase)
        {
            cabinet.reset();
            juce::AudioBuffer<float> signal (2, (int) (0.3 * fs));
            for (int i = 0; i < signal.getNumSamples(); ++i)
                for (int ch = 0; ch < 2; ++ch)
                    signal.setSample (ch, i, 0.5f * (float) std::sin (2 * pi * 180.0 * i / fs + phase * pi / 8));
            render (cabinet, signal, block);
            const auto* y = signal.getReadPointer (0);
            for (int i = (int) (0.2 * fs); i < signal.getNumSamples(); ++i) // steady: the tone's own steepness
                step = std::max (step, (double) std::abs (y[i] - y[i - 1]));
            peakValue = std::max (peakValue, testhelpers::peak (y, 0, signal.getNumSamples()));
        }
        return std::make_pair (peakValue, step);
    };
    const auto builtIn = steadyPeak (false), fromFile = steadyPeak (true);
    const double limit = std::max (builtIn.first, fromFile.first);
    const double stepLimit = std::max (builtIn.second, fromFile.second);

    CabinetSection cabinet;
    prepareCabinet (cabinet, fs, block, 2);
    std::atomic<bool> running { true };
    std::atomic<int> requests { 0 };
    std::thread hammer ([&]
    {
        juce::Random r (5);
        while (running.load())
        {
            if (r.nextBool())
                cabinet.loadImpulseResponseFile (file.getFullPathName());
            else
                cabinet.setImpulseResponsePath ({});
            ++requests;
            std::this_thread::sleep_for (std::chrono::microseconds (r.nextInt (3000)));
        }
    });

    // Audio for three seconds of wall-clock time, paced loosely so the loader thread runs alongside, and on
    // until the hammer and the loader have done enough to judge: a busy machine slows both down.
    double worst = 0, worstStep = 0;
    float previous[2] = {};
    bool finite = true;
    int swaps = 0, lastSize = cabinet.getCurrentIrSize();
    juce::AudioBuffer<float> chunk (2, block);
    const auto started = std::chrono::steady_clock::now();
    const auto enough = [&]
    {
        return std::chrono::steady_clock::now() - started >= std::chrono::seconds (3) && requests.load() > 100 && swaps > 4;
    };
    const auto giveUpAt = started + std::chrono::duration<double> (testhelpers::waitTimeoutSeconds);
    for (int blockIndex = 0; ! enough() && std::chrono::steady_clock::now() < giveUpAt; ++blockIndex)
    {
        for (int i = 0; i < block; ++i)
        {
            const auto n = (double) blockIndex * block + i;
            for (int ch = 0; ch < 2; ++ch)
                chunk.setSample (ch, i, 0.5f * (float) std::sin (2 * pi * 180.0 * std::fmod (n, fs) / fs));
        }
        juce::dsp::AudioBlock<float> b (chunk);
        cabinet.processConvolution (b);
        if (cabinet.getCurrentIrSize() != lastSize)
        {
            ++swaps;
            lastSize = cabinet.getCurrentIrSize();
        }
        if (blockIndex * block > (int) (0.2 * fs)) // past the first response's build-up
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    const auto v = chunk.getSample (ch, i);
                    finite = finite && std::isfinite (v);
                    worst = std::max (worst, (double) std::abs (v));
                    worstStep = std::max (worstStep, (double) std::abs (v - (i > 0 ? chunk.getSample (ch, i - 1) : previous[ch])));
                }
        for (int ch = 0; ch < 2; ++ch)
            previous[ch] = chunk.getSample (ch, block - 1);
        if (blockIndex % 4 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    running = false;
    hammer.join();

    // Hundreds of requests and well over a hundred hand-overs in a plain build; sanitizer builds run slower.
    EXPECT_GT (requests.load(), 100);
    EXPECT_GT (swaps, 4);
    EXPECT_TRUE (finite);
    std::printf ("hammer: %d requests, %d swaps, worst peak %.4f of limit %.4f, worst step %.5f of %.5f\n", requests.load(), swaps, worst, limit, worstStep, stepLimit);
    EXPECT_LE (worst, limit * 1.02);
    // The fresh response's onset rings a little through the crossfade; a swap without one would step by
    // several times the tone's own steepness.
    EXPECT_LE (worstStep, stepLimit * 1.3);
}
