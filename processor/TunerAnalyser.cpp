#include "processor/TunerAnalyser.h"

#include <cmath>

namespace tamborn64
{
namespace
{
// Rates outside this span are not audio a guitarist plays through; the tuner stays silent there.
constexpr double lowestRate = 4000.0;
constexpr double highestRate = 1536000.0;
constexpr double analysisRateCeiling = 50000.0;
// A period candidate must reach this share of the strongest candidate: the shortest strong lag wins,
// so a periodic tone never reads an octave low.
constexpr double candidateShareOfBest = 0.9;
} // namespace

void TunerAnalyser::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    usable = std::isfinite (newSampleRate) && newSampleRate >= lowestRate && newSampleRate <= highestRate;

    ringLength = usable ? (int) std::ceil (sampleRate * 0.046) : 0;
    analysisInterval = usable ? (int) (sampleRate * 0.02) : 0;
    if (ringBuffer.getNumSamples() != ringLength || ringBuffer.getNumChannels() != 1)
        ringBuffer.setSize (1, std::max (ringLength, 1));
    ringBuffer.clear();
    writePosition = 0;
    samplesSinceAnalysis = 0;
    publish (0.0f, 0.0f);

    if (! usable)
        return;

    decimation = std::max (1, (int) std::ceil (sampleRate / analysisRateCeiling - 1.0e-9));
    const int windowLength = ringLength / decimation;
    const double analysisRate = sampleRate / decimation;
    const int maxLag = (int) (analysisRate / minimumFrequencyHz) + 2;

    // Linear (not circular) correlation up to maxLag needs room for the window plus the lags.
    fftSize = juce::nextPowerOfTwo (windowLength + maxLag + 1);
    analysisBuffer.assign ((size_t) ringLength, 0.0f);
    spectrum.assign ((size_t) fftSize, {});
    lagFunction.assign ((size_t) windowLength, 0.0);
    energyPrefix.assign ((size_t) windowLength + 1, 0.0);
    twiddles.resize ((size_t) fftSize / 2);
    for (int k = 0; k < fftSize / 2; ++k)
        twiddles[(size_t) k] = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * k / fftSize);
}

void TunerAnalyser::reset() noexcept
{
    ringBuffer.clear();
    writePosition = 0;
    samplesSinceAnalysis = 0;
    publish (0.0f, 0.0f);
}

void TunerAnalyser::publish (float frequency, float newConfidence) noexcept
{
    frequencyHz.exchange (frequency);
    confidence.exchange (newConfidence);
}

void TunerAnalyser::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    if (! enabled.load())
        return;

    auto& block = context.getOutputBlock();
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();

    if (usable && ringLength > 0)
    {
        auto* ring = ringBuffer.getWritePointer (0);
        const float scale = 1.0f / (float) std::max<size_t> (numChannels, 1);
        for (size_t i = 0; i < numSamples; ++i)
        {
            float sum = 0.0f;
            for (size_t ch = 0; ch < numChannels; ++ch)
                sum += block.getSample ((int) ch, (int) i);
            ring[writePosition] = sum * scale;
            if (++writePosition >= ringLength)
                writePosition = 0;
        }

        samplesSinceAnalysis += (int) numSamples;
        if (samplesSinceAnalysis >= analysisInterval)
        {
            samplesSinceAnalysis = 0;
            analyse();
        }
    }

    if (muteWhileActive.load())
        block.clear();
}

void TunerAnalyser::fft (std::vector<std::complex<double>>& data, bool inverse) const noexcept
{
    const int n = fftSize;
    for (int i = 1, j = 0; i < n; ++i)
    {
        int bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (data[(size_t) i], data[(size_t) j]);
    }
    for (int length = 2; length <= n; length <<= 1)
    {
        const int stride = n / length;
        for (int start = 0; start < n; start += length)
            for (int k = 0; k < length / 2; ++k)
            {
                auto w = twiddles[(size_t) (k * stride)];
                if (inverse)
                    w = std::conj (w);
                const auto a = data[(size_t) (start + k)];
                const auto b = data[(size_t) (start + k + length / 2)] * w;
                data[(size_t) (start + k)] = a + b;
                data[(size_t) (start + k + length / 2)] = a - b;
            }
    }
}

void TunerAnalyser::analyse() noexcept
{
    const int length = ringLength;
    const auto* ring = ringBuffer.getReadPointer (0);
    for (int k = 0; k < length; ++k)
        analysisBuffer[(size_t) k] = ring[(writePosition + k) % length];

    double sumSquares = 0.0;
    for (int k = 0; k < length; ++k)
        sumSquares += (double) analysisBuffer[(size_t) k] * analysisBuffer[(size_t) k];
    // A non-finite sample in the window has no pitch; it would also spoil every lag value below.
    if (! std::isfinite (sumSquares) || std::sqrt (sumSquares / length) < minimumRms)
    {
        publish (0.0f, 0.0f);
        return;
    }

    // Average down to the analysis rate (a gentle low-pass as well).
    const int windowLength = length / decimation;
    const double analysisRate = sampleRate / decimation;
    std::fill (spectrum.begin(), spectrum.end(), std::complex<double> {});
    for (int k = 0; k < windowLength; ++k)
    {
        double sum = 0.0;
        for (int d = 0; d < decimation; ++d)
            sum += analysisBuffer[(size_t) (k * decimation + d)];
        spectrum[(size_t) k] = sum / decimation;
    }
    energyPrefix[0] = 0.0;
    for (int k = 0; k < windowLength; ++k)
        energyPrefix[(size_t) k + 1] = energyPrefix[(size_t) k] + std::norm (spectrum[(size_t) k]);
    const double energy = energyPrefix[(size_t) windowLength];

    // Autocorrelation r(lag) as the inverse transform of the power spectrum.
    fft (spectrum, false);
    for (auto& bin : spectrum)
        bin = std::norm (bin);
    fft (spectrum, true);

    const int minLag = std::max (1, (int) (analysisRate / maximumFrequencyHz) - 1);
    const int maxLag = std::min ((int) (analysisRate / minimumFrequencyHz) + 1, windowLength - 2);
    if (minLag >= maxLag || energy <= 0.0)
    {
        publish (0.0f, 0.0f);
        return;
    }

    // Normalised lag function: 2 r(lag) over the energy of both overlapping parts, 1 for a perfect
    // repeat whatever the overlap, so long lags are not penalised by the shrinking sum.
    for (int lag = 0; lag <= maxLag + 1; ++lag)
    {
        const double r = spectrum[(size_t) lag].real() / fftSize;
        const double overlapEnergy = energyPrefix[(size_t) (windowLength - lag)] + (energy - energyPrefix[(size_t) lag]);
        lagFunction[(size_t) lag] = overlapEnergy > 0.0 ? 2.0 * r / overlapEnergy : 0.0;
    }

    // Candidates: the highest point of each positive lobe after the zero lag's own lobe, counted only
    // when it is a true interior peak (an edge of the lag range is no period).
    struct Candidate { int lag; double value; };
    std::array<Candidate, 256> candidates {};
    int numCandidates = 0;
    int lag = 1;
    while (lag <= maxLag + 1 && lagFunction[(size_t) lag] > 0.0)
        ++lag; // leave the zero lag's lobe
    while (lag <= maxLag && numCandidates < (int) candidates.size())
    {
        while (lag <= maxLag && ! (lagFunction[(size_t) lag] > 0.0)) // written so that every value moves on
            ++lag;
        int peakLag = -1;
        double peakValue = 0.0;
        for (; lag <= maxLag + 1 && lagFunction[(size_t) lag] > 0.0; ++lag)
            if (lag <= maxLag && lagFunction[(size_t) lag] > peakValue
                && lagFunction[(size_t) lag] > lagFunction[(size_t) lag - 1]
                && lagFunction[(size_t) lag] >= lagFunction[(size_t) lag + 1])
            {
                peakLag = lag;
                peakValue = lagFunction[(size_t) lag];
            }
        if (peakLag > 0)
            candidates[(size_t) numCandidates++] = { peakLag, peakValue };
    }

    double best = 0.0;
    for (int i = 0; i < numCandidates; ++i)
        best = std::max (best, candidates[(size_t) i].value);
    int chosen = -1;
    for (int i = 0; i < numCandidates && chosen < 0; ++i)
        if (candidates[(size_t) i].value >= candidateShareOfBest * best)
            chosen = candidates[(size_t) i].lag;

    if (chosen <= 0)
    {
        publish (0.0f, 0.0f);
        return;
    }

    // Confidence: the raw correlation at the period against the window's energy, as before.
    const double raw = spectrum[(size_t) chosen].real() / fftSize;
    const float newConfidence = (float) juce::jlimit (0.0, 1.0, raw / energy);

    // Parabolic refinement between lags.
    const double left = lagFunction[(size_t) chosen - 1];
    const double centre = lagFunction[(size_t) chosen];
    const double right = lagFunction[(size_t) chosen + 1];
    const double curvature = left - 2.0 * centre + right;
    const double offset = curvature < 0.0 ? juce::jlimit (-0.5, 0.5, 0.5 * (left - right) / curvature) : 0.0;
    const double frequency = analysisRate / (chosen + offset);

    if (newConfidence < minimumConfidence || frequency < minimumFrequencyHz || frequency > maximumFrequencyHz)
        publish (0.0f, newConfidence);
    else
        publish ((float) frequency, newConfidence);
}
} // namespace tamborn64
