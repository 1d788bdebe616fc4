/*
 * Drains JUCE's message queue from the calling test: each timed loop repeats a bounded drain with
 * short sleeps between, until a deadline passes or a condition holds.
 */
#include "MessagePump.h"

#include <juce_events/juce_events.h>

#include <thread>

// JUCE's own step of its dispatch loop. The public loop functions need modal loops, which the
// plug-in is built without.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace qvn::test
{
int dispatchPendingMessages (int maxMessages)
{
    int dispatched = 0;
    // The cap is tested first, so messages that keep posting others cannot hold the loop, and the
    // next one stays queued. Passing true makes an empty queue return instead of block.
    while (dispatched < maxMessages && juce::dispatchNextMessageOnSystemQueue (true))
        ++dispatched;
    return dispatched;
}

void runMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
    {
        dispatchPendingMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

bool runMessagesUntil (const std::function<bool()>& done, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    // Each pass drains, then checks `done`, then the deadline, so even a zero timeout gets one of
    // each.
    for (;;)
    {
        dispatchPendingMessages();
        if (done())
            return true;
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}
} // namespace qvn::test
