#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/rooms/ChamberReverb.h"
#include "dsp/core/ConvolutionChannelShare.h"
#include "dsp/cabinet/MicMixer.h"
#include "dsp/rooms/PlateReverb.h"

#include <array>
#include <atomic>
#include <mutex>

namespace tamborn64
{
// The speaker cabinet: one impulse response (the built-in 4x12 or a user file) convolved with the amplifier's
// output, the cabinet level and a sample-rate level correction, followed by the two microphones.
//
// Threads: prepare and reset run while no audio runs; processConvolution and the setters run on the audio
// thread; the impulse-response calls run on the message thread (or the preparation's thread). Only the
// thread that processes ever talks to the convolution: new responses are read and built on the calling
// thread and handed over through a lock-free mailbox that the next processed block forwards.
class CabinetSection
{
public:
    CabinetSection();
    ~CabinetSection();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // Cabinet level, -18..+18 dB, 20 ms glide (audio thread, every block).
    void setLevelDb (float db) noexcept;

    // The response a restored state names: empty for the built-in response. A path that cannot be used
    // (missing, not a regular file, not audio, a path from another platform) plays the built-in response and
    // returns false; the path itself is kept. Before the first preparation the path is only stored.
    bool setImpulseResponsePath (const juce::String& path);

    // Requests again the response the stored path names; returns false when it fell back to the built-in one.
    bool rebuildImpulseResponse();

    // A file the user picked: accepted only when it is an absolute path to a regular file that decodes as
    // audio; anything else changes nothing and returns false.
    bool loadImpulseResponseFile (const juce::String& path);

    // True when a user file at this path would be accepted (it is opened and read).
    static bool isUsableImpulseResponseFile (const juce::String& path);

    // Convolution, then level and rate correction, in place on up to two channels.
    void processConvolution (const juce::dsp::AudioBlock<float>& block) noexcept;

    MicMixer& getMicMixer() noexcept { return micMixer; }
    const MicMixer& getMicMixer() const noexcept { return micMixer; }

    // Message thread: what the cabinet page shows.
    bool usingDefaultIr() const noexcept { return usingDefaultResponse.load(); }
    juce::String loadedIrPath() const;
    juce::String userIrPath() const;

    float getIrRateGain() const noexcept { return irRateGain; }
    float getLevelDb() const noexcept { return levelDb; }
    bool isPrepared() const noexcept { return cabinetPrepared.load(); }
    // Audio thread: true while one convolution serves both channels.
    bool isSharingChannels() const noexcept { return channelShare.isSharing(); }
    // Audio thread: length of the response the convolution plays now (0 before preparation).
    int getCurrentIrSize() const noexcept { return cabinetConvolution.getCurrentIRSize(); }

    // reverbs: public interface
    // Room reverbs at the end of the chain, in place: the plate (models 1 and 2), then the chamber
    // (model 3); each leaves the block alone unless selected.
    void processReverbs (const juce::dsp::AudioBlock<float>& block) noexcept;

    // The plate takes its enable flag and parameters directly; the chamber through this call
    // (normalised inputs as for the plate, the level in dB). Audio thread, every block.
    void setChamberParameters (bool enabled, float decay, float highDamping, float lowDamping, float diffusion,
                               float highPass, float lowPass, float preDelay, float levelDb) noexcept;

    PlateReverb& getPlateReverb() noexcept { return plateReverb; }
    const PlateReverb& getPlateReverb() const noexcept { return plateReverb; }
    const ChamberReverb& getChamberReverb() const noexcept { return chamberReverb; }

private:
    // A response on its way to the convolution, built off the audio thread.
    struct Request
    {
        juce::AudioBuffer<float> buffer;
        double sampleRate = 0.0;
        bool stereo = false;
        bool trim = false;
        bool sameOnBothChannels = true; // a mono response, or a stereo one with equal channels
        int lengthBound = 0;            // samples at the processing rate, after resampling
        std::atomic<bool> inUse { false }; // owned by a writer, in the mailbox, or being forwarded
    };

    bool rebuildLocked();
    void post (juce::AudioBuffer<float>&& buffer, double bufferRate, bool stereo, bool trim);
    void forwardPendingRequest() noexcept;
    void setPaths (const juce::String& loaded, bool usingDefault);

    juce::dsp::Convolution cabinetConvolution;
    ConvolutionChannelShare channelShare;
    MicMixer micMixer;
    // reverbs: members
    PlateReverb plateReverb;
    ChamberReverb chamberReverb;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> levelGain;
    float irRateGain = 1.0f;

    mutable std::mutex pathMutex;         // guards the two paths (never taken on the audio thread)
    juce::String userPath, loadedPath;

    std::atomic<double> sampleRate { 44100.0 };
    float levelDb = 0.0f;
    std::atomic<bool> cabinetPrepared { false };
    std::atomic<bool> usingDefaultResponse { true };

    int convolutionBlockSize = 1;
    int numChannels = 2;

    // Rebuilds from the preparation and from the message thread take turns, so the newest path always wins.
    std::mutex rebuildMutex;
    // Three requests: one in the mailbox, one being forwarded, one being filled.
    std::array<Request, 3> requests;
    std::atomic<int> mailbox { 0 };       // 1 + index of the waiting request, 0 when empty
    int samplesSinceForward = 0;
    int forwardIntervalSamples = 0;

    JUCE_DECLARE_NON_COPYABLE (CabinetSection)
};
} // namespace tamborn64
