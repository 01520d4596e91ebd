// The editor's own costs, on the message thread: building it and painting it once, and one tick of the
// amp header's 41 ms timer with the repaint it asks for. Reported as milliseconds per iteration; the
// artwork is decoded once per process, before the timed iterations.
#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/Tamborn64AudioProcessorEditor.h"
#include "panels/AmpHeaderComponent.h"
#include "panels/AmpKnobsComponent.h"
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
    auto* header = [&]() -> tamborn64::ui::AmpHeaderComponent*
    {
        for (auto* child : editor->getChildren())
            if (auto* h = dynamic_cast<tamborn64::ui::AmpHeaderComponent*> (child))
                return h;
        return nullptr;
    }();
    juce::Image image (juce::Image::ARGB, header->getWidth(), header->getHeight(), true);
    paintOnce (*header, image);

    for (auto _ : state)
    {
        header->timerCallback();
        paintOnce (*header, image); // the tick repaints the whole header
    }
    processor.editorBeingDeleted (editor.get());
}
} // namespace

// Arguments: the UI scale, 0..3 for 75, 85, 100 and 125 %.
BENCHMARK (BM_EditorBuildAndPaint)->ArgName ("scale")->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_AmpHeaderTick)->ArgName ("scale")->Arg (2)->Arg (3)->Unit (benchmark::kMillisecond);

namespace
{
// One repaint of the amp knob strip, as a knob drag asks for on every value change.
void BM_AmpStripPaint (benchmark::State& state)
{
    BenchHome home ((int) state.range (0));
    Tamborn64AudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    juce::Component* strip = nullptr;
    for (auto* child : editor->getChildren())
        if (dynamic_cast<tamborn64::ui::AmpKnobsComponent*> (child) != nullptr)
            strip = child;
    juce::Image image (juce::Image::ARGB, strip->getWidth(), strip->getHeight(), true);
    paintOnce (*strip, image);
    for (auto _ : state)
        paintOnce (*strip, image);
    processor.editorBeingDeleted (editor.get());
}
} // namespace

BENCHMARK (BM_AmpStripPaint)->ArgName ("scale")->Arg (2)->Arg (3)->Unit (benchmark::kMillisecond);
