#include "editor/EditorPopupCallOut.h"

namespace tamborn64::ui
{
EditorPopupCallOut::EditorPopupCallOut (juce::Component& content, juce::Rectangle<int> anchor, juce::Component* parent)
    : juce::CallOutBox (content, anchor, parent)
{
}

bool EditorPopupCallOut::hitTest (int x, int y)
{
    return x >= 0 && x < getWidth() && y >= 0 && y < getHeight();
}

bool EditorPopupCallOut::keyPressed (const juce::KeyPress&)
{
    return false; // every key goes on to the editor
}
} // namespace tamborn64::ui
