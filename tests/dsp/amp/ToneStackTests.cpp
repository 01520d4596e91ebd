/*
 * Checks the tone stack through a chain of references. A nodal solve of the circuit confirms a
 * closed-form transfer function, and the gain measured on sines rendered through the real unit is
 * then held against both. The remaining tests compare two stacks fed the same input, to pin down
 * clamping, the mid boost, and what happens to the running state on a coefficient update or a
 * state copy. The unit expects the bass value already tapered, so callers convert the knob with
 * bassTaperOf first, and coefficients have to be set before a gain is rendered.
 */
#include <gtest/gtest.h>

#include "dsp/amp/ToneStack.h"
#include "TestHelpers.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <vector>

using tamborn64::ToneStack;

namespace
{
constexpr double fs = 176400.0;
using Complex = std::complex<double>;

// Reference: nodal analysis of the tone-stack circuit itself, in complex admittances.
// Input -> C1 -> treble pot top; treble pot wiper is the output, its bottom meets C2 and the bass pot;
// input -> R4 -> junction of C2 and C3; bass pot -> mid pot top; C3 -> mid pot wiper; mid pot -> ground.
Complex circuitResponse (double treble, double mid, double bassTaper, double hz)
{
    // The part values are repeated in closedFormResponse; the two must stay equal, or the
    // comparison between them fails for reasons unrelated to the unit.
    const double C1 = 470e-12, C2 = 22e-9, C3 = 22e-9, R1 = 220e3, R2 = 1e6, R3 = 25e3, R4 = 33e3;
    const Complex s (0.0, 2.0 * testhelpers::pi * hz);
    // A pot leg at the end of its travel has 0 ohm and no finite admittance, so it is held at 1
    // mohm. With treble at 1.0, (1.0 - treble) * R1 is 0 and becomes 1000 S.
    const auto r = [] (double ohms) { return Complex (1.0 / std::max (ohms, 1e-3), 0.0); };
    // Nodes with a known voltage are negative; the unknown ones count from 0, so they serve
    // directly as row and column numbers and numNodes comes out as 6.
    enum { in = -2, gnd = -1, trebleTop = 0, out, trebleBottom, junction, midTop, midWiper, numNodes };
    struct Part { int a, b; Complex y; };
    const Part parts[] = {
        { in, trebleTop, s * C1 },
        { trebleTop, out, r ((1.0 - treble) * R1) },
        { out, trebleBottom, r (treble * R1) },
        { in, junction, r (R4) },
        { junction, trebleBottom, s * C2 },
        { trebleBottom, midTop, r (bassTaper * R2) },
        { midTop, midWiper, r ((1.0 - mid) * R3) },
        { midWiper, gnd, r (mid * R3) },
        { junction, midWiper, s * C3 },
    };
    // One row per unknown node, plus a last column for the current fed in from the input.
    std::vector<std::vector<Complex>> m (numNodes, std::vector<Complex> (numNodes + 1, 0.0));
    for (const auto& p : parts)
    {
        // Each part is entered twice, once seen from either end, because it carries current into
        // both nodes' balance equations.
        for (const auto& [x, other] : { std::pair<int, int> { p.a, p.b }, std::pair<int, int> { p.b, p.a } })
        {
            if (x < 0)
                continue;
            m[(size_t) x][(size_t) x] += p.y;
            // A part to ground adds to the diagonal alone, since its far end is at 0 V and
            // contributes no current term.
            if (other >= 0)
                m[(size_t) x][(size_t) other] -= p.y;
            else if (other == in)
                m[(size_t) x][numNodes] += p.y; // 1 V input
        }
    }
    for (size_t c = 0; c < numNodes; ++c)
    {
        size_t best = c;
        for (size_t rr = c + 1; rr < numNodes; ++rr)
            if (std::abs (m[rr][c]) > std::abs (m[best][c]))
                best = rr;
        // Swapping whole rows, right-hand column included, only reorders the equations. The
        // columns keep their meaning, so row `out` still ends up holding the output node.
        std::swap (m[c], m[best]);
        for (size_t rr = 0; rr < numNodes; ++rr)
            if (rr != c)
            {
                // Taken as a copy before the inner loop, whose first step (k = c) overwrites
                // m[rr][c] with zero.
                const Complex f = m[rr][c] / m[c][c];
                for (size_t k = c; k <= numNodes; ++k)
                    m[rr][k] -= f * m[c][k];
            }
    }
    // Each column was cleared above as well as below its pivot, so this row reads pivot * V(out) =
    // right side and needs no back substitution.
    return m[out][numNodes] / m[out][out];
}

// The closed-form transfer function (B1 s + B2 s^2 + B3 s^3) / (1 + A1 s + A2 s^2 + A3 s^3).
Complex closedFormResponse (double t, double m, double l, double hz)
{
    const double C1 = 470e-12, C2 = 22e-9, C3 = 22e-9, R1 = 220e3, R2 = 1e6, R3 = 25e3, R4 = 33e3;
    const double C123 = C1 * C2 * C3;
    const double B1 = t * C1 * R1 + m * C3 * R3 + l * (C1 + C2) * R2 + (C1 + C2) * R3;
    // The R3 * R3 terms in m and m * m pair up as m * (1 - m), the product of the mid pot's two
    // legs, and therefore cancel at both ends of the knob.
    const double B2 = t * (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4) - m * m * (C1 * C3 + C2 * C3) * R3 * R3
                    + m * (C1 * C3 * R1 * R3 + C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3)
                    + l * (C1 * C2 * R1 * R2 + C1 * C2 * R2 * R4 + C1 * C3 * R2 * R4)
                    + l * m * (C1 * C3 + C2 * C3) * R2 * R3 + (C1 * C2 * R1 * R3 + C1 * C2 * R3 * R4 + C1 * C3 * R3 * R4);
    const double B3 = C123 * (l * m * R2 * R3 * (R1 + R4) - m * m * R3 * R3 * (R1 + R4) + m * R3 * R3 * (R1 + R4)
                              + t * R1 * R3 * R4 - t * m * R1 * R3 * R4 + t * l * R1 * R2 * R4);
    const double A1 = (C1 * R1 + C1 * R3 + C2 * R3 + C2 * R4 + C3 * R4) + m * C3 * R3 + l * (C1 + C2) * R2;
    const double A2 = m * (C1 * C3 * R1 * R3 - C2 * C3 * R3 * R4 + C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3)
                    + l * m * (C1 * C3 + C2 * C3) * R2 * R3 - m * m * (C1 * C3 + C2 * C3) * R3 * R3
                    + l * (C1 * C2 * R2 * R4 + C1 * C2 * R1 * R2 + C1 * C3 * R2 * R4 + C2 * C3 * R2 * R4)
                    + (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4 + C1 * C2 * R3 * R4 + C1 * C2 * R1 * R3 + C1 * C3 * R3 * R4 + C2 * C3 * R3 * R4);
    const double A3 = C123 * (l * m * R2 * R3 * (R1 + R4) - m * m * R3 * R3 * (R1 + R4)
                              + m * (R3 * R3 * R4 + R1 * R3 * R3 - R1 * R3 * R4) + l * R1 * R2 * R4 + R1 * R3 * R4);
    const Complex s (0.0, 2.0 * testhelpers::pi * hz);
    // The numerator has no constant term, so the gain at DC is zero: in the circuit, too, each
    // path from input to output crosses a capacitor.
    return (B1 * s + B2 * s * s + B3 * s * s * s) / (1.0 + A1 * s + A2 * s * s + A3 * s * s * s);
}

// Knob 1 gives exactly 1, knob 0.52 gives exp (-1.632), about 0.196, and knob 0 still gives about
// 0.033 instead of 0.
double bassTaperOf (double bassKnob) { return std::exp (3.4 * (bassKnob - 1.0)); }

// Gain of the real unit at one frequency, on a rendered sine after the stack has settled.
double renderedGain (ToneStack& stack, double hz)
{
    // Callers measure several frequencies on one stack, so the previous sine's state has to go.
    // They set the coefficients beforehand and rely on them surviving this reset.
    stack.reset();
    const int settle = (int) fs / 2;
    const int length = 35280; // 0.2 s: a whole number of cycles at every test frequency
    const float amplitude = 0.1f;
    std::vector<float> out ((size_t) (settle + length));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = stack.process (amplitude * (float) std::sin (2.0 * testhelpers::pi * hz * (double) i / fs));
    // Dividing by the input amplitude turns the measured level into a gain. The window starts
    // after the half second of settling, which keeps the onset transient out.
    return testhelpers::goertzelMagnitude (out.data(), settle, length, fs, hz) / amplitude;
}

// The knob positions as the user sees them; `bass` is not tapered yet. The table includes both
// ends of each pot, where legs shrink to 0 ohm.
struct Knobs { double treble, mid, bass; };
const Knobs knobTable[] = {
    { 0.58, 0.62, 0.52 }, // the amp's defaults
    { 0.0, 0.0, 0.0 },
    { 1.0, 1.0, 1.0 },
    { 1.0, 0.0, 0.0 },
    { 0.0, 1.0, 0.0 },
    { 0.0, 0.0, 1.0 },
    { 0.5, 0.5, 0.5 },
    { 0.2, 0.9, 0.7 },
    { 0.9, 0.1, 0.3 },
};
} // namespace

TEST (ToneStackTests, ClosedFormTransferFunctionMatchesTheCircuit)
{
    // The third-order closed form the unit discretises, evaluated here on its own, agrees with the
    // circuit (zero-ohm pot legs are 1 mohm there, hence 1e-5), so the rendered tests below check both.
    for (const auto& k : knobTable)
        for (const double hz : { 20.0, 100.0, 650.0, 1000.0, 3000.0, 8000.0, 20000.0 })
        {
            const Complex closed = closedFormResponse (k.treble, k.mid, bassTaperOf (k.bass), hz);
            const Complex circuit = circuitResponse (k.treble, k.mid, bassTaperOf (k.bass), hz);
            // The complex ratio is compared with 1, so a phase error fails here just as a level
            // error does.
            EXPECT_NEAR (std::abs (closed / circuit - 1.0), 0.0, 1e-5) << k.treble << " " << k.mid << " " << k.bass << " " << hz;
        }

    // At all-zero knobs only the constant parts remain: B1 = 5.6175e-4, A1 = 0.00211715.
    const double C1 = 470e-12, C2 = 22e-9, C3 = 22e-9, R1 = 220e3, R3 = 25e3, R4 = 33e3;
    EXPECT_NEAR ((C1 + C2) * R3, 5.6175e-4, 1e-12);
    // The five products are 1.034e-4, 1.175e-5, 5.5e-4, 7.26e-4 and 7.26e-4.
    EXPECT_NEAR (C1 * R1 + C1 * R3 + C2 * R3 + C2 * R4 + C3 * R4, 0.00211715, 1e-11);
}

TEST (ToneStackTests, ResponseAt176k4MatchesTheAnalogToneStack)
{
    const double frequencies[] = { 100.0, 650.0, 1000.0, 3000.0, 8000.0 };
    for (const auto& k : knobTable)
    {
        ToneStack stack;
        stack.prepare();
        // The last argument is the mid boost in dB; 0.0 keeps it out of this comparison, since
        // neither reference contains it.
        stack.updateCoefficients (fs, k.treble, k.mid, bassTaperOf (k.bass), 0.0);
        for (const double hz : frequencies)
        {
            SCOPED_TRACE (testing::Message() << "treble " << k.treble << " mid " << k.mid << " bass " << k.bass
                                             << " at " << hz << " Hz");
            const double measuredDb = testhelpers::toDb (renderedGain (stack, hz));
            const double analogDb = testhelpers::toDb (std::abs (closedFormResponse (k.treble, k.mid, bassTaperOf (k.bass), hz)));
            // Setting this environment variable prints the figures for each point; the checks run
            // either way.
            if (std::getenv ("TB64_PRINT_TONESTACK") != nullptr)
                std::printf ("tonestack t %.2f m %.2f b %.2f %6.0f Hz: measured %8.4f analog %8.4f diff %+.4f dB\n",
                             k.treble, k.mid, k.bass, hz, measuredDb, analogDb, measuredDb - analogDb);
            if (hz < 5000.0)
                EXPECT_NEAR (measuredDb, analogDb, 0.05);
            else
                EXPECT_NEAR (measuredDb, analogDb, 0.1); // bilinear warping without prewarp grows with frequency

            // Without prewarping the discrete response is the analog one at the warped frequency.
            const double warpedHz = fs / testhelpers::pi * std::tan (testhelpers::pi * hz / fs);
            // With the frequency shift accounted for, the tolerance can be much tighter than
            // above: 8000 Hz is compared with the circuit at about 8055 Hz, 1000 Hz with the
            // circuit at about 1000.1 Hz.
            const double warpedDb = testhelpers::toDb (std::abs (circuitResponse (k.treble, k.mid, bassTaperOf (k.bass), warpedHz)));
            EXPECT_NEAR (measuredDb, warpedDb, 0.01);
        }
    }
}

TEST (ToneStackTests, AllKnobsAtZeroStillPassMidFrequencies)
{
    ToneStack stack;
    stack.prepare();
    // The bass argument is the taper itself, so 0.0 lies below anything a knob can produce through
    // bassTaperOf.
    stack.updateCoefficients (fs, 0.0, 0.0, 0.0, 0.0);
    for (const auto c : stack.getSectionCoefficients())
        EXPECT_TRUE (std::isfinite (c));
    const double gain = renderedGain (stack, 1000.0);
    EXPECT_GT (gain, 1e-3);
    EXPECT_NEAR (testhelpers::toDb (gain), testhelpers::toDb (std::abs (circuitResponse (0.0, 0.0, 0.0, 1000.0))), 0.05);
}

TEST (ToneStackTests, BassKnobAtZeroKeepsATaperOfExpMinus3point4)
{
    // The caller's taper leaves a little bass at knob 0: the response differs from taper 0.
    EXPECT_NEAR (bassTaperOf (0.0), 0.0333733, 1e-7);
    ToneStack a, b;
    a.prepare();
    b.prepare();
    a.updateCoefficients (fs, 0.5, 0.5, bassTaperOf (0.0), 0.0);
    b.updateCoefficients (fs, 0.5, 0.5, 0.0, 0.0);
    // At knob 0 the taper leaves about 33.4 kohm of the 1 Mohm bass pot in the circuit. Taking the
    // difference of two stacks isolates what that resistance does at 100 Hz.
    const double diff = testhelpers::toDb (renderedGain (a, 100.0)) - testhelpers::toDb (renderedGain (b, 100.0));
    const double expected = testhelpers::toDb (std::abs (circuitResponse (0.5, 0.5, bassTaperOf (0.0), 100.0)))
                          - testhelpers::toDb (std::abs (circuitResponse (0.5, 0.5, 0.0, 100.0)));
    EXPECT_GT (diff, 1.0);
    EXPECT_NEAR (diff, expected, 0.05);
}

TEST (ToneStackTests, MidBoostAdds1point75dBAt650HzAndOffIsTransparent)
{
    struct Case { double boostDb, hz, expectedDb, toleranceDb; };
    const Case cases[] = {
        { 1.75, 650.0, 1.75, 0.01 },
        { 0.0, 650.0, 0.0, 1e-5 },
        { 0.0, 100.0, 0.0, 1e-5 },
        { 0.0, 8000.0, 0.0, 1e-5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.boostDb << " dB at " << c.hz << " Hz");
        ToneStack flat, boosted;
        flat.prepare();
        boosted.prepare();
        flat.updateCoefficients (fs, 0.58, 0.62, bassTaperOf (0.52), 0.0);
        boosted.updateCoefficients (fs, 0.58, 0.62, bassTaperOf (0.52), c.boostDb);
        // Both stacks share the same knob settings, so the tone-stack response cancels in the
        // difference and only the boost remains.
        const double diff = testhelpers::toDb (renderedGain (boosted, c.hz)) - testhelpers::toDb (renderedGain (flat, c.hz));
        EXPECT_NEAR (diff, c.expectedDb, c.toleranceDb);
    }

    // The peak's width: Q 0.7 around 650 Hz, checked on JUCE's own magnitude of the filter in use.
    ToneStack stack;
    stack.prepare();
    stack.updateCoefficients (fs, 0.5, 0.5, 0.5, 1.75);
    const auto& peak = *stack.getMidPeak().coefficients;
    EXPECT_NEAR (peak.getMagnitudeForFrequency (650.0, fs), std::pow (10.0, 1.75 / 20.0), 1e-5); // x 1.2232
    // These magnitudes are linear factors, not dB: 1.03 is about 0.26 dB and 1.02 about 0.17 dB,
    // so the boost has nearly faded at 100 Hz and 8 kHz.
    EXPECT_LT (peak.getMagnitudeForFrequency (100.0, fs), 1.03);
    EXPECT_LT (peak.getMagnitudeForFrequency (8000.0, fs), 1.02);
}

TEST (ToneStackTests, CoefficientUpdateKeepsTheStates)
{
    ToneStack a, b;
    a.prepare();
    b.prepare();
    a.updateCoefficients (fs, 0.3, 0.6, 0.4, 1.75);
    b.updateCoefficients (fs, 0.3, 0.6, 0.4, 1.75);
    for (int i = 0; i < 5000; ++i)
    {
        const float x = 0.3f * (float) std::sin (2.0 * testhelpers::pi * 220.0 * i / fs);
        // The same values are set again in mid-signal, on one stack only. Had the update cleared
        // or altered a state, the exact comparison would break at this sample or soon after.
        if (i == 2500)
            b.updateCoefficients (fs, 0.3, 0.6, 0.4, 1.75);
        ASSERT_EQ (a.process (x), b.process (x)) << i;
    }

    // A new setting continues from the running state: no restart from silence.
    const float before = b.process (0.3f);
    b.updateCoefficients (fs, 0.31, 0.6, 0.4, 1.75);
    const float after = b.process (0.3f);
    EXPECT_NE (after, 0.0f);
    // The input is held at 0.3 and treble moves only from 0.30 to 0.31, so a large step here would
    // mean that the running state was lost.
    EXPECT_NEAR (after, before, 0.05f);
}

TEST (ToneStackTests, KnobsOutsideTheirRangeAreClamped)
{
    struct Case { double treble, mid, bassTaper, clampedTreble, clampedMid, clampedBass; };
    const Case cases[] = {
        { -1.0, 2.0, 5.0, 0.0, 1.0, 1.0 },
        { 3.0, -0.5, -2.0, 1.0, 0.0, 0.0 },
        { std::nan (""), 0.5, 0.5, 0.0, 0.5, 0.5 },
    };
    for (const auto& c : cases)
    {
        ToneStack out, in;
        out.prepare();
        in.prepare();
        out.updateCoefficients (fs, c.treble, c.mid, c.bassTaper, 0.0);
        in.updateCoefficients (fs, c.clampedTreble, c.clampedMid, c.clampedBass, 0.0);
        // Exact equality also catches a NaN that reached the coefficients, because NaN never
        // equals itself. A NaN knob counts as 0.
        EXPECT_EQ (out.getSectionCoefficients(), in.getSectionCoefficients());
    }
}

TEST (ToneStackTests, CopiedStateContinuesSampleForSampleWithTheBoostOn)
{
    ToneStack a, b;
    a.prepare();
    b.prepare();
    a.updateCoefficients (fs, 0.4, 0.7, 0.3, 1.75);
    b.updateCoefficients (fs, 0.4, 0.7, 0.3, 1.75);
    const auto x = [] (int i) { return 0.4f * (float) std::sin (2.0 * testhelpers::pi * 650.0 * i / fs); };
    for (int i = 0; i < 3000; ++i)
        a.process (x (i));
    // Until here b has processed nothing, so it can only match a from sample 3000 on if the copy
    // brings over the history of the section and of the boost filter.
    b.copyStateFrom (a);
    for (int i = 3000; i < 6000; ++i)
        ASSERT_EQ (a.process (x (i)), b.process (x (i))) << i;
}

TEST (ToneStackTests, BoostSwitchedOffLeavesTheSectionAloneAfterTwoSamples)
{
    // At 0 dB the peak is the identity: once its two states have emptied, the output is the section's alone,
    // sample for sample the same as a stack that was never boosted.
    ToneStack boosted, flat;
    boosted.prepare();
    flat.prepare();
    boosted.updateCoefficients (fs, 0.6, 0.5, 0.5, 1.75);
    flat.updateCoefficients (fs, 0.6, 0.5, 0.5, 0.0);
    const auto x = [] (int i) { return 0.3f * (float) std::sin (2.0 * testhelpers::pi * 440.0 * i / fs); };
    for (int i = 0; i < 2000; ++i)
    {
        boosted.process (x (i));
        flat.process (x (i));
    }
    // Samples 2000 and 2001 still carry what the boost left in the peak's states, so they are run
    // but not compared. An exact match from 2002 on requires the peak to follow the section; ahead
    // of it, the boosted signal would linger in the section's own states.
    boosted.updateCoefficients (fs, 0.6, 0.5, 0.5, 0.0);
    boosted.process (x (2000));
    flat.process (x (2000));
    boosted.process (x (2001));
    flat.process (x (2001));
    for (int i = 2002; i < 4000; ++i)
        ASSERT_EQ (boosted.process (x (i)), flat.process (x (i))) << i;
}
