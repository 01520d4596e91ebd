// The two-stage partitioned convolution against a direct double-precision convolution: responses shorter and
// longer than its head, calls of every length up to the block, channels that share, part, sit out and meet
// again.
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "dsp/core/PartitionedConvolution.h"

#include <random>
#include <vector>

using tamborn64::PartitionedConvolution;

namespace
{
std::vector<float> decayingNoise (int length, unsigned seed, double decaySamples)
{
    std::vector<float> v ((size_t) length);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int i = 0; i < length; ++i)
        v[(size_t) i] = noise (random) * (float) std::exp (-i / decaySamples);
    return v;
}

std::vector<double> convolveDirect (const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y (x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            y[n] += (double) h[k] * (double) x[n - k];
    return y;
}

// The largest difference from the direct convolution, as a share of its peak.
double worstShare (const std::vector<float>& got, const std::vector<double>& expected)
{
    double worst = 0.0, scale = 0.0;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        worst = std::max (worst, std::abs ((double) got[i] - expected[i]));
        scale = std::max (scale, std::abs (expected[i]));
    }
    return worst / scale;
}

// Call lengths: the block throughout, or a repeating pattern of shorter ones.
std::vector<int> callLengths (int total, int block, bool varied)
{
    const int pattern[] = { 1, block, 37 % block + 1, block / 2 + 1, 5, block - 1 > 0 ? block - 1 : 1, 64 % block + 1 };
    std::vector<int> lengths;
    for (int done = 0, i = 0; done < total; ++i)
    {
        const int n = std::min (total - done, varied ? pattern[i % 7] : block);
        lengths.push_back (n);
        done += n;
    }
    return lengths;
}
} // namespace

TEST (PartitionedConvolutionTests, MatchesADirectConvolutionForEveryResponseBlockAndCallPattern)
{
    // Head only, exactly the head, one sample of tail, several tail partitions; blocks that are powers of two
    // and one that is not (its partition is the next power).
    struct Case { int responseLength, block; bool varied; };
    const Case cases[] = {
        { 1, 128, false }, { 700, 128, true }, { 2048, 128, false }, { 2049, 128, true }, { 9000, 128, false },
        { 9000, 128, true }, { 9000, 37, true }, { 6000, 64, false }, { 16384, 512, true }, { 3000, 1, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "response " << c.responseLength << ", block " << c.block << (c.varied ? ", varied" : ""));
        const auto h = decayingNoise (c.responseLength, 3, c.responseLength / 3.0 + 1.0);
        const int length = c.responseLength + 3 * PartitionedConvolution::tailPartitionFor (c.block) + 777;
        const auto x = decayingNoise (length, 11, 1.0e9);

        PartitionedConvolution convolution;
        convolution.prepare (h.data(), (int) h.size(), c.block, 1);
        auto y = x;
        int position = 0;
        for (const int n : callLengths (length, c.block, c.varied))
        {
            float* channel = y.data() + position;
            juce::dsp::AudioBlock<float> one (&channel, 1, (size_t) n);
            convolution.process (one);
            position += n;
        }
        EXPECT_LT (worstShare (y, convolveDirect (x, h)), 2.0e-6);
    }
}

TEST (PartitionedConvolutionTests, ChannelsShareWhileEqualAndEachFollowsItsOwnInputWhenApart)
{
    // Equal channels; the right one differs; the right one sits out two blocks; equal again for longer than
    // the engine remembers (one computation again); different again. Each channel must be the direct
    // convolution of the samples it was given.
    constexpr int block = 128;
    const auto h = decayingNoise (5000, 5, 1500.0);
    PartitionedConvolution convolution;
    convolution.prepare (h.data(), (int) h.size(), block, 2);
    const int memoryBlocks = convolution.getMemorySamples() / block + 1;

    enum Kind { equal, apart, leftOnly };
    std::vector<Kind> plan;
    for (const auto [kind, count] : { std::pair { equal, 30 }, std::pair { apart, 20 }, std::pair { leftOnly, 2 },
                                      std::pair { apart, 5 }, std::pair { equal, memoryBlocks + 3 }, std::pair { apart, 10 } })
        plan.insert (plan.end(), (size_t) count, kind);

    std::mt19937 random (9);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> leftIn, rightIn, leftOut, rightOut;
    std::vector<bool> sharing;
    for (const auto kind : plan)
    {
        std::vector<float> l (block), r (block);
        for (int i = 0; i < block; ++i)
        {
            l[(size_t) i] = noise (random);
            r[(size_t) i] = kind == equal ? l[(size_t) i] : noise (random);
        }
        leftIn.insert (leftIn.end(), l.begin(), l.end());
        if (kind != leftOnly)
            rightIn.insert (rightIn.end(), r.begin(), r.end());
        float* channels[] = { l.data(), r.data() };
        juce::dsp::AudioBlock<float> audio (channels, kind == leftOnly ? 1 : 2, (size_t) block);
        convolution.process (audio);
        leftOut.insert (leftOut.end(), l.begin(), l.end());
        if (kind != leftOnly)
            rightOut.insert (rightOut.end(), r.begin(), r.end());
        sharing.push_back (convolution.isSharingChannels());
    }

    EXPECT_LT (worstShare (leftOut, convolveDirect (leftIn, h)), 2.0e-6);
    EXPECT_LT (worstShare (rightOut, convolveDirect (rightIn, h)), 2.0e-6);
    EXPECT_TRUE (sharing[29]);   // equal from the start
    EXPECT_FALSE (sharing[30]);  // apart
    EXPECT_FALSE (sharing[(size_t) (57 + memoryBlocks - 2)]); // equal again, but not yet for long enough
    EXPECT_TRUE (sharing[(size_t) (57 + memoryBlocks + 2)]);  // equal long enough: one again
    EXPECT_FALSE (sharing.back());
}

TEST (PartitionedConvolutionTests, ResetStartsFromSilenceAsAFreshEngine)
{
    const auto h = decayingNoise (9000, 2, 3000.0);
    const auto x = decayingNoise (20000, 4, 1.0e9);
    PartitionedConvolution used, fresh;
    used.prepare (h.data(), (int) h.size(), 128, 1);
    fresh.prepare (h.data(), (int) h.size(), 128, 1);
    const auto run = [] (PartitionedConvolution& c, std::vector<float> v)
    {
        for (size_t start = 0; start < v.size(); start += 100)
        {
            float* p = v.data() + start;
            juce::dsp::AudioBlock<float> block (&p, 1, std::min ((size_t) 100, v.size() - start));
            c.process (block);
        }
        return v;
    };
    run (used, x);
    used.reset();
    EXPECT_EQ (run (used, x), run (fresh, x));
}
