// The faster forms of the chain's computations (curves, convolution, echo) may replace the plain ones only
// while they change the sound less than a 24-bit dithered input does: over the defaults and the three factory
// programs, at 44.1 and 48 kHz, the RMS of (faster - plain) may not exceed the RMS of (plain with the input
// dithered at 24 bits - plain). Both are rendered here side by side, from the same guitar.
#include <gtest/gtest.h>

#include "TestHelpers.h"

#include <cstdio>

using namespace testhelpers;

namespace
{
struct Case
{
    int program;
    double rate;
};
} // namespace

class FasterFormsNullTest : public testing::TestWithParam<Case>
{
};

TEST_P (FasterFormsNullTest, DifferFromThePlainFormsLessThanA24BitDitheredInputDoes)
{
    const auto [program, rate] = GetParam();
    constexpr int blockSize = 128;
    PluckedNotes notes;
    notes.notesPerChannel = 8;
    notes.seed = 41;
    const auto input = monoGuitarOnTwoChannels (2.0, rate, notes);

    const auto plain = renderProgram (program, rate, blockSize, true, input);
    const auto fast = renderProgram (program, rate, blockSize, false, input);
    const auto dithered = renderProgram (program, rate, blockSize, true, ditheredTo24Bits (input, 7));

    ASSERT_GT (rms (plain.getReadPointer (0), 0, plain.getNumSamples()), 1.0e-3); // it played
    const double fastDifference = rmsDifference (fast, plain);
    const double ditherDifference = rmsDifference (dithered, plain);
    std::printf ("program %d at %g Hz: RMS(faster - plain) %.3g, RMS(dithered - plain) %.3g, ratio %.3f\n", program,
                 rate, fastDifference, ditherDifference, fastDifference / ditherDifference);
    EXPECT_GT (ditherDifference, 0.0);
    EXPECT_LE (fastDifference, ditherDifference);
}

INSTANTIATE_TEST_SUITE_P (ProgramsAndRates, FasterFormsNullTest,
                          testing::Values (Case { -1, 44100.0 }, Case { 0, 44100.0 }, Case { 1, 44100.0 }, Case { 2, 44100.0 },
                                           Case { -1, 48000.0 }, Case { 0, 48000.0 }, Case { 1, 48000.0 }, Case { 2, 48000.0 }),
                          [] (const testing::TestParamInfo<Case>& info)
                          {
                              return (info.param.program < 0 ? std::string ("Defaults") : "Program" + std::to_string (info.param.program))
                                     + "At" + std::to_string ((int) info.param.rate);
                          });
