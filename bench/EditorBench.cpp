// What the editor costs the message thread: one 41 ms tick of the top bar (program follow-up, meter
// ballistics) with the repaint it asks for, painted into an image as a window would.
#include <juce_gui_basics/juce_gui_basics.h>

#include "BenchSupport.h"
#include "editor/EditorLayout.h"
#include "editor/TopBarComponent.h"
#include "processor/Tamborn64AudioProcessor.h"

namespace
{
void BM_TopBarTick (benchmark::State& state)
{
    const int percent = (int) state.range (0);
    const int width = (int) std::round (percent * 1245.0 / 100.0);
    const int height = tamborn64::ui::layout::topBarHeight (width);

    Tamborn64AudioProcessor processor;
    processor.setCurrentProgram (0);
    processor.setRateAndBufferSizeDetails (48000.0, 480);
    processor.prepareToPlay (48000.0, 480);
    juce::MidiBuffer midi;
    auto signal = bench::guitarLikeSecond (2, 48000.0);
    juce::AudioBuffer<float> block (2, 480);
    block.copyFrom (0, 0, signal, 0, 0, 480);
    block.copyFrom (1, 0, signal, 1, 0, 480);
    processor.processBlock (block, midi); // the meters show a level, partly lit

    tamborn64::ui::TopBarComponent topBar (processor, {}, {}); // reads the presets folder once, outside the timing
    topBar.stopTimer(); // ticked by hand below
    topBar.setBounds (0, 0, width, height);
    juce::Image image (juce::Image::ARGB, width, height, true);

    const double cpuStart = bench::threadCpuSeconds();
    for (auto _ : state)
    {
        topBar.timerCallback();
        juce::Graphics g (image);
        topBar.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (width / 2, height / 2));
    }
    const double perTick = (bench::threadCpuSeconds() - cpuStart) / (double) std::max<juce::int64> (1, state.iterations());
    state.counters["cpu_ms_per_tick"] = perTick * 1000.0;
    state.counters["share_of_41ms"] = perTick / 0.041; // of one core, at the timer's rate
}
} // namespace

BENCHMARK (BM_TopBarTick)->ArgNames ({ "percent" })->Arg (100)->Arg (125)->Unit (benchmark::kMicrosecond);
