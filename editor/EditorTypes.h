#pragma once

#include <cmath>

namespace tamborn64::ui
{
enum class Page : int
{
    pedalboard = 0,
    amp = 1,
    cabinet = 2
};

enum class AmpInput : int
{
    channel1Top = 0,
    channel1Bottom = 1,
    channel2Top = 2,
    channel2Bottom = 3
};

// A rectangle of an artwork's own coordinate system, kept as data so tests can find controls where the art has them.
struct ArtworkRect
{
    float x, y, w, h;
};

// A plain "ampInput" value to a jack: nearest integer (ties to even); anything outside 0..3 is jack 1.
inline AmpInput ampInputFromValue (float value) noexcept
{
    const float rounded = std::nearbyint (value); // the default rounding mode rounds ties to even
    if (rounded == 0.0f || rounded == 1.0f || rounded == 2.0f || rounded == 3.0f)
        return static_cast<AmpInput> ((int) rounded);
    return AmpInput::channel1Bottom;
}
} // namespace tamborn64::ui
