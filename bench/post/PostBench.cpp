// Real-time factor of the post-chain units alone: tone match, post EQ and slapback, 48 kHz stereo.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "dsp/post/PostEq.h"
#include "dsp/post/Slapback.h"
#include "dsp/post/ToneMatch.h"


namespace
{
// Measures the tone match, post EQ and slapback units, each at fixed settings. Every benchmark
// configures its unit, prepares it and passes a lambda to runUnit, which wraps each buffer in a
// replacing context so that input and output share the same memory.
constexpr double benchRate = 48000.0;

// Feeds the test signal block by block through process().
template <typename Process>
void runUnit (benchmark::State& state, int block, Process&& process)
{
    // Capturing process by reference avoids a copy; the callable belongs to the caller and lives
    // until this call returns.
    bench::runBlocks (state, 2, block, benchRate, [&process] (juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> audio (buffer);
        process (juce::dsp::ProcessContextReplacing<float> (audio));
    });
}

void BM_ToneMatch (benchmark::State& state)
{
    const int block = (int) state.range (0);
    tamborn64::ToneMatch unit;
    // Benchmark arguments are integers, so the amount travels as a percentage: 100 becomes 1.0 and
    // 50 becomes 0.5.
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
    // Unlike the other two units, this one is prepared with the sample rate alone, so block size
    // reaches it only through the blocks it processes.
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
    runUnit (state, block, [&unit] (const auto& context) { unit.process (context); });
}
} // namespace

// The product of three block sizes and two amounts gives six runs; the list order must match range
// (0) and range (1) above.
BENCHMARK (BM_ToneMatch)->ArgNames ({ "block", "amount" })->ArgsProduct ({ { 64, 128, 512 }, { 100, 50 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PostEq)->ArgName ("block")->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Slapback)->ArgName ("block")->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
