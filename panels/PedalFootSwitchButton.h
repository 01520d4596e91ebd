#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tamborn64::ui
{
// A footswitch over the pedalboard photograph. Tells its owner when a click, not a host change, switched
// it on, so the owner can act on the player's own stomp only.
class PedalFootSwitchButton : public juce::TextButton
{
public:
    ~PedalFootSwitchButton() override;

    void mouseUp (const juce::MouseEvent&) override;

    std::function<void()> onSwitchedOn;
};
} // namespace tamborn64::ui
