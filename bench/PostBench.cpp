// Real-time factor of the post-chain units alone: tone match, post EQ and slapback, 48 kHz stereo.
#include <benchmark/benchmark.h>

#include "dsp/PostEq.h"
#include "dsp/Slapback.h"
#include "dsp/ToneMatch.h"

#include <cmath>

namespace
{
constexpr double benchRate = 48000.0;

// The right channel carries the left at 0.9 of its level, so the two differ in level but not in
// shape. The fixed seed repeats the same noise in every process.
juce::AudioBuffer<float> makeSource()
{
    const int length = (int) benchRate;
    juce::AudioBuffer<float> source (2, length);
    juce::Random random (4321);
    for (int i = 0; i < length; ++i)
    {
        const auto v = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 196.0 * i / benchRate)
                     + 0.05f * (random.nextFloat() - 0.5f);
        source.setSample (0, i, v);
        source.setSample (1, i, 0.9f * v);
    }
    return source;
}

// Feeds one second of source block by block through process(), then reports CPU time over audio time.
template <typename Process>
void runUnit (benchmark::State& state, int block, Process&& process)
{
    // Built on the first call and then kept, one copy per instantiation of this template. The
    // library may call a benchmark several times while it looks for an iteration count, and the
    // later calls skip the generation. It is const, since the loop only reads from it.
    static const auto source = makeSource();
    juce::AudioBuffer<float> buffer (2, block);
    int position = 0;
    for (auto _ : state)
    {
        // With 512 samples a block, position stops at 47616, because 48128 would overrun the 48000
        // samples; the next block starts again at 0.
        if (position + block > source.getNumSamples())
            position = 0;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, position, block);
        position += block;
        // A view on buffer, not a copy: the unit overwrites the samples in place, which is why
        // they are refilled before each call.
        juce::dsp::AudioBlock<float> audio (buffer);
        process (juce::dsp::ProcessContextReplacing<float> (audio));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    const double audioSeconds = (double) state.iterations() * block / benchRate;
    // The library divides the audio seconds by its measured CPU seconds and then inverts the
    // result: 2 s of audio in 0.1 s of CPU is a rate of 20, reported as 0.05.
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ToneMatch (benchmark::State& state)
{
    const int block = (int) state.range (0);
    tamborn64::ToneMatch unit;
    // The second benchmark argument is a percentage, so 100 becomes 1.0 and 50 becomes 0.5. It is
    // set before prepare, outside the timed loop.
    unit.setAmount ((float) state.range (1) / 100.0f);
    unit.prepare ({ benchRate, (juce::uint32) block, 2 });
    runUnit (state, block, [&unit] (const auto& context) { unit.process (context); });
}

void BM_PostEq (benchmark::State& state)
{
    const int block = (int) state.range (0);
    tamborn64::PostEq unit;
    unit.setEnabled (true);
    unit.setHighPassHz (60.0f);
    unit.setLowMidDb (-4.0f);
    unit.setAttackDb (5.0f);
    unit.setShelfDb (3.0f);
    // Unlike the other two units here, this one is prepared with the rate alone, without a block
    // size or channel count.
    unit.prepare (benchRate);
    runUnit (state, block, [&unit] (const auto& context) { unit.process (context); });
}

void BM_Slapback (benchmark::State& state)
{
    const int block = (int) state.range (0);
    tamborn64::Slapback unit;
    unit.setEnabled (true);
    unit.setTimeMs (65.0f);
    unit.setMix (0.3f);
    unit.setFeedback (0.2f);
    unit.prepare ({ benchRate, (juce::uint32) block, 2 });
    // Capturing by reference is enough, as runUnit has finished with the lambda before unit goes
    // out of scope.
    runUnit (state, block, [&unit] (const auto& context) { unit.process (context); });
}
} // namespace

// Three block sizes times two amounts give six runs.
BENCHMARK (BM_ToneMatch)->ArgNames ({ "block", "amount" })->ArgsProduct ({ { 64, 128, 512 }, { 100, 50 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PostEq)->ArgName ("block")->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Slapback)->ArgName ("block")->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
