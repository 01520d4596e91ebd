// Real-time factor of the compressor and the overdrive pedal, each alone, switched on, 48 kHz stereo.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "dsp/pedals/Compressor.h"
#include "dsp/pedals/Overdrive.h"


namespace
{
// Measures the compressor and the overdrive through one shared template. Each benchmark passes a
// lambda that switches its unit on and sets its controls; runUnit then prepares the unit and hands
// bench::runBlocks a callback that processes each block in place.
constexpr double sampleRate = 48000.0;

template <typename Unit, typename Setup>
void runUnit (benchmark::State& state, Setup&& setup)
{
    const int block = (int) state.range (0);
    Unit unit;
    // Settings go in before prepare, so the unit already holds them when it is prepared, and they
    // are not sent again per block.
    setup (unit);
    unit.prepare ({ sampleRate, (juce::uint32) block, 2 });
    bench::runBlocks (state, 2, block, sampleRate, [&unit] (juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> audio (buffer);
        unit.process (juce::dsp::ProcessContextReplacing<float> (audio));
    });
}

void BM_Compressor (benchmark::State& state)
{
    runUnit<tamborn64::Compressor> (state, [] (tamborn64::Compressor& c)
    {
        c.setEnabled (true);
        c.setParameters (-24.0f, 4.0f, 10.0f, 120.0f, 6.0f);
    });
}

void BM_Overdrive (benchmark::State& state)
{
    runUnit<tamborn64::Overdrive> (state, [] (tamborn64::Overdrive& od)
    {
        od.setEnabled (true);
        od.setParameters (4.0f, 6.0f, 7.0f);
    });
}
} // namespace

// At 48 kHz the three sizes last about 1.3, 2.7 and 10.7 ms.
BENCHMARK (BM_Compressor)->ArgName ("block")->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Overdrive)->ArgName ("block")->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
