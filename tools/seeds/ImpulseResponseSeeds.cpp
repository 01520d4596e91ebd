// tamborn64_seeds FOLDER: writes small WAV and AIFF impulse responses, mono and stereo, of every sample
// width the framework writes, one with cue, loop and broadcast metadata, as seeds for the decoder's fuzzer.
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>

namespace
{
// A short decaying, band-limited burst, a little different on every channel.
juce::AudioBuffer<float> response (int channels, int length)
{
    juce::AudioBuffer<float> buffer (channels, length);
    // The fixed seed gives the same samples on each run. One generator serves the channels in
    // turn, so channel 1 goes on where channel 0 stopped and gets different noise.
    juce::Random random (64);
    for (int ch = 0; ch < channels; ++ch)
    {
        float smoothed = 0.0f;
        for (int i = 0; i < length; ++i)
        {
            // A one-pole low-pass: nextFloat() is mapped from 0..1 to -1..1, and the running value
            // moves 35 % of the way towards it, so it stays within -1..1.
            smoothed += 0.35f * ((random.nextFloat() * 2.0f - 1.0f) - smoothed);
            // Sample ch of channel ch is set to 0.9 before the decay, so each channel's onset
            // comes one sample after the previous one's. The time constant is a fifth of the
            // length: 400 samples give 80, and the last sample is scaled by exp (-399 / 80), about
            // 0.007.
            buffer.setSample (ch, i, (i == ch ? 0.9f : smoothed) * std::exp (-(float) i / (0.2f * (float) length)));
        }
    }
    return buffer;
}

bool write (juce::AudioFormat& format, const juce::File& file, int channels, int length, double rate, int bits,
            const juce::StringPairArray& metadata = {})
{
    // FileOutputStream opens an existing file at its end, so an old seed has to go first or the
    // new one would be appended to it.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, (unsigned int) channels, bits, metadata, 0));
    // Without a writer the stream still belongs to the unique_ptr, which closes it on this return.
    if (writer == nullptr)
        return false;
    // A writer that was made owns the stream and deletes it, so releasing it here, and not before
    // the null check, avoids both a double delete and a leak.
    stream.release();
    // Destroying the writer on return completes the header and closes the file.
    return writer->writeFromAudioSampleBuffer (response (channels, length), 0, length);
}

// The chunks a sampler or broadcast tool adds: a cue point with its label, a loop, a bext block.
juce::StringPairArray richMetadata()
{
    // A fixed time keeps the clock out of the bext block.
    auto metadata = juce::WavAudioFormat::createBWAVMetadata ("cabinet", "tamborn64", "seed", juce::Time (0), 0, {});
    // The first pair spells out its type because the list's element type is deduced from it. The
    // label carries the cue's identifier, 1, which ties the two together, and the positions 10, 20
    // and 90 lie inside the 200 samples of the seed that uses them.
    for (const auto& [key, value] : { std::pair<const char*, const char*> { "NumCuePoints", "1" }, { "Cue0Identifier", "1" },
                                      { "Cue0Offset", "20" }, { "NumCueLabels", "1" }, { "CueLabel0Identifier", "1" },
                                      { "CueLabel0Text", "onset" }, { "MidiUnityNote", "60" }, { "NumSampleLoops", "1" },
                                      { "Loop0Identifier", "0" }, { "Loop0Type", "0" }, { "Loop0Start", "10" }, { "Loop0End", "90" } })
        metadata.set (key, value);
    return metadata;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: tamborn64_seeds FOLDER\n";
        return 2;
    }
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! folder.createDirectory())
        return 1;

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    // The format pointer does not own its target, so wav and aiff must outlive the table.
    struct Seed { const char* name; juce::AudioFormat* format; int channels, length; double rate; int bits; bool metadata; };
    const Seed seeds[] {
        { "wav-mono-16bit-48k.wav", &wav, 1, 400, 48000.0, 16, false },
        { "wav-stereo-24bit-44k.wav", &wav, 2, 300, 44100.0, 24, false },
        { "wav-mono-float-96k.wav", &wav, 1, 500, 96000.0, 32, false },
        { "wav-stereo-8bit-48k.wav", &wav, 2, 600, 48000.0, 8, false },
        { "wav-4ch-16bit-48k.wav", &wav, 4, 200, 48000.0, 16, false },
        { "wav-mono-16bit-metadata.wav", &wav, 1, 200, 48000.0, 16, true },
        { "aiff-mono-16bit-48k.aif", &aiff, 1, 400, 48000.0, 16, false },
        { "aiff-stereo-24bit-44k.aif", &aiff, 2, 300, 44100.0, 24, false },
        { "aiff-mono-8bit-8k.aif", &aiff, 1, 600, 8000.0, 8, false },
    };
    for (const auto& s : seeds)
        if (! write (*s.format, folder.getChildFile (s.name), s.channels, s.length, s.rate, s.bits,
                     s.metadata ? richMetadata() : juce::StringPairArray()))
        {
            std::cerr << "could not write " << s.name << "\n";
            return 1;
        }
    return 0;
}
