/*
 * Derives one gain per sample from the louder of two channels and applies it to both. The peak
 * goes through the static curve to a target in dB, gainDb glides towards that target, and the
 * result is made linear, multiplied by the make-up and blended with unity by the switch fade.
 * prepare fits the ramps and coefficients to the sample rate, so it comes before process. After
 * switching off, processing goes on until the fade reaches 0.
 */
#include "dsp/pedals/Compressor.h"

#include "dsp/core/AudioMath.h"
#include "dsp/core/PedalFade.h"

#include <cmath>

namespace tamborn64
{
namespace
{
float timeCoefficient (float ms, double sampleRate) noexcept
{
    // The share of the distance to the target that remains after one sample; after ms milliseconds
    // 1/e is left. 10 ms at 48 kHz gives exp (-1/480), about 0.998. ms must be above zero.
    return (float) std::exp (-1.0 / ((double) ms * 0.001 * sampleRate));
}

// Non-finite values keep what was stored; finite ones are clamped.
float finiteOr (float value, float stored, float lo, float hi) noexcept
{
    return std::isfinite (value) ? juce::jlimit (lo, hi, value) : stored;
}
} // namespace

void Compressor::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = std::max (spec.sampleRate, 1.0);
    fadeStep = (float) (1.0 / std::max (fadeSeconds * sampleRate, 1.0));
    makeup.reset ((int) std::floor (makeupRampSeconds * sampleRate));
    updateTimeCoefficients();
    reset();
}

void Compressor::reset() noexcept
{
    gainDb = 0.0f;
    // Lands on the fade's end, so a reset while enabled starts at full effect without fading in.
    fade = enabled ? 1.0f : 0.0f;
    makeup.setCurrentAndTargetValue (dbToGain (makeupDb));
}

void Compressor::setParameters (float newThresholdDb, float newRatio, float newAttackMs, float newReleaseMs, float newMakeupDb) noexcept
{
    thresholdDb = finiteOr (newThresholdDb, thresholdDb, -60.0f, 0.0f);
    ratio = finiteOr (newRatio, ratio, 1.0f, 20.0f);
    makeupDb = finiteOr (newMakeupDb, makeupDb, -12.0f, 24.0f);
    setTargetIfChanged (makeup, dbToGain (makeupDb));

    const auto attack = finiteOr (newAttackMs, attackMs, 0.1f, 200.0f);
    const auto release = finiteOr (newReleaseMs, releaseMs, 5.0f, 2000.0f);
    if (attack != attackMs || release != releaseMs)
    {
        attackMs = attack;
        releaseMs = release;
        updateTimeCoefficients();
    }
}

void Compressor::updateTimeCoefficients() noexcept
{
    attackCoeff = timeCoefficient (attackMs, sampleRate);
    releaseCoeff = timeCoefficient (releaseMs, sampleRate);
}

float Compressor::staticGainChangeDb (float levelDb, float threshold, float r) noexcept
{
    constexpr float kneeDb = 6.0f;
    const auto d = levelDb - threshold;
    // The knee reaches 3 dB to either side of the threshold.
    if (2.0f * d < -kneeDb)
        return 0.0f;
    if (2.0f * d <= kneeDb)
    {
        const auto k = d + 0.5f * kneeDb;
        // Meets both straight parts without a jump: at d = -3 it gives 0, and at d = 3 with ratio
        // 4 it gives -0.75 * 36 / 12 = -2.25 dB, the same as 3 * (1/4 - 1).
        return (1.0f / r - 1.0f) * k * k / (2.0f * kneeDb);
    }
    // Above the knee: output threshold + d / ratio, so the change is d (1/ratio - 1).
    return (threshold + d / r) - levelDb;
}

void Compressor::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const auto n = std::min (block.getNumChannels(), maxChannels);
    if (n == 0 || (! enabled && fade <= 0.0f))
    {
        // Switching on again then starts from no gain reduction. The make-up ramp stands still
        // while blocks are skipped here.
        gainDb = 0.0f;
        return;
    }

    float* left = block.getChannelPointer (0);
    float* right = n > 1 ? block.getChannelPointer (1) : nullptr;
    const auto numSamples = block.getNumSamples();
    const auto threshold = thresholdDb;
    const auto r = ratio;
    // 20 log10 (x) = 6.0206 log2 (x); 10^(dB/20) = 2^(dB / 6.0206).
    constexpr float dbPerLog2 = 6.0205999132796239f;
    constexpr float log2PerDb = 0.16609640474436813f;
    // The 3 is half of kneeDb in staticGainChangeDb and must change with it, or part of the knee
    // would be skipped. A threshold of -18 dB gives about 0.089.
    const auto kneeStartGain = std::exp2 ((threshold - 3.0f) * log2PerDb);

    for (size_t i = 0; i < numSamples; ++i)
    {
        float peakValue = std::abs (left[i]);
        if (right != nullptr)
        {
            const auto r1 = std::abs (right[i]);
            if (r1 > peakValue)
                peakValue = r1;
        }

        // Below the knee the curve is flat, so the logarithm is only taken above it. A NaN peak fails
        // the comparison and reads as silence.
        float target = 0.0f;
        if (peakValue > kneeStartGain)
        {
            const auto levelDb = std::min (ceilingDb, dbPerLog2 * std::log2 (peakValue));
            target = staticGainChangeDb (levelDb, threshold, r);
        }

        // A gain above its target still has to fall, which is the attack; otherwise it recovers at
        // the release rate.
        const auto c = gainDb > target ? attackCoeff : releaseCoeff;
        gainDb = target + (gainDb - target) * c;

        float gain;
        if (std::abs (gainDb) < 1.0e-6f)
        {
            gainDb = 0.0f;
            gain = 1.0f;
        }
        else
        {
            gain = gainDb > -100.0f ? std::exp2 (gainDb * log2PerDb) : 0.0f;
        }

        const auto m = makeup.getNextValue();

        stepPedalFade (fade, fadeStep, enabled);

        // Fade 0 gives exactly 1 and fade 1 the full gain; halfway, a gain of 0.5 with unity
        // make-up gives 0.75.
        const auto factor = (m * gain - 1.0f) * fade + 1.0f;
        left[i] *= factor;
        if (right != nullptr)
            right[i] *= factor;
    }
}
} // namespace tamborn64
