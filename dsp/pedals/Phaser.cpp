/*
 * Moves a triangle LFO on once per sample, turns its phase into an all-pass coefficient by table
 * lookup, and runs each channel through high-pass, all-pass chain, mix and second high-pass.
 * prepare does the costly tangents in advance, so process only interpolates. LFO, coefficient and
 * fade are common to both channels; filter states are per channel. The template flag decides
 * whether tiny states are flushed at each sample or once after the block.
 */
#include "dsp/pedals/Phaser.h"

#include "dsp/core/AudioMath.h"
#include "dsp/core/PedalFade.h"

#include <cmath>

namespace tamborn64
{
Phaser::Phaser()
{
    // Fills the table and filter coefficients at construction, so they are valid even before the
    // first outside call to prepare.
    prepare ({ 44100.0, 512, 2 });
}

// Bilinear first-order high-pass; at 33.86 Hz and 44100 Hz, a is about 0.9976 and b about -0.9952.
// The corner must stay below half the rate, where the tangent blows up, hence the 0.45 cap in
// prepare. The state is cleared too.
void Phaser::FirstOrderHighPass::setCorner (double cornerHz, double rate) noexcept
{
    const auto k = std::tan (juce::MathConstants<double>::pi * cornerHz / rate);
    a = (float) (1.0 / (k + 1.0));
    b = (float) ((k - 1.0) / (k + 1.0));
    x1 = y1 = 0.0f;
}

template <bool flushEachSample>
float Phaser::FirstOrderHighPass::process (float x) noexcept
{
    const auto h = flushTinyIf<flushEachSample> (a * (x - x1) - b * y1);
    x1 = flushTinyIf<flushEachSample> (x);
    y1 = h;
    return h;
}

template <bool flushEachSample>
float Phaser::AllPassChain::process (float u, float c) noexcept
{
    for (size_t stage = 0; stage < x1.size(); ++stage)
    {
        // First-order all-pass: gain 1 at every frequency while c lies between -1 and 1, so only
        // the phase turns. Each stage's output is the next one's input.
        const auto y = flushTinyIf<flushEachSample> (c * u + x1[stage] - c * y1[stage]);
        x1[stage] = u;
        y1[stage] = y;
        u = y;
    }
    return u;
}

void Phaser::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = std::isfinite (spec.sampleRate) && spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    // Share of the remaining gap closed per sample, about 0.00113 at 44100 Hz, which covers 63% of
    // a rate change in 20 ms.
    rateGlide = 1.0 - std::exp (-1.0 / (rampSeconds * sampleRate));
    fadeStep = 1.0 / std::max (fadeSeconds * sampleRate, 1.0);

    const auto cap = 0.45 * sampleRate;
    for (auto& f : preHighPass)
        f.setCorner (std::min (cap, preHighPassHz), sampleRate);
    for (auto& f : postHighPass)
        f.setCorner (std::min (cap, postHighPassHz), sampleRate);

    // A tangent per sample would dominate the cost; the sweep is smooth enough for a 4096-step table.
    for (int i = 0; i <= tableSize; ++i)
    {
        // The loop includes i = tableSize, phase 1, whose value equals phase 0; interpolation from
        // the last cell therefore meets the start of the next cycle. Entry 0 at 44100 Hz is for
        // 870.5 Hz, about -0.883.
        const auto f = std::min (minimumSweepHz + sweepSpanHz * triangle ((double) i / tableSize), cap);
        const auto k = std::tan (juce::MathConstants<double>::pi * f / sampleRate);
        coefficientTable[(size_t) i] = (float) ((k - 1.0) / (k + 1.0));
    }

    amount = juce::jlimit (0.0f, 1.0f, amount);
    // Has to be set before reset, which copies it straight into the running rate without a glide.
    rateTarget = rateForAmount (amount);
    reset();
}

void Phaser::reset() noexcept
{
    lfoPhase = 0.0;
    rate = rateTarget;
    fade = enabled ? 1.0 : 0.0;
    for (auto* filters : { &preHighPass, &postHighPass })
        for (auto& f : *filters)
            f.x1 = f.y1 = 0.0f;
    for (auto& chain : allPasses)
        chain = {};
}

void Phaser::setAmount (float newAmount) noexcept
{
    // A NaN would reach the table index through the LFO phase: keep the last good setting.
    if (! std::isfinite (newAmount))
        return;
    amount = juce::jlimit (0.0f, 1.0f, newAmount);
    // Only the target moves here; process glides the rate towards it. An amount of 0.25 gives
    // about 0.266 Hz.
    rateTarget = rateForAmount (amount);
}

void Phaser::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const auto n = std::min<size_t> (block.getNumChannels(), 2);
    const auto numSamples = block.getNumSamples();
    if (n == 0 || numSamples == 0)
        return;

    std::array<float*, 2> data {};
    for (size_t ch = 0; ch < n; ++ch)
        data[ch] = block.getChannelPointer (ch);

    if (plainForm)
    {
        processWith<true> (data, n, numSamples);
        return;
    }
    processWith<false> (data, n, numSamples);
    flushTinyStates (n);
}

void Phaser::flushTinyStates (size_t n) noexcept
{
    for (size_t ch = 0; ch < n; ++ch)
    {
        for (auto* f : { &preHighPass[ch], &postHighPass[ch] })
        {
            f->x1 = flushTiny (f->x1);
            f->y1 = flushTiny (f->y1);
        }
        for (auto* states : { &allPasses[ch].x1, &allPasses[ch].y1 })
            for (auto& state : *states)
                state = flushTiny (state);
    }
}

template <bool flushEachSample>
void Phaser::processWith (std::array<float*, 2>& data, size_t n, size_t numSamples) noexcept
{
    for (size_t i = 0; i < numSamples; ++i)
    {
        stepPedalFade (fade, fadeStep, enabled);

        // Phase 0.3 gives position 1228.8: cell 1228, then 0.8 of the way to entry 1229. The upper
        // limit on the index keeps index + 1 inside the table.
        const auto position = lfoPhase * tableSize;
        const auto index = std::min (std::max ((int) position, 0), tableSize - 1);
        const auto t0 = coefficientTable[(size_t) index];
        const auto c = t0 + (coefficientTable[(size_t) index + 1] - t0) * (float) (position - index);

        for (size_t ch = 0; ch < n; ++ch)
        {
            const auto x = data[ch][i];
            const auto h = preHighPass[ch].process<flushEachSample> (x);
            const auto u = allPasses[ch].process<flushEachSample> (h, c);
            const auto g = postHighPass[ch].process<flushEachSample> (0.6f * h + 0.4f * u);

            // Tested after the filters have run, so their states follow the input even when
            // nothing is written back.
            if (fade <= 0.0)
                continue; // off: the input passes untouched
            data[ch][i] = fade >= 1.0 ? g : x + (g - x) * (float) fade;
        }

        // The glide changes the speed of the phase, never the phase itself, so a knob move causes
        // no jump in the sweep.
        rate += (rateTarget - rate) * rateGlide;
        lfoPhase += rate / sampleRate;
        if (lfoPhase >= 1.0)
            lfoPhase -= 1.0;
    }
}
} // namespace tamborn64
