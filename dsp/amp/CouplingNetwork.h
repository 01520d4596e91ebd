#pragma once

namespace tamborn64
{
struct AmpTwoLanes;

// The coupling capacitor after an input triode, with the fat switch: fat blends from the 7.0 Hz coupling
// to a 3.28 Hz one plus a 1.5 dB lift below about 250 Hz, gliding with a 20 ms one-pole.
class CouplingNetwork
{
public:
    static constexpr float thinTimeConstant = 0.022738475f; // 7.0 Hz
    static constexpr float fatTimeConstant = 0.048577648f;  // 3.28 Hz
    static constexpr float lowBoostRadiansPerSecond = 1570.7964f; // 250 Hz
    static constexpr float lowBoostLift = 0.18850223f;      // 10^0.075 - 1: +1.5 dB

    // Coefficients for the rate (at least 1 Hz); clears the states and snaps the blend to its target.
    void prepare (float rate) noexcept;
    // Clears the states and snaps the blend to its target.
    void reset() noexcept;

    // 1 with fat on, 0 with it off.
    void setBlendTarget (float target) noexcept { blendTarget = target; }

    float process (float w) noexcept
    {
        const float thin = (w + thinY1 - thinX1) * highPassThin;
        thinX1 = w;
        thinY1 = thin;

        const float fat = (w + fatY1 - fatX1) * highPassFat;
        fatX1 = w;
        fatY1 = fat;

        lowState = lowBoostCoeff * lowState + (1.0f - lowBoostCoeff) * fat;
        blend = blendTarget + (blend - blendTarget) * blendGlide;
        return thin + blend * ((fat + lowBoostLift * lowState) - thin);
    }

    float getBlend() const noexcept { return blend; }
    float getBlendTarget() const noexcept { return blendTarget; }

private:
    friend struct AmpTwoLanes; // runs two channels side by side on the states below
    float sampleRate = 176400.0f;
    float highPassThin = 0.0f;
    float highPassFat = 0.0f;
    float lowBoostCoeff = 0.0f;
    float blendGlide = 0.0f;
    float thinX1 = 0.0f, thinY1 = 0.0f, fatX1 = 0.0f, fatY1 = 0.0f, lowState = 0.0f;
    float blend = 0.0f;
    float blendTarget = 0.0f;
};
} // namespace tamborn64
