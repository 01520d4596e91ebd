#include "dsp/post/ToneMatch.h"

#include <cmath>

namespace tamborn64
{
// Derivation (tools/tone_match_curve.py prints this table): entries 0..36 are the +24 dB bass
// plateau, 37..95 stairs of six entries (1/8 octave) falling from +20.04 to the 9.67 floor, and
// everything from 80 Hz up a monotone cubic through hand-placed knots: a dip to +2.95 near 113 Hz,
// an uneven ripple between -8.98 (entry 187) and +10 (entry 244) averaging about +2.3 dB, the broad
// presence dip with its 24 fixed rows from 2.56 to 3.6 kHz (336..359) as knots of their own and its
// deepest point -11.57 at 3044 Hz, then the air band: +9 near 10 kHz, a notch to -7.92 at 12.4 kHz,
// a +20.87 peak at 15.1 kHz, a notch to +1.72 at 16.3 kHz and the climb to the +24 dB ceiling.
// Every local extreme is a knot, so no value overshoots; all values are rounded to 0.01 dB.
constexpr std::array<float, 481> toneMatchTargetCurve { {
    24.00f, 24.00f, 24.00f, 24.00f, 24.00f, 24.00f, 24.00f, 24.00f, 24.00f, 24.00f, 24.00f, 24.00f,
    24.00f, 24.00f, 24.00f, 24.00f, 24.00f, 24.00f, 24.00f, 24.00f, 24.00f, 24.00f, 24.00f, 24.00f,
    24.00f, 24.00f, 24.00f, 24.00f, 24.00f, 24.00f, 24.00f, 24.00f, 24.00f, 24.00f, 24.00f, 24.00f,
    24.00f, 20.04f, 20.04f, 20.04f, 20.04f, 20.04f, 20.04f, 18.65f, 18.65f, 18.65f, 18.65f, 18.65f,
    18.65f, 17.31f, 17.31f, 17.31f, 17.31f, 17.31f, 17.31f, 15.98f, 15.98f, 15.98f, 15.98f, 15.98f,
    15.98f, 14.72f, 14.72f, 14.72f, 14.72f, 14.72f, 14.72f, 13.46f, 13.46f, 13.46f, 13.46f, 13.46f,
    13.46f, 12.27f, 12.27f, 12.27f, 12.27f, 12.27f, 12.27f, 11.13f, 11.13f, 11.13f, 11.13f, 11.13f,
    11.13f, 10.08f, 10.08f, 10.08f, 10.08f, 10.08f, 10.08f, 9.67f, 9.67f, 9.67f, 9.95f, 9.95f,
    10.69f, 10.38f, 10.08f, 9.78f, 9.48f, 9.17f, 8.86f, 8.54f, 8.20f, 7.84f, 7.45f, 7.04f,
    6.62f, 6.21f, 5.81f, 5.44f, 5.10f, 4.76f, 4.41f, 4.05f, 3.71f, 3.41f, 3.17f, 3.01f,
    2.95f, 2.99f, 3.09f, 3.25f, 3.45f, 3.68f, 3.92f, 4.16f, 4.40f, 4.68f, 5.03f, 5.42f,
    5.83f, 6.20f, 6.51f, 6.72f, 6.80f, 6.75f, 6.62f, 6.45f, 6.25f, 6.08f, 5.95f, 5.90f,
    6.00f, 6.26f, 6.60f, 6.94f, 7.20f, 7.30f, 5.75f, 4.95f, 4.25f, 3.67f, 3.23f, 2.95f,
    2.85f, 3.08f, 3.62f, 4.28f, 4.82f, 5.05f, 4.81f, 4.18f, 3.29f, 2.28f, 1.29f, 0.45f,
    -0.36f, -1.26f, -2.10f, -2.71f, -2.95f, -2.59f, -1.70f, -0.53f, 0.64f, 1.55f, 2.28f, 3.03f,
    3.70f, 4.17f, 4.35f, 2.96f, -0.34f, -4.29f, -7.59f, -8.98f, -8.42f, -7.03f, -5.19f, -3.33f,
    -1.85f, -0.69f, 0.44f, 1.51f, 2.47f, 3.30f, 3.95f, 4.50f, 5.03f, 5.51f, 5.90f, 6.16f,
    6.25f, 5.78f, 4.67f, 3.33f, 2.22f, 1.75f, 2.05f, 2.79f, 3.75f, 4.71f, 5.45f, 6.03f,
    6.61f, 7.16f, 7.62f, 7.93f, 8.05f, 7.82f, 7.21f, 6.36f, 5.38f, 4.40f, 3.55f, 2.69f,
    1.71f, 0.79f, 0.12f, -0.15f, 0.18f, 1.00f, 2.09f, 3.22f, 4.15f, 4.86f, 5.51f, 6.16f,
    6.85f, 7.75f, 8.79f, 9.64f, 10.00f, 9.72f, 8.99f, 8.00f, 6.93f, 5.95f, 4.90f, 3.67f,
    2.49f, 1.60f, 1.25f, 1.48f, 2.02f, 2.68f, 3.22f, 3.45f, 2.73f, 1.02f, -1.02f, -2.73f,
    -3.45f, -3.15f, -2.40f, -1.40f, -0.34f, 0.55f, 1.39f, 2.32f, 3.18f, 3.81f, 4.05f, 3.89f,
    3.48f, 2.91f, 2.27f, 1.65f, 0.89f, -0.07f, -1.03f, -1.76f, -2.05f, -1.60f, -0.54f, 0.74f,
    1.80f, 2.25f, 2.10f, 1.73f, 1.24f, 0.75f, 0.35f, 0.03f, -0.29f, -0.59f, -0.82f, -0.95f,
    -1.00f, -1.14f, -1.37f, -1.65f, -1.92f, -2.12f, -2.20f, -2.16f, -2.07f, -1.95f, -1.83f, -1.74f,
    -1.70f, -1.83f, -2.14f, -2.55f, -2.96f, -3.27f, -3.40f, -3.34f, -3.19f, -3.00f, -2.81f, -2.66f,
    -2.60f, -2.69f, -2.92f, -3.23f, -3.57f, -3.88f, -4.10f, -4.23f, -4.31f, -4.39f, -4.51f, -4.70f,
    -5.34f, -4.50f, -4.16f, -4.66f, -5.21f, -3.84f, -4.58f, -8.12f, -8.79f, -9.63f, -10.16f, -10.50f,
    -11.57f, -9.80f, -8.01f, -9.58f, -9.70f, -8.06f, -8.71f, -8.65f, -6.02f, -5.59f, -6.45f, -5.34f,
    -5.07f, -4.85f, -4.69f, -4.58f, -4.52f, -4.50f, -4.62f, -4.91f, -5.30f, -5.69f, -5.98f, -6.10f,
    -6.04f, -5.88f, -5.65f, -5.39f, -5.13f, -4.90f, -4.67f, -4.41f, -4.15f, -3.92f, -3.76f, -3.70f,
    -3.77f, -3.93f, -4.15f, -4.37f, -4.53f, -4.60f, -4.50f, -4.24f, -3.90f, -3.53f, -3.21f, -3.00f,
    -2.89f, -2.80f, -2.72f, -2.65f, -2.58f, -2.50f, -2.39f, -2.26f, -2.13f, -2.02f, -1.93f, -1.90f,
    -2.00f, -1.83f, -1.39f, -0.76f, -0.04f, 0.67f, 1.30f, 1.86f, 2.42f, 2.98f, 3.54f, 4.08f,
    4.60f, 5.10f, 5.58f, 6.06f, 6.52f, 6.97f, 7.40f, 7.89f, 8.41f, 8.83f, 9.00f, 8.82f,
    8.37f, 7.76f, 7.10f, 6.34f, 5.38f, 4.27f, 3.06f, 1.80f, 0.20f, -1.85f, -4.02f, -5.97f,
    -7.38f, -7.92f, -7.09f, -4.96f, -2.11f, 0.90f, 3.50f, 5.73f, 7.96f, 10.15f, 12.25f, 14.20f,
    16.29f, 18.47f, 20.18f, 20.87f, 18.86f, 14.39f, 9.80f, 4.79f, 1.72f, 3.37f, 6.98f, 10.50f,
    13.37f, 16.16f, 18.60f, 20.96f, 23.08f, 24.00f, 24.00f, 24.00f, 24.00f, 24.00f, 24.00f, 24.00f,
    24.00f,
} };

namespace
{
constexpr size_t twiddleReseedInterval = 64;
} // namespace

void fftInPlace (std::vector<std::complex<double>>& data, bool inverse) noexcept
{
    const size_t size = data.size();
    if (size < 2)
        return;

    for (size_t i = 1, j = 0; i < size; ++i)
    {
        size_t bit = size >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (data[i], data[j]);
    }

    // Plain real arithmetic: std::complex's operator* checks for NaN on every product.
    auto* a = reinterpret_cast<double*> (data.data());
    for (size_t len = 2; len <= size; len <<= 1)
    {
        const double angle = (inverse ? 2.0 : -2.0) * juce::MathConstants<double>::pi / (double) len;
        const double stepRe = std::cos (angle), stepIm = std::sin (angle);
        const size_t half = len / 2;
        for (size_t start = 0; start < size; start += len)
        {
            double wRe = 1.0, wIm = 0.0;
            for (size_t k = start; k < start + half; ++k)
            {
                // The recurrence drifts by about one rounding per step; re-seeding it from the exact
                // angle keeps a 2^17-point round trip within 1e-12 instead of 7e-12.
                if (const size_t j = k - start; j != 0 && j % twiddleReseedInterval == 0)
                {
                    wRe = std::cos (angle * (double) j);
                    wIm = std::sin (angle * (double) j);
                }
                double* u = a + 2 * k;
                double* v = a + 2 * (k + half);
                const double vRe = v[0] * wRe - v[1] * wIm;
                const double vIm = v[0] * wIm + v[1] * wRe;
                v[0] = u[0] - vRe;
                v[1] = u[1] - vIm;
                u[0] += vRe;
                u[1] += vIm;
                const double nextRe = wRe * stepRe - wIm * stepIm;
                wIm = wRe * stepIm + wIm * stepRe;
                wRe = nextRe;
            }
        }
    }

    if (inverse)
    {
        const double scale = 1.0 / (double) size;
        for (size_t i = 0; i < 2 * size; ++i)
            a[i] *= scale;
    }
}

int ToneMatch::filterLengthFor (double rate) noexcept
{
    const auto wanted = (int) std::floor (0.34 * std::max (rate, 1.0));
    int n = 1;
    while (n < wanted)
        n <<= 1;
    return n;
}

juce::AudioBuffer<float> ToneMatch::designImpulseResponse (double rate)
{
    const int n = filterLengthFor (rate);
    const size_t m = 4 * (size_t) n, h = m / 2;
    const auto& curve = toneMatchTargetCurve;
    const double ln10Over20 = std::log (10.0) / 20.0;

    // Log-magnitude of the target, interpolated between curve entries on the octave scale.
    std::vector<std::complex<double>> x (m);
    for (size_t j = 0; j <= h; ++j)
    {
        const double f = (double) j * rate / (double) m;
        const double c = 48.0 * std::log2 (std::max (20.0, f) / 20.0);
        const int i = juce::jlimit (0, 479, (int) c);
        const double t = juce::jlimit (0.0, 1.0, c - i);
        const double db = (double) curve[(size_t) i] + ((double) curve[(size_t) i + 1] - (double) curve[(size_t) i]) * t;
        const double logMagnitude = ln10Over20 * (db - curveLoweringDb);
        x[j] = logMagnitude;
        if (j > 0 && j < h)
            x[m - j] = logMagnitude;
    }

    // Real cepstrum, folded onto positive quefrencies: the causal (minimum-phase) counterpart.
    fftInPlace (x, true);
    for (size_t j = 1; j < h; ++j)
        x[j] *= 2.0;
    for (size_t j = h + 1; j < m; ++j)
        x[j] = 0.0;
    fftInPlace (x, false);
    for (auto& bin : x)
        bin = std::exp (bin);
    fftInPlace (x, true);

    // Raised-cosine fade over the last eighth so the truncation does not ring.
    juce::AudioBuffer<float> impulse (1, n);
    auto* out = impulse.getWritePointer (0);
    const int fadeLength = n / 8, fadeStart = n - fadeLength;
    for (int j = 0; j < n; ++j)
    {
        double v = x[(size_t) j].real();
        if (j >= fadeStart)
            v *= 0.5 + 0.5 * std::cos ((double) (j - fadeStart) * juce::MathConstants<double>::pi / (double) fadeLength);
        out[j] = (float) v;
    }
    return impulse;
}

void ToneMatch::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    channelCount = (int) std::min (spec.numChannels, (juce::uint32) 2);
    maximumBlock = (int) spec.maximumBlockSize;
    convolutionBlock = juce::jlimit (1, maximumConvolutionBlock, maximumBlock);

    if (dryBuffer.getNumChannels() != channelCount || dryBuffer.getNumSamples() != maximumBlock)
        dryBuffer.setSize (channelCount, maximumBlock);

    auto impulse = designImpulseResponse (sampleRate);
    filterLength = impulse.getNumSamples();
    partitioned.prepare (impulse.getReadPointer (0), filterLength, convolutionBlock, channelCount);

    // Loaded before the convolution is prepared, so prepare builds the engine from this response
    // synchronously: the filter is live from the first block, not after a background load.
    convolution.loadImpulseResponse (std::move (impulse), sampleRate,
                                     juce::dsp::Convolution::Stereo::no,
                                     juce::dsp::Convolution::Trim::no,
                                     juce::dsp::Convolution::Normalise::no);
    convolution.prepare ({ sampleRate, (juce::uint32) convolutionBlock, (juce::uint32) channelCount });
    channelShare.prepare (convolutionBlock, filterLength); // one response for both channels
    channelShare.reset();                                 // the prepared engine starts from silence

    amountRamp.reset ((int) std::floor (rampSeconds * sampleRate));
    amountRamp.setCurrentAndTargetValue (amount);

    ready = true;
    needsReset = true;
}

void ToneMatch::setPlainForm (bool shouldUsePlain) noexcept
{
    if (shouldUsePlain != plainForm)
        needsReset = true;
    plainForm = shouldUsePlain;
}

void ToneMatch::setAmount (float newAmount) noexcept
{
    if (! std::isfinite (newAmount))
        return;
    amount = juce::jlimit (0.0f, 1.0f, newAmount);
    setTargetIfChanged (amountRamp, amount);
}

void ToneMatch::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    if (! ready || (! amountRamp.isSmoothing() && amountRamp.getTargetValue() <= 0.0f))
    {
        needsReset = true;
        return;
    }

    auto& block = context.getOutputBlock();
    const auto channels = std::min (block.getNumChannels(), (size_t) channelCount);
    const auto numSamples = block.getNumSamples();
    if (channels == 0 || numSamples == 0 || maximumBlock < 1)
        return;

    // A sleeping filter restarts without the tail it held when it went to sleep.
    if (needsReset)
    {
        if (plainForm)
        {
            convolution.reset();
            channelShare.reset();
        }
        else
        {
            partitioned.reset();
        }
        needsReset = false;
    }

    auto processed = block.getSubsetChannelBlock (0, channels);
    for (size_t start = 0; start < numSamples; start += (size_t) convolutionBlock)
    {
        const auto length = std::min ((size_t) convolutionBlock, numSamples - start);
        auto chunk = processed.getSubBlock (start, length);
        const bool fullyWet = ! amountRamp.isSmoothing() && amountRamp.getTargetValue() >= 1.0f;

        if (! fullyWet)
            for (size_t ch = 0; ch < channels; ++ch)
                juce::FloatVectorOperations::copy (dryBuffer.getWritePointer ((int) ch),
                                                   chunk.getChannelPointer (ch), (int) length);

        if (plainForm)
            channelShare.process (convolution, chunk);
        else
            partitioned.process (chunk);

        if (fullyWet)
            continue;

        float* wet[2] = { chunk.getChannelPointer (0), channels > 1 ? chunk.getChannelPointer (1) : nullptr };
        const float* dry[2] = { dryBuffer.getReadPointer (0), channels > 1 ? dryBuffer.getReadPointer (1) : nullptr };
        for (size_t i = 0; i < length; ++i)
        {
            const float mix = amountRamp.getNextValue();
            for (size_t ch = 0; ch < channels; ++ch)
                wet[ch][i] = dry[ch][i] + (wet[ch][i] - dry[ch][i]) * mix;
        }
    }
}
} // namespace tamborn64
