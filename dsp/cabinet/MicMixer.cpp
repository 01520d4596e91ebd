/*
 * Splits the cabinet signal into two differently equalised microphone paths and mixes them back in
 * place. Call prepare first: it sizes the scratch buffers, starts the ramps and designs the
 * filters, and until then process leaves the block as it is. The setters store values, retarget
 * ramps or redesign filters, and process then cuts each block into chunks that fit the scratch and
 * runs filters, gains and mix on them. The state is plain fields without locks or atomics, so
 * setters and process must not run at the same time.
 */
#include "dsp/cabinet/MicMixer.h"

#include "dsp/core/AudioMath.h"

#include <cmath>

namespace tamborn64
{
namespace
{
constexpr double levelRampSeconds = 0.02;
constexpr double offsetRampSeconds = 0.05;
constexpr float minLevelDb = -18.0f;
constexpr float maxLevelDb = 18.0f;
// Designs stay below Nyquist at every rate (the table's 4 kHz peak at an 8 kHz session).
constexpr double maxDesignFraction = 0.45;

using Array = juce::dsp::IIR::ArrayCoefficients<double>;

// Peak gain is a straight line over position, floored at minPeakDb. The first SM57 b1 peak has
// offset 5 and slope -8, so it goes from 5 dB at position 0 through 1 dB at 0.5 to -3 dB at 1.
float peakGainDb (const MicMixer::Peak& peak, float position) noexcept
{
    return std::max (MicMixer::minPeakDb, peak.offsetDb + peak.slopeDb * position);
}
} // namespace

// Caps a corner or centre frequency at 0.45 of the rate: at 8 kHz the limit is 3600 Hz, so a 4000
// Hz peak is designed at 3600, while at 44.1 kHz it stays where it is.
double MicMixer::designFrequency (double hz) const noexcept
{
    return std::min (hz, maxDesignFraction * sampleRate);
}

void MicMixer::prepare (const juce::dsp::ProcessSpec& spec)
{
    // A zero, negative or non-finite rate would spoil the ramp lengths and every filter design, so
    // 44.1 kHz stands in.
    sampleRate = spec.sampleRate > 0.0 && std::isfinite (spec.sampleRate) ? spec.sampleRate : 44100.0;
    numChannels = juce::jlimit (1, 2, (int) spec.numChannels);

    // Ramp lengths in samples: at 48 kHz, 960 steps for levels and on/off, 2400 for the model
    // offset.
    const auto levelSteps = std::max (0, (int) std::floor (levelRampSeconds * sampleRate));
    const auto offsetSteps = std::max (0, (int) std::floor (offsetRampSeconds * sampleRate));
    mic1Level.reset (levelSteps);
    mic2Level.reset (levelSteps);
    mic1OnGain.reset (levelSteps);
    mic2OnGain.reset (levelSteps);
    modelOffsetDb.reset (offsetSteps);

    // The on/off fades start at the stored switches, so a microphone that was switched off before
    // preparation doesn't fade out audibly. The two levels and the offset start from fixed values,
    // and the next setter call glides away from them.
    mic1OnGain.setCurrentAndTargetValue (mic1On ? 1.0f : 0.0f);
    mic2OnGain.setCurrentAndTargetValue (mic2On ? 1.0f : 0.0f);
    mic1Level.setCurrentAndTargetValue (1.0f);
    mic2Level.setCurrentAndTargetValue (0.5f);
    modelOffsetDb.setCurrentAndTargetValue (0.0f);

    // At least 1, because process advances by maxChunk and would never finish with 0.
    maxChunk = (int) std::max<juce::uint32> (1, spec.maximumBlockSize);
    for (auto* paths : { mic1Path, mic2Path })
        for (int ch = 0; ch < 2; ++ch)
            paths[ch].assign ((size_t) maxChunk, 0.0);
    gain1.assign ((size_t) maxChunk, 0.0f);
    gain2.assign ((size_t) maxChunk, 0.0f);
    offsetGain.assign ((size_t) maxChunk, 0.0f);

    // updateMicFilters reads appliedChoices, which holds -1 until choices are applied, so the
    // requested choices are copied before the design.
    appliedChoices = choices;
    prepared = true;
    updateMicFilters();
    reset();
}

// Clears the filter memories and completes any on/off fade at once. Level and model-offset glides
// carry on from where they are.
void MicMixer::reset() noexcept
{
    for (auto& stage : stages)
        stage.reset();
    mic1OnGain.setCurrentAndTargetValue (mic1OnGain.getTargetValue());
    mic2OnGain.setCurrentAndTargetValue (mic2OnGain.getTargetValue());
}

void MicMixer::setMicEnabled (bool shouldMic1BeOn, bool shouldMic2BeOn) noexcept
{
    mic1On = shouldMic1BeOn;
    mic2On = shouldMic2BeOn;
    setTargetIfChanged (mic1OnGain, mic1On ? 1.0f : 0.0f);
    setTargetIfChanged (mic2OnGain, mic2On ? 1.0f : 0.0f);
}

void MicMixer::setPan (int mic, float pan) noexcept
{
    // A NaN passes through the clamp below and would reach the gains; an index outside 0..1 would
    // land outside panGains.
    if (std::isnan (pan) || mic < 0 || mic > 1)
        return;
    const auto p = juce::jlimit (-1.0f, 1.0f, pan);
    // Maps -1..+1 to 0..pi/2, so the squares of cosine and sine add up to 1: hard left gives 1 and
    // 0, centre gives 0.7071 for both. The gains have no ramp.
    const auto angle = (p + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
    panGains[(size_t) mic * 2] = std::cos (angle);
    panGains[(size_t) mic * 2 + 1] = std::sin (angle);
}

void MicMixer::setLevelDb (int mic, float levelDb) noexcept
{
    if (std::isnan (levelDb) || mic < 0 || mic > 1)
        return;
    const auto gain = dbToGain (juce::jlimit (minLevelDb, maxLevelDb, levelDb));
    setTargetIfChanged (mic == 0 ? mic1Level : mic2Level, gain);
}

void MicMixer::setMicrophones (int choice1, int choice2, float position1, float position2) noexcept
{
    const std::array<int, 2> newChoices { juce::jlimit (0, numMicModels - 1, choice1),
                                          juce::jlimit (0, numMicModels - 1, choice2) };
    // A NaN position keeps the one in use, so the filters never see it.
    const std::array<float, 2> newPositions { std::isnan (position1) ? positions[0] : juce::jlimit (0.0f, 1.0f, position1),
                                              std::isnan (position2) ? positions[1] : juce::jlimit (0.0f, 1.0f, position2) };
    // Recorded even when nothing changed, since prepare takes its choices from here. The
    // comparison below avoids redesigning six filters on every block.
    choices = newChoices;
    if (newChoices == appliedChoices && newPositions == positions)
        return;
    appliedChoices = newChoices;
    positions = newPositions;
    updateMicFilters();
}

void MicMixer::setCabinetModel (int modelIndex) noexcept
{
    // The ramp runs in dB and is converted to gain per sample in processChunk.
    setTargetIfChanged (modelOffsetDb, cabinetModelOffsetsDb[(size_t) juce::jlimit (0, numCabinetModels - 1, modelIndex)]);
}

void MicMixer::setTopRollHz (float hz) noexcept
{
    // NaN becomes the 1000 Hz minimum. There is no upper clamp here; designFrequency limits the
    // corner when the filter is designed.
    const auto value = std::isnan (hz) ? minTopRollHz : std::max (minTopRollHz, hz);
    if (value == topRollHz)
        return;
    topRollHz = value;
    // Before preparation the value is only stored; prepare designs this stage through
    // updateMicFilters.
    if (prepared)
        updateTopRollFilters();
}

void MicMixer::updateTopRollFilters() noexcept
{
    stages[1].setCoefficients (Array::makeLowPass (sampleRate, designFrequency (topRollHz), (double) filterQ));
}

// Redesigns all stages from the applied choices and positions. Stage order is fixed and
// processChunk relies on it: 0 high-pass, 1 top roll, 2 and 3 the peaks of microphone 1, 4 and 5
// those of microphone 2.
void MicMixer::updateMicFilters() noexcept
{
    const auto& model1 = micTable[(size_t) juce::jlimit (0, numMicModels - 1, appliedChoices[0])];
    const auto& model2 = micTable[(size_t) juce::jlimit (0, numMicModels - 1, appliedChoices[1])];
    const std::array<const Peak*, 4> peaks { &model1.a1, &model1.b1, &model2.a2, &model2.b2 };
    const std::array<float, 4> peakPositions { positions[0], positions[0], positions[1], positions[1] };

    stages[0].setCoefficients (Array::makeHighPass (sampleRate, (double) highPassHz, (double) filterQ));
    updateTopRollFilters();

    for (size_t p = 0; p < peaks.size(); ++p)
    {
        const auto& peak = *peaks[p];
        // Linear amplitude, as the peak design also takes it: 6 dB is about 2, 0 dB is 1 and
        // leaves the signal flat.
        peakGains[p] = std::pow (10.0f, peakGainDb (peak, peakPositions[p]) / 20.0f);
        stages[2 + p].setCoefficients (Array::makePeakFilter (sampleRate, designFrequency (peak.frequencyHz), (double) peak.q,
                                                              std::pow (10.0, (double) peakGainDb (peak, peakPositions[p]) / 20.0)));
    }
}

void MicMixer::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (! prepared)
        return;

    // Channels beyond the prepared count, at most two, pass through untouched.
    const auto channels = std::min (numChannels, (int) block.getNumChannels());
    const auto numSamples = (int) block.getNumSamples();
    if (channels == 0 || numSamples == 0)
        return;

    float* pointers[2] = { block.getChannelPointer (0), channels > 1 ? block.getChannelPointer (1) : nullptr };
    // A block longer than announced is split instead of growing the scratch: 1200 samples with
    // maxChunk 512 run as 512, 512 and 176. Filters and ramps carry over between chunks.
    for (int start = 0; start < numSamples; start += maxChunk)
    {
        const auto length = std::min (maxChunk, numSamples - start);
        float* chunk[2] = { pointers[0] + start, pointers[1] != nullptr ? pointers[1] + start : nullptr };
        processChunk (chunk, channels, length);
    }
}

void MicMixer::processChunk (float* const* channels, int channelCount, int numSamples) noexcept
{
    // Filters run stage by stage over the chunk, both channels at once: the shared stages give u, then each
    // microphone's peaks work on their own copy of it.
    double* path1[2] = { mic1Path[0].data(), channelCount > 1 ? mic1Path[1].data() : nullptr };
    double* path2[2] = { mic2Path[0].data(), channelCount > 1 ? mic2Path[1].data() : nullptr };
    for (int ch = 0; ch < channelCount; ++ch)
        for (int i = 0; i < numSamples; ++i)
            path2[ch][i] = (double) channels[ch][i];
    // The shared stages run once, in the second path's buffer, before the copy; running them per
    // microphone would advance their state twice. The peaks run even for a muted microphone, so
    // its filters are already settled when it fades in.
    stages[0].process (path2[0], path2[1], numSamples);
    stages[1].process (path2[0], path2[1], numSamples);
    for (int ch = 0; ch < channelCount; ++ch)
        std::copy (path2[ch], path2[ch] + numSamples, path1[ch]);
    stages[2].process (path1[0], path1[1], numSamples);
    stages[3].process (path1[0], path1[1], numSamples);
    stages[4].process (path2[0], path2[1], numSamples);
    stages[5].process (path2[0], path2[1], numSamples);

    // The five ramps advance once per sample index.
    const bool gliding = mic1Level.isSmoothing() || mic2Level.isSmoothing() || modelOffsetDb.isSmoothing()
                      || mic1OnGain.isSmoothing() || mic2OnGain.isSmoothing();
    // Gains are worked out before the channel loops because both channels use the same ones;
    // stepping the ramps per channel would make them run twice as fast. When nothing glides, one
    // dB conversion serves the whole chunk.
    if (gliding)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto on1 = mic1OnGain.getNextValue();
            gain1[(size_t) i] = on1 * mic1Level.getNextValue();
            const auto on2 = mic2OnGain.getNextValue();
            gain2[(size_t) i] = on2 * mic2Level.getNextValue();
            offsetGain[(size_t) i] = dbToGain (modelOffsetDb.getNextValue()) * makeUpGain;
        }
    }
    else
    {
        std::fill (gain1.begin(), gain1.begin() + numSamples, mic1OnGain.getCurrentValue() * mic1Level.getCurrentValue());
        std::fill (gain2.begin(), gain2.begin() + numSamples, mic2OnGain.getCurrentValue() * mic2Level.getCurrentValue());
        std::fill (offsetGain.begin(), offsetGain.begin() + numSamples, dbToGain (modelOffsetDb.getCurrentValue()) * makeUpGain);
    }

    const auto* g1 = gain1.data();
    const auto* g2 = gain2.data();
    const auto* k = offsetGain.data();

    if (stereoOutput)
    {
        // Left mix on channel 0, right mix on channel 1.
        for (int ch = 0; ch < channelCount; ++ch)
        {
            // Each channel keeps its own signal and takes only its side's pan gain, so pan acts as
            // a balance. At centre and unity level one microphone gives 0.7071 * 0.8485 = 0.6.
            const auto pan1 = panGains[(size_t) ch];
            const auto pan2 = panGains[2 + (size_t) ch];
            auto* data = channels[ch];
            const auto* v = mic1Path[(size_t) ch].data();
            const auto* w = mic2Path[(size_t) ch].data();
            for (int i = 0; i < numSamples; ++i)
                data[i] = (float) ((g2[i] * pan2 * w[i] + g1[i] * pan1 * v[i]) * k[i]);
        }
        return;
    }

    // Mono: (L + R) / 2 on every channel.
    const auto pan1 = panGains[0] + panGains[1];
    // The side gains are summed and halved in the loop, so pan still affects level: centre gives
    // 0.7071, the same as in stereo, and hard left or right gives 0.5.
    const auto pan2 = panGains[2] + panGains[3];
    for (int ch = 0; ch < channelCount; ++ch)
    {
        auto* data = channels[ch];
        const auto* v = mic1Path[(size_t) ch].data();
        const auto* w = mic2Path[(size_t) ch].data();
        for (int i = 0; i < numSamples; ++i)
            data[i] = (float) ((g2[i] * pan2 * w[i] + g1[i] * pan1 * v[i]) * 0.5f * k[i]);
    }
}
} // namespace tamborn64
