#pragma once

namespace tamborn64
{
struct AmpTwoLanes;

// Signal-dependent shift of a triode's operating point: loud passages push the stage towards cut-off
// (1 ms attack) and it recovers with the release time; also tracks the stage's DC (5 Hz) to remove it.
class BiasFollower
{
public:
    static constexpr double threshold = 0.55;
    static constexpr double depth = 0.25;
    static constexpr double maximumBias = 0.35;
    static constexpr double attackSeconds = 0.001;
    static constexpr double dcTrackHz = 5.0;
    static constexpr double minimumReleaseSeconds = 0.001;

    // Coefficients for the rate; keeps the stored release time; clears bias and DC.
    void prepare (double rate) noexcept;
    void reset() noexcept { bias = dc = 0.0; }

    // Release time (at least 1 ms) and its coefficient at the prepared rate.
    void setReleaseSeconds (double seconds) noexcept;
    double getReleaseSeconds() const noexcept { return releaseSeconds; }

    double follow (double u) noexcept
    {
        const double over = u - threshold > 0.0 ? u - threshold : 0.0;
        const double scaled = over * depth;
        const double target = scaled < maximumBias ? scaled : maximumBias;
        bias += (target - bias) * (target > bias ? attackCoeff : releaseCoeff);
        return bias;
    }

    double removeDc (double t) noexcept
    {
        dc += (t - dc) * dcCoeff;
        return t - dc;
    }

    double getBias() const noexcept { return bias; }
    double getAttackCoeff() const noexcept { return attackCoeff; }
    double getReleaseCoeff() const noexcept { return releaseCoeff; }
    double getDcCoeff() const noexcept { return dcCoeff; }

private:
    friend struct AmpTwoLanes; // runs two channels side by side on the states below
    double attackCoeff = 0.0;
    double releaseCoeff = 0.0;
    double dcCoeff = 0.0;
    double bias = 0.0;
    double dc = 0.0;
    double sampleRate = 176400.0;
    double releaseSeconds = 0.08;
};
} // namespace tamborn64
