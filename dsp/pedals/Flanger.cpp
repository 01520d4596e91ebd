/*
 * Sweeps a short delay with a sine LFO and mixes the delayed signal with the input. Each sample
 * gives one fractional read position, shared by both channels; beyond that, each channel has its
 * own circular buffer and damping state. The shared write index and LFO phase move on only after
 * the channels have run. prepare must come first, because it sizes the buffers that process
 * indexes.
 */
#include "dsp/pedals/Flanger.h"

#include "dsp/core/AudioMath.h"

#include <algorithm>
#include <cmath>

namespace tamborn64
{
namespace
{
// Headroom beyond the longest delay for the interpolation's second tap.
constexpr int guardSamples = 5;
constexpr double bufferMs = 13.8;

// A NaN would reach the buffer index through the delay: keep the last good value instead.
float clampOrKeep (float value, float lo, float hi, float stored) noexcept
{
    return std::isfinite (value) ? juce::jlimit (lo, hi, value) : stored;
}
} // namespace

void Flanger::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = std::isfinite (spec.sampleRate) && spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    // At 44100 Hz this is ceil(608.58) + 5 = 614 samples, while the longest delay of 12.8 ms needs
    // about 564.5.
    const auto length = (size_t) std::ceil (sampleRate * bufferMs / 1000.0) + (size_t) guardSamples;
    for (auto& buffer : delayBuffers)
        buffer.assign (length, 0.0f);
    reset();
}

void Flanger::reset() noexcept
{
    for (auto& buffer : delayBuffers)
        std::fill (buffer.begin(), buffer.end(), 0.0f);
    lfoPhase = 0.0;
    writeIndex = 0;
    dampState = {};
}

void Flanger::setParameters (float newRateHz, float newDepth, float newFeedback, float newMix, float newManualMs) noexcept
{
    rateHz = clampOrKeep (newRateHz, 0.1f, 10.0f, rateHz);
    depth = clampOrKeep (newDepth, 0.0f, 1.0f, depth);
    feedback = clampOrKeep (newFeedback, -0.9f, 0.9f, feedback);
    mix = clampOrKeep (newMix, 0.0f, 1.0f, mix);
    manualMs = clampOrKeep (newManualMs, minimumDelayMs, maximumDelayMs, manualMs);
}

// The write index and LFO phase are shared and have already moved on, so the buffer and damping
// state are all that channel 1 lacks.
void Flanger::syncSecondChannel() noexcept
{
    // Both lines are sized together in prepare; the copy reuses channel 1's storage.
    if (delayBuffers[1].size() == delayBuffers[0].size())
        std::copy (delayBuffers[0].begin(), delayBuffers[0].end(), delayBuffers[1].begin());
    dampState[1] = dampState[0];
}

void Flanger::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const auto n = std::min<size_t> (block.getNumChannels(), 2);
    const auto numSamples = block.getNumSamples();
    const auto length = (int) delayBuffers[0].size();
    // Until prepare has run the length is 0, and the wrapping below would have no valid slot to
    // land on.
    if (! enabled || n == 0 || numSamples == 0 || length <= guardSamples || (int) delayBuffers[1].size() != length)
        return;

    const auto amplitudeMs = sweepMsPerDepth * depth;
    const auto fb = juce::jlimit (-0.9f, 0.9f, feedback);
    const auto increment = (double) rateHz / sampleRate;
    // One-pole smoothing factor: at 44100 Hz it is 1 - exp(-2.137), about 0.88.
    const auto damp = (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * dampingHz / sampleRate));
    const auto samplesPerMs = (float) (sampleRate / 1000.0);
    const auto maximumDelaySamples = (float) (length - guardSamples);
    const auto wet = mix, dry = 1.0f - mix;

    for (size_t i = 0; i < numSamples; ++i)
    {
        // With depth 0.55 and manual 2 ms the sine asks for -1.52 to 5.52 ms, so the bottom of the
        // sweep rests flat on 0.2 ms.
        const auto ms = juce::jlimit (minimumDelayMs, maximumDelayMs,
                                      manualMs + amplitudeMs * (float) std::sin (2.0 * juce::MathConstants<double>::pi * lfoPhase));
        // At least one sample of delay keeps the read off the current slot, which is written
        // further down and still holds the oldest sample.
        const auto d = juce::jlimit (1.0f, maximumDelaySamples, ms * samplesPerMs);

        auto r = (float) writeIndex - d;
        if (r < 0.0f)
            r += (float) length;
        auto index = (int) r;
        // Taken before the wrap: a position that rounds onto the length is whole sample 0, not 0 + L.
        const auto frac = r - (float) index;
        // With length 614, r = -0.00001 becomes exactly 614.0 in float, so the index can equal the
        // length.
        if (index >= length)
            index -= length;
        const auto next = index + 1 == length ? 0 : index + 1;

        for (size_t ch = 0; ch < n; ++ch)
        {
            auto* buffer = delayBuffers[ch].data();
            auto* samples = block.getChannelPointer (ch);
            const auto x = samples[i];
            const auto w = buffer[index] + (buffer[next] - buffer[index]) * frac;
            dampState[ch] = flushTiny (dampState[ch] + (w - dampState[ch]) * damp);
            // Only the feedback is damped; the output takes w as read. With fb within 0.9 either
            // way, the loop loses level on each pass.
            buffer[writeIndex] = x + fb * dampState[ch];
            samples[i] = dry * x + wet * w;
        }

        if (++writeIndex >= length)
            writeIndex = 0;
        lfoPhase += increment;
        if (lfoPhase >= 1.0)
            lfoPhase -= 1.0;
    }
}
} // namespace tamborn64
