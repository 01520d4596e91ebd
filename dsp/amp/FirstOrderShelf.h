#pragma once

#include <cmath>

namespace tamborn64
{
struct AmpTwoLanes;

// First-order low shelf (bilinear, prewarped corner): gain lowGain at 0 Hz, 1 at the Nyquist frequency.
class FirstOrderShelf
{
public:
    // Computed in double, stored in single; clears the states.
    void setup (double cornerHz, double lowGain, double sampleRate) noexcept;
    void reset() noexcept { x1 = y1 = 0.0f; }

    // Outputs below 1e-20 become 0 each sample; without flushTiny, only where flushTinyStates is called.
    template <bool flushTiny = true>
    float process (float x) noexcept
    {
        float y = b0 * x + b1 * x1 - a1 * y1;
        if (flushTiny && std::abs (y) < 1.0e-20f)
            y = 0.0f;
        x1 = x;
        y1 = y;
        return y;
    }

    void flushTinyStates() noexcept
    {
        if (std::abs (y1) < 1.0e-20f)
            y1 = 0.0f;
    }

    float getB0() const noexcept { return b0; }
    float getB1() const noexcept { return b1; }
    float getA1() const noexcept { return a1; }

private:
    friend struct AmpTwoLanes; // runs two channels side by side on the states below
    float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f;
    float x1 = 0.0f, y1 = 0.0f;
};
} // namespace tamborn64
