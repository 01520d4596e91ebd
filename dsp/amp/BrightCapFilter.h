#pragma once

#include <array>
#include <cmath>

namespace tamborn64
{
struct AmpTwoLanes;

struct BrightCapSetting
{
    float boostDb;
    double capacitanceFarads; // 0 = switch off
};

// Bright switch positions 0..2: the treble boost and the capacitor across the volume pot.
inline constexpr std::array<BrightCapSetting, 3> brightCapTable { {
    { 0.0f, 0.0 },
    { 3.0f, 100.0e-12 },
    { 5.0f, 220.0e-12 },
} };

// The bright capacitor across a volume pot: adds part of the signal's treble, most at low volume and none
// at full volume. Amount and corner glide with a 20 ms one-pole.
class BrightCapFilter
{
public:
    // Rate and glide; clears the state. Targets and current values are left alone.
    void setSampleRate (float newSampleRate) noexcept;

    // Targets for a switch position (clamped 0..2) and the volume (pot position 0..1) of the channel in use;
    // the corner uses the rate given to setSampleRate.
    void prepare (int index, float volume) noexcept;

    // Current amount and corner jump to their targets.
    void snapToTargets() noexcept;
    // Snaps to the targets and clears the state.
    void reset() noexcept;

    // The state is flushed below 1e-20 each sample; without flushTiny, only where flushTinyStates is called.
    template <bool flushTiny = true>
    float process (float x) noexcept
    {
        amount = glideTowards (amount, amountTarget);
        coefficient = glideTowards (coefficient, coefficientTarget);
        return processSettled<flushTiny> (x);
    }

    // Amount and corner at their targets, where the glides leave them: process is processSettled then.
    bool isSettled() const noexcept { return amount == amountTarget && coefficient == coefficientTarget; }

    template <bool flushTiny = true>
    float processSettled (float x) noexcept
    {
        if (amount > 1.0e-7f && coefficient > 0.0f)
        {
            state = coefficient * state + (1.0f - coefficient) * x;
            if (flushTiny)
                flushTinyStates();
            return x + amount * (x - state);
        }
        return x;
    }

    void flushTinyStates() noexcept
    {
        if (std::abs (state) < 1.0e-20f)
            state = 0.0f;
    }

    float getAmount() const noexcept { return amount; }
    float getAmountTarget() const noexcept { return amountTarget; }
    float getCoefficient() const noexcept { return coefficient; }
    float getCoefficientTarget() const noexcept { return coefficientTarget; }

private:
    friend struct AmpTwoLanes; // runs two channels side by side on the states below
    float glideTowards (float current, float target) const noexcept
    {
        const float next = target + (current - target) * glide;
        return next == current ? target : next;
    }

    float sampleRate = 176400.0f;
    float coefficient = 0.0f;
    float coefficientTarget = 0.0f;
    float glide = 0.0f;
    float amount = 0.0f;
    float amountTarget = 0.0f;
    float state = 0.0f;
};
} // namespace tamborn64
