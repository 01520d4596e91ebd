/*
 * Builds processors, test signals and files, runs audio through the code under test and measures
 * what comes out. Signal makers feed the block runners, which work in place on a caller's buffer,
 * and the meters and comparisons then read that buffer. Waits for the background convolution
 * loader go through one polling loop that plays silent blocks while it asks for the result.
 * Objects that change process-wide state, such as HOME or the file size limit, save the old value
 * when made and put it back when destroyed, so their scope decides how long a test sees the
 * change.
 */
#include "TestHelpers.h"

#include "dsp/cabinet/CabinetSection.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <csignal>
#include <random>
#include <thread>

#include <sys/resource.h>

namespace testhelpers
{
namespace
{
// Calls f (a - b) for every sample both buffers have; returns how many.
template <typename F>
int forEachDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, F&& f)
{
    // Only the common part is compared, so a size mismatch goes unreported here: 2 channels of 100
    // samples against 1 channel of 80 gives 80 differences. Without overlap the result is 0, which
    // callers must not divide by.
    const int channels = std::min (a.getNumChannels(), b.getNumChannels());
    const int samples = std::min (a.getNumSamples(), b.getNumSamples());
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            f ((double) a.getSample (ch, i) - (double) b.getSample (ch, i));
    return channels * samples;
}
} // namespace

// The layout and the rate are set before prepareToPlay, so that preparation sees the final channel
// count and getSampleRate() is already valid. Every channel count other than 1 asks for stereo.
std::unique_ptr<Tamborn64AudioProcessor> makePreparedProcessor (int numChannels, double sampleRate, int blockSize)
{
    auto processor = std::make_unique<Tamborn64AudioProcessor>();
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor->setBusesLayout (layout);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

void setPlain (Tamborn64AudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    // The id must name an existing parameter; the assertion is active in debug builds only, and
    // the next line dereferences the pointer.
    jassert (parameter != nullptr);
    // The host interface takes normalised values, so the plain value is first mapped to 0..1
    // through the parameter's own range.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void processInBlocks (Tamborn64AudioProcessor& processor, juce::AudioBuffer<float>& buffer, int blockSize)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        // The last block may be shorter: 1000 samples in blocks of 256 run as 256, 256, 256 and
        // 232. The block size must be positive, or the loop would not advance.
        const int length = std::min (blockSize, buffer.getNumSamples() - start);
        // The view refers to the buffer's own memory at this offset and copies nothing, which is
        // how the output lands in the caller's buffer.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processor.processBlock (view, midi);
    }
}

void renderInBlocks (juce::AudioBuffer<float>& buffer, int blockSize,
                     const std::function<void (juce::dsp::AudioBlock<float>&)>& process)
{
    juce::dsp::AudioBlock<float> whole (buffer);
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int length = std::min (blockSize, buffer.getNumSamples() - start);
        auto sub = whole.getSubBlock ((size_t) start, (size_t) length);
        process (sub);
    }
}

juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double sampleRate, double frequency, float amplitude)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        // The phase is computed from the sample index rather than accumulated, so rounding errors
        // do not build up over long buffers.
        const auto v = (float) (amplitude * std::sin (2.0 * pi * frequency * i / sampleRate));
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.setSample (ch, i, v);
    }
    return buffer;
}

juce::AudioBuffer<float> makeImpulse (int numChannels, int numSamples, int position, float value)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    // A new AudioBuffer's samples are uninitialised, so the silence around the impulse has to be
    // written. The position must lie inside the buffer.
    buffer.clear();
    for (int ch = 0; ch < numChannels; ++ch)
        buffer.setSample (ch, position, value);
    return buffer;
}

// Correlates the window with a cosine and a sine, a single DFT sum at a freely chosen frequency. A
// tone of amplitude A over whole cycles sums to A x length / 2, hence the factor 2 / length: 1 kHz
// at 48 kHz and amplitude 0.5 over 480 samples (10 cycles) sums to 120 and returns 0.5. With a
// fractional number of cycles the result is approximate; fittedAmplitude suits that case. The
// length must not be 0.
double goertzelMagnitude (const float* data, int start, int length, double sampleRate, double frequency)
{
    const double w = 2.0 * pi * frequency / sampleRate;
    double re = 0.0, im = 0.0;
    for (int i = 0; i < length; ++i)
    {
        re += data[start + i] * std::cos (w * i);
        im -= data[start + i] * std::sin (w * i);
    }
    return 2.0 * std::sqrt (re * re + im * im) / length;
}

double toDb (double linear)
{
    // The floor keeps silence finite: 0 reads as -600 dB instead of minus infinity.
    return 20.0 * std::log10 (std::max (linear, 1.0e-30));
}

double rms (const float* data, int start, int length)
{
    double sum = 0.0;
    for (int i = 0; i < length; ++i)
        sum += (double) data[start + i] * data[start + i];
    return length > 0 ? std::sqrt (sum / length) : 0.0;
}

double peak (const float* data, int start, int length)
{
    double p = 0.0;
    for (int i = 0; i < length; ++i)
        p = std::max (p, (double) std::abs (data[start + i]));
    return p;
}

int firstAbove (const float* data, int numSamples, float threshold)
{
    // The comparison is strict, so a threshold of 0 finds the first sample that is not zero.
    for (int i = 0; i < numSamples; ++i)
        if (std::abs (data[i]) > threshold)
            return i;
    return -1;
}

double schroederT60 (const float* ir, int numSamples, double sampleRate)
{
    // energy[i] holds the energy from sample i to the end, summed backwards. The extra last
    // element stays 0 and starts the sum, so the final sample needs no special case.
    std::vector<double> energy ((size_t) numSamples + 1, 0.0);
    for (int i = numSamples - 1; i >= 0; --i)
        energy[(size_t) i] = energy[(size_t) i + 1] + (double) ir[i] * ir[i];
    const double total = energy[0];
    if (total <= 0.0)
        return 0.0;

    // Least-squares line through the decay curve between -5 and -35 dB.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int count = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        // The curve starts at 0 dB and never rises. The floor keeps the logarithm finite where the
        // remaining energy is 0; such points land near -3000 dB, outside the fitted range.
        const double db = 10.0 * std::log10 (std::max (energy[(size_t) i] / total, 1.0e-300));
        if (db <= -5.0 && db >= -35.0)
        {
            const double t = i / sampleRate;
            sx += t; sy += db; sxx += t * t; sxy += t * db; ++count;
        }
    }
    // One point defines no line and would make the divisor below 0.
    if (count < 2)
        return 0.0;
    // The slope is in dB per second, so T60 is the time to fall 60 dB at that rate: -120 dB/s
    // gives 0.5 s.
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    return slope < 0.0 ? -60.0 / slope : 0.0;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
{
    juce::WavAudioFormat wav;
    return writeAudioFile (wav, file, audio, sampleRate, bitsPerSample);
}

bool writeAudioFile (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio,
                     double sampleRate, int bitsPerSample)
{
    // FileOutputStream continues at the end of an existing file, so old content has to go first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;
    // Ownership passes only once a writer exists. Releasing earlier would leak the stream when the
    // format refuses the settings; releasing never would delete it twice.
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

bool playUntil (const std::function<void()>& step, const std::function<bool()>& done, double timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (timeoutSeconds);
    for (;;)
    {
        if (step)
            step();
        // The condition is asked before the clock, so a result that arrives with the last step
        // still counts, and even a timeout of 0 gets one step and one check.
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

bool waitUntil (const std::function<bool()>& done, double timeoutSeconds)
{
    return playUntil ({}, done, timeoutSeconds);
}

namespace
{
::testing::AssertionResult playUntilResponseLength (const std::function<void()>& playSilentBlock,
                                                    const std::function<int()>& playingLength, int length,
                                                    double sampleRate, int blockSize)
{
    // The length is the sole sign of the new response, so it must differ from the one already
    // playing, or the wait ends after its first block. The loop below then plays 0.2 s, four times
    // the crossfade: 38 blocks of 256 samples at 48 kHz.
    if (! playUntil (playSilentBlock, [&] { return playingLength() == length; }))
        return ::testing::AssertionFailure() << "after " << waitTimeoutSeconds << " s the cabinet still plays a response of "
                                             << playingLength() << " samples, not the requested one of " << length;
    // The convolution's crossfade lasts 50 ms of audio.
    for (int played = 0; played < (int) (0.2 * sampleRate); played += blockSize)
        playSilentBlock();
    return ::testing::AssertionSuccess();
}
} // namespace

::testing::AssertionResult waitForCabinetResponse (Tamborn64AudioProcessor& processor, int length, int blockSize)
{
    // A rate of 0 would also make the crossfade loop play nothing.
    if (processor.getSampleRate() <= 0.0)
        return ::testing::AssertionFailure() << "no sample rate: set it before preparing, as the wrappers do";
    // processBlock works in place, so one buffer must be wide enough for both inputs and outputs.
    juce::AudioBuffer<float> silence (std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()),
                                      blockSize);
    juce::MidiBuffer midi;
    return playUntilResponseLength ([&]
                                    {
                                        // The previous call left its output in this buffer;
                                        // without clearing, it would be fed back as input.
                                        silence.clear();
                                        processor.processBlock (silence, midi);
                                    },
                                    [&] { return processor.getCabinet().getCurrentIrSize(); }, length,
                                    processor.getSampleRate(), blockSize);
}

::testing::AssertionResult waitForCabinetResponse (tamborn64::CabinetSection& cabinet, int length, int channels,
                                                   double sampleRate, int blockSize)
{
    juce::AudioBuffer<float> silence (channels, blockSize);
    return playUntilResponseLength ([&]
                                    {
                                        silence.clear();
                                        juce::dsp::AudioBlock<float> block (silence);
                                        cabinet.processConvolution (block);
                                    },
                                    [&] { return cabinet.getCurrentIrSize(); }, length, sampleRate, blockSize);
}

// The random 64-bit name keeps tests running at the same time out of each other's folders.
TemporaryFolder::TemporaryFolder()
    : dir (juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getChildFile ("tamborn64-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
{
    dir.createDirectory();
}

TemporaryFolder::~TemporaryFolder()
{
    // Not the framework's deleteRecursively: its directory iterator overruns its buffer on the malformed
    // file names some tests create.
    std::error_code ignored;
    // The error_code overload reports a failed removal instead of throwing, since an exception
    // leaving a destructor would end the program.
    std::filesystem::remove_all (dir.getFullPathName().toStdString(), ignored);
}

TemporaryHome::TemporaryHome()
{
    if (const char* h = std::getenv ("HOME"))
    {
        // The text is copied because the pointer from getenv may not survive the setenv below.
        // hadHome tells an unset HOME from an empty one, so the destructor can restore either.
        oldHome = h;
        hadHome = true;
    }
    setenv ("HOME", folder().getFullPathName().toRawUTF8(), 1);
}

// The body runs before the members are destroyed, so HOME points back at its old value before the
// temporary folder is removed.
TemporaryHome::~TemporaryHome()
{
    if (hadHome)
        setenv ("HOME", oldHome.toRawUTF8(), 1);
    else
        unsetenv ("HOME");
}

juce::MemoryBlock stateBlockFromText (const std::string& xmlText)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    // The length leaves out the closing NUL: a text of 4 bytes gives a block of 4 + 4 + 4 + 1 = 13
    // bytes.
    out.writeInt ((int) xmlText.size());
    out.write (xmlText.data(), xmlText.size());
    out.writeByte (0);
    return block;
}

// The signal is ignored before the limit drops, so no write can meet the limit while SIGXFSZ still
// ends the process; the destructor undoes both in reverse order. Only the soft limit changes,
// because an unprivileged process could not raise a lowered hard limit again. Both settings affect
// every thread.
FileSizeLimit::FileSizeLimit (size_t maxBytes)
{
    oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit limit {};
    getrlimit (RLIMIT_FSIZE, &limit);
    oldSoftLimit = limit.rlim_cur;
    limit.rlim_cur = (rlim_t) maxBytes;
    setrlimit (RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit {};
    getrlimit (RLIMIT_FSIZE, &limit);
    limit.rlim_cur = (rlim_t) oldSoftLimit;
    setrlimit (RLIMIT_FSIZE, &limit);
    std::signal (SIGXFSZ, oldHandler);
}

// Solves the 2 x 2 normal equations for x = a cos + b sin. The cross term cs accounts for cos and
// sin not being orthogonal over a fractional number of cycles. The determinant is 0 for a single
// sample or a frequency of 0, so neither can be fitted.
double fittedAmplitude (const float* data, int start, int length, double sampleRate, double frequency)
{
    const double w = 2.0 * pi * frequency / sampleRate;
    double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0;
    for (int i = 0; i < length; ++i)
    {
        const double c = std::cos (w * (start + i)), s = std::sin (w * (start + i)), x = data[start + i];
        cc += c * c; ss += s * s; cs += c * s; xc += x * c; xs += x * s;
    }
    const double det = cc * ss - cs * cs;
    const double a = (xc * ss - xs * cs) / det, b = (xs * cc - xc * cs) / det;
    return std::sqrt (a * a + b * b);
}

juce::AudioBuffer<float> uniformNoise (int channels, int samples, unsigned seed)
{
    // One generator fills channel 0 completely, then channel 1, so changing the length also
    // changes what the later channels hold.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, dist (rng));
    return buffer;
}

bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    // Comparing bytes is stricter than comparing values: 0.0 and -0.0 differ, while NaNs with the
    // same bits match.
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

double rmsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double sum = 0.0;
    const int count = forEachDifference (a, b, [&sum] (double d) { sum += d * d; });
    return count > 0 ? std::sqrt (sum / count) : 0.0;
}

juce::AudioBuffer<float> ditheredTo24Bits (const juce::AudioBuffer<float>& audio, unsigned seed)
{
    constexpr double steps = 8388608.0; // 2^23: one LSB of a 24-bit sample is 1 / steps of full scale
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> uniform (0.0, 1.0);
    juce::AudioBuffer<float> out (audio.getNumChannels(), audio.getNumSamples());
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        // The difference of two uniform values has a triangular distribution between -1 and 1 LSB.
        // It is drawn once per sample position, outside the channel loop, which keeps equal
        // channels equal.
        const double tpdf = uniform (rng) - uniform (rng);
        // A sample of 0.25 is 2097152 steps: dither of 0.4 rounds back to it, 0.7 moves it up to
        // 2097153. A float holds each 24-bit step up to full scale exactly, so the cast adds no
        // error.
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            out.setSample (ch, i, (float) (std::round ((double) audio.getSample (ch, i) * steps + tpdf) / steps));
    }
    return out;
}

juce::AudioBuffer<float> pluckedNotes (int channels, int length, double rate, const PluckedNotes& p)
{
    juce::AudioBuffer<float> buffer (channels, length);
    buffer.clear();
    const double notes[] = { 82.41, 110.0, 146.83, 196.0, 246.94, 329.63 };
    juce::Random random (p.seed);
    for (int ch = 0; ch < channels; ++ch)
        for (int n = 0; n < p.notesPerChannel; ++n)
        {
            // With the default settings and 48000 samples, note 2 on channel 1 starts at 2 x 48000
            // / 6 + 311 = 16311 and takes index (10 + 2) % 6 = 0, 82.41 Hz. Stepping by 5 modulo 6
            // visits all six strings before one repeats.
            const int start = n * length / p.notesPerChannel + ch * p.channelDelay;
            const double f = notes[(n * 5 + ch * p.noteStep) % 6];
            // Each note rings to the end of the buffer, so samples are added to the notes before
            // it. Higher harmonics start weaker and die away faster.
            for (int i = start; i < length; ++i)
            {
                const double t = (i - start) / rate;
                double v = 0.0;
                for (int h = 1; h <= 6; ++h)
                    v += std::sin (2.0 * pi * f * h * t) * std::exp (-t * (2.0 + h)) / h;
                // Random numbers are drawn only in the first 3 ms of a note. The noise peaks at
                // 0.025 and does not scale with p.level.
                const float pick = t < 0.003 ? 0.05f * (random.nextFloat() - 0.5f) : 0.0f;
                buffer.addSample (ch, i, (float) (p.level * v) + pick);
            }
        }
    return buffer;
}

juce::AudioBuffer<float> monoGuitarOnTwoChannels (double seconds, double rate, const PluckedNotes& p)
{
    const auto mono = pluckedNotes (1, (int) (seconds * rate), rate, p);
    juce::AudioBuffer<float> stereo (2, mono.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        stereo.copyFrom (ch, 0, mono, 0, 0, mono.getNumSamples());
    return stereo;
}

// The audio is taken by value, so a caller can render the same input in both forms and compare the
// results. The program is chosen before preparation, and the form is set before the first block
// runs.
juce::AudioBuffer<float> renderProgram (int program, double rate, int blockSize, bool plainForms, juce::AudioBuffer<float> audio)
{
    Tamborn64AudioProcessor processor;
    if (program >= 0)
        processor.setCurrentProgram (program);
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    processor.setPlainForms (plainForms);
    processInBlocks (processor, audio, blockSize);
    return audio;
}

double maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double worst = 0.0;
    forEachDifference (a, b, [&worst] (double d) { worst = std::max (worst, std::abs (d)); });
    return worst;
}
} // namespace testhelpers
