#include "UiTestHelpers.h"

#include <gtest/gtest.h>

#include "editor/Tamborn64AudioProcessorEditor.h"
#include "processor/Tamborn64AudioProcessor.h"
#include "processor/UiPreferences.h"

namespace uitest
{
namespace
{
juce::MouseEvent eventFor (juce::Component& target, juce::Point<float> local, juce::Point<float> downAt,
                           juce::Time downTime, bool dragged)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), local,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &target, &target, juce::Time::getCurrentTime(), downAt, downTime, 1, dragged);
}
} // namespace

juce::Component* componentAt (juce::Component& root, juce::Point<float> point)
{
    auto* found = root.getComponentAt (point);
    return found != nullptr ? found : &root;
}

juce::Component* click (juce::Component& root, juce::Point<float> point)
{
    auto* target = componentAt (root, point);
    const auto local = target->getLocalPoint (&root, point);
    const auto now = juce::Time::getCurrentTime();
    juce::Component::SafePointer<juce::Component> safe (target);
    target->mouseDown (eventFor (*target, local, local, now, false));
    if (safe != nullptr)
        target->mouseUp (eventFor (*target, local, local, now, false));
    return safe.getComponent();
}

juce::Component* drag (juce::Component& root, juce::Point<float> from, juce::Point<float> to, int steps)
{
    auto* target = componentAt (root, from);
    const auto start = target->getLocalPoint (&root, from);
    const auto end = target->getLocalPoint (&root, to);
    const auto now = juce::Time::getCurrentTime();
    juce::Component::SafePointer<juce::Component> safe (target);
    target->mouseDown (eventFor (*target, start, start, now, false));
    for (int i = 1; i <= steps && safe != nullptr; ++i)
    {
        const auto at = start + (end - start) * ((float) i / (float) steps);
        target->mouseDrag (eventFor (*target, at, start, now, true));
    }
    if (safe != nullptr)
        target->mouseUp (eventFor (*target, end, start, now, true));
    return safe.getComponent();
}

juce::Image render (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

juce::File writeSnapshot (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ("snapshots");
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        return {};
    return file;
}

RecordingRenderer::Record RecordingRenderer::paint (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, std::max (1, component.getWidth()), std::max (1, component.getHeight()), true);
    RecordingRenderer renderer (image);
    juce::Graphics g (renderer);
    component.paint (g);
    return renderer.record;
}

void RecordingRenderer::beginTransparencyLayer (float opacity)
{
    record.layers.push_back (opacity);
    juce::LowLevelGraphicsSoftwareRenderer::beginTransparencyLayer (opacity);
}

void RecordingRenderer::addTransform (const juce::AffineTransform& t)
{
    addedStack.back() = t.followedBy (addedStack.back());
    juce::LowLevelGraphicsSoftwareRenderer::addTransform (t);
}

void RecordingRenderer::saveState()
{
    addedStack.push_back (addedStack.back());
    juce::LowLevelGraphicsSoftwareRenderer::saveState();
}

void RecordingRenderer::restoreState()
{
    if (addedStack.size() > 1)
        addedStack.pop_back();
    juce::LowLevelGraphicsSoftwareRenderer::restoreState();
}

void RecordingRenderer::drawImage (const juce::Image& image, const juce::AffineTransform& t)
{
    record.draws.push_back ({ t, addedStack.back(), getClipBounds(), image.getWidth(), image.getHeight() });
    juce::LowLevelGraphicsSoftwareRenderer::drawImage (image, t);
}

ParameterRecorder::ParameterRecorder (juce::AudioProcessor& p) : processor (p)
{
    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);
}

ParameterRecorder::~ParameterRecorder()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
}

juce::String ParameterRecorder::idOf (int index) const
{
    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]))
        return ranged->getParameterID();
    return juce::String (index);
}

void ParameterRecorder::parameterValueChanged (int index, float newValue)
{
    changes.push_back ({ idOf (index), newValue });
}

void ParameterRecorder::parameterGestureChanged (int index, bool starting)
{
    ++(starting ? gestureBegins : gestureEnds)[idOf (index)];
}

juce::StringArray ParameterRecorder::changedIds() const
{
    juce::StringArray ids;
    for (const auto& c : changes)
        ids.addIfNotAlreadyThere (c.id);
    return ids;
}

void ParameterRecorder::clear()
{
    changes.clear();
    gestureBegins.clear();
    gestureEnds.clear();
}

EditorFixture::EditorFixture (int uiScale)
{
    namespace prefs = tamborn64::prefs::UiPreferences;
    if (uiScale >= 0)
        prefs::saveUiScale (static_cast<prefs::UiScale> (uiScale));
    processor.reset (dynamic_cast<Tamborn64AudioProcessor*> (createPluginFilter()));
    editor.reset (dynamic_cast<Tamborn64AudioProcessorEditor*> (processor->createEditorIfNeeded()));
    if (editor != nullptr)
        editor->setVisible (true); // as a wrapper shows it; hit-testing finds nothing in a hidden component
}

EditorFixture::~EditorFixture()
{
    if (editor != nullptr)
        processor->editorBeingDeleted (editor.get());
    editor.reset();
    processor.reset();
}

namespace
{
// Top bar and header heights of the editor at its four widths, as the artwork's proportions give them.
struct Band
{
    int width, topBar, header;
};
constexpr Band bands[] { { 934, 63, 462 }, { 1058, 71, 523 }, { 1245, 84, 615 }, { 1556, 105, 769 } };

const Band& bandFor (const Tamborn64AudioProcessorEditor& editor)
{
    for (const auto& b : bands)
        if (b.width == editor.getWidth())
            return b;
    ADD_FAILURE() << "no known layout for an editor " << editor.getWidth() << " wide";
    return bands[2];
}
} // namespace

juce::Point<float> headerPoint (const Tamborn64AudioProcessorEditor& editor, float artX, float artY)
{
    const auto& b = bandFor (editor);
    const float s = (float) b.width / 1489.0f;
    return { artX * s, (float) b.topBar + artY * s };
}

juce::Point<float> stripPoint (const Tamborn64AudioProcessorEditor& editor, float artX, float artY)
{
    const auto& b = bandFor (editor);
    const float s = (float) b.width / 1489.0f;
    return { artX * s, (float) (b.topBar + b.header) + (artY - 736.0f) * s };
}
} // namespace uitest
