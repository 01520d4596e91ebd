#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <complex>
#include <vector>

namespace tamborn64
{
// Pitch of the mono input by normalised autocorrelation over the last 46 ms, every 20 ms.
// Publishes frequencyHz (0 = no pitch) and confidence for the editor's tuner display.
class TunerAnalyser
{
public:
    void prepare (double newSampleRate);
    void reset() noexcept;
    void setEnabled (bool shouldBeEnabled) noexcept { enabled.exchange (shouldBeEnabled); }
    void setMuteWhileActive (bool shouldMute) noexcept { muteWhileActive.exchange (shouldMute); }
    bool isEnabled() const noexcept { return enabled.load(); }
    bool isMutingWhileActive() const noexcept { return muteWhileActive.load(); }

    // Analyses (when due) and, while muting, silences the block; the caller's later stages still run.
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    int getRingLength() const noexcept { return ringLength; }
    int getAnalysisInterval() const noexcept { return analysisInterval; }

    std::atomic<float> frequencyHz { 0.0f };
    std::atomic<float> confidence { 0.0f };

    static constexpr float minimumFrequencyHz = 70.0f;
    static constexpr float maximumFrequencyHz = 700.0f;
    static constexpr double minimumRms = 0.004;
    static constexpr float minimumConfidence = 0.35f;

private:
    void analyse() noexcept;
    void publish (float frequency, float newConfidence) noexcept;
    void fft (std::vector<std::complex<double>>& data, bool inverse) const noexcept;

    juce::AudioBuffer<float> ringBuffer;
    std::vector<float> analysisBuffer;
    int ringLength = 0;
    int writePosition = 0;
    int samplesSinceAnalysis = 0;
    int analysisInterval = 0;
    double sampleRate = 44100.0;
    bool usable = false; // false for a rate the tuner cannot analyse: it then publishes nothing

    // High rates are averaged down so one analysis costs the same at 192 kHz as at 48 kHz.
    int decimation = 1;
    int fftSize = 0;
    std::vector<std::complex<double>> spectrum;
    std::vector<std::complex<double>> twiddles;
    std::vector<double> lagFunction;
    std::vector<double> energyPrefix;

    std::atomic<bool> enabled { false };
    std::atomic<bool> muteWhileActive { true };
};
} // namespace tamborn64
