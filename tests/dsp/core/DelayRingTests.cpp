// Our delay line returns exactly what juce::dsp::DelayLine returns, call for call, and one channel can take
// over another's history.
#include <gtest/gtest.h>

#include "dsp/core/DelayRing.h"

#include <cstdint>
#include <cstring>

using namespace tamborn64;

namespace
{
using Linear = juce::dsp::DelayLineInterpolationTypes::Linear;
using Lagrange = juce::dsp::DelayLineInterpolationTypes::Lagrange3rd;

// JUCE asserts on a delay outside its range where assertions are compiled in; it clamps either way.
#if JUCE_DEBUG || JUCE_LOG_ASSERTIONS
constexpr bool outOfRangeRequests = false;
#else
constexpr bool outOfRangeRequests = true;
#endif

std::uint32_t bitsOf (float x)
{
    std::uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

float randomSample (juce::Random& random)
{
    switch (random.nextInt (10))
    {
        case 0: return 0.0f;
        case 1: return -0.0f;
        case 2: return 8.0f * (random.nextFloat() - 0.5f);
        default: return 2.0f * random.nextFloat() - 1.0f;
    }
}

// Integer delays, the maximum, fractions, the smallest ones, "keep the last delay" and, where JUCE allows
// it without asserting, requests beyond either end.
float randomDelay (juce::Random& random, int maximum)
{
    const auto top = (float) maximum;
    switch (random.nextInt (outOfRangeRequests ? 9 : 7))
    {
        case 0: return (float) random.nextInt (maximum + 1);
        case 1: return top;
        case 2: return random.nextFloat() * 3.0f;
        case 3: return -1.0f; // keep
        case 4: return top - random.nextFloat();
        case 7: return top + 0.25f + random.nextFloat() * 1000.0f;
        case 8: return -0.001f - random.nextFloat() * 5.0f;
        default: return random.nextFloat() * top;
    }
}

template <typename Interpolation>
struct Pair
{
    juce::dsp::DelayLine<float, Interpolation> reference;
    DelayRing<Interpolation> ours;
};

// Random calls in every order the classes allow (pop before push, push before pop, taps that leave the
// read position, pushes without pops), with a reset in the middle; every returned sample must match.
template <typename Interpolation>
void expectSameAsJuce (int maximumDelay, int numChannels, juce::int64 seed)
{
    SCOPED_TRACE (testing::Message() << "maximum " << maximumDelay << ", channels " << numChannels << ", seed " << seed);
    Pair<Interpolation> p;
    p.reference.setMaximumDelayInSamples (maximumDelay);
    p.ours.setMaximumDelayInSamples (maximumDelay);
    const juce::dsp::ProcessSpec spec { 48000.0, 64, (juce::uint32) numChannels };
    p.reference.prepare (spec);
    p.ours.prepare (spec);
    ASSERT_EQ (p.ours.getMaximumDelayInSamples(), p.reference.getMaximumDelayInSamples());

    const int top = p.reference.getMaximumDelayInSamples();
    juce::Random random (seed);
    const int steps = 6 * (top + 4) + 2000;
    int mismatches = 0;
    for (int step = 0; step < steps; ++step)
    {
        if (step == steps / 2)
        {
            p.reference.reset();
            p.ours.reset();
        }
        const auto d = randomDelay (random, top);
        const int order = random.nextInt (20);
        if (order == 0)
        {
            p.reference.setDelay (d < 0.0f && ! outOfRangeRequests ? 0.0f : d);
            p.ours.setDelay (d < 0.0f && ! outOfRangeRequests ? 0.0f : d);
        }
        const auto popDelay = order == 0 ? -1.0f : d; // after setDelay: the delay set
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto x = randomSample (random);
            float expected = 0.0f, got = 0.0f;
            if (order == 1) // push first
            {
                p.reference.pushSample (ch, x);
                p.ours.pushSample (ch, x);
                expected = p.reference.popSample (ch, popDelay);
                got = p.ours.popSample (ch, popDelay);
            }
            else if (order == 2) // a tap that leaves the read position, then an extra push
            {
                expected = p.reference.popSample (ch, popDelay, false);
                got = p.ours.popSample (ch, popDelay, false);
                p.reference.pushSample (ch, -x);
                p.ours.pushSample (ch, -x);
            }
            else if (order == 3) // a pop without a push
            {
                expected = p.reference.popSample (ch, popDelay);
                got = p.ours.popSample (ch, popDelay);
            }
            else
            {
                expected = p.reference.popSample (ch, popDelay);
                got = p.ours.popSample (ch, popDelay);
            }
            if (order != 1)
            {
                p.reference.pushSample (ch, x);
                p.ours.pushSample (ch, x);
            }
            if (bitsOf (expected) != bitsOf (got) && ++mismatches <= 5)
                ADD_FAILURE() << "step " << step << " channel " << ch << " delay " << d << ": " << got << " instead of " << expected;
            if (p.ours.getDelay() != p.reference.getDelay())
                ADD_FAILURE() << "delay " << p.ours.getDelay() << " instead of " << p.reference.getDelay();
        }
    }
    EXPECT_EQ (mismatches, 0);
}

template <typename Interpolation>
void expectSameAsJuceForEverySize()
{
    juce::int64 seed = 1;
    for (const int maximumDelay : { 0, 3, 4, 37, 500 })
        for (const int channels : { 1, 2 })
            expectSameAsJuce<Interpolation> (maximumDelay, channels, seed++);
}

// Channel 1 runs its own input, with its positions moved apart by extra pops, then takes over channel 0:
// from there on it returns what a line that only ever had channel 0's input returns.
template <typename Interpolation>
void expectCopiedChannelContinuesAsTheSource()
{
    constexpr int maximumDelay = 301;
    juce::dsp::DelayLine<float, Interpolation> reference (maximumDelay);
    reference.prepare ({ 48000.0, 64, 1 });
    DelayRing<Interpolation> ours (maximumDelay);
    ours.prepare ({ 48000.0, 64, 2 });

    juce::Random random (7);
    for (int i = 0; i < 1000; ++i)
    {
        const auto d = 1.0f + random.nextFloat() * 299.0f;
        const auto x = randomSample (random);
        reference.popSample (0, d);
        reference.pushSample (0, x);
        ours.popSample (0, d);
        ours.pushSample (0, x);
        ours.popSample (1, d);
        if (i % 3 != 0)
            ours.pushSample (1, randomSample (random));
    }

    ours.copyChannel (0, 1);
    int mismatches = 0;
    for (int i = 0; i < 1000; ++i)
    {
        const auto d = 1.0f + random.nextFloat() * 299.0f;
        const auto x = randomSample (random);
        const auto expected = reference.popSample (0, d);
        reference.pushSample (0, x);
        for (int ch = 0; ch < 2; ++ch)
        {
            if (bitsOf (ours.popSample (ch, d)) != bitsOf (expected))
                ++mismatches;
            ours.pushSample (ch, x);
        }
    }
    EXPECT_EQ (mismatches, 0);
}
} // namespace

TEST (DelayRingTests, LinearReturnsExactlyWhatJuceDelayLineReturns)
{
    expectSameAsJuceForEverySize<Linear>();
}

TEST (DelayRingTests, Lagrange3rdReturnsExactlyWhatJuceDelayLineReturns)
{
    expectSameAsJuceForEverySize<Lagrange>();
}

TEST (DelayRingTests, ACopiedChannelContinuesExactlyAsItsSource)
{
    expectCopiedChannelContinuesAsTheSource<Linear>();
    expectCopiedChannelContinuesAsTheSource<Lagrange>();
}
