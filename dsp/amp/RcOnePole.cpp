#include "dsp/amp/RcOnePole.h"

#include <algorithm>

namespace tamborn64
{
float rcOnePoleCoefficient (float rate, float rcSeconds) noexcept
{
    const float f = std::max (1.0f, rate);
    return rcSeconds / (rcSeconds + 1.0f / f);
}

float rcForCutoff (float cutoffHz) noexcept
{
    return 1.0f / (2.0f * 3.14159265358979f * cutoffHz);
}
} // namespace tamborn64
