#pragma once

#include "engine/BlockTimeline.h"
#include "engine/SwellSettings.h"
#include "engine/take/TakeSwells.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

namespace qvn::engine
{
// A take's swells on the host timeline: every swell that meets a block is added to it (in "Swell
// Only" over silence), at its place. A new set of swells is offered by the take's worker and taken
// by the audio thread at the start of a block; where the block meets a swell of either set, the old
// set fades out over 40 ms under the new one. The audio thread never frees a set: it hands the one
// it let go of back, and the worker frees it.
class TakePlayer
{
public:
    TakePlayer() = default;
    ~TakePlayer();

    TakePlayer (const TakePlayer&) = delete;
    TakePlayer& operator= (const TakePlayer&) = delete;

    // --- The worker --------------------------------------------------------------------------------
    // Offers `swells` to the audio thread; gives back a set offered before that it had not taken.
    std::unique_ptr<TakeSwells> offer (std::unique_ptr<TakeSwells> swells) noexcept;
    // A set the audio thread has let go of, for its memory to be freed here; or none.
    std::unique_ptr<TakeSwells> collectRetired() noexcept;

    // --- Host thread, no block running --------------------------------------------------------------
    void prepare (double sampleRate) noexcept;
    // Nothing plays any more, and every set is freed.
    void clear() noexcept;

    // --- Audio thread -------------------------------------------------------------------------------
    // Takes an offered set (unless the last one given back is still waiting for the worker), then
    // plays.
    void play (juce::AudioBuffer<float>& block, int numOutputChannels, const BlockTimeline& timeline, Mode mode,
               float gain) noexcept;
    // Lets go of the set playing: it stops at once.
    void forget() noexcept;

    // --- Any thread ---------------------------------------------------------------------------------
    // A set is offered and not taken yet.
    bool hasOffer() const noexcept { return offered.load() != nullptr; }

private:
    void takeOffered (const BlockTimeline& timeline, int numSamples) noexcept;
    void retire (TakeSwells* set) noexcept;
    static bool meets (const TakeSwells* set, std::int64_t position, int numSamples) noexcept;
    static void add (const TakeSwells& set, juce::AudioBuffer<float>& block, int channels, std::int64_t position,
                     float gain, int fadeFrom, int fadeLength, bool fadingIn) noexcept;

    std::atomic<TakeSwells*> offered { nullptr }; // the worker offers; the audio thread takes
    std::atomic<TakeSwells*> retired { nullptr }; // the audio thread hands back; the worker frees

    // Audio thread (and host threads while no block runs).
    TakeSwells* current = nullptr;
    TakeSwells* fadingOut = nullptr;
    int fadePosition = 0, fadeLength = 0;
    double sampleRate = 48000.0;
    std::int64_t lastBlockPosition = std::numeric_limits<std::int64_t>::min();
};
} // namespace qvn::engine
