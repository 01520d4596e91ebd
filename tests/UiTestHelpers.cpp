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
// Everything a window needs from the system, answered without one: it is never minimised, always focused,
// and contains exactly its bounds.
class HeadlessPeer : public juce::ComponentPeer
{
public:
    HeadlessPeer (juce::Component& component, int styleFlags) : juce::ComponentPeer (component, styleFlags) {}

    using juce::ComponentPeer::globalToLocal;
    using juce::ComponentPeer::localToGlobal;
    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return true; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    void repaint (const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

private:
    juce::Rectangle<int> bounds;
};
} // namespace

HeadlessWindow::HeadlessWindow (juce::Component& c) : content (c), clock (juce::Time::currentTimeMillis())
{
    setSize (std::max (1, c.getWidth()), std::max (1, c.getHeight()));
    addAndMakeVisible (content);
    content.setTopLeftPosition (0, 0);
    addToDesktop (0);
    setVisible (true);
}

HeadlessWindow::~HeadlessWindow()
{
    for (auto& [index, pointer] : pointers)
        if (pointer.down)
        {
            pointer.down = false;
            send (index);
        }
    juce::ModifierKeys::currentModifiers = {};
    for (int i = getNumChildComponents(); --i >= 0;)
        removeChildComponent (i);
    removeFromDesktop();
}

juce::ComponentPeer* HeadlessWindow::createNewPeer (int styleFlags, void*)
{
    return new HeadlessPeer (*this, styleFlags);
}

void HeadlessWindow::childBoundsChanged (juce::Component* child)
{
    if (child == &content)
        setSize (std::max (1, content.getWidth()), std::max (1, content.getHeight()));
}

void HeadlessWindow::send (int index)
{
    const auto& pointer = pointers[index];
    clock += 20;
    const auto mods = pointer.down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
    if (index == 0)
        juce::ModifierKeys::currentModifiers = mods;
    if (auto* peer = getPeer())
        peer->handleMouseEvent (index == 0 ? juce::MouseInputSource::InputSourceType::mouse
                                           : juce::MouseInputSource::InputSourceType::touch,
                                pointer.position, mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, clock, {}, std::max (0, index - 1));
}

void HeadlessWindow::moveTo (juce::Point<float> point, int index)
{
    auto& pointer = pointers[index];
    pointer.position = point;
    if (index == 0 || pointer.down) // a finger off the glass is nowhere
        send (index);
}

void HeadlessWindow::press (juce::Point<float> point, int index)
{
    clock += 1000; // never a double click
    moveTo (point, index);
    pointers[index].down = true;
    send (index);
}

void HeadlessWindow::release (int index)
{
    pointers[index].down = false;
    send (index);
}

void HeadlessWindow::click (juce::Point<float> point, int index)
{
    press (point, index);
    release (index);
}

void HeadlessWindow::drag (juce::Point<float> from, juce::Point<float> to, int steps)
{
    press (from);
    for (int i = 1; i <= steps; ++i)
        moveTo (from + (to - from) * ((float) i / (float) steps));
    release();
}

bool HeadlessWindow::key (const juce::KeyPress& keyPress)
{
    auto* peer = getPeer();
    return peer != nullptr && peer->handleKeyPress (keyPress);
}

ScopedDisplay::ScopedDisplay (juce::Rectangle<int> area)
{
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    saved = displays.displays;
    juce::Displays::Display display {};
    display.isMain = true;
    display.totalArea = display.userArea = area;
    display.scale = 1.0;
    display.dpi = 96.0;
    displays.displays = { display };
}

ScopedDisplay::~ScopedDisplay()
{
    const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()).displays = saved;
}

juce::Component* findByTestName (juce::Component& root, const juce::String& name)
{
    for (auto* child : root.getChildren())
    {
        if (child->getProperties()["tb64TestName"].toString() == name)
            return child;
        if (auto* deeper = findByTestName (*child, name))
            return deeper;
    }
    return nullptr;
}

bool dispatchUntil (const std::function<bool()>& condition, int limitMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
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
