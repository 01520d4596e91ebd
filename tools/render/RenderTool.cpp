// tamborn64_render: runs a WAV file through the processor offline.
//   tamborn64_render in.wav out.wav [--block N] [--state file] [--program N] [--set id=value ...]
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include "processor/Tamborn64AudioProcessor.h"

#include <iostream>

namespace
{
// Returns the exit code as well as printing, so main can return it directly: 2 means a bad command
// line, while later failures give 1.
int usage()
{
    std::cerr << "usage: tamborn64_render in.wav out.wav [--block N] [--state file] [--program N] [--set id=value ...]\n";
    return 2;
}
} // namespace

// Loads the input completely, sets up the processor, runs the samples through it in place and
// writes them out. Nothing is written until processing has finished, so an earlier error leaves an
// existing output file untouched.
int main (int argc, char** argv)
{
    // Declared first so that it is destroyed last, after the processor and the other JUCE objects
    // that may rely on it.
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc < 3)
        return usage();

    const juce::File inFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const juce::File outFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    int blockSize = 512;
    int program = -1;
    juce::File stateFile;
    juce::StringPairArray settings;
    for (int i = 3; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // Each option takes one value, so an option in last place is an error. The ++i below
        // consumes the value.
        if (i + 1 >= argc)
            return usage();
        const juce::String value (argv[++i]);
        if (arg == "--block")
            blockSize = std::max (1, value.getIntValue());
        else if (arg == "--state")
            stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (arg == "--program")
            program = value.getIntValue();
        else if (arg == "--set" && value.containsChar ('='))
            settings.set (value.upToFirstOccurrenceOf ("=", false, false), value.fromFirstOccurrenceOf ("=", false, false));
        else
            return usage();
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (inFile));
    if (reader == nullptr)
    {
        std::cerr << "cannot read " << inFile.getFullPathName() << "\n";
        return 1;
    }

    // Files with more than two channels are rendered from their first two.
    const int channels = reader->numChannels >= 2 ? 2 : 1;
    const double rate = reader->sampleRate;
    const int length = (int) reader->lengthInSamples;

    Tamborn64AudioProcessor processor;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! processor.setBusesLayout (layout))
        return 1;

    // Program, state file and single settings are applied in this order whatever their order on
    // the command line, so --set has the last word.
    if (program >= 0)
        processor.setCurrentProgram (program);
    if (stateFile != juce::File())
    {
        juce::MemoryBlock data;
        if (! stateFile.loadFileAsData (data))
        {
            std::cerr << "cannot read state " << stateFile.getFullPathName() << "\n";
            return 1;
        }
        processor.setStateInformation (data.getData(), (int) data.getSize());
    }
    for (const auto& key : settings.getAllKeys())
    {
        auto* parameter = processor.parameters.getParameter (key);
        if (parameter == nullptr)
        {
            std::cerr << "no parameter " << key << "\n";
            return 1;
        }
        // Values are given in the parameter's own units and converted to the 0 to 1 range that the
        // setter expects.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (settings[key].getFloatValue()));
    }

    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> audio (channels, length);
    reader->read (&audio, 0, length, 0, true, channels > 1);

    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += blockSize)
    {
        const int n = std::min (blockSize, length - start);
        // The view refers to the samples in audio without copying, so results replace the input.
        // With 1000 samples and blocks of 512, the last block has 488.
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), channels, start, n);
        processor.processBlock (view, midi);
    }

    // An output stream on an existing file would append to it, so the old file goes first.
    outFile.deleteFile();
    std::unique_ptr<juce::FileOutputStream> stream (outFile.createOutputStream());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        stream != nullptr ? wav.createWriterFor (stream.get(), rate, (unsigned int) channels, 32, {}, 0) : nullptr);
    if (writer == nullptr)
    {
        std::cerr << "cannot write " << outFile.getFullPathName() << "\n";
        return 1;
    }
    // The writer now owns the stream. Releasing it before the null check would leak it on failure.
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, length);
    // The latency is just reported; the written audio is not shifted by it.
    std::cout << "rendered " << length << " samples at " << rate << " Hz, latency " << processor.getLatencySamples() << "\n";
    return 0;
}
