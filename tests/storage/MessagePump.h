#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// The plug-in is built without modal loops, so MessageManager::runDispatchLoopUntil
// is missing; tests drive the queue through the platform's dispatch step instead.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace ostrelo::kv::test
{
/** Dispatches messages on this (the message) thread until done() or the time-out.
    Returns done(). */
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (!done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    }
    return true;
}

inline void pumpFor (int milliseconds)
{
    pumpUntil ([] { return false; }, milliseconds);
}

/** Dispatches until nothing is pending, so every message posted before the
    call (and whatever those post in turn) has been handled, however slow the
    machine. The bound only guards against a queue that never empties.
    Returns false if it was reached. */
inline bool pumpUntilIdle (int timeoutMs = 30000)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (juce::dispatchNextMessageOnSystemQueue (true))
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
    return true;
}
} // namespace ostrelo::kv::test
