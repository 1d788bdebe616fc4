#pragma once

// Lets messages posted to the message thread (async updates, timers' callbacks) run inside a test.
namespace qvn::test
{
// Dispatches what is queued now, at most `maxMessages` of it; returns how many ran.
int dispatchPendingMessages (int maxMessages = 1000);

// Lets the message thread run for a while: messages, timers and repaints go on as in a host.
void runMessagesFor (int milliseconds);
} // namespace qvn::test
