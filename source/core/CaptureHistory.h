#pragma once

#include "engine/CaptureCopies.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace qvn::core
{
class Processor;

// The word before the last Capture or Reset, so that one lost by accident comes back with its
// swell. One level: Undo trades it with the current capture, so a second Undo returns to where the
// first began. It lives with the processor, so closing and opening the window keeps it; it is not
// saved with the project. Message thread.
class CaptureHistory
{
public:
    // Before a Capture or a Reset replaces the current capture: copies it, when there is a
    // finished one, in place of what was kept.
    void keepCurrent (Processor& processor);

    bool canUndo() const noexcept { return previous.has_value(); }

    // Puts the kept capture back (its swell rendered again), keeping the current finished capture,
    // if any, in its place. `audioLock` keeps the audio thread off while buffers are traded.
    void undo (Processor& processor, const juce::CriticalSection& audioLock);

private:
    static std::optional<engine::SavedCapture> copyOf (Processor& processor);

    std::optional<engine::SavedCapture> previous;
};
} // namespace qvn::core
