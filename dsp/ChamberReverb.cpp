/*
 * Adds a synthetic room to an audio block in place, leaving the dry signal under it. Each input
 * frame is folded to mono, delayed, band-limited and fed to a tapped early-reflection ring and a
 * chain of allpass diffusers; both results then drive eight delay lines that feed back through a
 * Hadamard mix. Setting parameters only moves targets and coefficients, while the sample loop
 * glides towards them. Buffers must be sized by prepare before process does anything, and decay
 * gains depend on those sizes.
 */
#include "dsp/ChamberReverb.h"

#include "dsp/AudioMath.h"
#include "dsp/OnePole.h"

#include <cmath>

namespace tamborn64
{
namespace
{

// At least one element, so the ring code can index position 0 and clamp to size - 1 whatever
// length was computed.
void resizeZeroed (std::vector<float>& buffer, int length)
{
    buffer.assign ((size_t) std::max (1, length), 0.0f);
}

// The index `back` positions before `position` in a ring of `size` (back < size).
inline size_t wrapBack (size_t position, size_t back, size_t size) noexcept
{
    // The size is added before the subtraction because the indices are unsigned: position 2, back
    // 5, size 10 gives 2 + 10 - 5 = 7.
    return position >= back ? position - back : position + size - back;
}

// In place, Sylvester order: pairs (a + b, a - b) at strides 1, 2 and 4.
inline void hadamard8 (std::array<float, 8>& v) noexcept
{
    // Unnormalised: a single 1 among zeros comes out as eight values of magnitude 1, so the sum of
    // squares grows eightfold. The caller applies hadamardScale afterwards.
    for (size_t stride = 1; stride < 8; stride *= 2)
        for (size_t start = 0; start < 8; start += 2 * stride)
            for (size_t i = start; i < start + stride; ++i)
            {
                const float a = v[i], b = v[i + stride];
                v[i] = a + b;
                v[i + stride] = a - b;
            }
}
} // namespace

// The order matters: the buffers are sized first because updateCoefficients derives the decay
// gains from their lengths, and reset comes last because it copies those gains into the running
// ones.
void ChamberReverb::prepare (const juce::dsp::ProcessSpec& spec)
{
    // A host that reports no usable rate gets the placeholder rate rather than infinite coefficients.
    sampleRate = spec.sampleRate > 0.0 && std::isfinite (spec.sampleRate) ? spec.sampleRate : 44100.0;
    const double ratio = sampleRate / 48000.0;

    // Covers the 200 ms that setParameters can ask for, with spare samples: at 48 kHz the ring
    // holds 9603 samples and the longest delay is 9600.
    resizeZeroed (preDelayBuffer, (int) std::ceil ((double) 0.2f * sampleRate) + 2);
    resizeZeroed (earlyBuffer, (int) std::ceil ((double) 0.1f * sampleRate) + 2);
    for (size_t i = 0; i < diffusers.size(); ++i)
        resizeZeroed (diffusers[i].buffer, scaledLength (chamberDiffuserLengths[i], ratio));
    for (size_t k = 0; k < network.size(); ++k)
        resizeZeroed (network[k].buffer, scaledLength (chamberDelayLengths[k], ratio));

    // The early buffer holds the longest tap.
    const auto longestTap = (long) earlyBuffer.size() - 1;
    for (size_t i = 0; i < 11; ++i)
    {
        // Tap times are in milliseconds, so 10 ms at 48 kHz becomes 480 samples. Left taps occupy
        // slots 0 to 10 and right taps 11 to 21; the clamp keeps each offset below the ring size,
        // as wrapBack requires.
        tapOffsets[i] = (int) std::min (longestTap, std::lround ((double) chamberEarlyTapsLeft[i] * 0.001 * sampleRate));
        tapOffsets[i + 11] = (int) std::min (longestTap, std::lround ((double) chamberEarlyTapsRight[i] * 0.001 * sampleRate));
    }

    levelRamp.reset (std::max (0, (int) std::floor (0.02 * sampleRate)));
    diffusionRamp.reset (std::max (0, (int) std::floor (0.05 * sampleRate)));
    preDelayRamp.reset (std::max (0, (int) std::floor (0.04 * sampleRate)));
    levelRamp.setCurrentAndTargetValue (levelTarget);
    diffusionRamp.setCurrentAndTargetValue (diffusionTarget);
    preDelayRamp.setCurrentAndTargetValue (preDelayMsTarget);

    // One-pole glide with a 50 ms time constant: after that time about 37 % of a change in decay
    // gain is still to come.
    decayGlideCoefficient = (float) std::exp (-1.0 / (0.05 * sampleRate));
    prepared = true;

    updateCoefficients();
    reset();
}

// Clears the signal memory without resizing and jumps all smoothed values to their targets, so no
// glide from an old setting is heard after a restart.
void ChamberReverb::reset() noexcept
{
    std::fill (preDelayBuffer.begin(), preDelayBuffer.end(), 0.0f);
    std::fill (earlyBuffer.begin(), earlyBuffer.end(), 0.0f);
    preDelayWrite = earlyWrite = 0;
    for (auto& d : diffusers)
    {
        std::fill (d.buffer.begin(), d.buffer.end(), 0.0f);
        d.position = 0;
    }
    for (auto& line : network)
    {
        std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
        line.position = 0;
        line.highDampingState = line.lowDampingState = 0.0f;
    }
    highPassPreviousInput = highPassPreviousOutput = lowPassState = 0.0f;
    decayGains = decayTargets;
    levelRamp.setCurrentAndTargetValue (levelTarget);
    diffusionRamp.setCurrentAndTargetValue (diffusionTarget);
    preDelayRamp.setCurrentAndTargetValue (preDelayMsTarget);
}

void ChamberReverb::updateCoefficients() noexcept
{
    highDampingCoefficient = onePoleLowPassCoefficient (sampleRate, highDampingHz);
    lowDampingCoefficient = onePoleLowPassCoefficient (sampleRate, lowDampingHz);
    bandLowPassCoefficient = onePoleLowPassCoefficient (sampleRate, lowPassHz);
    bandHighPassCoefficient = onePoleHighPassCoefficient (sampleRate, highPassHz);

    const float rate = (float) sampleRate;
    const float t60 = std::max (t60Seconds, 0.05f);
    for (size_t k = 0; k < network.size(); ++k)
    {
        const auto length = (float) network[k].buffer.size();
        // Gain per pass that loses 60 dB in t60 seconds. A line of 4800 samples at 48 kHz with t60
        // = 3 s gets 10^-0.1 = 0.794, or -2 dB, and makes 30 passes in that time. Longer lines get
        // lower gains, so all of them fade at the same rate.
        decayTargets[k] = std::pow (10.0f, -3.0f * length / (rate * t60));
    }
}

// May run before prepare: the values are kept, and the coefficients wait until the sample rate and
// line lengths are known.
void ChamberReverb::setParameters (bool shouldBeEnabled, float decay, float highDamping, float lowDamping, float diffusion,
                                   float highPass, float lowPass, float preDelay, float levelDb) noexcept
{
    decay = inputs[0] = clampUnit (decay, inputs[0]);
    highDamping = inputs[1] = clampUnit (highDamping, inputs[1]);
    lowDamping = inputs[2] = clampUnit (lowDamping, inputs[2]);
    diffusion = inputs[3] = clampUnit (diffusion, inputs[3]);
    highPass = inputs[4] = clampUnit (highPass, inputs[4]);
    lowPass = inputs[5] = clampUnit (lowPass, inputs[5]);
    preDelay = inputs[6] = clampUnit (preDelay, inputs[6]);

    enabled = shouldBeEnabled;
    // A non-finite level keeps the previous target. The lower limit of -40 dB is a gain of 0.01,
    // not silence.
    if (std::isfinite (levelDb))
        levelTarget = std::max (0.0f, std::pow (10.0f, juce::jlimit (-40.0f, 18.0f, levelDb) / 20.0f));

    // From 0.3 s at decay 0 to 6 s at decay 1.
    t60Seconds = 0.3f + 5.7f * decay;
    highDampingAmount = 0.75f * highDamping;
    lowDampingAmount = 0.75f * lowDamping;

    // More high damping lowers the corner, from 18 kHz down to 700 Hz, while more low damping
    // raises its corner from 50 to 500 Hz.
    highDampingHz = 18000.0f - 17300.0f * highDamping;
    lowDampingHz = 50.0f + 450.0f * lowDamping;
    highPassHz = 20.0f + 1180.0f * highPass;
    lowPassHz = 2000.0f + 10000.0f * lowPass;
    diffusionTarget = diffusion;
    preDelayMsTarget = 200.0f * preDelay;

    setTargetIfChanged (levelRamp, levelTarget);
    setTargetIfChanged (diffusionRamp, diffusionTarget);
    setTargetIfChanged (preDelayRamp, preDelayMsTarget);

    if (prepared)
        updateCoefficients();
}

void ChamberReverb::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (! prepared || ! enabled)
    {
        // Clearing the flag cuts the tail at once and makes the next enabled call reset.
        active = false;
        return;
    }
    if (! active)
    {
        reset(); // every switch to the chamber starts from silence
        active = true;
    }

    const auto numChannels = block.getNumChannels();
    const int numSamples = (int) block.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;

    float* left = block.getChannelPointer (0);
    float* right = numChannels > 1 ? block.getChannelPointer (1) : nullptr;

    const size_t preDelaySize = preDelayBuffer.size();
    const size_t earlySize = earlyBuffer.size();
    const float highDampingStep = 1.0f - highDampingCoefficient;
    const float lowDampingStep = 1.0f - lowDampingCoefficient;
    const float bandLowPassStep = 1.0f - bandLowPassCoefficient;

    for (int i = 0; i < numSamples; ++i)
    {
        const float level = levelRamp.getNextValue();
        const float d = diffusionScale * diffusionRamp.getNextValue();
        const float preDelayMs = preDelayRamp.getNextValue();

        // Pre-delay
        int n = (int) (sampleRate * (double) preDelayMs * 0.001);
        // Whole samples only, limited to the ring so that wrapBack's precondition holds.
        n = juce::jlimit (0, (int) preDelaySize - 1, n);
        const float x = right != nullptr ? 0.5f * (left[i] + right[i]) : left[i];
        // Written before the read, so a delay of 0 returns the current sample.
        preDelayBuffer[preDelayWrite] = x;
        const float delayed = preDelayBuffer[wrapBack (preDelayWrite, (size_t) n, preDelaySize)];
        if (++preDelayWrite == preDelaySize)
            preDelayWrite = 0;

        // Band limits
        const float h = (delayed + highPassPreviousOutput - highPassPreviousInput) * bandHighPassCoefficient;
        highPassPreviousInput = delayed;
        highPassPreviousOutput = flushTiny (h);
        lowPassState = flushTiny (lowPassState + bandLowPassStep * (h - lowPassState));
        const float s = lowPassState;

        // Early reflections
        earlyBuffer[earlyWrite] = s;
        float earlyLeft = 0.0f, earlyRight = 0.0f;
        for (size_t t = 0; t < 11; ++t)
        {
            earlyLeft += chamberEarlyGainsLeft[t] * earlyBuffer[wrapBack (earlyWrite, (size_t) tapOffsets[t], earlySize)];
            earlyRight += chamberEarlyGainsRight[t] * earlyBuffer[wrapBack (earlyWrite, (size_t) tapOffsets[t + 11], earlySize)];
        }
        if (++earlyWrite == earlySize)
            earlyWrite = 0;

        // Diffusers
        float u = s;
        for (auto& diffuser : diffusers)
        {
            // Schroeder allpass whose delay is the full buffer length: the old value is read
            // before its slot is overwritten. With d = 0.5, an impulse of 1 gives -0.5 at once and
            // 1 - 0.5 * 0.5 = 0.75 when it returns.
            auto& slot = diffuser.buffer[diffuser.position];
            const float z = slot;
            const float w = flushTiny (u + d * z);
            slot = w;
            if (++diffuser.position == diffuser.buffer.size())
                diffuser.position = 0;
            u = z - d * w;
        }

        // Network read, damping and decay
        float tapLeft = 0.0f, tapRight = 0.0f;
        std::array<float, 8> v;
        for (size_t k = 0; k < 8; ++k)
        {
            auto& line = network[k];
            // The oldest sample, one full buffer length back, which is the length the decay gain
            // was computed for. The output taps take it before damping.
            const float y = line.buffer[line.position];
            tapLeft += chamberOutputSignsLeft[k] * y;
            tapRight += chamberOutputSignsRight[k] * y;

            line.highDampingState += highDampingStep * (y - line.highDampingState);
            // Blends towards the low-passed signal: at the full amount of 0.75, content far above
            // the corner keeps about a quarter of its level per pass.
            float t = y + highDampingAmount * (line.highDampingState - y);
            line.lowDampingState += lowDampingStep * (t - line.lowDampingState);
            // Subtracting part of a low-passed copy thins the bass in the same way, again to no
            // less than a quarter.
            t -= lowDampingAmount * line.lowDampingState;
            line.highDampingState = flushTiny (line.highDampingState);
            line.lowDampingState = flushTiny (line.lowDampingState);

            decayGains[k] = decayTargets[k] + (decayGains[k] - decayTargets[k]) * decayGlideCoefficient;
            v[k] = decayGains[k] * t;
        }

        hadamard8 (v);

        const float injection = earlyInjection * (earlyLeft + earlyRight) + diffusedInjection * u;
        // A second loop, since the mix needs the outputs of all eight lines before any of them
        // receives its new input.
        for (size_t k = 0; k < 8; ++k)
        {
            auto& line = network[k];
            line.buffer[line.position] = flushTiny (chamberInjectionSigns[k] * injection + v[k] * hadamardScale);
            if (++line.position == line.buffer.size())
                line.position = 0;
        }

        const float outLeft = networkOutputGain * tapLeft + earlyOutputGain * earlyLeft;
        const float outRight = networkOutputGain * tapRight + earlyOutputGain * earlyRight;
        if (right != nullptr)
        {
            // Added to the dry sample, which was already read into x for this frame.
            left[i] += outLeft * level;
            right[i] += outRight * level;
        }
        else
        {
            // With one channel, both sides of the reverb are averaged so neither set of taps is
            // lost.
            left[i] += (outLeft + outRight) * 0.5f * level;
        }
    }
}
} // namespace tamborn64
