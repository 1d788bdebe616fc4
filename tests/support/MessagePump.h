#pragma once

#include <functional>

// Lets messages posted to the message thread (async updates, timers' callbacks) run inside a test.
namespace qvn::test
{
// Dispatches what is queued now, at most `maxMessages` of it; returns how many ran.
int dispatchPendingMessages (int maxMessages = 1000);

// Lets the message thread run for a while: messages, timers and repaints go on as in a host.
void runMessagesFor (int milliseconds);

// Lets the message thread run until `done` holds or `timeoutMilliseconds` pass; true if it held.
// For what the framework delivers later (a click, a dialog's answer) on a busy machine.
bool runMessagesUntil (const std::function<bool()>& done, int timeoutMilliseconds = 2000);
} // namespace qvn::test
