/*
 * Adds a plate-style reverb to the block in place. The mono input passes a pre-delay and then
 * splits into an early path and a tank feed, each with its own all-pass chain and filters. The
 * tank has two halves of delays, damping and all-passes, and each half's output returns through
 * the loop gain into the other on the next sample. setParameters works out the loop gain from the
 * rate and delays that prepare stores, so it has to follow prepare for the decay time to fit the
 * new rate.
 */
#include "dsp/PlateReverb.h"

#include "dsp/AudioMath.h"

#include <cmath>

namespace tamborn64
{
// Sizes the buffer to a power of two, so that an index wraps with a bit mask instead of a
// division. The 0.2 s pre-delay at 48 kHz asks for 9601 samples, plus 2 makes 9603, which gives a
// buffer of 16384 and a mask of 16383. Allocates, so it belongs in preparation and not in the
// audio loop.
void PlateReverb::Line::prepare (int maximumDelaySamples, float delaySamples)
{
    maximumDelay = (float) std::max (0, maximumDelaySamples);
    // Room for the longest read plus its interpolation neighbour.
    buffer.assign ((size_t) juce::nextPowerOfTwo (std::max (4, maximumDelaySamples + 2)), 0.0f);
    mask = (unsigned) buffer.size() - 1u;
    write = 0;
    setDelay (delaySamples);
}

// Clears the audio only; the size, mask and current delay stay.
void PlateReverb::Line::reset() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    write = 0;
}

void PlateReverb::prepare (const juce::dsp::ProcessSpec& spec)
{
    // A host that reports no usable rate gets the placeholder rate rather than infinite coefficients.
    sampleRate = spec.sampleRate > 0.0 && std::isfinite (spec.sampleRate) ? spec.sampleRate : 44100.0;
    // The table lengths count samples at 48 kHz, and this ratio keeps their times the same at
    // other rates.
    const double ratio = sampleRate / 48000.0;

    // Every line carries the mono sum only.
    preDelayLine.prepare ((int) std::ceil ((double) 0.2f * sampleRate), 0.0f);

    // Fixed lines get 8 samples of head-room and never less than one sample of delay.
    for (size_t i = 0; i < 18; ++i)
    {
        const int n = scaledLength (plateLineLengths[i], ratio);
        lines[i].prepare (std::max (n + modulationHeadroomSamples, 1), (float) std::max (n, 1));
    }

    // The tank delays need room for the modulation sweep.
    const int sweepRoom = scaledLength (modulationHeadroomSamples, ratio);
    for (size_t i = 18; i < 22; ++i)
    {
        const int n = std::max (1, scaledLength (plateLineLengths[i], ratio));
        lines[i].prepare (n + sweepRoom + 4, (float) n);
        baseDelays[i - 18] = lines[i].getDelay();
    }
    // The sweep stays within 8 samples of the base delay and inside the line (which only binds
    // at very low rates).
    sweepLimits[0] = std::min (baseDelays[0] + (float) modulationHeadroomSamples, lines[18].getMaximumDelay());
    sweepLimits[1] = std::min (baseDelays[2] + (float) modulationHeadroomSamples, lines[20].getMaximumDelay());

    tankAllPassSamples = 0.0f;
    for (size_t i = 14; i < 18; ++i)
        tankAllPassSamples += (float) scaledLength (plateLineLengths[i], ratio);

    tankFeedHighPass.prepare (sampleRate, highPassHz);
    earlyHighPass.prepare (sampleRate, highPassHz);
    tankFeedLowPass.prepare (sampleRate, lowPassHz);
    earlyLowPass.prepare (sampleRate, lowPassHz);
    dampingFilters[0].prepare (sampleRate, highDampingHz);
    dampingFilters[1].prepare (sampleRate, lowDampingHz);
    dampingFilters[2].prepare (sampleRate, highDampingHz);
    dampingFilters[3].prepare (sampleRate, lowDampingHz);

    lfoIncrement = lfoRadiansPerSecond / (float) sampleRate;
    maximumPreDelaySamples = (float) (0.2 * sampleRate);
    modulationSamples = modulationDepthSamples * (float) ratio;

    for (size_t r = 0; r < numRamps; ++r)
    {
        ramps[r].reset (std::max (0, (int) std::floor (rampSeconds[r] * sampleRate)));
        // Starts at the stored targets, so playback does not open with a glide from old values.
        ramps[r].setCurrentAndTargetValue (targets[r]);
    }

    lfoPhase = 0.0f;
    prepared = true;
}

// Silences the whole reverb without allocating and ends running ramps at their targets; lengths,
// coefficients and parameters are kept.
void PlateReverb::reset() noexcept
{
    preDelayLine.reset();
    for (auto& line : lines)
        line.reset();
    for (size_t r = 0; r < numRamps; ++r)
        ramps[r].setCurrentAndTargetValue (targets[r]);
    for (auto& f : dampingFilters)
        f.reset();
    tankFeedHighPass.reset();
    earlyHighPass.reset();
    tankFeedLowPass.reset();
    earlyLowPass.reset();
    feedback = { 0.0f, 0.0f };
    lfoPhase = 0.0f;
}

void PlateReverb::setParameters (float decay, float highDamping, float lowDamping, float diffusion,
                                 float highPass, float lowPass, float preDelay, float levelGain) noexcept
{
    // The last accepted input goes in as the second argument and the result is stored back, so
    // inputs holds the values in use for the next call.
    decay = inputs[0] = clampUnit (decay, inputs[0]);
    highDamping = inputs[1] = clampUnit (highDamping, inputs[1]);
    lowDamping = inputs[2] = clampUnit (lowDamping, inputs[2]);
    diffusion = inputs[3] = clampUnit (diffusion, inputs[3]);
    highPass = inputs[4] = clampUnit (highPass, inputs[4]);
    lowPass = inputs[5] = clampUnit (lowPass, inputs[5]);
    preDelay = inputs[6] = clampUnit (preDelay, inputs[6]);

    const float t60 = 0.3f + 5.7f * decay;
    float sumOfBaseDelays = 0.0f;
    for (auto d : baseDelays)
        sumOfBaseDelays += d;
    // Half the total is the mean length of one tank half, the stretch a signal covers between two
    // multiplications by the loop gain.
    const float tankLength = (sumOfBaseDelays + tankAllPassSamples) * 0.5f;
    // Chosen so that the level falls by 60 dB in t60 seconds. With a half of 6000 samples at 48
    // kHz (0.125 s) and decay 0.5 (3.15 s), the gain is 10^(-3 * 0.125 / 3.15), about 0.76. The
    // cap below 1 keeps the loop decaying.
    const float loopGain = std::min (
        (float) std::pow (10.0, -3.0 * (double) tankLength / (sampleRate * (double) std::max (t60, 0.05f))), 0.9995f);

    targets[loopGainRamp] = loopGain;
    targets[highDampingRamp] = highDamping;
    targets[lowDampingRamp] = lowDamping;
    targets[diffusionRamp] = diffusion;
    targets[preDelayRamp] = 200.0f * preDelay;
    // A non-finite level leaves the earlier target in place, and a negative one becomes silence,
    // not an inverted signal.
    if (std::isfinite (levelGain))
        targets[levelRamp] = std::max (levelGain, 0.0f);
    for (size_t r = 0; r < numRamps; ++r)
        setTargetIfChanged (ramps[r], targets[r]);

    highPassHz = 20.0f + 1180.0f * highPass;
    lowPassHz = 2000.0f + 10000.0f * lowPass;
    lowDampingHz = 50.0f + 450.0f * lowDamping;
    // Falls as damping rises: 18 kHz at 0, 9350 Hz at 0.5 and 700 Hz at 1. The damping amount also
    // rises through its ramp, so the control acts twice.
    highDampingHz = 18000.0f - 17300.0f * highDamping;
    updateFilterCoefficients();
}

void PlateReverb::updateFilterCoefficients() noexcept
{
    // States stay, so a moving cut-off does not click.
    tankFeedHighPass.coefficient = earlyHighPass.coefficient = onePoleHighPassCoefficient (sampleRate, highPassHz);
    tankFeedLowPass.setCutoff (lowPassHz);
    earlyLowPass.setCutoff (lowPassHz);
    dampingFilters[0].setCutoff (highDampingHz);
    dampingFilters[1].setCutoff (lowDampingHz);
    dampingFilters[2].setCutoff (highDampingHz);
    dampingFilters[3].setCutoff (lowDampingHz);
}

void PlateReverb::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = block.getNumChannels();
    if (! prepared || ! enabled || numChannels == 0)
        return;

    float* left = block.getChannelPointer (0);
    float* right = numChannels > 1 ? block.getChannelPointer (1) : nullptr;
    const int numSamples = (int) block.getNumSamples();
    const auto twoPi = juce::MathConstants<float>::twoPi;
    const auto rate = sampleRate;

    for (int i = 0; i < numSamples; ++i)
    {
        const float g = ramps[loopGainRamp].getNextValue();
        const float diffusion = ramps[diffusionRamp].getNextValue();
        const float lo = ramps[lowDampingRamp].getNextValue();
        const float hi = ramps[highDampingRamp].getNextValue();
        const float level = ramps[levelRamp].getNextValue();
        const float preDelayMs = ramps[preDelayRamp].getNextValue();

        // Milliseconds to samples: 10 ms at 48 kHz is 480. The result is then held within the
        // length the line was prepared for.
        float p = (float) (rate * (double) preDelayMs * 0.001);
        p = p < 0.0f ? 0.0f : std::min (p, maximumPreDelaySamples);
        preDelayLine.setDelay (p);

        const float x = right != nullptr ? 0.5f * (left[i] + right[i]) : left[i];

        float d = preDelayLine.read();
        if (p < 1.0f)
            d = x; // below one sample the pre-delay is bypassed
        // Pushed even while the pre-delay is bypassed, so the line already holds real history when
        // the delay rises again.
        preDelayLine.push (x);

        const float scaled = maximumDiffusion * diffusion;
        const float G = scaled < 0.0f ? 0.0f : std::min (maximumDiffusion, scaled);

        // Early path
        float e = d;
        for (size_t l = 7; l <= 12; ++l)
            e = allPass (lines[l], e, G);
        earlyLowPass.processSample (e);
        // The low-pass state is also its output, so flushing it first hands the next filter a
        // clean zero instead of a denormal.
        earlyLowPass.state = flushTiny (earlyLowPass.state);
        const float earlyLeft = earlyHighPass.processSample (earlyLowPass.state);
        const float earlyRight = allPass (lines[13], earlyLeft, G);

        // Tank feed
        float f = d;
        for (size_t l = 0; l <= 5; ++l)
            f = allPass (lines[l], f, G);
        tankFeedLowPass.processSample (f);
        tankFeedLowPass.state = flushTiny (tankFeedLowPass.state);
        const float feed0 = tankFeedHighPass.processSample (tankFeedLowPass.state);
        const float feed1 = allPass (lines[6], feed0, G);

        const float s = std::sin (lfoPhase);
        // Advances once per sample for both halves; wrapping at 2 pi keeps the float phase small
        // and its steps precise.
        lfoPhase += lfoIncrement;
        if (lfoPhase >= twoPi)
            lfoPhase -= twoPi;
        const float mod = s * modulationSamples;

        // High damping pulls toward the low-passed signal, low damping removes the low band.
        const auto damp = [&] (float t, auto& highFilter, auto& lowFilter) noexcept
        {
            const float X = highFilter.processSample (t);
            // With hi at 0 the signal is unchanged; larger values blend it toward its low-passed
            // copy. The low band is then measured on this result, so the order of the two steps
            // matters.
            t += dampingDepth * hi * (X - t);
            const float Y = lowFilter.processSample (t);
            t -= dampingDepth * lo * Y;
            highFilter.state = flushTiny (highFilter.state);
            lowFilter.state = flushTiny (lowFilter.state);
            return t;
        };

        // Half 0; its delay sweeps with the LFO, half 1's against it.
        const float into18 = allPass (lines[14], feed0 + feedback[0], tankAllPassGain);
        // Set anew for each sample before the read. The lower bound of 1 is needed because the
        // current sample is pushed only after the read.
        lines[18].setDelay (juce::jlimit (1.0f, sweepLimits[0], baseDelays[0] + mod));
        float t0 = lines[18].read();
        lines[18].push (into18);
        t0 = damp (t0, dampingFilters[0], dampingFilters[1]);
        const float into19 = allPass (lines[15], t0, tankAllPassGain);
        const float out0 = lines[19].read();
        lines[19].push (into19);

        // Half 1
        const float into20 = allPass (lines[16], feed1 + feedback[1], tankAllPassGain);
        lines[20].setDelay (juce::jlimit (1.0f, sweepLimits[1], baseDelays[2] - mod));
        float t1 = lines[20].read();
        lines[20].push (into20);
        t1 = damp (t1, dampingFilters[2], dampingFilters[3]);
        const float into21 = allPass (lines[17], t1, tankAllPassGain);
        const float out1 = lines[21].read();
        lines[21].push (into21);

        // The outputs cross over: half 1 feeds half 0 and the reverse, so a signal runs through
        // both halves before it returns to where it began. Both are stored for the next sample,
        // which lets the halves be computed one after the other.
        feedback[0] = flushTiny (out1 * g);
        feedback[1] = flushTiny (out0 * g);

        // Each side takes its own half at two points, a little of the opposite half and its early
        // signal.
        const float wetLeft = 0.7f * out0 + t0 + 0.2f * out1 + 0.35f * earlyLeft;
        const float wetRight = 0.7f * out1 + t1 + 0.2f * out0 + 0.35f * earlyRight;

        if (right != nullptr)
        {
            // The wet signal is added and the dry one is left at full level, so a level of 0
            // returns the input.
            left[i] += wetLeft * level;
            right[i] += wetRight * level;
        }
        else
        {
            left[i] += (wetLeft + wetRight) * 0.5f * level;
        }
    }
}
} // namespace tamborn64
