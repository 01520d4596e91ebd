// The amp's fast curves round a value differently from the library's tanh here and there. At the factory
// programs the chain's gain carries a one-ulp difference anywhere before the power stage to 1e-5..1e-4 of
// the output, as it does a one-ulp change of the input. So at every program the fast render must stay
// within what one ulp of input noise does to the plain render.
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <cmath>

using namespace testhelpers;

namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 128;

// Plucked notes over a little noise, the same on both channels.
juce::AudioBuffer<float> guitar (int length)
{
    juce::AudioBuffer<float> buffer (2, length);
    juce::Random random (7);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / fs;
        const double decay = std::exp (-3.0 * std::fmod (t, 0.25));
        const auto v = (float) (0.3 * decay * (std::sin (2.0 * pi * 110.0 * t) + 0.4 * std::sin (2.0 * pi * 330.0 * t)))
                     + 0.005f * (random.nextFloat() - 0.5f);
        buffer.setSample (0, i, v);
        buffer.setSample (1, i, v);
    }
    return buffer;
}

juce::AudioBuffer<float> render (int program, bool libraryCurves, juce::AudioBuffer<float> audio)
{
    Tamborn64AudioProcessor processor;
    if (program >= 0)
        processor.setCurrentProgram (program);
    processor.setRateAndBufferSizeDetails (fs, blockSize);
    processor.prepareToPlay (fs, blockSize);
    processor.setAmpLibraryCurves (libraryCurves);
    processInBlocks (processor, audio, blockSize);
    return audio;
}
} // namespace

class FastCurvesInTheChain : public testing::TestWithParam<int>
{
};

TEST_P (FastCurvesInTheChain, StayWithinWhatOneUlpOfInputNoiseDoes)
{
    const int program = GetParam();
    const auto input = guitar ((int) (1.5 * fs));
    auto nudged = input;
    juce::Random random (3);
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const float v = input.getSample (0, i);
        const float n = std::nextafter (v, random.nextBool() ? 2.0f : -2.0f);
        nudged.setSample (0, i, n);
        nudged.setSample (1, i, n);
    }

    const auto fast = render (program, false, input);
    const auto plain = render (program, true, input);
    const auto plainNudged = render (program, true, nudged);

    const double scale = std::max (peak (plain.getReadPointer (0), 0, plain.getNumSamples()),
                                   peak (plain.getReadPointer (1), 0, plain.getNumSamples()));
    ASSERT_GT (scale, 1.0e-2);
    const double fastDifference = maxDifference (fast, plain);
    const double roundingDifference = maxDifference (plainNudged, plain);
    EXPECT_GT (fastDifference, 0.0); // the fast form really ran
    EXPECT_LE (fastDifference, roundingDifference) << "scale " << scale;
    EXPECT_LT (fastDifference / scale, 1.0e-4);
}

INSTANTIATE_TEST_SUITE_P (Programs, FastCurvesInTheChain, testing::Values (-1, 0, 1, 2));
