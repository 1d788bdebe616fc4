#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace qvn::test
{
// A millisecond counter that only moves when a test moves it.
struct ManualClock
{
    static inline std::atomic<juce::uint32> nowMs { 1000 };
    static juce::uint32 read() { return nowMs.load(); }
    static void advance (juce::uint32 ms) { nowMs += ms; }
};
} // namespace qvn::test
