#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace qvn::test
{
// Lets a test hold the rebuild thread inside a render (which then holds the finished capture, so a
// hand-off waits) and count renders. Install hook() before the engine starts its thread.
struct RenderGate
{
    std::atomic<int> started { 0 };
    juce::WaitableEvent release { true };
    std::atomic<bool> holding;

    explicit RenderGate (bool holdAtFirst = true) : holding (holdAtFirst) {}

    std::function<void()> hook()
    {
        return [this]
        {
            ++started;
            if (holding)
                release.wait();
        };
    }

    void hold()
    {
        release.reset();
        holding = true;
    }

    void open()
    {
        holding = false;
        release.signal();
    }
};

// Waits, without processing anything, until `condition` holds; false after `limit`.
template <typename Condition>
bool waitFor (Condition condition, std::chrono::milliseconds limit = std::chrono::milliseconds (5000))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}
} // namespace qvn::test
