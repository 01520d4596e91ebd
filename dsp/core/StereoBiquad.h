#pragma once

#include <array>

namespace tamborn64
{
// One second-order section in transposed direct form II for one or two channels that share their
// coefficients, in double precision. Each channel runs exactly the operations of
// juce::dsp::IIR::Filter<double> at order 2, in its order, and snaps its states to zero the same way at the
// end of every call, so the output is bit-identical to one JUCE filter per channel; with SSE2 the two
// channels run side by side in one register, which halves the instructions.
class StereoBiquad
{
public:
    // {b0, b1, b2, a0, a1, a2} as juce::dsp::IIR::ArrayCoefficients<double>::make... returns them; divided
    // through by a0 as JUCE stores them (a0 == 0 gives all zeros). Allocates nothing; state is kept.
    void setCoefficients (const std::array<double, 6>& coefficients) noexcept;
    void reset() noexcept;

    // In place. With one channel, or a null second pointer, only channel 0 runs and channel 1's state is
    // left as it was.
    void process (double* channel0, double* channel1, int numSamples) noexcept;

    // b0, b1, b2, a1, a2 as stored, and the two states of a channel, for tests.
    const std::array<double, 5>& getCoefficients() const noexcept { return coeffs; }
    double getState (int channel, int index) const noexcept { return index == 0 ? s1[channel & 1] : s2[channel & 1]; }

private:
    void processChannel (int channel, double* data, int numSamples) noexcept;
    void snapStates (int channel) noexcept;

    std::array<double, 5> coeffs { 1.0, 0.0, 0.0, 0.0, 0.0 };
    alignas (16) double s1[2] {};
    alignas (16) double s2[2] {};
};
} // namespace tamborn64
