#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace testhelpers
{
// Lets the message loop run until the condition holds or the time is up; true when it held. The bound only
// ends a wait that a working program never needs, however busy the machine.
inline bool runMessagesUntil (const std::function<bool()>& condition, int timeoutMs = 30000)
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

// Runs every message posted before the call (the queue keeps its order, so they all come before a marker
// posted now): what a check that nothing was announced needs, which no length of time can promise.
inline bool runPostedMessages()
{
    const auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { delivered->store (true); });
    return runMessagesUntil ([&] { return delivered->load(); });
}
} // namespace testhelpers
