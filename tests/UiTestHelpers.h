#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "TestHelpers.h"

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

// Where a point of a panel's artwork lies in the editor at its current width: header and strip in units
// of the 1489-wide amplifier front (the strip's rows start at 736).
juce::Point<float> headerPoint (const Tamborn64AudioProcessorEditor&, float artX, float artY);
juce::Point<float> stripPoint (const Tamborn64AudioProcessorEditor&, float artX, float artY);
} // namespace uitest
