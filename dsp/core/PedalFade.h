#pragma once

namespace tamborn64
{
// Moves an on/off crossfade position one step towards 1 (on) or 0 (off). A position within rounding of
// its end is snapped onto it, so a finished fade is exactly 0 or 1 and the off state is bit-transparent.
inline void stepPedalFade (double& fade, double step, bool on) noexcept
{
    constexpr double snap = 1.0e-9;
    if (on)
    {
        if (fade < 1.0)
            fade = fade + step >= 1.0 - snap ? 1.0 : fade + step;
    }
    else if (fade > 0.0)
    {
        fade = fade - step <= snap ? 0.0 : fade - step;
    }
}

// The single-precision form: a step that comes within half a step of an end lands on it, so float drift
// cannot stretch the fade past its length.
inline void stepPedalFade (float& fade, float step, bool on) noexcept
{
    const float snap = 0.5f * step;
    if (on)
    {
        fade += step;
        if (fade > 1.0f - snap)
            fade = 1.0f;
    }
    else
    {
        fade -= step;
        if (fade < snap)
            fade = 0.0f;
    }
}
} // namespace tamborn64
