#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/Compressor.h"
#include "dsp/GainStage.h"
#include "dsp/Echo.h"
#include "dsp/Flanger.h"
#include "dsp/Overdrive.h"
#include "dsp/Phaser.h"
#include "dsp/PostEq.h"
#include "dsp/SixBandEq.h"
#include "dsp/Slapback.h"
#include "dsp/ToneMatch.h"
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
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void handleAsyncUpdate() override;

    // The parameter's plain value by string ID; 0 when no parameter has that ID.
    float getParameterValue (const juce::String& parameterId) const;

    // Peaks of the last block, 0..4, for the meters (message thread reads).
    float getInputLevel() const noexcept { return inputLevel.load (std::memory_order_relaxed); }
    float getOutputLevel() const noexcept { return outputLevel.load (std::memory_order_relaxed); }

    // The tuner's published pitch (0 = none) and confidence, for the amp header.
    const tamborn64::TunerAnalyser& getTuner() const noexcept { return tuner; }

    static float measurePeakLevel (const juce::dsp::AudioBlock<const float>& block) noexcept;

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

    // Resolved once: the per-block pull reads every parameter through these.
    std::array<std::atomic<float>*, numParameters> rawParameters {};

    std::atomic<int> currentProgramIndex { 0 };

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

    // postEq
    tamborn64::PostEq postEq;

    // postComp
    tamborn64::Compressor postComp;

    // slapback
    tamborn64::Slapback slapback;

    // cabinet

    // toneMatch
    tamborn64::ToneMatch toneMatch;

    tamborn64::GainStage outputGain;

    int currentInputSource = 0;
    int previousInputSource = 0;
    float inputSourceFade = 1.0f;
    float inputSourceFadeStep = 1.0f;
    std::vector<float> inputRoutingScratch;

    std::atomic<float> inputLevel { 0.0f };
    std::atomic<float> outputLevel { 0.0f };

    double currentSampleRate = 44100.0;
    int maximumBlockSize = 0; // 0 until prepared: no chunking

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Tamborn64AudioProcessor)
};
