/*
 * Turns knob positions into a digital filter: the circuit's third-order transfer function goes
 * through the bilinear transform, and the mid boost becomes a second-order peak. process() in the
 * header runs each sample through the section with s1 to s3, then through a float copy of the
 * peak. A change to midPeak's coefficients reaches the audio only through copyPeakCoefficients().
 * Until the first updateCoefficients() the section's coefficients are zero, so its output is
 * silence.
 */
#include "dsp/amp/ToneStack.h"

#include <cmath>

namespace tamborn64
{
namespace
{
// Farads and ohms, so a resistor-capacitor product is in seconds: C1 * R1 = 1.034e-4 s.
constexpr double C1 = 470.0e-12, C2 = 22.0e-9, C3 = 22.0e-9;
constexpr double R1 = 220.0e3, R2 = 1.0e6, R3 = 25.0e3, R4 = 33.0e3;

constexpr std::array<float, 6> passThrough { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };

// NaN fails the comparison and becomes 0, so a bad knob value cannot reach the coefficients.
double unitClamp (double v) noexcept { return v > 0.0 ? std::min (v, 1.0) : 0.0; }
} // namespace

// Built second-order from the start so that the filter never changes order (which would reallocate).
ToneStack::ToneStack()
    : midPeak (new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f))
{
}

void ToneStack::prepare() noexcept
{
    *midPeak.coefficients = passThrough;
    copyPeakCoefficients();
    // Comes after the copy because reset() takes peakRuns from peakActive, which is false by now.
    reset();
}

void ToneStack::copyPeakCoefficients() noexcept
{
    const auto* raw = midPeak.coefficients->getRawCoefficients();
    for (size_t i = 0; i < peak.size(); ++i)
        peak[i] = raw[i];
    peakActive = ! (peak[0] == 1.0f && peak[1] == 0.0f && peak[2] == 0.0f && peak[3] == 0.0f && peak[4] == 0.0f);
    // With the identity in place the old states drain within two finite samples: S1 takes S2 and
    // S2 becomes 0, then S1 becomes 0. Stopping at once would cut that tail off.
    peakRuns = peakActive || peakS1 != 0.0f || peakS2 != 0.0f;
}

void ToneStack::reset() noexcept
{
    s1 = s2 = s3 = 0.0;
    midPeak.reset();
    peakS1 = peakS2 = 0.0f;
    peakRuns = peakActive;
}

void ToneStack::updateCoefficients (double sampleRate, double treble, double mid, double bassTaper, double boostDb) noexcept
{
    const double t = unitClamp (treble);
    const double m = unitClamp (mid);
    const double l = unitClamp (bassTaper);

    // B1 to B3 and A1 to A3 multiply s, s squared and s cubed. A term of the nth needs n
    // capacitors and n resistors, which is a quick check after an edit. The numerator has no
    // constant term, so DC is blocked.
    const double B1 = t * C1 * R1 + m * C3 * R3 + l * (C1 + C2) * R2 + (C1 + C2) * R3;
    const double B2 = t * (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4)
                    - m * m * (C1 * C3 + C2 * C3) * R3 * R3
                    + m * (C1 * C3 * R1 * R3 + C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3)
                    + l * (C1 * C2 * R1 * R2 + C1 * C2 * R2 * R4 + C1 * C3 * R2 * R4)
                    + l * m * (C1 * C3 + C2 * C3) * R2 * R3
                    + (C1 * C2 * R1 * R3 + C1 * C2 * R3 * R4 + C1 * C3 * R3 * R4);
    const double B3 = C1 * C2 * C3
                    * (l * m * R2 * R3 * (R1 + R4) - m * m * R3 * R3 * (R1 + R4) + m * R3 * R3 * (R1 + R4)
                       + t * R1 * R3 * R4 - t * m * R1 * R3 * R4 + t * l * R1 * R2 * R4);
    const double A1 = (C1 * R1 + C1 * R3 + C2 * R3 + C2 * R4 + C3 * R4) + m * C3 * R3 + l * (C1 + C2) * R2;
    const double A2 = m * (C1 * C3 * R1 * R3 - C2 * C3 * R3 * R4 + C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3)
                    + l * m * (C1 * C3 + C2 * C3) * R2 * R3
                    - m * m * (C1 * C3 + C2 * C3) * R3 * R3
                    + l * (C1 * C2 * R2 * R4 + C1 * C2 * R1 * R2 + C1 * C3 * R2 * R4 + C2 * C3 * R2 * R4)
                    + (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4 + C1 * C2 * R3 * R4 + C1 * C2 * R1 * R3
                       + C1 * C3 * R3 * R4 + C2 * C3 * R3 * R4);
    const double A3 = C1 * C2 * C3
                    * (l * m * R2 * R3 * (R1 + R4) - m * m * R3 * R3 * (R1 + R4)
                       + m * (R3 * R3 * R4 + R1 * R3 * R3 - R1 * R3 * R4) + l * R1 * R2 * R4 + R1 * R3 * R4);

    // Bilinear transform without prewarping.
    const double c = 2.0 * sampleRate;
    const double cc = c * c;
    const double ccc = cc * c;
    const double inverseD = 1.0 / (1.0 + A1 * c + A2 * cc + A3 * ccc);

    // Each column of signs expands (1 - z)^k (1 + z)^(3 - k), with z the one-sample delay: k = 1
    // gives 1, 1, -1, -1 and k = 3 gives 1, -3, 3, -1. Each sums to 0, which keeps the DC gain at
    // zero.
    b0 = (B1 * c + B2 * cc + B3 * ccc) * inverseD;
    b1 = (B1 * c - B2 * cc - 3.0 * B3 * ccc) * inverseD;
    b2 = (-B1 * c - B2 * cc + 3.0 * B3 * ccc) * inverseD;
    b3 = (-B1 * c + B2 * cc - B3 * ccc) * inverseD;
    a1 = (3.0 + A1 * c - A2 * cc - 3.0 * A3 * ccc) * inverseD;
    a2 = (3.0 - A1 * c - A2 * cc + 3.0 * A3 * ccc) * inverseD;
    a3 = (1.0 - A1 * c + A2 * cc - A3 * ccc) * inverseD;

    // Written in place: the filter keeps its order and nothing is allocated. At 0 dB the peak is exactly
    // the identity, so it is stored as the pass-through that process() can skip.
    if (sampleRate > 2.0 * midPeakHz && std::isfinite (boostDb) && boostDb != 0.0)
        *midPeak.coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (
            sampleRate, (float) midPeakHz, (float) midPeakQ, (float) std::pow (10.0, boostDb / 20.0));
    else
        *midPeak.coefficients = passThrough;
    copyPeakCoefficients();
}
} // namespace tamborn64
