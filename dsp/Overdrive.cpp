/*
 * Runs each channel through a 720 Hz high-pass, a drive-dependent low-pass, a gain into an
 * antialiased tanh clipper, a sum with the dry input, a tone low-pass and an output gain.
 * setParameters stores the knobs and sets targets; process then moves gains and coefficients
 * toward them sample by sample, shared by the channels, while each channel keeps its own filter
 * and clipper history. prepare has to come before process, since coefficients and ramp lengths
 * depend on the sample rate.
 */
#include "dsp/Overdrive.h"

#include "dsp/AudioMath.h"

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
    // A NaN or infinite knob keeps the last stored value, so it cannot reach the recursive filter
    // states through a coefficient.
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
    // Non-inverting amplifier gain, 1 + feedback / ground leg: about 11.9 at drive 0, 38.4 at 5
    // and 118.2 at 10.
    return (float) (1.0 + feedbackOhms (driveKnob) / groundLegOhms);
}

float Overdrive::levelGainFor (float levelKnob) noexcept
{
    // 3 dB per knob step with unity at 7, so the range runs from -21 dB at 0 to +9 dB at 10.
    return dbToGain (3.0f * (levelKnob - 7.0f));
}

double Overdrive::logCosh4 (double v) noexcept
{
    // log cosh written so that it never overflows: |4v| + log1p(exp(-2|4v|)) - log 2.
    const auto a = std::abs (4.0 * v);
    return a + std::log1p (std::exp (-2.0 * a)) - 0.6931471805599453;
}

// Returns the mean of 0.25 tanh (4v) between the previous and the current input, using its
// antiderivative log cosh (4v) / 16; this softens the aliasing of a plain per-sample tanh. From p
// = 0 to s = 0.5 it gives 0.0625 * 1.325 / 0.5, about 0.166.
double Overdrive::antialiasedClip (double s, double p, double fOfS, double fOfP) noexcept
{
    const auto delta = s - p;
    // Nearly equal inputs would divide a rounding error by almost zero, so the curve is taken at
    // the midpoint instead.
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
    // Must run before reset(), which copies the coefficient targets computed here into the running
    // coefficients.
    updateFilters();
    reset();
}

void Overdrive::reset() noexcept
{
    for (auto& c : channels)
        c = ChannelState {};
    // Jumps to the end of the fade that matches the switch, so nothing fades or glides after a
    // reset.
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
    // Corner of the feedback resistance and capacitor, which falls as drive rises: about 5.7 kHz
    // at drive 10. At drive 0 it is about 61 kHz, so at a 48 kHz rate the cap of 21.6 kHz applies.
    const auto driveCorner = 1.0 / (twoPi * feedbackOhms (drive) * feedbackCapFarads);
    driveCoeffTarget = (float) std::exp (-twoPi * std::min (driveCorner, cap) / sampleRate);

    // Equal knob steps multiply the corner by equal factors: 700 Hz at 0, about 2.9 kHz at 5 and
    // 12 kHz at 10.
    const auto toneCorner = toneLowestHz * std::pow (toneSpan, (double) juce::jlimit (0.0f, 10.0f, tone) / 10.0);
    toneCoeffTarget = (float) std::exp (-twoPi * std::min (toneCorner, cap) / sampleRate);
}

void Overdrive::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const auto n = std::min (block.getNumChannels(), maxChannels);
    const auto numSamples = block.getNumSamples();
    // Once faded out, the block passes unchanged, and the ramps, glides and filter states stand
    // still.
    if (n == 0 || numSamples == 0 || (! enabled && fade <= 0.0f))
        return;

    std::array<float*, maxChannels> data {};
    for (size_t ch = 0; ch < n; ++ch)
        data[ch] = block.getChannelPointer (ch);

    // Snapping the last half step keeps float drift from stretching the fade past its 10 ms.
    const auto snap = 0.5f * fadeStep;
    const auto hpCoeff = highPassCoeff;

    for (size_t i = 0; i < numSamples; ++i)
    {
        // Glides and gains advance once per sample, outside the channel loop, so the channels stay
        // matched.
        driveCoeff = coefficientGlide * (driveCoeff - driveCoeffTarget) + driveCoeffTarget;
        toneCoeff = coefficientGlide * (toneCoeff - toneCoeffTarget) + toneCoeffTarget;
        const auto g = driveGain.getNextValue();
        const auto outGain = level.getNextValue();

        if (enabled)
        {
            fade += fadeStep;
            if (fade > 1.0f - snap)
                fade = 1.0f;
        }
        else
        {
            fade -= fadeStep;
            if (fade < snap)
                fade = 0.0f;
        }

        for (size_t ch = 0; ch < n; ++ch)
        {
            auto& st = channels[ch];
            const auto x = data[ch][i];

            // The input difference first: for a constant input it is exactly 0, so the state decays to 0
            // instead of rounding against x into a small offset that the drive gain would amplify.
            const auto h = flushTiny (((x - st.hpX1) + st.hpY1) * hpCoeff);
            st.hpX1 = x;
            st.hpY1 = h;

            st.driveState = flushTiny (st.driveState * driveCoeff + (1.0f - driveCoeff) * h);

            const auto s = (double) (g * st.driveState);
            const auto p = (double) st.previousDriven;
            const auto fOfS = logCosh4 (s);
            const auto clipped = (float) antialiasedClip (s, p, fOfS, st.previousF);
            // Lossless, since s came from a float product. previousDriven and previousF must
            // describe the same sample, or the next difference quotient is wrong; keeping the pair
            // also saves one log cosh per sample.
            st.previousDriven = (float) s;
            st.previousF = fOfS;

            st.toneState = flushTiny (st.toneState * toneCoeff + (1.0f - toneCoeff) * (clipped + x));

            // Written as dry plus a faded difference: fade 0 returns x exactly, fade 1 gives the
            // processed signal.
            data[ch][i] = x + fade * (outGain * st.toneState - x);
        }
    }
}
} // namespace tamborn64
