/*
 * Turns a switch position and volume into a treble amount and one-pole coefficient, which the
 * per-sample code glides towards. A rate change leaves the old coefficient target standing until
 * prepare runs again.
 */
#include "dsp/amp/BrightCapFilter.h"

#include <algorithm>

namespace tamborn64
{
namespace
{
constexpr float glideSeconds = 0.02f;
// 2 pi x 470 kohm: the bright corner is 1 / (C x this).
constexpr double twoPiVolumeTrackOhms = 2953097.25;
} // namespace

void BrightCapFilter::setSampleRate (float newSampleRate) noexcept
{
    sampleRate = std::max (newSampleRate, 1.0f);
    glide = std::exp (-1.0f / (glideSeconds * sampleRate));
    state = 0.0f;
}

void BrightCapFilter::prepare (int index, float volume) noexcept
{
    const auto& setting = brightCapTable[(size_t) std::clamp (index, 0, 2)];
    // NaN fails the comparison and reads as zero volume, which gives the full boost.
    const float x = volume > 0.0f ? std::min (volume, 1.0f) : 0.0f;

    if (setting.boostDb == 0.0f || x >= 1.0f)
        amountTarget = 0.0f;
    else
    {
        const float w = std::clamp ((1.0f - 0.5f * x) * (1.0f - x), 0.0f, 1.0f);
        // At 3 dB and half volume, w is 0.75 x 0.5 = 0.375, so the amount is 0.4125 x 0.375, about
        // 0.155.
        amountTarget = (std::pow (10.0f, setting.boostDb / 20.0f) - 1.0f) * w;
    }

    if (setting.capacitanceFarads <= 0.0)
        coefficientTarget = 0.0f;
    else
    {
        // 100 pF gives about 3386 Hz, 220 pF about 1539 Hz.
        const auto cornerHz = (float) (1.0 / (setting.capacitanceFarads * twoPiVolumeTrackOhms));
        coefficientTarget = std::exp (-2.0f * 3.14159265358979f * cornerHz / sampleRate);
    }
}

void BrightCapFilter::snapToTargets() noexcept
{
    amount = amountTarget;
    coefficient = coefficientTarget;
}

void BrightCapFilter::reset() noexcept
{
    snapToTargets();
    state = 0.0f;
}
} // namespace tamborn64
