// The pedal section as the processor drives it: switches, the conversions of the per-block pull, and
// the range limits that act more narrowly than the parameters' own ranges.
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

using namespace testhelpers;

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

constexpr double rate48k = 48000.0;

// A plucked two-note phrase, long enough for the longest echo to come back.
juce::AudioBuffer<float> makePhrase (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (42);
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / rate48k;
        const double envelope = t < 0.3 ? std::exp (-6.0 * t) : 0.0;
        const double v = envelope * (0.3 * std::sin (2.0 * pi * 196.0 * t) + 0.2 * std::sin (2.0 * pi * 1568.0 * t))
                       + 0.02 * (random.nextFloat() - 0.5);
        buffer.setSample (0, i, (float) v);
        buffer.setSample (1, i, (float) v);
    }
    return buffer;
}

// Renders the phrase through a fresh processor with the given settings. One silent block lets the pull
// deliver them, and a reset starts every unit on them (no switching fades, no glides).
juce::AudioBuffer<float> render (const Settings& settings)
{
    auto processor = makePreparedProcessor (2, rate48k, 256);
    for (const auto& [id, value] : settings)
        setPlain (*processor, id, value);
    juce::AudioBuffer<float> silence (2, 256);
    silence.clear();
    processInBlocks (*processor, silence, 256);
    processor->reset();

    auto buffer = makePhrase ((int) (1.2 * rate48k));
    processInBlocks (*processor, buffer, 256);
    return buffer;
}
} // namespace

TEST (PedalPullTests, ValuesBeyondTheActiveRangeActAsItsLimit)
{
    struct Case
    {
        const char* id;
        float beyond, limit; // limit: the edge of the active range, or another value beyond it
        std::optional<float> inside; // a value that must sound different, proving the setting acts at all
    };
    const Case cases[] = {
        { "eq100Hz", 18.0f, 12.0f, 6.0f },
        { "eq8000Hz", -18.0f, -12.0f, -6.0f },
        { "echoTimeMs", 2000.0f, 700.0f, 650.0f },
        { "echoTimeMs", 40.0f, 60.0f, 80.0f },
        // A continuous parameter does not hold 0.9 exactly after the host's 0..1 round trip: compare two
        // values beyond the limit instead.
        { "flangerFeedback", 0.95f, 0.92f, 0.5f },
        { "flangerFeedback", -0.95f, -0.92f, -0.5f },
        { "flangerMix", 0.01f, 1.0f, 0.0f },     // any wet setting is the same even blend
        { "echoWowFlutter", 0.0f, 1.0f, {} },    // retired: no effect at all
    };
    for (const auto& c : cases)
    {
        const Settings echoLoud { { "echoMix", 0.5f }, { "echoFeedback", 0.5f } };
        auto with = [&] (float v) { auto s = echoLoud; s.emplace_back (c.id, v); return render (s); };
        const auto atLimit = with (c.limit);
        EXPECT_EQ (maxDifference (with (c.beyond), atLimit), 0.0) << c.id << " " << c.beyond;
        if (c.inside)
            EXPECT_GT (maxDifference (with (*c.inside), atLimit), 1.0e-3) << c.id << " " << *c.inside;
    }
}

TEST (PedalPullTests, EachPedalSwitchTakesItsPedalOutOfTheSignal)
{
    struct Case { const char* enable; const char* id; float a, b; };
    const Case cases[] = {
        { "phaserEnabled", "phaserAmount", 0.0f, 1.0f },
        { "flangerEnabled", "flangerManualMs", 1.0f, 10.0f },
        { "eqEnabled", "eq1600Hz", 0.0f, 12.0f },
        { "echoEnabled", "echoMix", 0.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        const auto offA = render ({ { c.enable, 0.0f }, { c.id, c.a } });
        const auto offB = render ({ { c.enable, 0.0f }, { c.id, c.b } });
        EXPECT_EQ (maxDifference (offA, offB), 0.0) << c.enable;

        const auto onA = render ({ { c.enable, 1.0f }, { c.id, c.a } });
        const auto onB = render ({ { c.enable, 1.0f }, { c.id, c.b } });
        EXPECT_GT (maxDifference (onA, onB), 1.0e-3) << c.enable;
        EXPECT_GT (maxDifference (onA, offA), 1.0e-3) << c.enable;
    }
}

TEST (PedalPullTests, PedalsAreTransparentWhenAllFourAreOff)
{
    // With the pedals off, changing every pedal setting at once changes nothing.
    const Settings off { { "phaserEnabled", 0.0f }, { "flangerEnabled", 0.0f }, { "eqEnabled", 0.0f }, { "echoEnabled", 0.0f } };
    auto changed = off;
    for (const auto& s : Settings { { "phaserAmount", 0.9f }, { "flangerRateHz", 7.0f }, { "flangerDepth", 1.0f },
                                    { "flangerFeedback", -0.7f }, { "flangerMix", 1.0f }, { "flangerManualMs", 9.0f },
                                    { "eq100Hz", 12.0f }, { "eq250Hz", -12.0f }, { "eq630Hz", 12.0f }, { "eq1600Hz", -12.0f },
                                    { "eq4000Hz", 12.0f }, { "eq8000Hz", -12.0f }, { "echoTimeMs", 100.0f },
                                    { "echoFeedback", 1.0f }, { "echoMix", 1.0f } })
        changed.push_back (s);
    EXPECT_EQ (maxDifference (render (off), render (changed)), 0.0);
}
