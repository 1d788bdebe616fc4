#pragma once

#include "engine/BlockTimeline.h"
#include "engine/SwellSettings.h"
#include "engine/render/SwellRenderer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <limits>

namespace qvn::engine
{
// The published swell, played on the host timeline so that it ends just before the word (minus
// the gap) whenever the play-head passes over it. A moved gap glides over 30 ms; a swell replaced
// while it sounds crossfades over 40 ms into the new one. Audio thread; nothing here allocates or
// waits.
class SwellPlayer
{
public:
    // Host thread, no audio block running.
    void prepare (double sampleRate, int channels, int swellSamples, double gapSeconds);

    // Host thread, no audio block running: every sample of the published swell zero, and the
    // memory they held given back.
    void dropSamples() noexcept { published.samples.clear(); }

    // Forgets the swell without touching its samples: it stops sounding at once.
    void forget() noexcept;

    // Trades `fresh` in as the published swell; `fresh` then holds the one it replaced. When the
    // play-head is inside the swell's window the new swell fades in, and true means the old one
    // fades out under it from `fresh`, which must stay as it is until isCrossfading() is false.
    bool publish (RenderedSwell& fresh, bool blockInsideWindow) noexcept;
    bool isCrossfading() const noexcept { return crossfadeFrom != nullptr; }
    void endCrossfade() noexcept { crossfadeFrom = nullptr; }

    // Installs a silent swell buffer of the right shape, for a capture put in place of the last.
    void install (SampleBuffer& silentSwell) noexcept;

    // True when [position, position + numSamples) meets the swell.
    bool meets (bool hasPosition, std::int64_t position, int numSamples, std::int64_t captureStartTL,
                double gapSeconds) const noexcept;

    // Adds the swell into `block` (or, in "Swell Only", writes it over silence) where the block
    // meets it.
    void play (juce::AudioBuffer<float>& block, int numOutputChannels, const BlockTimeline& timeline,
               std::int64_t captureStartTL, double gapSeconds, Mode mode, float gain) noexcept;

    // --- Any thread -------------------------------------------------------------------------------

    const juce::AudioBuffer<float>& samples() const noexcept { return published.samples.audio(); }
    int length() const noexcept { return publishedLength.load(); }
    int wordOnset() const noexcept { return publishedOnset.load(); }
    int wordStart() const noexcept { return publishedStart.load(); }
    int wordEnd() const noexcept { return publishedEnd.load(); }
    int generation() const noexcept { return publishedGeneration.load(); }

private:
    void announce() noexcept;

    double sampleRate = 44100.0;
    RenderedSwell published; // audio thread (and host threads while no block runs)

    // Copies of published's values for other threads, written wherever `published` is (a publish
    // or a forget); any thread reads them.
    std::atomic<int> publishedLength { 0 };
    std::atomic<int> publishedOnset { -1 };
    std::atomic<int> publishedStart { -1 };
    std::atomic<int> publishedEnd { -1 };
    std::atomic<int> publishedGeneration { 0 }; // counts publishes and forgets, for the window to redraw

    // The gap glide. Audio thread only.
    double gapCurrent = 0.0;
    double gapPrevious = 0.0;
    int gapFadePos = 0;
    int gapFadeLen = 0;

    // The crossfade after a swap: the new swell fades in while the old one, still in the
    // renderer's result slot, fades out. Audio thread only.
    int swapFadePos = 0;
    int swapFadeLen = 0;
    const RenderedSwell* crossfadeFrom = nullptr;

    // The last block's position: the same position again leaves the block as it came.
    std::int64_t lastBlockPosition = std::numeric_limits<std::int64_t>::min();
};
} // namespace qvn::engine
