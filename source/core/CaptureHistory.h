#pragma once

#include "engine/CaptureCopies.h"
#include "engine/TakeCopies.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace qvn::core
{
class Processor;

// The word or take before the last Capture or Reset, so that one lost by accident comes back with
// its swell. One level: Undo trades it with the current word or take, so a second Undo returns to
// where the first began. It lives with the processor, so closing and opening the window keeps it; it is not
// saved with the project. Message thread.
class CaptureHistory
{
public:
    // Before a Capture or a Reset that may replace the current capture: copies it, when there is
    // a finished one. The copy becomes the word to go back to only once the engine has really
    // replaced the capture (an arm just after a capture ended is refused), so a press that changed
    // nothing never pushes out the word kept before.
    void keepCurrent (Processor& processor);

    bool canUndo (Processor& processor);

    // Whether the running capture was armed over a word, so a cancel has one to give back.
    bool capturingOverAWord (Processor& processor);

    // Puts the kept capture back (its swell rendered again), keeping the current finished capture,
    // if any, in its place. `audioLock` keeps the audio thread off while buffers are traded.
    void undo (Processor& processor, const juce::CriticalSection& audioLock);

private:
    // A word, a take, or nothing.
    struct Held
    {
        std::optional<engine::SavedCapture> word;
        std::optional<engine::SavedTake> take;

        bool has() const noexcept { return word.has_value() || take.has_value(); }
    };

    static Held copyOf (Processor& processor);
    void settle (Processor& processor);

    Held previous;
    // A press's copy, with the capture generation it was made at, until the engine moves on.
    Held pending;
    int pendingGeneration = 0;
    bool pressPending = false;  // a press waits for the engine to replace the capture
    bool replacedAWord = false; // the last settled press replaced a word or a take
};
} // namespace qvn::core
