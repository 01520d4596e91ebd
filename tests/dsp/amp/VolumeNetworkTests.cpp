/*
 * Checks the two-channel volume and mixing network against a second solution of the same circuit,
 * built from a parts list and solved with a separate linear solver. The reference gives DC gains
 * with real numbers and frequency responses with complex ones, and the network's rendered output
 * has to match both. Other tests cover the matrix inverse, the pot taper, the rule that mutes the
 * output, and the capacitor charge, which must survive a rebuild and be cleared by a reset.
 * Settings are passed in a fixed order: prepare, then setBridge, then update.
 */
#include <gtest/gtest.h>

#include "dsp/amp/VolumeNetwork.h"
#include "TestHelpers.h"

#include <cmath>
#include <complex>
#include <vector>

using tamborn64::Matrix5;
using tamborn64::VolumeNetwork;

namespace
{
constexpr double oversampledRate = 176400.0;

// Reference: the same circuit written as a netlist of two-terminal parts and solved by Gaussian
// elimination with back substitution, with the sources as ideal voltages behind their 38 kohm.
constexpr int ground = -1;
// Negative numbers mark nodes whose voltage is given, while 0 to 4 are the unknowns and index the
// matrix directly.
constexpr int sourceI = -2;
constexpr int sourceII = -3;

// T is double for DC and std::complex<double> for a sine, so one parts list serves both kinds of
// solution.
template <typename T>
struct Part
{
    int a, b;
    T admittance;
};

// Takes both arguments by value, because elimination overwrites them. The matrix must be
// invertible: there is no check for a zero pivot.
template <typename T>
std::vector<T> solveLinear (std::vector<std::vector<T>> m, std::vector<T> rhs)
{
    const size_t n = rhs.size();
    for (size_t col = 0; col < n; ++col)
    {
        size_t best = col;
        for (size_t r = col + 1; r < n; ++r)
            if (std::abs (m[r][col]) > std::abs (m[best][col]))
                best = r;
        // The right side has to be swapped along with the matrix row, or the equation would lose
        // its source term.
        std::swap (m[col], m[best]);
        std::swap (rhs[col], rhs[best]);
        for (size_t r = col + 1; r < n; ++r)
        {
            // Copied before the loop below, whose first step clears m[r][col].
            const T f = m[r][col] / m[col][col];
            for (size_t c = col; c < n; ++c)
                m[r][c] -= f * m[col][c];
            rhs[r] -= f * rhs[col];
        }
    }
    std::vector<T> x (n);
    // The test-then-decrement form visits n - 1 down to 0 and stops there, which a plain i >= 0
    // test on an unsigned index would never do.
    for (size_t i = n; i-- > 0;)
    {
        T sum = rhs[i];
        for (size_t c = i + 1; c < n; ++c)
            sum -= m[i][c] * x[c];
        x[i] = sum / m[i][i];
    }
    return x;
}

double taper (double x) { return (std::pow (10.0, 2.0 * x) - 1.0) / 99.0; }
// Keeps a pot leg at 1 ohm or more, so its admittance stays finite at the ends of the travel: at
// volume 1 the upper leg would be 0 ohm and becomes 1 S.
double leg (double ohms) { return ohms < 1.0 ? 1.0 : ohms; }

// Voltage of the mixing node for source voltages vI and vII; capacitorAdmittance 0 gives DC.
template <typename T>
T mixingNodeVoltage (double volumeA, double volumeB, T capacitorAdmittance, double vI, double vII)
{
    const double tA = taper (volumeA), tB = taper (volumeB);
    // Nodes 0 and 1 are the top and wiper of pot A, 2 and 3 those of pot B, and 4 is the mixing
    // node. The capacitor lies across the 470 kohm resistor from wiper A only, so Channel II has
    // no such bypass.
    const std::vector<Part<T>> parts {
        { sourceI, 0, T (1.0 / 38000.0) },
        { 0, 1, T (1.0 / leg ((1.0 - tA) * 1.0e6)) },
        { 1, ground, T (1.0 / leg (tA * 1.0e6)) },
        { sourceII, 2, T (1.0 / 38000.0) },
        { 2, 3, T (1.0 / leg ((1.0 - tB) * 1.0e6)) },
        { 3, ground, T (1.0 / leg (tB * 1.0e6)) },
        { 1, 4, T (1.0 / 470000.0) },
        { 3, 4, T (1.0 / 470000.0) },
        { 4, ground, T (1.0 / 1.0e6) },
        { 1, 4, capacitorAdmittance },
    };
    // Ground falls through to 0 V, which makes a part to ground add nothing to the right side.
    const auto fixed = [&] (int node) { return node == sourceI ? T (vI) : node == sourceII ? T (vII) : T (0); };

    std::vector<std::vector<T>> g (5, std::vector<T> (5, T (0)));
    std::vector<T> rhs (5, T (0));
    for (const auto& p : parts)
    {
        // A part adds its admittance to the diagonal of each unknown node it touches. If the other
        // end has a given voltage, the current it feeds in moves to the right side: 1 V behind 38
        // kohm puts 2.63e-5 A into node 0.
        if (p.a >= 0)
            g[(size_t) p.a][(size_t) p.a] += p.admittance;
        if (p.b >= 0)
            g[(size_t) p.b][(size_t) p.b] += p.admittance;
        if (p.a >= 0 && p.b >= 0)
        {
            g[(size_t) p.a][(size_t) p.b] -= p.admittance;
            g[(size_t) p.b][(size_t) p.a] -= p.admittance;
        }
        else if (p.a >= 0)
            rhs[(size_t) p.a] += p.admittance * fixed (p.b);
        else if (p.b >= 0)
            rhs[(size_t) p.b] += p.admittance * fixed (p.a);
    }
    return solveLinear (g, rhs)[4];
}

// Steady-state node-4 voltage of the real network for constant sources.
double settledOutput (VolumeNetwork& network, double vI, double vII)
{
    // The capacitor sees at most its parallel 470 kohm, so its time constant is no more than 0.22
    // ms, or 39 samples. 20000 samples are over 500 of these.
    for (int i = 0; i < 20000; ++i)
        network.process (vI, vII);
    return network.getOutputVoltage();
}

// The bridge is set before the update, so that the single update call sees all settings together.
VolumeNetwork preparedNetwork (float volumeA, float volumeB, bool channelII, bool bridge)
{
    VolumeNetwork network;
    network.prepare (oversampledRate);
    network.setBridge (bridge);
    network.update (volumeA, volumeB, channelII);
    return network;
}
} // namespace

TEST (VolumeNetworkTests, InverseTimesMatrixIsIdentityAlsoWhenPivotingIsNeeded)
{
    const Matrix5 cases[] = {
        { { { 4, 1, 0, 0, 2 }, { 1, 5, 1, 0, 0 }, { 0, 1, 6, 1, 0 }, { 0, 0, 1, 7, 1 }, { 2, 0, 0, 1, 8 } } },
        // zero on the diagonal: only row swaps make this invertible by elimination
        { { { 0, 2, 1, 0, 0 }, { 3, 0, 0, 1, 0 }, { 0, 1, 0, 0, 4 }, { 1, 0, 5, 0, 0 }, { 0, 0, 0, 2, 1 } } },
        // conductances spanning 1 S to 1e-6 S, as at a pot end
        { { { 1.0000263, -1.0, 0, 0, 0 }, { -1.0, 1.0000031, 0, 0, -2.1e-6 }, { 0, 0, 2.7e-5, -1e-6, 0 },
            { 0, 0, -1e-6, 1.0000031, -2.1e-6 }, { 0, -2.1e-6, 0, -2.1e-6, 5.25e-6 } } },
    };
    for (const auto& m : cases)
    {
        Matrix5 inv {};
        tamborn64::invertMatrix5 (m, inv);
        for (size_t r = 0; r < 5; ++r)
            for (size_t c = 0; c < 5; ++c)
            {
                double sum = 0.0;
                double scale = 0.0;
                for (size_t k = 0; k < 5; ++k)
                {
                    sum += m[r][k] * inv[k][c];
                    // Sums the sizes of the products, as a measure of how much cancels in `sum`.
                    // In the third matrix, products around 3.5e4 cancel down to 1, so rounding
                    // alone would exceed a fixed 1e-12.
                    scale += std::abs (m[r][k] * inv[k][c]);
                }
                EXPECT_NEAR (sum, r == c ? 1.0 : 0.0, 1e-12 * std::max (1.0, scale)) << r << "," << c;
            }
    }
}

TEST (VolumeNetworkTests, AudioTaperAtItsMarks)
{
    EXPECT_DOUBLE_EQ (tamborn64::audioTaper (0.0), 0.0);
    EXPECT_NEAR (tamborn64::audioTaper (0.5), 9.0 / 99.0, 1e-15); // wiper at about 9 % of the track
    EXPECT_DOUBLE_EQ (tamborn64::audioTaper (1.0), 1.0);
}

TEST (VolumeNetworkTests, DcGainFromEachChannelMatchesNodalAnalysis)
{
    // The volumes are floats so that the reference works on the same rounded setting as the
    // network.
    struct Case { float volumeA, volumeB; };
    const Case cases[] = {
        { 1.0f, 1.0f },          // both pots full up
        { 0.55f, 26.0f / 36.0f }, // the default master and drive
        { 0.5f, 0.5f },
        { 1.0f, 0.0f },
        { 0.0f, 1.0f },
        { 0.25f, 0.8f },
        { 0.9f, 0.1f },
        { 0.001f, 0.999f },
        { 0.05f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "volumeA " << c.volumeA << ", volumeB " << c.volumeB);
        // The circuit is linear, so one source at 1 V with the other at 0 V yields that channel's
        // gain directly.
        const double refI = mixingNodeVoltage<double> (c.volumeA, c.volumeB, 0.0, 1.0, 0.0);
        const double refII = mixingNodeVoltage<double> (c.volumeA, c.volumeB, 0.0, 0.0, 1.0);

        auto network = preparedNetwork (c.volumeA, c.volumeB, false, true);
        const double gainI = settledOutput (network, 1.0, 0.0);
        EXPECT_NEAR (gainI, refI, 1e-9 * std::abs (refI) + 1e-15);

        network.reset();
        const double gainII = settledOutput (network, 0.0, 1.0);
        EXPECT_NEAR (gainII, refII, 1e-9 * std::abs (refII) + 1e-15);

        // the single-precision output carries the same value
        EXPECT_NEAR ((double) network.process (0.0, 1.0), refII, 1e-7 * std::abs (refII) + 1e-15);
    }
}

TEST (VolumeNetworkTests, ResponseFollowsTheAnalogCircuitAtWarpedFrequencies)
{
    // The trapezoidal companion is the bilinear transform: the discrete response at f equals the analog
    // one at (fs/pi) tan(pi f/fs). Measured on a rendered sine through Channel I.
    struct Case { float volumeA, volumeB; double hz; };
    const Case cases[] = {
        { 0.3f, 0.7f, 200.0 }, { 0.3f, 0.7f, 3000.0 }, { 0.3f, 0.7f, 15000.0 },
        { 0.55f, 26.0f / 36.0f, 1000.0 }, { 0.55f, 26.0f / 36.0f, 12000.0 }, { 1.0f, 1.0f, 8000.0 },
        { 0.1f, 0.0f, 20000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.volumeA << " " << c.volumeB << " " << c.hz << " Hz");
        auto network = preparedNetwork (c.volumeA, c.volumeB, false, false);
        const int n = 176400 / 2;
        std::vector<float> out ((size_t) n);
        for (int i = 0; i < n; ++i)
            out[(size_t) i] = network.process (std::sin (2.0 * testhelpers::pi * c.hz * i / oversampledRate), 0.0);

        // Only the second half of the half-second render is measured, well after the capacitor has
        // settled.
        const int start = n / 2;
        const int length = (int) std::floor ((n - start) * c.hz / oversampledRate) * (int) (oversampledRate / c.hz);
        const double measured = testhelpers::goertzelMagnitude (out.data(), start, length > 0 ? length : n - start,
                                                                oversampledRate, c.hz);

        const double warpedHz = oversampledRate / testhelpers::pi * std::tan (testhelpers::pi * c.hz / oversampledRate);
        // The capacitor is the only part that depends on frequency, so warping its admittance is
        // enough. A 20 kHz sine is compared with the circuit at about 20.9 kHz.
        const std::complex<double> yC (0.0, 2.0 * testhelpers::pi * warpedHz * 470.0e-12);
        const double expected = std::abs (mixingNodeVoltage<std::complex<double>> (c.volumeA, c.volumeB, yC, 1.0, 0.0));
        EXPECT_NEAR (testhelpers::toDb (measured), testhelpers::toDb (expected), 0.01);
    }
}

TEST (VolumeNetworkTests, CapacitorLiftsChannelITrebleAtLowVolume)
{
    // At a low Channel I volume the 470 pF around the mixing resistor passes high frequencies past it.
    const double dc = mixingNodeVoltage<double> (0.3f, 0.7f, 0.0, 1.0, 0.0);
    // At 10 kHz the capacitor has about 34 kohm, far less than the 470 kohm it lies across. The
    // lift is checked on the reference alone; the network is then checked at DC, where the
    // capacitor carries no current.
    const std::complex<double> yC (0.0, 2.0 * testhelpers::pi * 10000.0 * 470.0e-12);
    const double at10k = std::abs (mixingNodeVoltage<std::complex<double>> (0.3f, 0.7f, yC, 1.0, 0.0));
    EXPECT_GT (testhelpers::toDb (at10k) - testhelpers::toDb (dc), 1.0);

    auto network = preparedNetwork (0.3f, 0.7f, false, false);
    EXPECT_NEAR (settledOutput (network, 1.0, 0.0), dc, 1e-9 * dc);
}

TEST (VolumeNetworkTests, SilenceRuleFollowsTheSelectedChannelOrBothWithTheBridge)
{
    struct Case { float volumeA, volumeB; bool channelII, bridge, silent; };
    const Case cases[] = {
        { 0.0f, 0.8f, false, false, true },   // Channel I at 0
        { 0.3f, 0.8f, false, false, false },
        { 0.0f, 0.8f, true, false, false },   // Channel II selected: volume A does not matter
        { 0.7f, 0.0f, true, false, true },
        { 0.0f, 0.0f, true, false, true },
        { 0.0f, 0.8f, false, true, false },   // bridge: silent only when both are 0
        { 0.5f, 0.0f, true, true, false },
        { 0.0f, 0.0f, false, true, true },
        { -0.2f, 0.5f, false, false, true },  // clamped to 0
        { std::nanf (""), 0.5f, false, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.volumeA << " " << c.volumeB << " II " << c.channelII << " bridge " << c.bridge);
        auto network = preparedNetwork (c.volumeA, c.volumeB, c.channelII, c.bridge);
        EXPECT_EQ (network.isSilent(), c.silent);
        double peakOut = 0.0;
        for (int i = 0; i < 4000; ++i)
        {
            // Both channels get the same sine, so a zero output can only come from the mute and
            // not from a missing input.
            const double s = std::sin (2.0 * testhelpers::pi * 440.0 * i / oversampledRate);
            const float y = network.process (s, s);
            EXPECT_TRUE (std::isfinite (y));
            peakOut = std::max (peakOut, (double) std::abs (y));
        }
        if (c.silent)
        {
            EXPECT_EQ (peakOut, 0.0);
            // The mute acts on the returned sample, not on the solved voltage. The last sample
            // lies at 9.975 cycles of the sine, off a zero crossing, so the voltage there has to
            // differ from 0.
            EXPECT_NE (network.getOutputVoltage(), 0.0); // the solve goes on underneath
        }
        else
            EXPECT_GT (peakOut, 1e-4);
    }
}

TEST (VolumeNetworkTests, RaisingTheSilentVolumeResumesAtTheNextUpdate)
{
    auto network = preparedNetwork (0.0f, 0.8f, false, false);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (network.process (1.0, 1.0), 0.0f);
    // The mute is lifted by the update itself, and the very next sample already has to be
    // positive, with no fade-in.
    network.update (0.2f, 0.8f, false);
    EXPECT_FALSE (network.isSilent());
    EXPECT_GT (network.process (1.0, 1.0), 0.0f);
}

TEST (VolumeNetworkTests, ChannelOrBridgeChangeRebuildsAndKeepsTheCapacitorCharge)
{
    auto reference = preparedNetwork (0.4f, 0.6f, false, false);
    // Two equal networks run in step; one stays as it is and shows how the waveform would have
    // continued without the changes.
    auto network = preparedNetwork (0.4f, 0.6f, false, false);
    for (int i = 0; i < 300; ++i)
    {
        const double s = std::sin (2.0 * testhelpers::pi * 5000.0 * i / oversampledRate);
        reference.process (s, 0.3 * s);
        network.process (s, 0.3 * s);
    }
    const double charge = network.getCapacitorVoltage();
    // With no charge on the capacitor, the equality checks below would hold even if a rebuild
    // cleared it.
    ASSERT_NE (charge, 0.0);

    network.update (0.4f, 0.6f, true); // same pots, other channel: a rebuild
    EXPECT_EQ (network.getCapacitorVoltage(), charge);
    network.setBridge (true);
    network.update (0.4f, 0.6f, true);
    EXPECT_EQ (network.getCapacitorVoltage(), charge);

    // The next samples continue the waveform: the restart differs only by the capacitor's current.
    for (int i = 300; i < 310; ++i)
    {
        const double s = std::sin (2.0 * testhelpers::pi * 5000.0 * i / oversampledRate);
        const double a = reference.process (s, 0.3 * s);
        const double b = network.process (s, 0.3 * s);
        // Selection and bridge decide when the output is muted and leave the circuit's parts
        // alone, so the two networks must stay within 5 % of each other.
        EXPECT_NEAR (b, a, 0.05 * std::abs (a) + 1e-3);
    }

    // A reset clears the charge.
    network.reset();
    EXPECT_EQ (network.getCapacitorVoltage(), 0.0);
}

TEST (VolumeNetworkTests, UnchangedSettingsDoNotRebuild)
{
    // A rebuild restarts the capacitor from its voltage alone, which changes the next sample; with
    // unchanged settings the output must be the same as if update had not been called.
    auto a = preparedNetwork (0.4f, 0.6f, false, false);
    auto b = preparedNetwork (0.4f, 0.6f, false, false);
    for (int i = 0; i < 200; ++i)
    {
        const double s = std::sin (2.0 * testhelpers::pi * 7000.0 * i / oversampledRate);
        a.process (s, 0.0);
        b.process (s, 0.0);
        if (i % 32 == 0)
        {
            // Runs at i = 0, 32 and so on up to 192. setBridge follows update here, so a change
            // wrongly noted by it would take effect at the next update, 32 samples later.
            b.update (0.4f, 0.6f, false);
            b.setBridge (false);
        }
    }
    // Compared bit for bit and only at the end: a rebuild at i = 192 lies just eight samples back,
    // and its disturbance would still be present.
    EXPECT_EQ (a.process (0.5, 0.0), b.process (0.5, 0.0));
    EXPECT_EQ (a.getOutputVoltage(), b.getOutputVoltage());
}
