#include <gtest/gtest.h>

#include "dsp/amp/AmpTestSupport.h"
#include "TestHelpers.h"
#include "dsp/amp/AmpLanes.h"
#include "dsp/amp/AmpModel.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace testhelpers;

namespace
{
using Settings = amptest::AmpSettings;
using amptest::apply;

// Plucked notes with pick noise; each channel plays its own notes at its own times.
juce::AudioBuffer<float> guitar (int channels, int length, double rate, float level)
{
    amptest::PluckedNotes notes;
    notes.level = level;
    return amptest::pluckedNotes (channels, length, rate, notes);
}

// Renders in blocks of 128; from a third of the way in, the second settings apply.
void render (tamborn64::AmpModel& amp, juce::AudioBuffer<float>& buffer, const Settings& first, const Settings& second)
{
    const int length = buffer.getNumSamples();
    for (int position = 0; position < length; position += 128)
    {
        const int n = std::min (128, length - position);
        apply (amp, position < length / 3 ? first : second);
        juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) buffer.getNumChannels(),
                                            (size_t) position, (size_t) n);
        amp.process (block);
    }
}

bool sameBits (double a, double b)
{
    if (std::isnan (a) && std::isnan (b))
        return true;
    return std::memcmp (&a, &b, sizeof (a)) == 0;
}
} // namespace

TEST (AmpTwoLanesTests, StereoWithDifferentChannelsRendersAsTwoMonoAmpsBitForBit)
{
    // Two different channels run side by side in one register; each must come out exactly as the one-channel
    // amp renders it, through every setting change: jack and bridge (blend glides, silence), mid boost (its
    // peak filter switching in and draining out), bright and fat glides, supply and sag, power master.
    const double rate = 48000.0;
    const int length = (int) (1.2 * rate);

    Settings defaults;
    Settings clean;
    clean.driveDb = 8.0f; clean.master = 0.25f; clean.bright = 0; clean.fat = false; clean.jack = 0;
    Settings driven;
    driven.driveDb = 36.0f; driven.master = 1.0f; driven.jack = 2; driven.bridge = true; driven.sag = 1.0f;
    driven.supplyPercent = 65.0f; driven.midBoost = true; driven.bright = 2; driven.presence = 1.0f; driven.bass = 1.0f;
    Settings changed;
    changed.jack = 3; changed.bright = 2; changed.midBoost = true; changed.powerMaster = 0.3f; changed.supplyPercent = 100.0f;
    changed.fat = false; changed.treble = 0.1f; changed.bass = 0.9f;
    Settings silent;
    silent.master = 0.0f; silent.jack = 0;

    struct Case { Settings first, second; float level; };
    const Case cases[] = {
        { defaults, changed, 0.35f },
        { changed, defaults, 0.35f },  // mid boost off: the peak drains out
        { clean, driven, 0.6f },
        { driven, silent, 0.9f },
        { silent, clean, 0.2f },
    };

    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "case " << index++);
        const auto input = guitar (2, length, rate, c.level);

        tamborn64::AmpModel stereo;
        stereo.prepare (rate, 128, 2);
        auto both = input;
        render (stereo, both, c.first, c.second);

        ASSERT_GT (peak (both.getReadPointer (0), 0, length), 1.0e-3);
        for (int ch = 0; ch < 2; ++ch)
        {
            tamborn64::AmpModel mono;
            mono.prepare (rate, 128, 1);
            juce::AudioBuffer<float> one (1, length);
            one.copyFrom (0, 0, input, ch, 0, length);
            render (mono, one, c.first, c.second);

            int mismatches = 0, first = -1;
            for (int i = 0; i < length; ++i)
                if (std::memcmp (both.getReadPointer (ch) + i, one.getReadPointer (0) + i, sizeof (float)) != 0)
                    if (mismatches++ == 0)
                        first = i;
            EXPECT_EQ (mismatches, 0) << "channel " << ch << ", first at " << first;
        }
    }
}

#if TAMBORN64_AMP_LANES
TEST (AmpTwoLanesTests, TwoLaneCurvesEqualTheScalarCurvesBitForBit)
{
    // Every branch of the scalar curves: the series near 0, the exp form, the limit beyond 20 (and the
    // rational fits' clamps at 9.5 and 16, the shaping curve's at 1.35 and its segment edges), signed zeros,
    // infinities and NaN, each lane with a different neighbour.
    std::vector<double> inputs { 0.0, -0.0, 1.0e-300, -1.0e-300, 9.999e-4, 1.0e-3, -1.0e-3, 1.0001e-3, 19.999, 20.0,
                                 -20.0, 20.001, 16.0, -16.0, 9.5, -9.5, 9.501, 1.35, -1.35, 1.3500001, 0.0421875, -0.0421875, 700.0, 1.0e300, -1.0e300,
                                 std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN() };
    for (int i = -30000; i <= 30000; ++i)
        inputs.push_back (i * 1.0e-3 + i * 1.7e-9);
    for (int i = -2000; i <= 2000; ++i)
        inputs.push_back (i * 7.3e-7);

    using namespace tamborn64;
    int failures = 0;
    for (size_t n = 0; n < inputs.size(); ++n)
    {
        const double a = inputs[n];
        const double b = inputs[(n * 7919 + 13) % inputs.size()];
        const lanes::D2 x = lanes::d2 (a, b);

        const auto viaExp = lanes::tanhViaExp (x);
        const auto rational = lanes::tanhRational (x);
        const auto shortFit = lanes::tanhRationalShort (x);
        const auto single = lanes::tanhRational (lanes::f2 ((float) a, (float) b));
        const auto triode = lanes::tanhRationalTriode (x);
        const auto shaping = lanes::shapingCurve (x);
        const auto shortSingle = lanes::tanhRationalSingle (lanes::f2 ((float) a, (float) b));
        const bool ok = sameBits (lanes::lane0 (viaExp), tanhViaExp (a)) && sameBits (lanes::lane1 (viaExp), tanhViaExp (b))
                     && sameBits (lanes::lane0 (rational), tanhRational (a)) && sameBits (lanes::lane1 (rational), tanhRational (b))
                     && sameBits (lanes::lane0 (shortFit), tanhRationalShort (a))
                     && sameBits (lanes::lane1 (shortFit), tanhRationalShort (b))
                     && sameBits (lanes::lane0 (single), tanhRational ((float) a))
                     && sameBits (lanes::lane1 (single), tanhRational ((float) b))
                     && sameBits (lanes::lane0 (triode), tanhRationalTriode (a))
                     && sameBits (lanes::lane1 (triode), tanhRationalTriode (b))
                     && sameBits (lanes::lane0 (shaping), shaping::curve (a))
                     && sameBits (lanes::lane1 (shaping), shaping::curve (b))
                     && sameBits (lanes::lane0 (shortSingle), tanhRationalSingle ((float) a))
                     && sameBits (lanes::lane1 (shortSingle), tanhRationalSingle ((float) b));
        if (! ok && failures++ < 5)
            ADD_FAILURE() << "inputs " << a << ", " << b;
    }
    EXPECT_EQ (failures, 0);
}
#endif
