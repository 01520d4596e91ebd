/*
 * Builds a mono cabinet impulse response by running a unit impulse through six second-order
 * filters in series, then fading the tail and scaling the peak. CabinetSection uses it when no
 * user response is set or the chosen one cannot be used. The fade comes before the scaling, so the
 * peak is measured on the final shape.
 */
#include "dsp/cabinet/BuiltInCabinetResponse.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

namespace tamborn64
{
namespace
{
enum class Shape { highPass, peak, lowPass };

struct Stage
{
    Shape shape;
    float frequencyHz;
    float q;
    float gain; // linear, peaks only
};

// Low cut, speaker thump, low-mid body, presence bump and the speaker's steep top end.
const std::array<Stage, 6> stages {{
    { Shape::highPass, 90.0f, 0.707f, 1.0f },
    { Shape::peak, 100.0f, 1.4f, std::pow (10.0f, 0.35f) },   // +7 dB
    { Shape::peak, 230.0f, 0.8f, std::pow (10.0f, 0.15f) },   // +3 dB
    { Shape::peak, 3200.0f, 1.2f, std::pow (10.0f, 0.225f) }, // +4.5 dB
    { Shape::lowPass, 5500.0f, 0.707f, 1.0f },
    { Shape::lowPass, 6800.0f, 0.707f, 1.0f },
}};

constexpr double lengthSeconds = 0.09;
constexpr double fadeSeconds = 0.015;
constexpr int minLength = 256;
constexpr float peakTarget = 0.9f;
// Designs above this fraction of the rate would fold over Nyquist (8 and 11.025 kHz sessions).
constexpr double maxDesignFraction = 0.45;

juce::dsp::IIR::Coefficients<float>::Ptr makeCoefficients (const Stage& stage, double rate)
{
    using C = juce::dsp::IIR::Coefficients<float>;
    // At 8 kHz the limit is 3600 Hz, so both low-passes move there while the 3200 Hz peak stays
    // put.
    const auto hz = (float) std::min ((double) stage.frequencyHz, maxDesignFraction * rate);
    switch (stage.shape)
    {
        case Shape::highPass: return C::makeHighPass (rate, hz, stage.q);
        case Shape::peak:     return C::makePeakFilter (rate, hz, stage.q, stage.gain);
        case Shape::lowPass:  break;
    }
    return C::makeLowPass (rate, hz, stage.q);
}
} // namespace

int builtInCabinetResponseLength (double sampleRate) noexcept
{
    // At 48 kHz this is about 4320 samples; the minimum takes over below roughly 2.8 kHz.
    return std::max (minLength, (int) (lengthSeconds * sampleRate));
}

juce::AudioBuffer<float> makeBuiltInCabinetResponse (double sampleRate)
{
    const auto rate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 44100.0;
    const int length = builtInCabinetResponseLength (rate);

    juce::AudioBuffer<float> buffer (1, length);
    buffer.clear();
    auto* data = buffer.getWritePointer (0);
    data[0] = 1.0f;

    std::array<juce::dsp::IIR::Filter<float>, stages.size()> filters;
    for (size_t s = 0; s < stages.size(); ++s)
    {
        filters[s].coefficients = makeCoefficients (stages[s], rate);
        // Comes after the coefficients are assigned, because it sizes the state for their order.
        filters[s].reset();
    }
    for (int i = 0; i < length; ++i)
    {
        auto x = data[i];
        for (auto& f : filters)
            x = f.processSample (x);
        data[i] = x;
    }

    // The gain runs from 1 down to 1 / fade, not quite 0: 720 steps at 48 kHz end at about 0.0014.
    // A fade of 0 skips the loop and its division.
    const int fade = std::min ((int) (fadeSeconds * rate), length);
    for (int i = 0; i < fade; ++i)
        data[length - fade + i] *= 1.0f - (float) i / (float) fade;

    const auto peak = buffer.getMagnitude (0, 0, length);
    // An all-zero response has no peak to divide by and is returned as it is.
    if (peak > 0.0f)
        buffer.applyGain (peakTarget / peak);
    return buffer;
}
} // namespace tamborn64
