#include "dsp/pedals/Overdrive.h"

#include "dsp/core/AudioMath.h"
#include "dsp/core/PedalFade.h"

#include <cmath>

namespace tamborn64
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double seriesOhms = 51000.0;
constexpr double potOhms = 500000.0;
constexpr double groundLegOhms = 4700.0;
constexpr double feedbackCapFarads = 51.0e-12;
constexpr double highPassHz = 720.0;
constexpr double toneLowestHz = 700.0;
constexpr double toneSpan = 17.142857; // 700 Hz .. 12 kHz
constexpr double cornerCapOfRate = 0.45;
constexpr double closeInputs = 1.0e-5;

float finiteKnob (float value, float stored) noexcept
{
    return std::isfinite (value) ? juce::jlimit (0.0f, 10.0f, value) : stored;
}

// The pot is audio taper: resistance grows with the square of the knob position.
double feedbackOhms (float driveKnob) noexcept
{
    const auto d = (double) juce::jlimit (0.0f, 10.0f, driveKnob) / 10.0;
    return seriesOhms + potOhms * d * d;
}
} // namespace

float Overdrive::driveGainFor (float driveKnob) noexcept
{
    return (float) (1.0 + feedbackOhms (driveKnob) / groundLegOhms);
}

float Overdrive::levelGainFor (float levelKnob) noexcept
{
    return dbToGain (3.0f * (levelKnob - 7.0f));
}

double Overdrive::logCosh4 (double v) noexcept
{
    // log cosh written so that it never overflows: |4v| + log1p(exp(-2|4v|)) - log 2.
    // Beyond |4v| = 20 the log1p term is below 1e-17 and vanishes against |4v| anyway.
    const auto a = std::abs (4.0 * v);
    constexpr double logTwo = 0.6931471805599453;
    if (a > 20.0)
        return a - logTwo;
    return a + std::log1p (std::exp (-2.0 * a)) - logTwo;
}

double Overdrive::antialiasedClip (double s, double p, double fOfS, double fOfP) noexcept
{
    const auto delta = s - p;
    if (std::abs (delta) < closeInputs)
        return 0.25 * std::tanh (2.0 * (s + p)); // 0.25 tanh (4 (s + p) / 2) at the midpoint
    return 0.0625 * (fOfS - fOfP) / delta;
}

void Overdrive::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = std::max (spec.sampleRate, 1.0);
    fadeStep = (float) (1.0 / std::max (fadeSeconds * sampleRate, 1.0));
    const auto rampLength = (int) std::floor (rampSeconds * sampleRate);
    driveGain.reset (rampLength);
    level.reset (rampLength);
    highPassCoeff = (float) std::exp (-twoPi * highPassHz / sampleRate);
    updateFilters();
    reset();
}

void Overdrive::reset() noexcept
{
    for (auto& c : channels)
        c = ChannelState {};
    fade = enabled ? 1.0f : 0.0f;
    driveGain.setCurrentAndTargetValue (driveGainFor (drive));
    level.setCurrentAndTargetValue (levelGainFor (levelKnob));
    driveCoeff = driveCoeffTarget;
    toneCoeff = toneCoeffTarget;
}

void Overdrive::setParameters (float newDrive, float newTone, float newLevel) noexcept
{
    drive = finiteKnob (newDrive, drive);
    tone = finiteKnob (newTone, tone);
    levelKnob = finiteKnob (newLevel, levelKnob);
    setTargetIfChanged (driveGain, driveGainFor (drive));
    setTargetIfChanged (level, levelGainFor (levelKnob));
    updateFilters();
}

void Overdrive::updateFilters() noexcept
{
    const auto cap = cornerCapOfRate * sampleRate;
    const auto driveCorner = 1.0 / (twoPi * feedbackOhms (drive) * feedbackCapFarads);
    driveCoeffTarget = (float) std::exp (-twoPi * std::min (driveCorner, cap) / sampleRate);

    const auto toneCorner = toneLowestHz * std::pow (toneSpan, (double) juce::jlimit (0.0f, 10.0f, tone) / 10.0);
    toneCoeffTarget = (float) std::exp (-twoPi * std::min (toneCorner, cap) / sampleRate);
}

void Overdrive::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const auto n = std::min (block.getNumChannels(), maxChannels);
    const auto numSamples = block.getNumSamples();
    if (n == 0 || numSamples == 0 || (! enabled && fade <= 0.0f))
        return;

    std::array<float*, maxChannels> data {};
    for (size_t ch = 0; ch < n; ++ch)
        data[ch] = block.getChannelPointer (ch);

    const auto hpCoeff = highPassCoeff;

    // The values shared by both channels are stepped for a run of samples first; then each channel runs
    // through the run with its state in locals.
    constexpr size_t runLength = 64;
    std::array<float, runLength> gains, outGains, fades, driveCoeffs, toneCoeffs;

    for (size_t start = 0; start < numSamples; start += runLength)
    {
        const auto count = std::min (runLength, numSamples - start);
        for (size_t k = 0; k < count; ++k)
        {
            driveCoeff = coefficientGlide * (driveCoeff - driveCoeffTarget) + driveCoeffTarget;
            toneCoeff = coefficientGlide * (toneCoeff - toneCoeffTarget) + toneCoeffTarget;
            driveCoeffs[k] = driveCoeff;
            toneCoeffs[k] = toneCoeff;
            gains[k] = driveGain.getNextValue();
            outGains[k] = level.getNextValue();

            stepPedalFade (fade, fadeStep, enabled);
            fades[k] = fade;
        }

        for (size_t ch = 0; ch < n; ++ch)
        {
            auto st = channels[ch];
            auto* samples = data[ch] + start;
            for (size_t k = 0; k < count; ++k)
            {
                const auto x = samples[k];

                // The input difference first: for a constant input it is exactly 0, so the state decays to 0
                // instead of rounding against x into a small offset that the drive gain would amplify.
                const auto h = flushTiny (((x - st.hpX1) + st.hpY1) * hpCoeff);
                st.hpX1 = x;
                st.hpY1 = h;

                const auto dc = driveCoeffs[k];
                st.driveState = flushTiny (st.driveState * dc + (1.0f - dc) * h);

                const auto s = (double) (gains[k] * st.driveState);
                const auto fOfS = logCosh4 (s);
                const auto clipped = (float) antialiasedClip (s, (double) st.previousDriven, fOfS, st.previousF);
                st.previousDriven = (float) s;
                st.previousF = fOfS;

                const auto tc = toneCoeffs[k];
                st.toneState = flushTiny (st.toneState * tc + (1.0f - tc) * (clipped + x));

                samples[k] = x + fades[k] * (outGains[k] * st.toneState - x);
            }
            channels[ch] = st;
        }
    }

    // A non-finite sample from upstream would otherwise leave the recursions stuck at NaN for good.
    for (size_t ch = 0; ch < n; ++ch)
    {
        auto& st = channels[ch];
        if (! std::isfinite (st.hpX1 + st.hpY1 + st.driveState + st.toneState + (float) st.previousF))
            st = ChannelState {};
    }
}
} // namespace tamborn64
