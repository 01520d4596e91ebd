#include "panels/PedalFootSwitchButton.h"

namespace tamborn64::ui
{
PedalFootSwitchButton::~PedalFootSwitchButton()
{
    onSwitchedOn = nullptr;
}

void PedalFootSwitchButton::mouseUp (const juce::MouseEvent& e)
{
    const bool wasOn = getToggleState();
    juce::Component::SafePointer<PedalFootSwitchButton> self (this);
    juce::TextButton::mouseUp (e); // toggles on a click; the attachment writes the parameter
    if (self == nullptr)
        return;
    if (! wasOn && getToggleState() && onSwitchedOn)
        onSwitchedOn();
}
} // namespace tamborn64::ui
