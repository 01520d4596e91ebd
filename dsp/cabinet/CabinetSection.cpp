#include "dsp/cabinet/CabinetSection.h"

#include "dsp/core/AudioMath.h"
#include "dsp/cabinet/BuiltInCabinetResponse.h"
#include "dsp/cabinet/ImpulseResponseFile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace tamborn64
{
namespace
{
constexpr double levelRampSeconds = 0.02;
constexpr float minLevelDb = -18.0f;
constexpr float maxLevelDb = 18.0f;
constexpr double referenceRate = 48000.0;
constexpr double minRateForLevel = 8000.0;

// Below -80 dB the convolution's trimming leaves nothing: such a file would play silence.
constexpr float silentPeak = 1.0e-4f;

// The convolution's FFT is twice its block, and JUCE's FFT takes scratch space from the heap from 32768
// points on: longer blocks go through the convolution in pieces of this size.
constexpr int maxConvolutionBlock = 4096;

// New responses reach the convolution's loader at most this often, so fast preset browsing cannot flood it.
constexpr double forwardIntervalSeconds = 0.025;

bool allFinite (const juce::AudioBuffer<float>& buffer) noexcept
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* data = buffer.getReadPointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (data[i]))
                return false;
    }
    return true;
}

// A user response the cabinet can play: decoded, finite and audible.
bool readUsableResponse (const juce::String& path, juce::AudioBuffer<float>& out, double& fileRate)
{
    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
    if (! readImpulseResponseFile (path, buffer, rate) || ! allFinite (buffer))
        return false;
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = std::max (peak, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));
    if (peak < silentPeak)
        return false;

    out = std::move (buffer);
    fileRate = rate;
    return true;
}
} // namespace

CabinetSection::CabinetSection() = default;
CabinetSection::~CabinetSection() = default;

void CabinetSection::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto rate = spec.sampleRate > 0.0 && std::isfinite (spec.sampleRate) ? spec.sampleRate : 44100.0;
    sampleRate.store (rate);
    irRateGain = (float) std::sqrt (referenceRate / std::max (rate, minRateForLevel));
    convolutionBlockSize = juce::jlimit (1, maxConvolutionBlock, (int) spec.maximumBlockSize);
    numChannels = juce::jlimit (1, 2, (int) spec.numChannels);

    levelGain.reset (std::max (0, (int) std::floor (levelRampSeconds * rate)));
    levelGain.setCurrentAndTargetValue (dbToGain (levelDb));

    channelShare.prepare (convolutionBlockSize, 0);
    micMixer.prepare (spec);
    // reverbs: prepare
    {
        const juce::dsp::ProcessSpec reverbSpec { rate, spec.maximumBlockSize, (juce::uint32) numChannels };
        plateReverb.prepare (reverbSpec);
        plateReverb.reset();
        chamberReverb.prepare (reverbSpec);
    }

    forwardIntervalSamples = std::max (1, (int) (forwardIntervalSeconds * rate));
    samplesSinceForward = forwardIntervalSamples;

    cabinetPrepared.store (true);
    rebuildImpulseResponse();

    // A response handed over before the convolution is prepared is installed by the preparation itself,
    // so the first block already plays it (not the convolution's louder placeholder impulse).
    samplesSinceForward = forwardIntervalSamples;
    forwardPendingRequest();
    cabinetConvolution.prepare ({ rate, (juce::uint32) convolutionBlockSize, (juce::uint32) numChannels });
    channelShare.reset(); // the prepared engine starts from silence
}

void CabinetSection::reset()
{
    cabinetConvolution.reset();
    channelShare.reset();
    levelGain.setCurrentAndTargetValue (dbToGain (levelDb));
    micMixer.reset();
    // reverbs: reset
    plateReverb.reset();
    chamberReverb.reset();
}

void CabinetSection::setLevelDb (float db) noexcept
{
    if (std::isnan (db))
        return;
    levelDb = juce::jlimit (minLevelDb, maxLevelDb, db);
    setTargetIfChanged (levelGain, dbToGain (levelDb));
}

bool CabinetSection::setImpulseResponsePath (const juce::String& path)
{
    const std::lock_guard<std::mutex> lock (rebuildMutex);
    {
        const std::lock_guard<std::mutex> pathLock (pathMutex);
        userPath = path;
    }
    if (! cabinetPrepared.load())
        return true;
    return rebuildLocked();
}

bool CabinetSection::rebuildImpulseResponse()
{
    const std::lock_guard<std::mutex> lock (rebuildMutex);
    return rebuildLocked();
}

bool CabinetSection::loadImpulseResponseFile (const juce::String& path)
{
    const std::lock_guard<std::mutex> lock (rebuildMutex);
    juce::AudioBuffer<float> buffer;
    double fileRate = 0.0;
    if (! readUsableResponse (path, buffer, fileRate))
        return false;

    {
        const std::lock_guard<std::mutex> pathLock (pathMutex);
        userPath = path;
    }
    if (cabinetPrepared.load())
    {
        post (std::move (buffer), fileRate, true, true);
        setPaths (path, false);
    }
    return true;
}

bool CabinetSection::isUsableImpulseResponseFile (const juce::String& path)
{
    juce::AudioBuffer<float> buffer;
    double fileRate = 0.0;
    return readUsableResponse (path, buffer, fileRate);
}

bool CabinetSection::rebuildLocked()
{
    const auto path = userIrPath();
    if (path.isNotEmpty())
    {
        juce::AudioBuffer<float> buffer;
        double fileRate = 0.0;
        if (readUsableResponse (path, buffer, fileRate))
        {
            post (std::move (buffer), fileRate, true, true);
            setPaths (path, false);
            return true;
        }
    }

    const auto rate = sampleRate.load();
    auto response = makeBuiltInCabinetResponse (rate);
    if (! allFinite (response))
        return false; // the response in use stays

    post (std::move (response), rate, false, false);
    setPaths ({}, true);
    return path.isEmpty();
}

void CabinetSection::post (juce::AudioBuffer<float>&& buffer, double bufferRate, bool stereo, bool trim)
{
    // Single writer (rebuildMutex is held). At most one request waits in the mailbox and one is being
    // forwarded, so a third is always free; the loop only guards against the impossible.
    int index = -1;
    while (index < 0)
    {
        for (int i = 0; i < (int) requests.size(); ++i)
            if (! requests[(size_t) i].inUse.load (std::memory_order_acquire))
            {
                index = i;
                break;
            }
        if (index < 0)
            std::this_thread::yield();
    }

    auto& request = requests[(size_t) index];
    request.inUse.store (true, std::memory_order_relaxed);
    request.buffer = std::move (buffer); // frees a stale buffer here, never on the audio thread
    request.sampleRate = bufferRate;
    request.stereo = stereo;
    request.trim = trim;
    request.sameOnBothChannels = ! stereo || request.buffer.getNumChannels() < 2
                                 || std::equal (request.buffer.getReadPointer (0),
                                                request.buffer.getReadPointer (0) + request.buffer.getNumSamples(),
                                                request.buffer.getReadPointer (1));
    // The loader resamples to the processing rate: round (length x rate / file rate) samples at most.
    request.lengthBound = (int) std::min (std::ceil ((double) request.buffer.getNumSamples()
                                                     * std::max (1.0, sampleRate.load() / std::max (bufferRate, 1.0))) + 1.0,
                                          (double) std::numeric_limits<int>::max() / 2);

    // A request the audio thread never took is superseded; its slot returns to the writer.
    const int previous = mailbox.exchange (index + 1, std::memory_order_acq_rel);
    if (previous > 0)
        requests[(size_t) previous - 1].inUse.store (false, std::memory_order_release);
}

void CabinetSection::forwardPendingRequest() noexcept
{
    if (samplesSinceForward < forwardIntervalSamples)
        return;
    const int slot = mailbox.exchange (0, std::memory_order_acq_rel);
    if (slot <= 0)
        return;

    auto& request = requests[(size_t) slot - 1];
    channelShare.setResponse (request.sameOnBothChannels, request.lengthBound);
    // Moving the buffer into the convolution's command neither allocates nor frees; the loader thread
    // releases it.
    cabinetConvolution.loadImpulseResponse (std::move (request.buffer), request.sampleRate,
                                            request.stereo ? juce::dsp::Convolution::Stereo::yes
                                                           : juce::dsp::Convolution::Stereo::no,
                                            request.trim ? juce::dsp::Convolution::Trim::yes
                                                         : juce::dsp::Convolution::Trim::no,
                                            juce::dsp::Convolution::Normalise::yes);
    request.inUse.store (false, std::memory_order_release);
    samplesSinceForward = 0;
}

void CabinetSection::setPaths (const juce::String& loaded, bool usingDefault)
{
    {
        const std::lock_guard<std::mutex> pathLock (pathMutex);
        loadedPath = loaded;
    }
    usingDefaultResponse.store (usingDefault);
}

juce::String CabinetSection::loadedIrPath() const
{
    const std::lock_guard<std::mutex> pathLock (pathMutex);
    return loadedPath;
}

juce::String CabinetSection::userIrPath() const
{
    const std::lock_guard<std::mutex> pathLock (pathMutex);
    return userPath;
}

void CabinetSection::processConvolution (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (! cabinetPrepared.load (std::memory_order_relaxed))
        return;

    const auto numSamples = (int) block.getNumSamples();
    samplesSinceForward = std::min (samplesSinceForward + numSamples, forwardIntervalSamples);
    forwardPendingRequest();

    const auto channels = std::min ((size_t) numChannels, block.getNumChannels());
    if (channels == 0 || numSamples == 0)
        return;
    const auto sub = block.getSubsetChannelBlock (0, channels);

    // The convolution's crossfade buffers hold one prepared block: longer blocks run in pieces.
    for (int start = 0; start < numSamples; start += convolutionBlockSize)
    {
        const auto length = std::min (convolutionBlockSize, numSamples - start);
        channelShare.process (cabinetConvolution, sub.getSubBlock ((size_t) start, (size_t) length));
    }

    if (! levelGain.isSmoothing())
    {
        const auto g = levelGain.getCurrentValue() * irRateGain;
        for (size_t ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::multiply (sub.getChannelPointer (ch), g, numSamples);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto g = levelGain.getNextValue() * irRateGain;
        for (size_t ch = 0; ch < channels; ++ch)
            sub.getChannelPointer (ch)[i] *= g;
    }
}
void CabinetSection::processReverbs (const juce::dsp::AudioBlock<float>& block) noexcept
{
    plateReverb.process (block);
    chamberReverb.process (block);
}

void CabinetSection::setChamberParameters (bool enabled, float decay, float highDamping, float lowDamping, float diffusion,
                                           float highPass, float lowPass, float preDelay, float levelDb) noexcept
{
    chamberReverb.setParameters (enabled, decay, highDamping, lowDamping, diffusion, highPass, lowPass, preDelay, levelDb);
}
} // namespace tamborn64
