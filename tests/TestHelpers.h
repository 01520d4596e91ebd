#pragma once

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Tamborn64AudioProcessor;
namespace juce { class AudioFormat; }

namespace tamborn64
{
class CabinetSection;
}

namespace testhelpers
{
constexpr double pi = 3.14159265358979323846;

// A processor made as the wrappers make it, prepared for the given layout, rate and block size.
std::unique_ptr<Tamborn64AudioProcessor> makePreparedProcessor (int numChannels, double sampleRate, int blockSize);

// Sets a parameter through its host-facing interface, from a plain value.
void setPlain (Tamborn64AudioProcessor& processor, const juce::String& id, float plainValue);

// Runs a processor over a buffer in blocks of the given size, in place.
void processInBlocks (Tamborn64AudioProcessor& processor, juce::AudioBuffer<float>& buffer, int blockSize);

// Renders any in-place unit over a buffer in blocks: process(block) is called per block.
void renderInBlocks (juce::AudioBuffer<float>& buffer, int blockSize,
                     const std::function<void (juce::dsp::AudioBlock<float>&)>& process);

juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double sampleRate, double frequency, float amplitude);
juce::AudioBuffer<float> makeImpulse (int numChannels, int numSamples, int position = 0, float value = 1.0f);

// Gain (linear amplitude) of a signal at one frequency, by a Goertzel filter over [start, start + length).
double goertzelMagnitude (const float* data, int start, int length, double sampleRate, double frequency);
double toDb (double linear);
double rms (const float* data, int start, int length);
double peak (const float* data, int start, int length);

// Amplitude of a sinusoid of known frequency by a least-squares fit of cos and sin over [start, start + length);
// exact for a pure tone whatever the number of cycles in the window.
double fittedAmplitude (const float* data, int start, int length, double sampleRate, double frequency);

// White noise, uniform in -0.5..0.5, independent per channel, the same for the same seed.
juce::AudioBuffer<float> uniformNoise (int channels, int samples, unsigned seed);

// Same channel count, length and bits in every sample.
bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

// The largest magnitude of a - b over the channels and samples both buffers have.
double maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

// The RMS of a - b over the channels and samples both buffers have.
double rmsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

// The signal as a 24-bit interface delivers it: TPDF dither of +-1 LSB (2^-23 of full scale) added, then
// rounded to the 24-bit grid. The same noise on every channel, so channels that were equal stay equal.
juce::AudioBuffer<float> ditheredTo24Bits (const juce::AudioBuffer<float>& audio, unsigned seed);

// Plucked notes (six decaying harmonics) with a little pick noise at each attack. Each channel plays
// notesPerChannel notes spread over the length, channel ch starting ch x channelDelay samples later on note
// (n x 5 + ch x noteStep) % 6 of a guitar's open strings.
struct PluckedNotes
{
    int notesPerChannel = 6;
    int channelDelay = 311;
    int noteStep = 2;
    double level = 0.35;
    int seed = 5;
};
juce::AudioBuffer<float> pluckedNotes (int channels, int length, double rate, const PluckedNotes& p);

// A mono guitar at a stereo input: the plucked notes on channel 0, copied to channel 1.
juce::AudioBuffer<float> monoGuitarOnTwoChannels (double seconds, double rate, const PluckedNotes& p = {});

// A stereo processor at a factory program (-1: a new processor's defaults), prepared for the rate and block,
// run over the audio in blocks with every stage in its faster or its plain reference form.
juce::AudioBuffer<float> renderProgram (int program, double rate, int blockSize, bool plainForms, juce::AudioBuffer<float> audio);

// Index of the first sample whose magnitude exceeds the threshold, or -1.
int firstAbove (const float* data, int numSamples, float threshold = 0.0f);

// Decay time (T60, seconds) by Schroeder backward integration, fitted between -5 and -35 dB.
double schroederT60 (const float* impulseResponse, int numSamples, double sampleRate);

// Writes the buffer as a WAV file (replacing any file there); false when it cannot.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample = 32);
// The same through any of the framework's writers (WAV, AIFF).
bool writeAudioFile (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio,
                     double sampleRate, int bitsPerSample);

// A fresh temporary folder, removed with all it holds at the end of the object's life.
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    juce::File folder() const { return dir; }

private:
    juce::File dir;
};

// Waiting for another thread. A test never takes blocks played or time gone by as proof that a background
// thread got somewhere: it polls for the result it needs, with short sleeps, and gives up only after a
// wall-clock bound that a working thread never comes near, however busy the machine.
constexpr double waitTimeoutSeconds = 30.0;

// Runs `step` (one block of audio, say, as the audio thread would play it) and then asks `done`, again
// and again with a short sleep in between, until `done` holds or the time is up; true when it held.
bool playUntil (const std::function<void()>& step, const std::function<bool()>& done,
                double timeoutSeconds = waitTimeoutSeconds);
bool waitUntil (const std::function<bool()>& done, double timeoutSeconds = waitTimeoutSeconds);

// A new cabinet response reaches the output in steps: the next blocks hand it to the convolution, whose
// loader thread builds it, a later block swaps it in and the following ones crossfade to it. These play
// silent blocks until the convolution plays a response of `length` samples (after its trimming and
// resampling), then on through the crossfade; afterwards only that response is heard.
::testing::AssertionResult waitForCabinetResponse (Tamborn64AudioProcessor& processor, int length, int blockSize);
::testing::AssertionResult waitForCabinetResponse (tamborn64::CabinetSection& cabinet, int length, int channels,
                                                   double sampleRate, int blockSize = 256);

// A state block around any text, as the framework lays one out: magic, length, the text, a NUL.
juce::MemoryBlock stateBlockFromText (const std::string& xmlText);

// HOME pointed at a fresh temporary folder for the lifetime of the object.
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();
    juce::File folder() const { return temporary.folder(); }

private:
    TemporaryFolder temporary;
    juce::String oldHome;
    bool hadHome = false;
};

// Files this process writes may not grow beyond the given size while the object lives (writes past it fail
// with EFBIG instead of raising SIGXFSZ): a write that fails part way, even for root.
class FileSizeLimit
{
public:
    explicit FileSizeLimit (size_t maxBytes);
    ~FileSizeLimit();

private:
    unsigned long long oldSoftLimit = 0;
    void (*oldHandler) (int) = nullptr;
};

// A two-channel unit with a syncSecondChannel() against a twin fed `signal` on both channels all along:
// the unit's channel 1 has other input until `oneChannelFrom`, then the unit runs one-channel blocks of
// channel 0 until `syncAt` (a block start), where channel 1 takes channel 0 over if `sync` is set; from
// there both channels run. `change (unit, start)` is applied to both before every block.
struct TakeOver
{
    bool firstChannelIdentical = true;         // channel 0 matches the twin's throughout
    bool secondChannelIdenticalAfterSync = true; // channel 1 matches the twin's from `syncAt`
};

template <typename Unit, typename Change>
TakeOver secondChannelTakeOver (Unit& unit, Unit& twin, const std::vector<float>& signal, int oneChannelFrom,
                                int syncAt, int blockSize, bool sync, Change&& change)
{
    TakeOver result;
    juce::Random random (3);
    for (int start = 0; start < (int) signal.size(); start += blockSize)
    {
        const int n = std::min (blockSize, (int) signal.size() - start);
        change (unit, start);
        change (twin, start);
        juce::AudioBuffer<float> a (2, n), b (2, n);
        for (int i = 0; i < n; ++i)
        {
            const float x = signal[(size_t) (start + i)];
            a.setSample (0, i, x);
            a.setSample (1, i, start < oneChannelFrom ? random.nextFloat() - 0.5f : x);
            b.setSample (0, i, x);
            b.setSample (1, i, x);
        }
        if (sync && start == syncAt)
            unit.syncSecondChannel();
        juce::dsp::AudioBlock<float> blockA (a), blockB (b);
        auto used = start >= oneChannelFrom && start < syncAt ? blockA.getSingleChannelBlock (0) : blockA;
        unit.process (juce::dsp::ProcessContextReplacing<float> (used));
        twin.process (juce::dsp::ProcessContextReplacing<float> (blockB));
        const auto same = [&] (int ch)
        { return std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), (size_t) n * sizeof (float)) == 0; };
        result.firstChannelIdentical = result.firstChannelIdentical && same (0);
        if (start >= syncAt)
            result.secondChannelIdenticalAfterSync = result.secondChannelIdenticalAfterSync && same (1);
    }
    return result;
}
} // namespace testhelpers
