#include "processor/Tamborn64AudioProcessor.h"

Tamborn64AudioProcessor::Tamborn64AudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Tamborn64State", createParameterLayout())
{
    for (const auto& row : parameterTable())
    {
        rawParameters[(size_t) row.param] = parameters.getRawParameterValue (row.id);
        jassert (rawParameters[(size_t) row.param] != nullptr);
    }
}

Tamborn64AudioProcessor::~Tamborn64AudioProcessor()
{
    cancelPendingUpdate();
}

void Tamborn64AudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto channels = (juce::uint32) std::max (1, getTotalNumInputChannels());
    const auto blockSize = std::max (1, maximumExpectedSamplesPerBlock);
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, channels };
    currentSampleRate = sampleRate;
    maximumBlockSize = blockSize;

    inputGain.prepare (spec);
    // prepare: noiseGate, tuner
    noiseGate.prepare (sampleRate, (int) channels);
    tuner.prepare (sampleRate);

    // prepare: preComp
    preComp.prepare (spec);

    // prepare: overdrive
    overdrive.prepare (spec);

    // prepare: phaser, flanger
    phaser.prepare (spec);
    flanger.prepare (spec);

    // prepare: sixBandEq, echo
    sixBandEq.prepare (spec);
    echo.prepare (spec);

    // prepare: ampModel

    // prepare: postEq
    postEq.prepare (spec);

    // prepare: postComp
    postComp.prepare (spec);

    // prepare: slapback
    slapback.prepare (spec);

    // prepare: cabinet

    // prepare: toneMatch
    toneMatch.prepare (spec);

    outputGain.prepare (spec);

    inputSourceFadeStep = (float) (1.0 / std::max (1.0, sampleRate * 0.008));
    inputRoutingScratch.assign ((size_t) blockSize, 0.0f);

    updateDspFromParameters();
    resetLevelMeters();

    int latency = 0;
    // latency: ampModel
    setLatencySamples (latency);
}

void Tamborn64AudioProcessor::reset()
{
    inputGain.reset();
    // reset: noiseGate, tuner
    noiseGate.clearState();
    tuner.reset();

    // reset: preComp
    preComp.reset();

    // reset: overdrive, phaser, flanger, sixBandEq, echo, ampModel
    overdrive.reset();
    phaser.reset();
    flanger.reset();
    sixBandEq.reset();
    echo.reset();

    // reset: postEq
    postEq.reset();

    // reset: postComp
    postComp.reset();

    // reset: slapback
    slapback.reset();

    // reset: cabinet

    outputGain.reset();

    currentInputSource = previousInputSource = readInputSource();
    inputSourceFade = 1.0f;
    resetLevelMeters();
}

void Tamborn64AudioProcessor::resetLevelMeters() noexcept
{
    inputLevel.store (0.0f, std::memory_order_relaxed);
    outputLevel.store (0.0f, std::memory_order_relaxed);
}

int Tamborn64AudioProcessor::readInputSource() const noexcept
{
    return juce::jlimit (0, 2, (int) read (Param::inputSource));
}

float Tamborn64AudioProcessor::getParameterValue (const juce::String& parameterId) const
{
    if (auto* raw = parameters.getRawParameterValue (parameterId))
        return raw->load (std::memory_order_relaxed);
    return 0.0f;
}

bool Tamborn64AudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& in = layouts.getMainInputChannelSet();
    const auto& out = layouts.getMainOutputChannelSet();
    if (in.isDisabled() || out.isDisabled() || in != out)
        return false;
    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorEditor* Tamborn64AudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

int Tamborn64AudioProcessor::getNumPrograms()
{
    return 1;
}

int Tamborn64AudioProcessor::getCurrentProgram()
{
    return currentProgramIndex.load (std::memory_order_relaxed);
}

void Tamborn64AudioProcessor::setCurrentProgram (int) {}

const juce::String Tamborn64AudioProcessor::getProgramName (int)
{
    return {};
}

void Tamborn64AudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void Tamborn64AudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (parameters.state.getType()))
            parameters.replaceState (juce::ValueTree::fromXml (*xml));
}

void Tamborn64AudioProcessor::handleAsyncUpdate() {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new Tamborn64AudioProcessor();
    processor->setCurrentProgram (0);
    return processor;
}
