#pragma once

#include "engine/SwellAndWord.h"

#include <atomic>

// Plays the mix (the swell, and the word unless "Swell Only") once through the output, mixed
// over whatever passes through, whether the host's transport runs or not. The audio thread drives
// it and reads only buffers that already exist; an ending is a short fade, never a cut.
namespace qvn::engine
{
class SwellPreview
{
public:
    enum class Request
    {
        none,
        start,
        stop
    };

    // Editor writes; the audio thread takes it when it can act on it.
    std::atomic<Request> request { Request::none };

    // Published for the window: samples played so far, or -1 while nothing plays (a fading
    // preview still plays), and the length of the mix being played. Audio thread writes; editor reads.
    std::atomic<int> position { -1 };
    std::atomic<int> length { 0 };

    // --- Audio thread (or while no audio block runs) ---------------------------------------------

    bool isPlaying() const noexcept { return state != State::idle; }
    bool isFadingOut() const noexcept { return state == State::fadingOut; }

    // Starts the mix from its first sample; `fadeSamples` is the length of any later fade-out.
    void start (const SwellAndWord& mix, bool withWord, int fadeSamples) noexcept;

    // Ends a playing preview with the fade; one already fading goes on as it is.
    void fadeOut() noexcept;

    // Ends at once, for a host call that replaces the buffers while no audio block runs.
    void stopNow() noexcept;

    // Adds the next block of the mix to channels 0 … channels - 1 of `block`.
    void play (juce::AudioBuffer<float>& block, int channels, const juce::AudioBuffer<float>& capture,
               const juce::AudioBuffer<float>& swell, float swellGain) noexcept;

private:
    enum class State
    {
        idle,
        playing,
        fadingOut
    };

    State state = State::idle;
    SwellAndWord mix;
    bool withWord = true;
    int played = 0; // mix samples played
    int fadeLength = 1;
    int fadeLeft = 0; // samples of the fade still to play
};
} // namespace qvn::engine
