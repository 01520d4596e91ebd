#pragma once

#include <algorithm>
#include <cmath>

// Every dimension of the editor follows from its width through the proportions of the artwork.
namespace tamborn64::ui::layout
{
// Nearest integer, halves away from zero, of a value computed in float.
inline int roundAway (float value) noexcept { return (int) std::round (value); }
// Nearest integer, ties to even (the default rounding mode).
inline int roundToEven (float value) noexcept { return (int) std::nearbyint (value); }

inline int topBarHeight (int width) noexcept { return roundAway (131.0f * (float) width / 1939.0f); }
inline int ampHeaderHeight (int width) noexcept { return roundAway ((float) width * 736.0f / 1489.0f); }
inline int ampPageHeight (int width) noexcept { return roundAway ((float) width * 288.0f / 1489.0f); }

// The span x 39..1451.5 of the 1489-unit reference that the cabinet and pedalboard art occupy.
inline float artworkSpanWidth (int width) noexcept
{
    const float s = (float) width / 1489.0f;
    return std::max (s * 1451.5f, s * 39.0f) - s * 39.0f;
}

inline int cabinetPageHeight (int width) noexcept
{
    const float c = artworkSpanWidth (width) * 504.0f / 1485.0f;
    return roundToEven (c * 0.06746032f + c);
}

inline int pedalboardPageHeight (int width) noexcept
{
    return roundAway (artworkSpanWidth (width) * 536.0f / 1488.0354f);
}
} // namespace tamborn64::ui::layout
