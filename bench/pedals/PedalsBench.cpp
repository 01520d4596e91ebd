// Real-time factor of each pedal alone: CPU time over the audio time it renders (48 kHz stereo).
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "dsp/pedals/Echo.h"
#include "dsp/pedals/Flanger.h"
#include "dsp/pedals/Phaser.h"
#include "dsp/pedals/SixBandEq.h"


namespace
{
// Runs four pedals through one benchmark template, with the overloaded configure choosing each
// pedal's settings by its type. The pedal is prepared, configured once, then configured again
// before every block.
constexpr double sampleRate = 48000.0;

void configure (tamborn64::Phaser& p) { p.setAmount (0.32023406f); }
void configure (tamborn64::Flanger& f) { f.setParameters (0.18f, 0.4f, 0.22f, 0.5f, 2.6f); }
void configure (tamborn64::SixBandEq& e) { e.setGains ({ -2.2f, 0.5f, 4.0f, 2.5f, 2.1f, -3.7f }); }
void configure (tamborn64::Echo& e) { e.setParameters (290.0f, 0.21428572f, 0.12f); }

// A new pedal's configure overload must stand above this template: it lives in this unnamed
// namespace, while argument-dependent lookup at instantiation searches only the pedal's own
// namespace.
template <typename Pedal>
void BM_Pedal (benchmark::State& state)
{
    const int block = (int) state.range (0);
    Pedal pedal;
    pedal.prepare ({ sampleRate, (juce::uint32) block, 2 });
    configure (pedal);

    bench::runBlocks (state, 2, block, sampleRate, [&pedal] (juce::AudioBuffer<float>& buffer)
    {
        // The values are the same each time, so this adds the cost of a settings call without
        // moving any control.
        configure (pedal); // the per-block pull
        juce::dsp::AudioBlock<float> audio (buffer);
        pedal.process (juce::dsp::ProcessContextReplacing<float> (audio));
    });
}
} // namespace

BENCHMARK_TEMPLATE (BM_Pedal, tamborn64::Phaser)->ArgName ("block")->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (BM_Pedal, tamborn64::Flanger)->ArgName ("block")->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (BM_Pedal, tamborn64::SixBandEq)->ArgName ("block")->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (BM_Pedal, tamborn64::Echo)->ArgName ("block")->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
