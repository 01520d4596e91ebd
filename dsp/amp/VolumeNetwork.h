#pragma once

#include <array>

namespace tamborn64
{
struct AmpTwoLanes;

using Matrix5 = std::array<std::array<double, 5>, 5>;

// Gauss-Jordan elimination with partial pivoting (first of equal pivots wins). No zero-pivot test:
// it is only fed conductance matrices, which always have a path to ground from every node.
void invertMatrix5 (const Matrix5& input, Matrix5& output) noexcept;

// Audio-taper pot law (10^(2x) - 1) / 99: t(0) = 0, t(0.5) = 0.0909, t(1) = 1.
double audioTaper (double position) noexcept;

// The passive mix between the two input triodes and the third one: two 1 Mohm audio-taper volume pots,
// 470 kohm mixing resistors onto a node loaded by 1 Mohm, 470 pF across Channel I's mixing resistor.
// Solved exactly by nodal analysis (trapezoidal companion for the capacitor), all in double.
class VolumeNetwork
{
public:
    static constexpr double sourceResistance = 38000.0;
    static constexpr double potResistance = 1.0e6;
    static constexpr double minimumLegResistance = 1.0;
    static constexpr double mixingResistance = 470000.0;
    static constexpr double gridLoadConductance = 1.0e-6;
    static constexpr double capacitance = 470.0e-12;

    // Rate of the companion model (the oversampled rate); forces a rebuild at the next update.
    void prepare (double oversampledRate) noexcept;
    // Clears the capacitor's history and voltage; settings are kept.
    void reset() noexcept;

    // Copies the channel-bridge setting; a change forces a rebuild at the next update.
    void setBridge (bool on) noexcept;
    bool getBridge() const noexcept { return bridge; }

    // Pot positions 0..1 (Channel I, Channel II) and the amp channel in use; rebuilds only on a change.
    void update (float newVolumeA, float newVolumeB, bool newChannelII) noexcept;

    // One nodal solve; sources are the two triode outputs (already blended). 0 while silent, though the
    // solve and the capacitor go on.
    float process (double sourceI, double sourceII) noexcept
    {
        const double i0 = sourceI * (1.0 / sourceResistance);
        const double i2 = sourceII * (1.0 / sourceResistance);
        const double i1 = -historyCurrent;
        const double i4 = historyCurrent;

        const auto& m = inverse;
        const double v1 = m[1][0] * i0 + m[1][1] * i1 + m[1][2] * i2 + m[1][4] * i4;
        const double v4 = m[4][0] * i0 + m[4][1] * i1 + m[4][2] * i2 + m[4][4] * i4;

        const double vc = v1 - v4;
        historyCurrent = -2.0 * capacitorConductance * vc - historyCurrent;
        capacitorVoltage = vc;
        outputVoltage = v4;
        return silent ? 0.0f : (float) v4;
    }

    // The same solve with the matrix folded into three products per node (rounds differently, within double
    // precision): the amp's fast form.
    float processFolded (double sourceI, double sourceII) noexcept
    {
        const double vc = folded.capI * sourceI + folded.capII * sourceII + folded.capHistory * historyCurrent;
        const double v4 = folded.outI * sourceI + folded.outII * sourceII + folded.outHistory * historyCurrent;
        historyCurrent = folded.historyGain * vc - historyCurrent;
        capacitorVoltage = vc;
        outputVoltage = v4;
        return silent ? 0.0f : (float) v4;
    }

    bool isSilent() const noexcept { return silent; }
    const Matrix5& getInverse() const noexcept { return inverse; }
    double getCapacitorVoltage() const noexcept { return capacitorVoltage; }
    // Node 4 of the last solve in full precision, silent or not.
    double getOutputVoltage() const noexcept { return outputVoltage; }
    double getCapacitorConductance() const noexcept { return capacitorConductance; }

private:
    friend struct AmpTwoLanes; // runs two channels side by side on the states below
    void rebuild() noexcept;
    void fold() noexcept;

    double sampleRate = 176400.0;
    float volumeA = -1.0f;
    float volumeB = -1.0f;
    int rebuildPending = 1;
    bool channelII = false;
    bool silent = false;
    bool bridge = false;
    Matrix5 inverse {};
    struct Folded
    {
        double capI = 0.0, capII = 0.0, capHistory = 0.0; // node 1 - node 4
        double outI = 0.0, outII = 0.0, outHistory = 0.0; // node 4
        double historyGain = 0.0;                         // -2 x capacitor conductance
    } folded;
    double capacitorConductance = 0.0;
    double historyCurrent = 0.0;
    double capacitorVoltage = 0.0;
    double outputVoltage = 0.0;
};
} // namespace tamborn64
