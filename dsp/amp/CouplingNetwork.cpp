/*
 * Turns the coupling network's time constants into per-sample coefficients for the current rate,
 * then clears the filter memories and lands the blend on its target.
 */
#include "dsp/amp/CouplingNetwork.h"

#include <algorithm>
#include <cmath>

namespace tamborn64
{
void CouplingNetwork::prepare (float rate) noexcept
{
    // Keeps the divisions below finite for a zero rate.
    sampleRate = std::max (rate, 1.0f);
    const float period = 1.0f / sampleRate;
    highPassThin = thinTimeConstant / (thinTimeConstant + period);
    highPassFat = fatTimeConstant / (fatTimeConstant + period);
    lowBoostCoeff = std::exp (-lowBoostRadiansPerSecond / sampleRate);
    blendGlide = std::exp (-1.0f / (0.02f * sampleRate));
    reset();
}

void CouplingNetwork::reset() noexcept
{
    thinX1 = thinY1 = fatX1 = fatY1 = lowState = 0.0f;
    blend = blendTarget;
}
} // namespace tamborn64
