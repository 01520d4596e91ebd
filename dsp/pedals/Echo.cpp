#include "dsp/pedals/Echo.h"

#include "dsp/core/AudioMath.h"
#include "dsp/core/FastTanh.h"
#include "dsp/core/PedalFade.h"

#include <cmath>

namespace tamborn64
{
namespace
{
constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;
constexpr float maximumTimeSeconds = 0.704f; // 700 ms plus room for the wobble
constexpr double lowPassAHz = 3200.0, lowPassBHz = 5200.0, lowPassCHz = 3600.0, highPassHz = 180.0;
constexpr std::array<double, 4> wobbleHz { 0.31, 6.1, 0.61 * 6.1, 0.037 };

// The plain curves: tanh evaluated in double through the library's exp (about three times cheaper than the
// float tanh of the C library); the caller's single rounding to float gives the correctly rounded value.
struct PlainCurves
{
    static constexpr bool flushEachSample = true;
    static double input (double v) noexcept { return tanhThroughExp (v); }
    static double feedback (double v) noexcept { return tanhThroughExp (v); }

    static double tanhThroughExp (double v) noexcept
    {
        const auto magnitude = std::abs (v);
        if (magnitude < 1.0e-5)
            return v; // tanh v = v (1 - v^2/3): the difference is far below float precision
        if (magnitude > 20.0)
            return v > 0.0 ? 1.0 : -1.0;
        const auto e = std::exp (2.0 * v);
        return (e - 1.0) / (e + 1.0);
    }
};

// The fast curves. The input's saturation, which the dry signal plays, keeps the plain form's rounding: the
// same form through an inline exp, within a few ulp in double. The feedback's, heard only through the
// loop's filters, takes the rational fit (7.2e-11 relative).
struct FastCurves
{
    static constexpr bool flushEachSample = false; // the filters' states are flushed once per block
    static double input (double v) noexcept { return tanhViaExp (v); }
    static double feedback (double v) noexcept { return tanhToSingle (v); }
};
} // namespace

template <bool flushEachSample>
float Echo::OnePole::process (float x) noexcept
{
    state = flushTinyIf<flushEachSample> (state * coefficient + (1.0f - coefficient) * x);
    return state;
}

template <bool flushEachSample>
float Echo::RcHighPass::process (float x) noexcept
{
    const auto h = flushTinyIf<flushEachSample> ((x + y1 - x1) * coefficient);
    x1 = flushTinyIf<flushEachSample> (x);
    y1 = h;
    return h;
}

void Echo::flushTinyStates (size_t n) noexcept
{
    for (size_t ch = 0; ch < n; ++ch)
    {
        auto& f = filters[ch];
        for (auto* state : { &f.lowPassA.state, &f.lowPassB.state, &f.lowPassC.state, &f.highPass.x1, &f.highPass.y1 })
            *state = flushTiny (*state);
    }
}

Echo::Echo()
{
    // Placeholder rate until the host prepares; keeps an unprepared echo safe to run.
    prepare ({ 44100.0, 512, 2 });
}

void Echo::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = std::isfinite (spec.sampleRate) && spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    fadeStep = 1.0 / std::max (fadeSeconds * sampleRate, 1.0);

    maxDelaySamples = (float) std::ceil ((double) maximumTimeSeconds * sampleRate);
    preparedChannels = std::max<size_t> (spec.numChannels, 1);
    delayLine.setMaximumDelayInSamples ((int) maxDelaySamples);
    delayLine.prepare ({ sampleRate, std::max<juce::uint32> (spec.maximumBlockSize, 1), (juce::uint32) preparedChannels });

    const auto cap = 0.45 * sampleRate;
    const auto lowPass = [&] (double hz) { return (float) std::exp (-twoPi * std::min (hz, cap) / sampleRate); };
    const auto rc = 1.0 / (twoPi * std::min (highPassHz, cap));
    for (auto& f : filters)
    {
        f.lowPassA.coefficient = lowPass (lowPassAHz);
        f.lowPassB.coefficient = lowPass (lowPassBHz);
        f.lowPassC.coefficient = lowPass (lowPassCHz);
        f.highPass.coefficient = (float) (rc / (1.0 / sampleRate + rc));
    }

    delaySamples.reset ((int) std::floor (0.04 * sampleRate));
    feedbackGain.reset ((int) std::floor (0.02 * sampleRate));
    mixGain.reset ((int) std::floor (0.02 * sampleRate));

    const auto g = std::max (sampleRate, 1.0e-6);
    for (size_t k = 0; k < lfoIncrements.size(); ++k)
    {
        lfoIncrements[k] = twoPi * wobbleHz[k] / g;
        rotationCos[k] = std::cos (lfoIncrements[k]);
        rotationSin[k] = std::sin (lfoIncrements[k]);
    }

    reset();
}

void Echo::reset() noexcept
{
    delayLine.reset();
    for (auto& f : filters)
    {
        f.lowPassA.state = f.lowPassB.state = f.lowPassC.state = 0.0f;
        f.highPass.x1 = f.highPass.y1 = 0.0f;
    }
    lfoPhases = {};
    delaySamples.setCurrentAndTargetValue (delayTargetFor (timeMs));
    feedbackGain.setCurrentAndTargetValue (feedback);
    mixGain.setCurrentAndTargetValue (mix);
    fade = enabled ? 1.0 : 0.0;
}

void Echo::setParameters (float newTimeMs, float sustain, float newMix) noexcept
{
    timeMs = std::isfinite (newTimeMs) ? juce::jlimit (minimumTimeMs, maximumTimeMs, newTimeMs) : defaultTimeMs;
    feedback = feedbackPerSustain * (std::isfinite (sustain) && sustain > 0.0f ? std::min (sustain, 1.0f) : 0.0f);
    mix = std::isfinite (newMix) && newMix > 0.0f ? std::min (newMix, 1.0f) : 0.0f;

    setTargetIfChanged (delaySamples, delayTargetFor (timeMs));
    setTargetIfChanged (feedbackGain, feedback);
    setTargetIfChanged (mixGain, mix);
}

void Echo::syncSecondChannel() noexcept
{
    delayLine.copyChannel (0, 1);
    filters[1] = filters[0];
}

void Echo::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const auto n = std::min<size_t> ({ block.getNumChannels(), (size_t) 2, preparedChannels });
    if (n == 0 || block.getNumSamples() == 0)
        return;
    if (plainForm)
    {
        processWith<PlainCurves> (block, n);
        return;
    }
    processWith<FastCurves> (block, n);
    flushTinyStates (n);
}

template <typename Curves>
void Echo::processWith (juce::dsp::AudioBlock<float>& block, size_t n) noexcept
{
    const auto numSamples = block.getNumSamples();
    std::array<float*, 2> data {};
    for (size_t ch = 0; ch < n; ++ch)
        data[ch] = block.getChannelPointer (ch);

    const auto wobbleSamplesPerUnit = wobbleMsPerUnit * 0.001 * sampleRate;
    const auto longestDelay = maxDelaySamples - 1.0f;

    // The four wobble sines run as rotating phasors inside the block, re-seeded from the exact phases
    // at every block start: one rotation instead of a sine per sample, and no drift.
    std::array<double, 4> re {}, im {};
    for (size_t k = 0; k < lfoPhases.size(); ++k)
    {
        re[k] = std::cos (lfoPhases[k]);
        im[k] = std::sin (lfoPhases[k]);
    }

    for (size_t i = 0; i < numSamples; ++i)
    {
        stepPedalFade (fade, fadeStep, enabled);

        const auto wobbleSamples = (0.85 * im[0] + 0.11 * (im[1] + 0.55 * im[2]) + 0.32 * im[3]) * wobbleSamplesPerUnit;
        for (size_t k = 0; k < re.size(); ++k)
        {
            const auto r = re[k] * rotationCos[k] - im[k] * rotationSin[k];
            im[k] = re[k] * rotationSin[k] + im[k] * rotationCos[k];
            re[k] = r;
        }

        const auto d = juce::jlimit (1.0f, longestDelay, delaySamples.getNextValue() + (float) wobbleSamples);
        const auto fb = feedbackGain.getNextValue();
        const auto m = mixGain.getNextValue();
        delayLine.setDelay (d); // the same delay for both channels

        for (size_t ch = 0; ch < n; ++ch)
        {
            auto& f = filters[ch];
            const auto x = data[ch][i];
            const auto s = (float) (1.5 * Curves::input ((double) x / 0.75));

            // Read before write: a delay of d samples is the echo time itself.
            const auto v = delayLine.popSample ((int) ch);
            constexpr bool flushEach = Curves::flushEachSample;
            const auto a = f.lowPassB.template process<flushEach> (v);
            const auto h = f.highPass.template process<flushEach> (a);
            const auto t = f.lowPassC.template process<flushEach> (h);
            const auto w = f.lowPassA.template process<flushEach> ((float) (0.92 * Curves::feedback (1.15 * ((double) s + (double) fb * t))));
            delayLine.pushSample ((int) ch, w);

            if (fade <= 0.0)
                continue; // off: the input passes untouched while the line keeps recording
            const auto out = (1.0f - m) * s + m * 1.25f * h;
            data[ch][i] = fade >= 1.0 ? out : x + (out - x) * (float) fade;
        }
    }

    for (size_t k = 0; k < lfoPhases.size(); ++k)
        lfoPhases[k] = std::fmod (lfoPhases[k] + (double) numSamples * lfoIncrements[k], twoPi);
}
} // namespace tamborn64
