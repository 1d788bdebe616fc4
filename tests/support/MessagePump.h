#pragma once

// Lets messages posted to the message thread (async updates, timers' callbacks) run inside a test.
namespace qvn::test
{
// Dispatches what is queued now, at most `maxMessages` of it; returns how many ran.
int dispatchPendingMessages (int maxMessages = 1000);
} // namespace qvn::test
