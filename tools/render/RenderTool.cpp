// tamborn64_render: runs a WAV file through the processor offline.
//   tamborn64_render in.wav out.wav [--block N] [--state file] [--program N] [--set id=value ...] [--plain 1]
//   tamborn64_render --guitar out.wav [--seconds S] [--rate R]   writes a guitar-like test signal
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include "processor/Tamborn64AudioProcessor.h"

#include <iostream>

namespace
{
int usage()
{
    std::cerr << "usage: tamborn64_render in.wav out.wav [--block N] [--state file] [--program N] [--set id=value ...] [--plain 1]\n"
                 "       tamborn64_render --guitar out.wav [--seconds S] [--rate R]\n";
    return 2;
}

bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    file.deleteFile();
    std::unique_ptr<juce::FileOutputStream> stream (file.createOutputStream());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        stream != nullptr ? wav.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), 32, {}, 0) : nullptr);
    if (writer == nullptr)
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return false;
    }
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// Plucked open strings, a new one every 0.4 s (six decaying harmonics and a little pick noise), the same on
// both channels as a mono guitar reaches a stereo input: a fixed signal for measuring the chain's cost.
juce::AudioBuffer<float> guitarLike (double rate, double seconds)
{
    const int length = std::max (1, (int) (seconds * rate));
    const int noteLength = std::max (1, (int) (0.4 * rate));
    const double strings[] = { 82.41, 110.0, 146.83, 196.0, 246.94, 329.63 };
    juce::AudioBuffer<float> audio (2, length);
    juce::Random random (17);
    for (int i = 0; i < length; ++i)
    {
        const double f = strings[(i / noteLength) % 6];
        const double t = (i % noteLength) / rate;
        double v = 0.0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin (2.0 * juce::MathConstants<double>::pi * f * h * t) * std::exp (-t * (2.0 + h)) / h;
        const float pick = t < 0.003 ? 0.05f * (random.nextFloat() - 0.5f) : 0.0f;
        const auto sample = (float) (0.35 * v) + pick;
        audio.setSample (0, i, sample);
        audio.setSample (1, i, sample);
    }
    return audio;
}

int writeGuitar (int argc, char** argv)
{
    if (argc < 3)
        return usage();
    double seconds = 2.0, rate = 48000.0;
    for (int i = 3; i + 1 < argc; i += 2)
    {
        const juce::String arg (argv[i]);
        const double value = juce::String (argv[i + 1]).getDoubleValue();
        if (arg == "--seconds" && value > 0.0)
            seconds = value;
        else if (arg == "--rate" && value >= 8000.0)
            rate = value;
        else
            return usage();
    }
    if ((argc - 3) % 2 != 0)
        return usage();
    return writeFloatWav (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]), guitarLike (rate, seconds), rate) ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc < 3)
        return usage();
    if (juce::String (argv[1]) == "--guitar")
        return writeGuitar (argc, argv);

    const juce::File inFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const juce::File outFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    int blockSize = 512;
    int program = -1;
    juce::File stateFile;
    juce::StringPairArray settings;
    bool plain = false;
    for (int i = 3; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (i + 1 >= argc)
            return usage();
        const juce::String value (argv[++i]);
        if (arg == "--block")
            blockSize = std::max (1, value.getIntValue());
        else if (arg == "--state")
            stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (arg == "--program")
            program = value.getIntValue();
        else if (arg == "--plain")
            plain = value.getIntValue() != 0;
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
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (settings[key].getFloatValue()));
    }

    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    processor.setPlainForms (plain);

    juce::AudioBuffer<float> audio (channels, length);
    reader->read (&audio, 0, length, 0, true, channels > 1);

    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += blockSize)
    {
        const int n = std::min (blockSize, length - start);
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), channels, start, n);
        processor.processBlock (view, midi);
    }

    if (! writeFloatWav (outFile, audio, rate))
        return 1;
    std::cout << "rendered " << length << " samples at " << rate << " Hz, latency " << processor.getLatencySamples() << "\n";
    return 0;
}
