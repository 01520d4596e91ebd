#pragma once

#include <juce_dsp/juce_dsp.h>

namespace tamborn64
{
struct AmpTwoLanes;

// The passive three-knob tone stack (C1 470 pF, C2 = C3 = 22 nF, R1 220 k treble, R2 1 M bass,
// R3 25 k mid, R4 33 k) as one third-order section in double, followed by the 650 Hz mid-boost peak.
class ToneStack
{
public:
    static constexpr double midPeakHz = 650.0;
    static constexpr double midPeakQ = 0.7;

    ToneStack();

    // Clears the section and sets the peak filter to a pass-through (in place, no allocation).
    void prepare() noexcept;
    // Clears the section's and the peak filter's states; coefficients are kept.
    void reset() noexcept;

    // treble, mid and bassTaper 0..1 (bassTaper = exp(3.4 (bass - 1))); boostDb is the peak gain at 650 Hz.
    // States survive, so a knob can move while audio runs.
    void updateCoefficients (double sampleRate, double treble, double mid, double bassTaper, double boostDb) noexcept;

    // The section's states are flushed below 1e-30 each sample; without flushTiny, only where
    // flushTinyStates is called.
    template <bool flushTiny = true>
    float process (float x) noexcept
    {
        const double in = (double) x;
        const double y = b0 * in + s1;
        s1 = b1 * in - a1 * y + s2;
        s2 = b2 * in - a2 * y + s3;
        s3 = b3 * in - a3 * y;
        if (flushTiny)
            flushTinyStates();
        const float v = (float) y;

        // At 0 dB the peak is a pass-through whose states are exactly 0, and it returns its input
        // unchanged: skip it then. Otherwise the same arithmetic as juce::dsp::IIR::Filter, inline and
        // with states of our own so that they can be copied.
        if (! peakRuns)
            return v;
        const float out = peak[0] * v + peakS1;
        peakS1 = peak[1] * v - peak[3] * out + peakS2;
        peakS2 = peak[2] * v - peak[4] * out;
        peakRuns = peakActive || peakS1 != 0.0f || peakS2 != 0.0f;
        return out;
    }

    void flushTinyStates() noexcept
    {
        s1 = flush (s1);
        s2 = flush (s2);
        s3 = flush (s3);
    }

    // Takes over every state of another stack with the same coefficients; allocation-free.
    void copyStateFrom (const ToneStack& other) noexcept
    {
        s1 = other.s1;
        s2 = other.s2;
        s3 = other.s3;
        peakS1 = other.peakS1;
        peakS2 = other.peakS2;
        peakRuns = other.peakRuns;
    }

    // Section coefficients {b0, b1, b2, b3, a1, a2, a3} (a0 = 1).
    std::array<double, 7> getSectionCoefficients() const noexcept { return { b0, b1, b2, b3, a1, a2, a3 }; }
    const juce::dsp::IIR::Filter<float>& getMidPeak() const noexcept { return midPeak; }

private:
    friend struct AmpTwoLanes; // runs two channels side by side on the states below
    void copyPeakCoefficients() noexcept;
    static double flush (double v) noexcept { return std::abs (v) < 1.0e-30 ? 0.0 : v; }

    double b0 = 0.0, b1 = 0.0, b2 = 0.0, b3 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
    double s1 = 0.0, s2 = 0.0, s3 = 0.0;
    // Holds the peak's coefficients; the samples run through the copy below.
    juce::dsp::IIR::Filter<float> midPeak;
    std::array<float, 5> peak { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f }; // b0, b1, b2, a1, a2 (a0 = 1)
    float peakS1 = 0.0f, peakS2 = 0.0f;
    bool peakActive = false; // not a pass-through
    bool peakRuns = false;   // active, or still emptying its states after it became a pass-through
};
} // namespace tamborn64
