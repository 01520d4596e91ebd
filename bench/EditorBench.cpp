// The editor's own costs, on the message thread: building it and painting it once, and one tick of the
// amp header's and the top bar's 41 ms timers with the repaint each asks for. Reported as milliseconds per iteration; the
// artwork is decoded once per process, before the timed iterations.
#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/Tamborn64AudioProcessorEditor.h"
#include "editor/TopBarComponent.h"
#include "panels/AmpHeaderComponent.h"
#include "panels/AmpKnobsComponent.h"
#include "panels/CabinetPanel.h"
#include "panels/PedalsPanel.h"
#include "processor/Tamborn64AudioProcessor.h"
#include "processor/UiPreferences.h"

#include <cstdlib>

namespace
{
// The editor opens at the scale in the preferences file: a private HOME holds the one asked for.
struct BenchHome
{
    explicit BenchHome (int scale)
    {
        if (const char* h = std::getenv ("HOME"))
            previous = h;
        folder = juce::File::createTempFile ("tamborn64-bench-home");
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        tamborn64::prefs::UiPreferences::saveUiScale (static_cast<tamborn64::prefs::UiPreferences::UiScale> (scale));
    }
    ~BenchHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }
    juce::String previous;
    juce::File folder;
};

void paintOnce (juce::Component& component, juce::Image& target)
{
    juce::Graphics g (target);
    component.paintEntireComponent (g, true);
}

template <typename Panel>
Panel* childOfType (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* panel = dynamic_cast<Panel*> (child))
            return panel;
    return nullptr;
}

// One tick of a panel's 41 ms timer with the repaint it asks for, which covers the whole panel.
template <typename Panel>
void tickRepeatedly (benchmark::State& state, Panel& panel)
{
    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    paintOnce (panel, image);
    for (auto _ : state)
    {
        panel.timerCallback();
        paintOnce (panel, image);
    }
}

void BM_EditorBuildAndPaint (benchmark::State& state)
{
    BenchHome home ((int) state.range (0));
    Tamborn64AudioProcessor processor;
    processor.setCurrentProgram (0);
    std::unique_ptr<juce::AudioProcessorEditor> warm (processor.createEditor());
    juce::Image image (juce::Image::ARGB, warm->getWidth(), warm->getHeight(), true);
    paintOnce (*warm, image);
    processor.editorBeingDeleted (warm.get());
    warm.reset();

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        paintOnce (*editor, image);
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }
}

void BM_AmpHeaderTick (benchmark::State& state)
{
    BenchHome home ((int) state.range (0));
    Tamborn64AudioProcessor processor;
    processor.setCurrentProgram (0);
    processor.setParameterPlainValue ("tunerEnabled", 1.0f);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    tickRepeatedly (state, *childOfType<tamborn64::ui::AmpHeaderComponent> (*editor));
    processor.editorBeingDeleted (editor.get());
}

// The top bar's tick: the program follow-up and the meters' ballistics, then the whole bar repainted, with
// the meters showing a guitar's level.
void BM_TopBarTick (benchmark::State& state)
{
    BenchHome home ((int) state.range (0));
    Tamborn64AudioProcessor processor;
    processor.setCurrentProgram (0);
    processor.setRateAndBufferSizeDetails (48000.0, 480);
    processor.prepareToPlay (48000.0, 480);
    juce::AudioBuffer<float> block (2, 480);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 480; ++i)
            block.setSample (ch, i, 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * i / 48000.0));
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    tickRepeatedly (state, *childOfType<tamborn64::ui::TopBarComponent> (*editor));
    processor.editorBeingDeleted (editor.get());
}
} // namespace

// Arguments: the UI scale, 0..3 for 75, 85, 100 and 125 %.
BENCHMARK (BM_EditorBuildAndPaint)->ArgName ("scale")->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_AmpHeaderTick)->ArgName ("scale")->Arg (2)->Arg (3)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TopBarTick)->ArgName ("scale")->Arg (2)->Arg (3)->Unit (benchmark::kMillisecond);

namespace
{
// One repaint of a page panel, as a knob drag asks for on every value change.
template <typename Panel>
void paintPanelRepeatedly (benchmark::State& state, tamborn64::ui::Page page)
{
    BenchHome home ((int) state.range (0));
    Tamborn64AudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    if (auto* ours = dynamic_cast<Tamborn64AudioProcessorEditor*> (editor.get()))
        ours->setPage (page);
    auto* panel = childOfType<Panel> (*editor);
    juce::Image image (juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
    paintOnce (*panel, image);
    for (auto _ : state)
        paintOnce (*panel, image);
    processor.editorBeingDeleted (editor.get());
}

void BM_AmpStripPaint (benchmark::State& state)
{
    paintPanelRepeatedly<tamborn64::ui::AmpKnobsComponent> (state, tamborn64::ui::Page::amp);
}

void BM_PedalboardPaint (benchmark::State& state)
{
    paintPanelRepeatedly<tamborn64::ui::PedalsPanel> (state, tamborn64::ui::Page::pedalboard);
}

void BM_CabinetPagePaint (benchmark::State& state)
{
    paintPanelRepeatedly<tamborn64::ui::CabinetPanel> (state, tamborn64::ui::Page::cabinet);
}
} // namespace

BENCHMARK (BM_AmpStripPaint)->ArgName ("scale")->Arg (2)->Arg (3)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PedalboardPaint)->ArgName ("scale")->Arg (2)->Arg (3)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CabinetPagePaint)->ArgName ("scale")->Arg (2)->Arg (3)->Unit (benchmark::kMillisecond);
