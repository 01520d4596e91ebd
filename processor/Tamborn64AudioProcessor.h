#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/amp/AmpModel.h"
#include "dsp/cabinet/CabinetSection.h"
#include "dsp/pedals/Compressor.h"
#include "dsp/core/GainStage.h"
#include "dsp/pedals/Echo.h"
#include "dsp/pedals/Flanger.h"
#include "dsp/pedals/Overdrive.h"
#include "dsp/pedals/Phaser.h"
#include "dsp/post/PostEq.h"
#include "dsp/pedals/SixBandEq.h"
#include "dsp/post/Slapback.h"
#include "dsp/post/ToneMatch.h"
#include "processor/FactoryPrograms.h"
#include "processor/NoiseGate.h"
#include "processor/TunerAnalyser.h"
#include "processor/Parameters.h"

#include <atomic>

class Tamborn64AudioProcessor : public juce::AudioProcessor,
                                public juce::AsyncUpdater
{
public:
    Tamborn64AudioProcessor();
    ~Tamborn64AudioProcessor() override;

    const juce::String getName() const override { return "Tamborn 64"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 8.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override;
    int getCurrentProgram() override;
    // The host's program change: applies the program and tells the host nothing, since the host chose it
    // (a call back into the host from inside its own call deadlocks some hosts).
    void setCurrentProgram (int index) override;
    // The plug-in's own program change, for its preset browser (message thread): applies the program as
    // setCurrentProgram does and lets the host know from a later message-loop callback, so that its
    // program display follows. An index outside the programs does nothing.
    void selectProgram (int index);
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // setStateInformation with its verdict, for the preset browser: true when the block held a state and
    // it replaced the current one, false when it was refused and nothing changed.
    bool restoreState (const void* data, int sizeInBytes);
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Applies the stored cabinet impulse-response path after a state load (message thread).
    void handleAsyncUpdate() override;

    // Sets one parameter from a plain value, snapped to its range, with host notification and no gesture;
    // an unknown ID does nothing.
    void setParameterPlainValue (const juce::String& parameterId, float plainValue);

    // Applies one program record's values (not its room row) without touching the program index.
    void applyPresetData (const tamborn64::FactoryProgram& program);

    // The user cabinet impulse response (message thread). Loading ignores an empty path and anything but a
    // regular file the cabinet can play; clearing goes back to the built-in response.
    void loadCabinetImpulseResponse (const juce::File& file);
    void clearCabinetImpulseResponse();
    juce::String getCabinetImpulseResponsePath() const; // the stored path, saved with the state

    // What the cabinet plays (message thread): the built-in response, or the user file at this path.
    bool isUsingBuiltInCabinetResponse() const noexcept;
    juce::String getLoadedCabinetImpulseResponsePath() const;

    // The parameter's plain value by string ID; 0 when no parameter has that ID.
    float getParameterValue (const juce::String& parameterId) const;

    // Peaks of the last block, 0..4, for the meters (message thread reads).
    float getInputLevel() const noexcept { return inputLevel.load (std::memory_order_relaxed); }
    float getOutputLevel() const noexcept { return outputLevel.load (std::memory_order_relaxed); }

    // The tuner's published pitch (0 = none) and confidence, for the amp header.
    const tamborn64::TunerAnalyser& getTuner() const noexcept { return tuner; }
    // What the cabinet page shows (response, paths); the audio-thread state is only for tests.
    const tamborn64::CabinetSection& getCabinet() const noexcept { return cabinet; }
    const tamborn64::ToneMatch& getToneMatch() const noexcept { return toneMatch; }

    static float measurePeakLevel (const juce::dsp::AudioBlock<const float>& block) noexcept;

    // While both channels carry the same samples and the stages before the echo (and the post EQ and
    // compressor) have seen nothing else since the last reset, those stages run once for both. On by default; switched off only to measure
    // what it saves and to check that it changes nothing (call between blocks, on the audio thread).
    void setChannelSharing (bool shouldShare) noexcept { channelSharingAllowed = shouldShare; }
    // Runs the amp in its plain form (the library's curves, the model's per-sample flushes) instead of the
    // faster one; for verification.
    void setAmpLibraryCurves (bool shouldUse) noexcept { ampModel.setUseLibraryTanh (shouldUse); }
    // Every stage that has a faster form runs its plain reference form instead, so that the two can be
    // compared side by side in one run (call between blocks, on the audio thread).
    void setPlainForms (bool shouldUse) noexcept
    {
        setAmpLibraryCurves (shouldUse);
        phaser.setPlainForm (shouldUse);
        sixBandEq.setPlainForm (shouldUse);
        echo.setPlainForm (shouldUse);
        toneMatch.setPlainForm (shouldUse);
    }

    juce::AudioProcessorValueTreeState parameters;

private:
    float read (Param p) const noexcept { return rawParameters[(size_t) p]->load (std::memory_order_relaxed); }
    bool on (Param p) const noexcept { return read (p) >= 0.5f; }
    int readInputSource() const noexcept;

    void updateDspFromParameters() noexcept;
    void processChunk (juce::AudioBuffer<float>& buffer, int numChannels, int startSample, int numSamples,
                       float& inputPeak, float& outputPeak) noexcept;
    void applyInputRouting (juce::AudioBuffer<float>& buffer, int numChannels, int startSample, int numSamples) noexcept;
    void resetLevelMeters() noexcept;
    // After a restore: every stepped parameter that the restore left alone, put on its step for the host too.
    void settleUnchangedSteppedParameters (const std::array<float, numParameters>& inForce);

    // Resolved once: the per-block pull reads every parameter through these.
    std::array<std::atomic<float>*, numParameters> rawParameters {};

    std::atomic<int> currentProgramIndex { 0 };

    // The user impulse-response path lives here, not in the live state tree, so that a host copying the
    // state on its own thread never races the message thread; saving adds it to the copy.
    void applyCabinetImpulseResponsePath (const juce::String& path);
    mutable juce::CriticalSection cabinetIrPathLock;
    juce::String cabinetIrPath;
    bool hasCabinetIrPath = false; // "cabinetIRPath" is saved (possibly empty) once it has been set

    tamborn64::GainStage inputGain;
    // noiseGate, tuner
    tamborn64::NoiseGate noiseGate;
    tamborn64::TunerAnalyser tuner;

    // preComp
    tamborn64::Compressor preComp;

    // overdrive
    tamborn64::Overdrive overdrive;

    // phaser, flanger
    tamborn64::Phaser phaser;
    tamborn64::Flanger flanger;

    // sixBandEq, echo
    tamborn64::SixBandEq sixBandEq;
    tamborn64::Echo echo;

    // ampModel
    tamborn64::AmpModel ampModel;

    // postEq
    tamborn64::PostEq postEq;

    // postComp
    tamborn64::Compressor postComp;

    // slapback
    tamborn64::Slapback slapback;

    // cabinet
    tamborn64::CabinetSection cabinet;

    // toneMatch
    tamborn64::ToneMatch toneMatch;

    tamborn64::GainStage outputGain;

    int currentInputSource = 0;
    int previousInputSource = 0;
    float inputSourceFade = 1.0f;
    float inputSourceFadeStep = 1.0f;
    std::vector<float> inputRoutingScratch;
    bool preAmpChannelsInStep = true; // channel 1 of the stages up to the echo is channel 0's copy
    bool postChannelsInStep = true;   // likewise for the post EQ, compressor and slapback
    bool channelSharingAllowed = true;

    std::atomic<float> inputLevel { 0.0f };
    std::atomic<float> outputLevel { 0.0f };

    double currentSampleRate = 44100.0;
    int maximumBlockSize = 0; // 0 until prepared: no chunking

    // Tells the host that the program index changed, from the message loop and never from inside the call
    // that changed it. Last, so that it is gone (and its pending call cancelled) before anything it reads.
    class ProgramChangeAnnouncer : public juce::AsyncUpdater
    {
    public:
        explicit ProgramChangeAnnouncer (juce::AudioProcessor& p) : processor (p) {}
        ~ProgramChangeAnnouncer() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override;

    private:
        juce::AudioProcessor& processor;
    };
    ProgramChangeAnnouncer programChangeAnnouncer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Tamborn64AudioProcessor)
};
