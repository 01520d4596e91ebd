#pragma once

namespace tamborn64
{
// The amplifier channel's RC one-poles, in single precision: coefficient a = RC / (RC + 1/F),
// F = max(1, rate).
float rcOnePoleCoefficient (float rate, float rcSeconds) noexcept;
// RC of a corner frequency: 1 / (2 pi f).
float rcForCutoff (float cutoffHz) noexcept;

// y = a y + (1 - a) x
struct RcLowPass
{
    float coefficient = 0.0f;
    float state = 0.0f;

    void setup (float rate, float rcSeconds) noexcept { coefficient = rcOnePoleCoefficient (rate, rcSeconds); state = 0.0f; }
    void reset() noexcept { state = 0.0f; }

    float process (float x) noexcept
    {
        state = coefficient * state + (1.0f - coefficient) * x;
        return state;
    }
};

// y = (x + y1 - x1) a
struct RcHighPass
{
    float coefficient = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;

    void setup (float rate, float rcSeconds) noexcept { coefficient = rcOnePoleCoefficient (rate, rcSeconds); x1 = y1 = 0.0f; }
    void reset() noexcept { x1 = y1 = 0.0f; }

    float process (float x) noexcept
    {
        y1 = (x + y1 - x1) * coefficient;
        x1 = x;
        return y1;
    }
};
} // namespace tamborn64
