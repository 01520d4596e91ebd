#include "processor/Tamborn64AudioProcessor.h"

#include "dsp/core/FftEngine.h"
#include "editor/Tamborn64AudioProcessorEditor.h"

#include "processor/StateIo.h"

#include <cmath>

Tamborn64AudioProcessor::Tamborn64AudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Tamborn64State", createParameterLayout())
{
    // The convolutions' FFTs run on our engine; the call keeps it linked into every binary.
    [[maybe_unused]] const bool fftEngine = tamborn64::isFftEngineInstalled();
    // Each row's own enum value picks the slot, so the cached pointers are right whatever the
    // order of the table's rows.
    for (const auto& row : parameterTable())
    {
        rawParameters[(size_t) row.param] = parameters.getRawParameterValue (row.id);
        jassert (rawParameters[(size_t) row.param] != nullptr);
    }
}

Tamborn64AudioProcessor::~Tamborn64AudioProcessor()
{
    // A queued update must not call back into an object whose members are already being destroyed.
    cancelPendingUpdate();
}

void Tamborn64AudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A layout reporting no inputs, or a host passing a block size of zero, still gives the stages
    // at least one channel and one sample.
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
    ampModel.prepare (sampleRate, blockSize, (int) channels);

    // prepare: postEq
    postEq.prepare (spec);

    // prepare: postComp
    postComp.prepare (spec);

    // prepare: slapback
    slapback.prepare (spec);

    // prepare: cabinet
    cabinet.prepare (spec);

    // prepare: toneMatch
    toneMatch.prepare (spec);

    outputGain.prepare (spec);

    // Per-sample step of an 8 ms fade: at 48000 Hz that is 384 samples, so the step is 1/384. The
    // inner maximum keeps the step from exceeding 1.
    inputSourceFadeStep = (float) (1.0 / std::max (1.0, sampleRate * 0.008));
    inputRoutingScratch.assign ((size_t) blockSize, 0.0f);

    // Comes after the prepare calls, so the values reach stages already set up for this sample
    // rate.
    updateDspFromParameters();
    resetLevelMeters();
    preAmpChannelsInStep = postChannelsInStep = true; // every stage starts cleared

    int latency = 0;
    // latency: ampModel
    if (ampModel.isPrepared())
        latency = (int) std::ceil (ampModel.getLatencySamples());
    // A fractional amp latency is rounded up because the host takes whole samples: 2.3 would be
    // reported as 3.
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
    ampModel.reset();

    // reset: postEq
    postEq.reset();

    // reset: postComp
    postComp.reset();

    // reset: slapback
    slapback.reset();

    // reset: cabinet
    cabinet.reset();

    outputGain.reset();

    // Makes the old and new source equal with the fade complete, so no crossfade from before the
    // reset carries on.
    currentInputSource = previousInputSource = readInputSource();
    inputSourceFade = 1.0f;
    resetLevelMeters();
    preAmpChannelsInStep = postChannelsInStep = true;
}

void Tamborn64AudioProcessor::resetLevelMeters() noexcept
{
    inputLevel.store (0.0f, std::memory_order_relaxed);
    outputLevel.store (0.0f, std::memory_order_relaxed);
}

int Tamborn64AudioProcessor::readInputSource() const noexcept
{
    // The choice index is stored as a float; the clamp keeps it within the three sources, 0 to 2.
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
    // Input and output must match, so mono to stereo is refused, as is a disabled main bus.
    if (in.isDisabled() || out.isDisabled() || in != out)
        return false;
    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorEditor* Tamborn64AudioProcessor::createEditor()
{
    return new Tamborn64AudioProcessorEditor (*this);
}

int Tamborn64AudioProcessor::getNumPrograms()
{
    return tamborn64::numFactoryPrograms;
}

int Tamborn64AudioProcessor::getCurrentProgram()
{
    return currentProgramIndex.load (std::memory_order_relaxed);
}

void Tamborn64AudioProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index >= tamborn64::numFactoryPrograms)
        return;
    currentProgramIndex.store (index, std::memory_order_relaxed);
    tamborn64::forEachProgramValue (tamborn64::factoryPrograms()[(size_t) index],
                                    &tamborn64::factoryProgramReverbSettings()[(size_t) index],
                                    [this] (Param p, float v) { setParameterPlainValue (parameterId (p), v); });
}

void Tamborn64AudioProcessor::selectProgram (int index)
{
    if (index < 0 || index >= tamborn64::numFactoryPrograms)
        return;
    setCurrentProgram (index);
    programChangeAnnouncer.triggerAsyncUpdate();
}

void Tamborn64AudioProcessor::ProgramChangeAnnouncer::handleAsyncUpdate()
{
    processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
}

void Tamborn64AudioProcessor::applyPresetData (const tamborn64::FactoryProgram& program)
{
    tamborn64::forEachProgramValue (program, nullptr,
                                    [this] (Param p, float v) { setParameterPlainValue (parameterId (p), v); });
}

const juce::String Tamborn64AudioProcessor::getProgramName (int index)
{
    if (index < 0 || index >= tamborn64::numFactoryPrograms)
        return {};
    return juce::String::fromUTF8 (tamborn64::factoryPrograms()[(size_t) index].name);
}

void Tamborn64AudioProcessor::setParameterPlainValue (const juce::String& parameterId, float plainValue)
{
    auto* parameter = parameters.getParameter (parameterId);
    // Clamping to a range does not remove a NaN, so non-finite values are dropped before the range
    // is consulted.
    if (parameter == nullptr || ! std::isfinite (plainValue))
        return;
    const auto& range = parameter->getNormalisableRange();
    // Snapping works in plain units and the setter expects 0..1: on a linear 0 to 10 range, 12.3
    // snaps to 10 and is sent as 1.0.
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plainValue)));
}

void Tamborn64AudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto copy = parameters.copyState();
    copy.setProperty (tamborn64::currentProgramId(), currentProgramIndex.load (std::memory_order_relaxed), nullptr);
    {
        const juce::ScopedLock lock (cabinetIrPathLock);
        // Keeps "never set" apart from "cleared": the first saves no property, the second an empty
        // one.
        if (hasCabinetIrPath)
            copy.setProperty (tamborn64::cabinetIrPathId(), cabinetIrPath, nullptr);
        else
            copy.removeProperty (tamborn64::cabinetIrPathId(), nullptr);
    }
    tamborn64::stateTreeToBlock (copy, destData);
}

void Tamborn64AudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool Tamborn64AudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    auto tree = tamborn64::stateTreeFromBlock (data, sizeInBytes);
    const bool accepted = tree.isValid();
    if (accepted)
    {
        tamborn64::migrateStateTree (tree, parameters);
        tamborn64::replaceUnreadableValues (tree, parameters);

        {
            const juce::ScopedLock lock (cabinetIrPathLock);
            hasCabinetIrPath = tree.hasProperty (tamborn64::cabinetIrPathId());
            cabinetIrPath = tree.getProperty (tamborn64::cabinetIrPathId()).toString();
        }
        tree.removeProperty (tamborn64::cabinetIrPathId(), nullptr);

        const int stored = tamborn64::intFromStateProperty (tree.getProperty (tamborn64::currentProgramId(), 0));
        const int program = stored >= 0 && stored < tamborn64::numFactoryPrograms ? stored : 0;
        std::array<float, numParameters> inForce {};
        for (const auto& row : parameterTable())
            inForce[(size_t) row.param] = read (row.param);
        parameters.replaceState (tree);
        settleUnchangedSteppedParameters (inForce);
        // A host restoring its project reads the program back itself; a preset loaded in the plug-in's own
        // window reaches the host this way, after the call.
        if (currentProgramIndex.exchange (program, std::memory_order_relaxed) != program)
            programChangeAnnouncer.triggerAsyncUpdate();
    }
    triggerAsyncUpdate();
    return accepted;
}

void Tamborn64AudioProcessor::settleUnchangedSteppedParameters (const std::array<float, numParameters>& inForce)
{
    // JUCE leaves a parameter alone when the restored value equals the snapped value in force, so an off-grid
    // raw value that a host set stays what the host reads (0.246 on a switch plays as off but reads 0.246).
    // Set those to the restored value's own normalised form, and tell the host.
    for (const auto& row : parameterTable())
    {
        const auto plain = read (row.param);
        auto* parameter = parameters.getParameter (row.id);
        if (parameter == nullptr || plain != inForce[(size_t) row.param]
            || parameter->getNormalisableRange().interval <= 0.0f)
            continue;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }
}

void Tamborn64AudioProcessor::handleAsyncUpdate()
{
    // The getter copies the path and releases the lock before the cabinet starts work on it.
    applyCabinetImpulseResponsePath (getCabinetImpulseResponsePath());
}

juce::String Tamborn64AudioProcessor::getCabinetImpulseResponsePath() const
{
    const juce::ScopedLock lock (cabinetIrPathLock);
    return cabinetIrPath;
}

void Tamborn64AudioProcessor::loadCabinetImpulseResponse (const juce::File& file)
{
    const auto path = file.getFullPathName();
    // The cabinet opens, checks and reads the file now; a file it cannot play (missing, a folder or special
    // file, not audio) changes nothing.
    if (path.isEmpty() || ! cabinet.loadImpulseResponseFile (path))
        return;
    const juce::ScopedLock lock (cabinetIrPathLock);
    cabinetIrPath = path;
    hasCabinetIrPath = true;
}

void Tamborn64AudioProcessor::clearCabinetImpulseResponse()
{
    applyCabinetImpulseResponsePath ({});
    const juce::ScopedLock lock (cabinetIrPathLock);
    cabinetIrPath.clear();
    // Stays true so that the cleared choice is saved as an empty path.
    hasCabinetIrPath = true;
}

bool Tamborn64AudioProcessor::isUsingBuiltInCabinetResponse() const noexcept
{
    return cabinet.usingDefaultIr();
}

juce::String Tamborn64AudioProcessor::getLoadedCabinetImpulseResponsePath() const
{
    // May differ from the stored path, for example when a restored state names a file that is gone
    // and the built-in response plays instead.
    return cabinet.loadedIrPath();
}

void Tamborn64AudioProcessor::applyCabinetImpulseResponsePath (const juce::String& path)
{
    // A path from a state is kept and saved again as it is; the cabinet plays the built-in response for one
    // it cannot use (missing, a folder or special file, another platform's path, not audio).
    cabinet.setImpulseResponsePath (path);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new Tamborn64AudioProcessor();
    // The index already starts at 0, but only this call applies that program's values over the
    // parameter defaults.
    processor->setCurrentProgram (0);
    return processor;
}
