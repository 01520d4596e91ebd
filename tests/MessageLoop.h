#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace testhelpers
{
// Lets the message loop run until the condition holds or the time is up; true when it held.
inline bool runMessagesUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}
} // namespace testhelpers
