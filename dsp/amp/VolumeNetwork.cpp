/*
 * Solves the volume and mixing circuit as five node equations. update() stores the pot positions
 * and, on a change, has rebuild() fill the conductance matrix, invert it and fold it, so that the
 * per-sample calls in the header only multiply and add. Between samples the capacitor lives in
 * historyCurrent, which both process forms read and advance. prepare() and setBridge() only mark
 * the matrix or the silent flag as stale, so update() must follow before they take effect.
 */
#include "dsp/amp/VolumeNetwork.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tamborn64
{
void invertMatrix5 (const Matrix5& input, Matrix5& output) noexcept
{
    // Works on a copy and writes output last, so input and output may be the same matrix.
    Matrix5 m = input;
    Matrix5 inv {};
    for (int i = 0; i < 5; ++i)
        inv[(size_t) i][(size_t) i] = 1.0;

    for (size_t i = 0; i < 5; ++i)
    {
        size_t pivotRow = i;
        double largest = std::abs (m[i][i]);
        for (size_t r = i + 1; r < 5; ++r)
        {
            const double magnitude = std::abs (m[r][i]);
            if (magnitude > largest)
            {
                largest = magnitude;
                pivotRow = r;
            }
        }

        if (pivotRow != i)
        {
            std::swap (m[i], m[pivotRow]);
            std::swap (inv[i], inv[pivotRow]);
        }

        // Saved before the loop, which turns m[i][i] itself into 1 when c reaches i; the later
        // columns still need the old value.
        const double pivot = m[i][i];
        for (size_t c = 0; c < 5; ++c)
        {
            m[i][c] /= pivot;
            inv[i][c] /= pivot;
        }

        for (size_t j = 0; j < 5; ++j)
        {
            if (j == i)
                continue;
            const double factor = m[j][i];
            for (size_t c = 0; c < 5; ++c)
            {
                m[j][c] -= factor * m[i][c];
                inv[j][c] -= factor * inv[i][c];
            }
        }
    }

    output = inv;
}

double audioTaper (double position) noexcept
{
    return (std::pow (10.0, 2.0 * position) - 1.0) / 99.0;
}

void VolumeNetwork::prepare (double oversampledRate) noexcept
{
    sampleRate = std::max (oversampledRate, 1000.0);
    // The clamp in update() never yields -1, so the next comparison must fail.
    volumeA = volumeB = -1.0f;
    rebuildPending = 1;
    historyCurrent = 0.0;
    capacitorVoltage = 0.0;
    outputVoltage = 0.0;
}

void VolumeNetwork::reset() noexcept
{
    historyCurrent = 0.0;
    capacitorVoltage = 0.0;
    outputVoltage = 0.0;
}

void VolumeNetwork::setBridge (bool on) noexcept
{
    if (on != bridge)
    {
        bridge = on;
        // The matrix does not depend on the bridge, but the silent flag does, and only rebuild()
        // sets it.
        volumeA = -1.0f;
    }
}

void VolumeNetwork::update (float newVolumeA, float newVolumeB, bool newChannelII) noexcept
{
    // A NaN position would poison the matrix and, through the capacitor, every later sample: read it as 0.
    const auto clampPosition = [] (float v) { return v > 0.0f ? std::min (v, 1.0f) : 0.0f; };
    newVolumeA = clampPosition (newVolumeA);
    newVolumeB = clampPosition (newVolumeB);

    if (newVolumeA == volumeA && newVolumeB == volumeB && rebuildPending == 0 && newChannelII == channelII)
        return;

    volumeA = newVolumeA;
    volumeB = newVolumeB;
    channelII = newChannelII;
    rebuildPending = 0;
    rebuild();
}

void VolumeNetwork::rebuild() noexcept
{
    silent = bridge ? (volumeA == 0.0f && volumeB == 0.0f)
                    : (channelII ? volumeB == 0.0f : volumeA == 0.0f);

    const double tA = audioTaper ((double) volumeA);
    const double tB = audioTaper ((double) volumeB);
    // The 1 ohm floor keeps the conductance finite at the ends of travel. At position 0.5 the
    // taper gives 0.0909, so the lower leg is about 90.9 k and the upper about 909 k.
    const auto leg = [] (double fraction) { return 1.0 / std::max (fraction * potResistance, minimumLegResistance); };
    const double gAu = leg (1.0 - tA);
    const double gAl = leg (tA);
    const double gBu = leg (1.0 - tB);
    const double gBl = leg (tB);
    const double gS = 1.0 / sourceResistance;
    const double gM = 1.0 / mixingResistance;

    // Nodes 0 and 2 are the pot tops, 1 and 3 the wipers, 4 the mix. A diagonal entry sums the
    // conductances at its node; an off-diagonal one is minus the conductance joining two nodes.
    Matrix5 g {};
    g[0][0] = gAu + gS;
    g[0][1] = g[1][0] = -gAu;
    g[1][1] = gAl + gAu + gM;
    g[1][4] = g[4][1] = -gM;
    g[2][2] = gBu + gS;
    g[2][3] = g[3][2] = -gBu;
    g[3][3] = gBl + gBu + gM;
    g[3][4] = g[4][3] = -gM;
    g[4][4] = 2.0 * gM + gridLoadConductance;

    // Trapezoidal companion of the capacitor between node 1 and node 4.
    const double gc = 2.0 * capacitance * sampleRate;
    g[1][1] += gc;
    g[4][4] += gc;
    g[1][4] -= gc;
    g[4][1] -= gc;
    capacitorConductance = gc;

    invertMatrix5 (g, inverse);
    // Needs the new inverse and capacitorConductance, so it follows both.
    fold();

    // The capacitor keeps its charge across a rebuild.
    historyCurrent = -gc * capacitorVoltage;
}
void VolumeNetwork::fold() noexcept
{
    // With i0 = sourceI / R, i2 = sourceII / R and i4 = -i1 = history, nodes 1 and 4 and their difference are
    // three products each.
    const auto& m = inverse;
    const double perSource = 1.0 / sourceResistance;
    folded.outI = m[4][0] * perSource;
    folded.outII = m[4][2] * perSource;
    folded.outHistory = m[4][4] - m[4][1];
    // Subtracts the node 4 gains, so the out fields must be set first.
    folded.capI = m[1][0] * perSource - folded.outI;
    folded.capII = m[1][2] * perSource - folded.outII;
    folded.capHistory = (m[1][4] - m[1][1]) - folded.outHistory;
    folded.historyGain = -2.0 * capacitorConductance;
}
} // namespace tamborn64
