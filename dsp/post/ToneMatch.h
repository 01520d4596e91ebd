#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/core/AudioMath.h"
#include "dsp/core/ConvolutionChannelShare.h"
#include "dsp/core/PartitionedConvolution.h"

#include <array>
#include <complex>
#include <vector>

namespace tamborn64
{
// Target gain in dB at 48 points per octave from 20 Hz (entry i at 20 * 2^(i/48) Hz, 20480 Hz last);
// defined constexpr in ToneMatch.cpp.
extern const std::array<float, 481> toneMatchTargetCurve;

// Iterative radix-2 Cooley-Tukey FFT in place; the size must be a power of two. The inverse
// direction divides by the size, so forward then inverse returns the input.
void fftInPlace (std::vector<std::complex<double>>& data, bool inverse) noexcept;

// Colours the signal with one fixed target curve through a minimum-phase FIR designed when the
// unit is prepared. The amount crossfades dry to filtered; at 0 the unit costs nothing.
class ToneMatch
{
public:
    // Designs and loads the filter: allocates and runs large FFTs, so never on the audio thread.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // 0..1; a non-finite amount keeps the previous one. Glides over 20 ms.
    void setAmount (float newAmount) noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    // Minimum-phase impulse response of the target curve (lowered by 1.05 dB) at a sample rate.
    static juce::AudioBuffer<float> designImpulseResponse (double sampleRate);
    static int filterLengthFor (double sampleRate) noexcept;

    int getFilterLength() const noexcept { return filterLength; }
    int getLoadedFilterLength() const { return plainForm ? convolution.getCurrentIRSize() : partitioned.getResponseLength(); }
    float getAmount() const noexcept { return amount; }
    bool isReady() const noexcept { return ready; }
    // True while one convolution serves both channels.
    bool isSharingChannels() const noexcept { return plainForm ? channelShare.isSharing() : partitioned.isSharingChannels(); }

    // Runs the filter through JUCE's uniform convolution (the plain reference form) instead of the two-stage
    // partitioned one; the next block starts from a cleared convolution. Between blocks, on the audio thread.
    void setPlainForm (bool shouldUsePlain) noexcept;

    static constexpr double curveLoweringDb = 1.05;

private:
    static constexpr double rampSeconds = 0.02;
    // JUCE's own FFT takes its scratch from the heap from 32768 points on; the convolution's FFT is
    // twice its block, so it never runs more than this many samples at once.
    static constexpr int maximumConvolutionBlock = 4096;

    juce::dsp::Convolution convolution;
    ConvolutionChannelShare channelShare;
    PartitionedConvolution partitioned;
    juce::AudioBuffer<float> dryBuffer;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> amountRamp { 0.0f };
    double sampleRate = 48000.0;
    int channelCount = 2;
    int maximumBlock = 512;
    int convolutionBlock = 512;
    int filterLength = 0;
    float amount = 0.0f;
    bool ready = false;
    bool needsReset = true;
    bool plainForm = false;
};
} // namespace tamborn64
