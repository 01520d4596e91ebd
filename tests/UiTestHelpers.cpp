/*
 * Drives the editor and its panels in tests without a display, on two levels. The free functions
 * find a component by hit-testing and call its mouse handlers directly, while the window classes
 * give a component a peer with no native window behind it and send events through JUCE's own input
 * handling. Recorders note what a paint drew or which parameters moved. The fixture builds the
 * processor, then the editor, and takes them down in reverse; WindowedEditor puts that editor in a
 * headless window. The point functions at the end turn artwork or photo positions into the
 * coordinates the drivers expect.
 */
#include "UiTestHelpers.h"

#include <gtest/gtest.h>

#include "MessageLoop.h"

#include "editor/Tamborn64AudioProcessorEditor.h"
#include "processor/Tamborn64AudioProcessor.h"
#include "processor/UiPreferences.h"

namespace uitest
{
namespace
{
// Positions are in the target's own coordinates. The left-button modifier is set for releases too,
// since JUCE reports in mouseUp the button that was let go. Handlers called with these events
// reach the target alone, not the mouse listeners attached to it or its parents.
juce::MouseEvent eventFor (juce::Component& target, juce::Point<float> local, juce::Point<float> downAt,
                           juce::Time downTime, bool dragged, int clicks = 1)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), local,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &target, &target, juce::Time::getCurrentTime(), downAt, downTime, clicks, dragged);
}
} // namespace

juce::Component* componentAt (juce::Component& root, juce::Point<float> point)
{
    // Null when the point is outside root or root is hidden; falling back to root means callers
    // can use the result unchecked.
    auto* found = root.getComponentAt (point);
    return found != nullptr ? found : &root;
}

juce::Component* click (juce::Component& root, juce::Point<float> point)
{
    auto* target = componentAt (root, point);
    // Hit-testing works in root's coordinates, but a mouse handler expects its own component's.
    const auto local = target->getLocalPoint (&root, point);
    const auto now = juce::Time::getCurrentTime();
    // A handler may delete its own component, as a button that closes its panel can. The release
    // is then skipped and the caller gets null instead of a dangling pointer.
    juce::Component::SafePointer<juce::Component> safe (target);
    target->mouseDown (eventFor (*target, local, local, now, false));
    if (safe != nullptr)
        target->mouseUp (eventFor (*target, local, local, now, false));
    return safe.getComponent();
}

juce::Component* doubleClick (juce::Component& root, juce::Point<float> point)
{
    // Looked up once: if the first click brings another component to this point, the rest of the
    // double click still goes to the first one.
    auto* target = componentAt (root, point);
    const auto local = target->getLocalPoint (&root, point);
    const auto now = juce::Time::getCurrentTime();
    juce::Component::SafePointer<juce::Component> safe (target);
    for (int clicks = 1; clicks <= 2 && safe != nullptr; ++clicks)
    {
        target->mouseDown (eventFor (*target, local, local, now, false, clicks));
        if (safe != nullptr)
            target->mouseUp (eventFor (*target, local, local, now, false, clicks));
    }
    if (safe != nullptr)
        target->mouseDoubleClick (eventFor (*target, local, local, now, false, 2));
    return safe.getComponent();
}

juce::Component* drag (juce::Component& root, juce::Point<float> from, juce::Point<float> to, int steps)
{
    // Two points make one leg, so `steps` is the number of moves for the whole drag.
    return dragAlong (root, { from, to }, steps);
}

juce::Component* dragAlong (juce::Component& root, const std::vector<juce::Point<float>>& path, int stepsPerLeg)
{
    // A path with no points sends nothing; one with a single point sends a press and a release
    // that are not marked as dragged.
    if (path.empty())
        return nullptr;
    auto* target = componentAt (root, path.front());
    // Stays the mouse-down position of each later event, so drag distances are measured from the
    // press and not from the start of the current leg.
    const auto start = target->getLocalPoint (&root, path.front());
    const auto now = juce::Time::getCurrentTime();
    juce::Component::SafePointer<juce::Component> safe (target);
    target->mouseDown (eventFor (*target, start, start, now, false));
    auto from = start;
    for (size_t leg = 1; leg < path.size() && safe != nullptr; ++leg)
    {
        // Converted when the leg begins, so it allows for a target that moved during an earlier
        // leg.
        const auto to = target->getLocalPoint (&root, path[leg]);
        // Starts at 1 because the press already covered the starting point. With 8 steps from x =
        // 0 to x = 80 the moves land on 10, 20 and so on up to 80.
        for (int i = 1; i <= stepsPerLeg && safe != nullptr; ++i)
            target->mouseDrag (eventFor (*target, from + (to - from) * ((float) i / (float) stepsPerLeg), start, now, true));
        from = to;
    }
    if (safe != nullptr)
        target->mouseUp (eventFor (*target, from, start, now, path.size() > 1));
    return safe.getComponent();
}

juce::Image render (juce::Component& component)
{
    // Scale 1 gives one pixel per logical unit, so pixels can be checked at component coordinates.
    // Children are painted too.
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

juce::File writeSnapshot (const juce::Image& image, const juce::String& name)
{
    // Relative to the working directory, so the folder appears wherever the tests are started.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ("snapshots");
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    // FileOutputStream opens an existing file at its end; without this the new PNG would be
    // written after the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    // An invalid File tells the caller that opening or writing failed.
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        return {};
    return file;
}

RecordingRenderer::Record RecordingRenderer::paint (juce::Component& component)
{
    // JUCE images need at least one pixel each way, so a component without a size is painted on a
    // 1 x 1 image.
    juce::Image image (juce::Image::ARGB, std::max (1, component.getWidth()), std::max (1, component.getHeight()), true);
    RecordingRenderer renderer (image);
    juce::Graphics g (renderer);
    component.paint (g);
    return renderer.record;
}

void RecordingRenderer::beginTransparencyLayer (float opacity)
{
    // Noted in the order the layers open. Their ends are not noted, so the list does not tell
    // nested layers from successive ones.
    record.layers.push_back (opacity);
    juce::LowLevelGraphicsSoftwareRenderer::beginTransparencyLayer (opacity);
}

void RecordingRenderer::addTransform (const juce::AffineTransform& t)
{
    // The newest transform acts on a point first, then those added before it. After a translation
    // by 10, adding a scale of 2 takes x = 1 to 2 and then to 12. Graphics::setOrigin uses a
    // different renderer call and does not show up here.
    addedStack.back() = t.followedBy (addedStack.back());
    juce::LowLevelGraphicsSoftwareRenderer::addTransform (t);
}

void RecordingRenderer::saveState()
{
    // Starts the new state with a copy of the current transform, so whatever is added inside it
    // disappears again at restoreState.
    addedStack.push_back (addedStack.back());
    juce::LowLevelGraphicsSoftwareRenderer::saveState();
}

void RecordingRenderer::restoreState()
{
    // The bottom entry is never popped, which keeps back() valid even when restores outnumber
    // saves.
    if (addedStack.size() > 1)
        addedStack.pop_back();
    juce::LowLevelGraphicsSoftwareRenderer::restoreState();
}

void RecordingRenderer::drawImage (const juce::Image& image, const juce::AffineTransform& t)
{
    // `transform` followed by `added` gives the place on the canvas: an image drawn at scale 0.5
    // after a translation by 20 has its pixel 100 at 50 + 20 = 70.
    record.draws.push_back ({ t, addedStack.back(), getClipBounds(), image.getWidth(), image.getHeight() });
    juce::LowLevelGraphicsSoftwareRenderer::drawImage (image, t);
}

// Changes made before construction are not seen. The recorder must be destroyed before the
// processor, because its destructor walks the parameters again. Callbacks arrive on whichever
// thread made the change and nothing here locks, so change parameters on the test's own thread.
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
    // An index out of range gives null from the JUCE array, and a parameter without an ID fails
    // the cast; both are then named by their index.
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
    // Picks the map first, then counts in it. The first gesture creates the entry at zero, so an
    // ID missing from a map had no such gesture.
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
    // Saved before the processor and editor exist, so that they start with it. The `home` member
    // is already constructed here, which puts the file in the temporary HOME.
    if (uiScale >= 0)
        prefs::saveUiScale (static_cast<prefs::UiScale> (uiScale));
    processor.reset (dynamic_cast<Tamborn64AudioProcessor*> (createPluginFilter()));
    // The processor remembers this editor as its active one, but the unique_ptr owns it.
    editor.reset (dynamic_cast<Tamborn64AudioProcessorEditor*> (processor->createEditorIfNeeded()));
    if (editor != nullptr)
        editor->setVisible (true); // as a wrapper shows it; hit-testing finds nothing in a hidden component
}

EditorFixture::~EditorFixture()
{
    // Clears the processor's pointer to its active editor while the editor still exists; JUCE
    // asserts if an editor is destroyed while still registered.
    if (editor != nullptr)
        processor->editorBeingDeleted (editor.get());
    // The editor refers to its processor, so it has to go first. The temporary HOME is a member
    // declared before both and outlasts them.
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
    // Never used as a window, but showing a cursor asserts that there is one.
    void* getNativeHandle() const override { return const_cast<HeadlessPeer*> (this); }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    // Only stores the bounds; JUCE passes the component's bounds in when it goes on the desktop or
    // is moved or resized.
    void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    // A plain offset with no scaling: with the window at (100, 50), local (10, 5) is (110, 55) on
    // the screen.
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    // The point is relative to the window, hence the zero origin. The right and bottom edges are
    // outside: a width of 100 holds x from 0 to 99.
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    // False would make JUCE replace the peer with a new one.
    bool setAlwaysOnTop (bool) override { return true; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    // JUCE gives a component keyboard focus only when its peer reports being focused, so key tests
    // depend on this.
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    // Nothing is painted through this peer; tests that need pixels paint the component themselves.
    void repaint (const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

private:
    juce::Rectangle<int> bounds;
};
} // namespace

// Inside this constructor addToDesktop already reaches this class's createNewPeer, so no native
// window is made. The clock starts at the real time and then advances only with the events sent.
HeadlessWindow::HeadlessWindow (juce::Component& c) : content (c), clock (juce::Time::currentTimeMillis())
{
    setSize (std::max (1, c.getWidth()), std::max (1, c.getHeight()));
    addAndMakeVisible (content);
    // With the content at the origin, a point in the content's coordinates is the same point in
    // the window's.
    content.setTopLeftPosition (0, 0);
    addToDesktop (0);
    setVisible (true);
}

HeadlessWindow::~HeadlessWindow()
{
    // JUCE's mouse sources outlive this window, so a pointer still held is released here and
    // cannot carry a drag into the next test.
    for (auto& [index, pointer] : pointers)
        if (pointer.down)
        {
            // send looks up an index the map already holds, so nothing is inserted during the
            // loop.
            pointer.down = false;
            send (index);
        }
    // Also shared by the whole process, and it may still hold the button of the last event.
    juce::ModifierKeys::currentModifiers = {};
    // Counts down because each removal shifts the later children. The content is only detached;
    // the caller still owns it.
    for (int i = getNumChildComponents(); --i >= 0;)
        removeChildComponent (i);
    removeFromDesktop();
}

juce::ComponentPeer* HeadlessWindow::createNewPeer (int styleFlags, void*)
{
    // JUCE takes ownership and deletes the peer when the component leaves the desktop.
    return new HeadlessPeer (*this, styleFlags);
}

void HeadlessWindow::childBoundsChanged (juce::Component* child)
{
    // Other children added to the window do not change its size.
    if (child == &content)
        setSize (std::max (1, content.getWidth()), std::max (1, content.getHeight()));
}

// Delivers the pointer's stored state. JUCE works out whether it is a move, press, drag or release
// from how the buttons differ from the previous event, so callers update the pointer first. A new
// index starts released at the origin.
void HeadlessWindow::send (int index)
{
    const auto& pointer = pointers[index];
    // A synthetic 20 ms per event keeps timing independent of how fast the test runs.
    clock += 20;
    const auto mods = pointer.down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
    // The global modifiers follow the mouse alone, so a finger going down or up does not disturb a
    // mouse button being held.
    if (index == 0)
        juce::ModifierKeys::currentModifiers = mods;
    // Touch indexes start at 0: pointer 1 is touch 0, pointer 2 is touch 1.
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
    // The mouse arrives with its button up, so the component under it is entered before it is
    // pressed. For a finger this just stores the position.
    moveTo (point, index);
    pointers[index].down = true;
    send (index);
}

void HeadlessWindow::release (int index)
{
    // The release happens at the last position given to moveTo or press.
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
    // Uses the mouse. With 4 steps from 0 to 100 it moves to 25, 50, 75 and 100, then releases
    // there.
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

// The last argument keeps the base constructor from going on the desktop: during it createNewPeer
// would still be the base version and would ask for a native window.
StandaloneWindow::StandaloneWindow (juce::Component& content)
    : juce::DocumentWindow ("Tamborn 64", juce::Colours::black, juce::DocumentWindow::allButtons, false)
{
    setDropShadowEnabled (false); // shadows are windows of their own
    setUsingNativeTitleBar (false);
    // True sizes the window to fit the content plus its title bar and borders.
    setContentNonOwned (&content, true);
    addToDesktop();
    setVisible (true);
}

StandaloneWindow::~StandaloneWindow()
{
    // Detaches the content without deleting it, since the caller owns it.
    clearContentComponent();
    removeFromDesktop();
}

juce::ComponentPeer* StandaloneWindow::createNewPeer (int styleFlags, void*)
{
    return new HeadlessPeer (*this, styleFlags);
}

void StandaloneWindow::click (juce::Point<float> point)
{
    const auto source = juce::MouseInputSource::InputSourceType::mouse;
    // Real time, unlike HeadlessWindow's clock, so two calls in quick succession at one point can
    // count as a double click.
    const auto time = juce::Time::currentTimeMillis();
    const juce::ModifierKeys down (juce::ModifierKeys::leftButtonModifier);
    juce::ModifierKeys::currentModifiers = down;
    if (auto* peer = getPeer())
        peer->handleMouseEvent (source, point, down, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time);
    juce::ModifierKeys::currentModifiers = {};
    // Asked for again because handling the press may have removed the window from the desktop.
    if (auto* peer = getPeer())
        peer->handleMouseEvent (source, point, {}, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time + 20);
}

// The base class has built the editor before `window` takes a reference to it, and `window` is
// destroyed before the base deletes the editor.
WindowedEditor::WindowedEditor (int uiScale) : EditorFixture (uiScale), window (*editor) {}

juce::Point<float> WindowedEditor::pointOn (juce::Component& c) const
{
    // Editor coordinates serve as window coordinates, because the editor sits at the window's
    // origin.
    return editor->getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat();
}

juce::Point<float> WindowedEditor::slidersButton() const { return editor->slidersButtonArea().toFloat().getCentre(); }
juce::Point<float> WindowedEditor::gearButton() const { return editor->gearButtonArea().toFloat().getCentre(); }

juce::Component* WindowedEditor::shownPanel (int which) const
{
    return editor->getShownPopupPanel (static_cast<Tamborn64AudioProcessorEditor::Popup> (which));
}

juce::Component* WindowedEditor::openPopup (int which)
{
    // The panel button that leads on from the first pop-up of each button: MORE... and Open Studio.
    auto clickThrough = [this] (int from, int to, auto isButton) -> juce::Component* {
        // Opens the first pop-up by the same route, so asking for 1 opens 0 and asking for 3 opens
        // 2 on the way.
        auto* panel = openPopup (from);
        if (panel == nullptr)
            return nullptr;
        // Looks at direct children of the panel only; a button inside a nested component is not
        // found.
        for (auto* child : panel->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && isButton (*button))
            {
                window.click (pointOn (*button));
                // The step to the next panel is posted, so messages have to run before it shows.
                testhelpers::runMessagesUntil ([&] { return shownPanel (to) != nullptr; });
                return shownPanel (to);
            }
        return nullptr;
    };
    if (which == 1)
        return clickThrough (0, 1, [] (juce::TextButton& b) { return b.getButtonText() == "MORE..."; });
    if (which == 3)
        return clickThrough (2, 3, [] (juce::TextButton& b) { return b.getComponentID() == "SettingsStudioButton"; });
    // A panel already shown is returned without another click on its button.
    if (shownPanel (which) == nullptr)
        window.click (which == 0 ? slidersButton() : gearButton());
    return shownPanel (which);
}

ScopedDisplay::ScopedDisplay (juce::Rectangle<int> area)
{
    // JUCE hands out the display list as const, so the cast is what allows replacing it.
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    saved = displays.displays;
    juce::Displays::Display display {};
    display.isMain = true;
    // User area equal to total area means no space is reserved for task bars or docks.
    display.totalArea = display.userArea = area;
    display.scale = 1.0;
    display.dpi = 96.0;
    displays.displays = { display };
}

ScopedDisplay::~ScopedDisplay()
{
    // Puts the whole saved list back, so nested scopes must end in reverse order.
    const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()).displays = saved;
}

// Each child is checked before its own descendants, and root itself is not checked.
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

namespace
{
// Top bar and header heights of the editor at its four widths, as the artwork's proportions give them.
struct Band
{
    // All in editor pixels; the strip begins at topBar + header.
    int width, topBar, header;
};
// The header is 736 artwork units scaled by width / 1489 and rounded: 1245 * 736 / 1489 = 615.4,
// so 615.
constexpr Band bands[] { { 934, 63, 462 }, { 1058, 71, 523 }, { 1245, 84, 615 }, { 1556, 105, 769 } };

const Band& bandFor (const Tamborn64AudioProcessorEditor& editor)
{
    for (const auto& b : bands)
        if (b.width == editor.getWidth())
            return b;
    // Marks the test as failed but lets it run on, with the 1245-wide layout as a stand-by.
    ADD_FAILURE() << "no known layout for an editor " << editor.getWidth() << " wide";
    return bands[2];
}
} // namespace

// At width 1245 the scale is 0.836, so artwork point (100, 200) lies at (83.6, 84 + 167.2 =
// 251.2).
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
    // Uses the rounded header height and not 736 * s, so row 736 falls exactly on the strip's
    // first pixel row. At width 1245, artwork row 800 lies at 699 + 64 * 0.836 = 752.5.
    return { artX * s, (float) (b.topBar + b.header) + (artY - 736.0f) * s };
}

juce::Point<float> pedalboardPoint (int panelWidth, float photoX, float photoY)
{
    const double s = panelWidth / 1489.0;
    const double artLeft = 39.0 * s, artWidth = 1412.5 * s;
    // Rounded to whole pixels: at width 1489 the art is 1412.5 wide and 508.8 high, which becomes
    // 509.
    const double artHeight = std::floor (artWidth * 536.0 / 1488.0354 + 0.5);
    const double x = photoX, y = photoY;
    // The board's edges at this photo row; they spread towards the bottom. Row 212 runs from 21.9
    // to 1509.9, row 748 from 7.0 to 1520.9, and both are stretched to the same art width.
    const double left = 27.82 - 0.02788 * y, right = 1505.62 + 0.0204 * y;
    // The row's board span stretched onto the art width; rows 212..748 onto the art height.
    return { (float) (artLeft + (x - left) / (right - left) * artWidth), (float) ((y - 212.0) * artHeight / 536.0) };
}

juce::Point<float> pedalPoint (const Tamborn64AudioProcessorEditor& editor, float photoX, float photoY)
{
    const auto& b = bandFor (editor);
    // The pedalboard starts where the strip does, below the top bar and header.
    return pedalboardPoint (b.width, photoX, photoY).translated (0.0f, (float) (b.topBar + b.header));
}
} // namespace uitest
