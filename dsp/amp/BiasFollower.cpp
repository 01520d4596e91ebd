#include "dsp/amp/BiasFollower.h"

#include <algorithm>
#include <cmath>

namespace tamborn64
{
void BiasFollower::prepare (double rate) noexcept
{
    // A rate of 0 or below would turn the one-poles unstable.
    sampleRate = std::max (rate, 1.0);
    attackCoeff = 1.0 - std::exp (-1.0 / (attackSeconds * sampleRate));
    releaseSeconds = std::max (releaseSeconds, minimumReleaseSeconds);
    releaseCoeff = 1.0 - std::exp (-1.0 / (releaseSeconds * sampleRate));
    dcCoeff = 1.0 - std::exp (-2.0 * 3.14159265358979323846 * dcTrackHz / sampleRate);
    bias = dc = 0.0;
}

void BiasFollower::setReleaseSeconds (double seconds) noexcept
{
    // NaN would stall the release for good; it reads as the shortest release.
    releaseSeconds = seconds > minimumReleaseSeconds ? seconds : minimumReleaseSeconds;
    releaseCoeff = 1.0 - std::exp (-1.0 / (releaseSeconds * sampleRate));
}
} // namespace tamborn64
