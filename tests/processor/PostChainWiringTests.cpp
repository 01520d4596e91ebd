// The processor drives the tone match, post EQ and slapback from their parameters at their place
// in the chain: each is measured as the difference between a run with the unit and one without.
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <cmath>

using namespace testhelpers;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// A processor whose upstream stages are as plain as the parameters allow, settled by a reset.
std::unique_ptr<Tamborn64AudioProcessor> makeProcessor (const std::vector<std::pair<const char*, float>>& settings)
{
    auto processor = makePreparedProcessor (2, rate, block);
    // Time-varying pedals would spread a test tone into sidebands; the rest is linear and the same
    // in both runs of a comparison.
    for (const auto* id : { "variacEnabled", "phaserEnabled", "flangerEnabled", "eqEnabled", "echoEnabled",
                            "cabinetRoomChoice" })
        setPlain (*processor, id, 0.0f);
    for (const auto& [id, value] : settings)
        setPlain (*processor, id, value);
    juce::AudioBuffer<float> warm (2, block);
    warm.clear();
    processInBlocks (*processor, warm, block); // one pull
    processor->reset();
    return processor;
}

double sineLevelDb (Tamborn64AudioProcessor& processor, double hz)
{
    const int settle = (int) rate, window = (int) rate;
    auto buffer = makeSine (2, settle + window, rate, hz, 0.05f);
    processInBlocks (processor, buffer, block);
    return toDb (goertzelMagnitude (buffer.getReadPointer (0), settle, window, rate, hz));
}
} // namespace

TEST (PostChainWiring, ToneMatchAmount100CutsTheChainBy1262dBAt3044Hz)
{
    auto dry = makeProcessor ({ { "toneMatchAmount", 0.0f } });
    auto wet = makeProcessor ({ { "toneMatchAmount", 100.0f } });
    const double hz = 20.0 * std::pow (2.0, 348.0 / 48.0); // 3044.3 Hz, the deepest point of the curve
    EXPECT_NEAR (sineLevelDb (*wet, hz) - sineLevelDb (*dry, hz), -12.62, 0.3);
}

TEST (PostChainWiring, PostEqParametersReachTheEqualiser)
{
    auto off = makeProcessor ({ { "postEqEnabled", 0.0f }, { "postEqLowMid", -12.0f } });
    auto on = makeProcessor ({ { "postEqEnabled", 1.0f }, { "postEqLowMid", -12.0f }, { "postEqHighPass", 30.0f } });
    EXPECT_NEAR (sineLevelDb (*on, 300.0) - sineLevelDb (*off, 300.0), -12.0, 0.05);
    auto shelf = makeProcessor ({ { "postEqEnabled", 1.0f }, { "postEqShelf", 6.0f }, { "postEqHighPass", 30.0f } });
    EXPECT_NEAR (sineLevelDb (*shelf, 8000.0) - sineLevelDb (*off, 8000.0), 3.0, 0.05);
}

TEST (PostChainWiring, SlapbackParametersPutTheEchoAt65ms)
{
    const std::vector<std::pair<const char*, float>> common { { "slapbackTimeMs", 65.0f }, { "slapbackMix", 0.5f },
                                                              { "slapbackFeedback", 0.0f } };
    auto withEcho = common, without = common;
    withEcho.push_back ({ "slapbackEnabled", 1.0f });
    without.push_back ({ "slapbackEnabled", 0.0f });
    auto on = makeProcessor (withEcho);
    auto off = makeProcessor (without);
    auto a = makeImpulse (2, 8192, 100, 0.5f), b = a;
    processInBlocks (*on, a, block);
    processInBlocks (*off, b, block);
    const int arrival = firstAbove (b.getReadPointer (0), 8192, 1.0e-6f);
    ASSERT_GE (arrival, 0);
    int firstDifference = -1;
    for (int i = 0; i < 8192 && firstDifference < 0; ++i)
        if (std::abs (a.getSample (0, i) - b.getSample (0, i)) > 1.0e-6f)
            firstDifference = i;
    EXPECT_EQ (firstDifference - arrival, 3120);
}
