#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "TestHelpers.h"

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class Tamborn64AudioProcessor;
class Tamborn64AudioProcessorEditor;

namespace juce
{
// Lets test failures show the lists of parameter IDs.
inline void PrintTo (const StringArray& ids, std::ostream* os) { *os << "{ " << ids.joinIntoString (", ") << " }"; }
} // namespace juce

// Headless drivers for the editor and its panels: controls are found where the artwork has them, with
// getComponentAt, and sent mouse events as the framework would deliver them.
namespace uitest
{
// The deepest visible component at a point of root's coordinates (root itself when nothing else is there).
juce::Component* componentAt (juce::Component& root, juce::Point<float> point);

// A press and release at one point of root's coordinates, without movement.
juce::Component* click (juce::Component& root, juce::Point<float> point);

// A press at `from`, moves in `steps` equal steps to `to`, a release there; all in root's coordinates and
// delivered to the component found at `from`, as the framework does while the button is held.
juce::Component* drag (juce::Component& root, juce::Point<float> from, juce::Point<float> to, int steps = 8);

// The same along a path: a press at its first point, moves in `stepsPerLeg` equal steps along each leg,
// a release at its last point.
juce::Component* dragAlong (juce::Component& root, const std::vector<juce::Point<float>>& path, int stepsPerLeg = 8);

// Two clicks at one point as the framework delivers a double click: the second press and release count two
// clicks, then the double click itself.
juce::Component* doubleClick (juce::Component& root, juce::Point<float> point);

// The first descendant of the given type, depth first; null when there is none.
template <typename Type>
Type* findChild (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;
        if (auto* deeper = findChild<Type> (*child))
            return deeper;
    }
    return nullptr;
}

// Climbs from a component to the first parent (or itself) of the given type.
template <typename Type>
Type* ownerOf (juce::Component* component)
{
    for (; component != nullptr; component = component->getParentComponent())
        if (auto* found = dynamic_cast<Type*> (component))
            return found;
    return nullptr;
}

juce::Image render (juce::Component& component);

// Writes a snapshot for a person to look at, into the build's "snapshots" folder; returns the file.
juce::File writeSnapshot (const juce::Image& image, const juce::String& name);

// The software renderer, noting the transparency layers, added transforms and image draws of a paint.
class RecordingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit RecordingRenderer (const juce::Image& target) : juce::LowLevelGraphicsSoftwareRenderer (target) {}

    struct Draw
    {
        juce::AffineTransform transform; // image to the context's user space, as drawImage received it
        juce::AffineTransform added;     // what addTransform calls had added when the image was drawn
        juce::Rectangle<int> clip;       // in user space
        int imageWidth, imageHeight;
    };
    struct Record
    {
        std::vector<float> layers;
        std::vector<Draw> draws;
    };

    // Calls the component's own paint (not its children's) on a transparent image of its size.
    static Record paint (juce::Component&);

    void beginTransparencyLayer (float opacity) override;
    void addTransform (const juce::AffineTransform&) override;
    void saveState() override;
    void restoreState() override;
    void drawImage (const juce::Image&, const juce::AffineTransform&) override;

    Record record;

private:
    std::vector<juce::AffineTransform> addedStack { juce::AffineTransform() };
};

// What the processor's parameters did while it was watched: every value change in order, and the gestures.
class ParameterRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterRecorder (juce::AudioProcessor&);
    ~ParameterRecorder() override;

    struct Change
    {
        juce::String id;
        float value; // normalised
    };
    std::vector<Change> changes;
    std::map<juce::String, int> gestureBegins, gestureEnds;

    // IDs that changed value, without repeats, in the order they first changed.
    juce::StringArray changedIds() const;
    void clear();

private:
    void parameterValueChanged (int index, float newValue) override;
    void parameterGestureChanged (int index, bool starting) override;
    juce::String idOf (int index) const;

    juce::AudioProcessor& processor;
};

// A processor and its editor as a wrapper makes them, in a temporary HOME whose preferences file holds
// the given scale (none written for -1). The editor is deleted as the wrappers delete it.
class EditorFixture
{
public:
    explicit EditorFixture (int uiScale = -1);
    ~EditorFixture();

    testhelpers::TemporaryHome home;
    std::unique_ptr<Tamborn64AudioProcessor> processor;
    std::unique_ptr<Tamborn64AudioProcessorEditor> editor;
};

// A desktop window without a display: its peer hands mouse and key events to the framework, which delivers
// them as it does for a real window (hit-testing, mouse capture while a button is held, enter and exit,
// listeners of nested components, keyboard focus and key propagation up the parents). The content is shown
// at the window's origin and the window follows its size; it stays owned by the caller.
class HeadlessWindow : public juce::Component
{
public:
    explicit HeadlessWindow (juce::Component& content);
    ~HeadlessWindow() override;

    // Pointer 0 is the mouse, pointers 1.. are fingers (touch indexes 0..), so two controls can be held at once.
    void moveTo (juce::Point<float> point, int pointer = 0);
    void press (juce::Point<float> point, int pointer = 0);
    void release (int pointer = 0);
    void click (juce::Point<float> point, int pointer = 0);
    void drag (juce::Point<float> from, juce::Point<float> to, int steps = 8);
    // Through the focused component and its parents, as a key from the system; true when it was used.
    bool key (const juce::KeyPress&);

    void childBoundsChanged (juce::Component*) override;

private:
    juce::ComponentPeer* createNewPeer (int styleFlags, void* nativeWindow) override;
    void send (int pointer);

    struct Pointer
    {
        juce::Point<float> position;
        bool down = false;
    };
    juce::Component& content;
    std::map<int, Pointer> pointers;
    juce::int64 clock;
};

// What the standalone puts on screen: the framework's document window, with its own title bar and frame,
// holding the content, on a peer like HeadlessWindow's. Its close requests are counted, not acted on.
class StandaloneWindow : public juce::DocumentWindow
{
public:
    explicit StandaloneWindow (juce::Component& content);
    ~StandaloneWindow() override;

    // A press and release of the mouse at a point of the window, through its peer.
    void click (juce::Point<float> point);
    void closeButtonPressed() override { ++closeRequests; }

    int closeRequests = 0;

private:
    juce::ComponentPeer* createNewPeer (int styleFlags, void* nativeWindow) override;
};

// An editor in a headless window, as a user meets its pop-ups: each opened by clicks on the top bar's
// buttons and on the panels' own buttons, posted moves included.
class WindowedEditor : public EditorFixture
{
public:
    explicit WindowedEditor (int uiScale = 2);

    // 0 gain, 1 global controls, 2 settings, 3 studio (the editor's Popup order); null when it did not open.
    juce::Component* openPopup (int which);
    juce::Component* shownPanel (int which) const;
    juce::Point<float> pointOn (juce::Component&) const; // a component's centre, in the window
    juce::Point<float> slidersButton() const;
    juce::Point<float> gearButton() const;

    HeadlessWindow window;
};

// A display for the framework's pop-up menus, which need one even when they open inside a parent component.
class ScopedDisplay
{
public:
    explicit ScopedDisplay (juce::Rectangle<int> area);
    ~ScopedDisplay();

private:
    juce::Array<juce::Displays::Display> saved;
};

// The descendant carrying the component property "tb64TestName" with this value; null when there is none.
juce::Component* findByTestName (juce::Component& root, const juce::String& name);

// Where a point of a panel's artwork lies in the editor at its current width: header and strip in units
// of the 1489-wide amplifier front (the strip's rows start at 736).
juce::Point<float> headerPoint (const Tamborn64AudioProcessorEditor&, float artX, float artY);
juce::Point<float> stripPoint (const Tamborn64AudioProcessorEditor&, float artX, float artY);

// Where a pixel of the pedalboard photograph lies in a panel of the given width, through the board's
// keystone correction (worked in double, apart from the panel's own arithmetic), and in the editor
// showing the pedalboard page.
juce::Point<float> pedalboardPoint (int panelWidth, float photoX, float photoY);
juce::Point<float> pedalPoint (const Tamborn64AudioProcessorEditor&, float photoX, float photoY);
} // namespace uitest
