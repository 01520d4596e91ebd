#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tamborn64::ui
{
// The call-out box of the editor's pop-ups, a child of the editor. Presses anywhere in its rectangle stay
// with it, also on the transparent corners outside the arrow outline. Escape is left to the editor, which
// closes its pop-ups through its own routine: JUCE's box would hide itself and leave the editor believing
// it still open, so that the next click on its button only closed it again.
class EditorPopupCallOut : public juce::CallOutBox
{
public:
    EditorPopupCallOut (juce::Component& content, juce::Rectangle<int> anchor, juce::Component* parent);

    bool hitTest (int x, int y) override;
    bool keyPressed (const juce::KeyPress&) override;
};
} // namespace tamborn64::ui
