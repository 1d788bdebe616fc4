#pragma once

#include "engine/support/SampleBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <optional>

namespace qvn::engine
{
// What an installed capture must be shaped like: set by prepare, stable until the next one.
struct InstallShape
{
    double sampleRate = 0.0;
    int channels = 0, captureSamples = 0, swellSamples = 0;

    bool operator== (const InstallShape& o) const noexcept
    {
        return sampleRate == o.sampleRate && channels == o.channels && captureSamples == o.captureSamples
               && swellSamples == o.swellSamples;
    }
};

// A capture made ready to install, on any thread but the audio thread: converted to the engine's
// rate and laid out in buffers of the engine's shapes, so that installing it only trades buffers.
struct ReadyCapture
{
    InstallShape shape;
    SampleBuffer capture, snapshot, silentSwell;
    int length = 0;
    std::int64_t startTL = 0;

    // None when there is nothing to install or no memory for it. A `sourceRate` of 0 means the
    // engine's own rate: no conversion.
    static std::optional<ReadyCapture> make (const InstallShape& shape, const juce::AudioBuffer<float>& source,
                                             int sourceLength, double sourceRate, std::int64_t sourceStartTL);
};

// The captures that outlive the engine's buffers: the last finished one, kept so that a prepare
// (which clears every buffer) puts it back and a save can hold it; and one restored from a saved
// project before the engine could take it, installed by the next prepare.
//
// Host threads, and the audio thread at a hand-off (keep) or a clear (forget).
class KeptCapture
{
public:
    // Keeps a kept capture of `channels` channels at any rate (the next install converts it), with
    // room for `captureSamples`; forgets one of another channel count.
    void prepare (int channels, int captureSamples);

    // The finished capture of `generation`, recorded at `sampleRate`, is the kept one. While
    // `stillOnlyInSnapshot`, its samples lie in the renderer's snapshot; makeCopy copies them
    // before anything could lose them.
    void keep (int length, std::int64_t startTL, double sampleRate, int generation, bool stillOnlyInSnapshot) noexcept;
    bool copyPending() const noexcept { return pendingCopy.load(); }
    void makeCopy (const juce::AudioBuffer<float>& snapshot);
    void forget() noexcept;

    bool has() const noexcept { return valid && keptLength > 0; }
    int length() const noexcept { return keptLength; }
    int generation() const noexcept { return keptGeneration; }
    std::int64_t startTL() const noexcept { return keptStartTL; }
    double sampleRate() const noexcept { return keptRate; }
    const juce::AudioBuffer<float>& samples() const noexcept { return kept.audio(); }

    // --- A capture restored from a project ---------------------------------------------------------

    // Holds `samples` (at `sampleRate`; 0 means the engine's) until it can be installed.
    void holdRestored (juce::AudioBuffer<float>& samples, double sampleRate, std::int64_t startTL) noexcept;
    void dropRestored() noexcept;
    void releaseRestoredMemory(); // once nothing waits to be installed; allocates, so never under a lock
    bool hasRestored() const noexcept { return restorePending && restoreLength > 0; }
    bool restoredIsPending() const noexcept { return restorePending; }
    std::optional<ReadyCapture> readyRestored (const InstallShape& shape) const;
    const juce::AudioBuffer<float>& restoredSamples() const noexcept { return restored; }
    int restoredLength() const noexcept { return restoreLength; }
    double restoredSampleRate() const noexcept { return restoreRate; }
    std::int64_t restoredStartTL() const noexcept { return restoreStartTL; }

private:
    SampleBuffer kept;
    int keptLength = 0;
    std::int64_t keptStartTL = 0;
    double keptRate = 0.0;  // the rate it was recorded at: a prepare at another rate converts it
    int keptGeneration = 0; // the capture generation the kept copy was made at
    bool valid = false;
    // The kept capture still lies only in the snapshot: `kept` is filled when a reset or a prepare
    // would lose it. The hand-off sets it (with the fields above) just after trading the snapshot,
    // outside the snapshot's claim; a clear, a reset or a prepare clears it. A save reads it, and
    // the fields above, under both claims, and only once the recorder no longer holds a finished
    // capture: after a reset or a prepare, while no block runs. While the recorder holds one, a
    // save takes that instead, so a hand-off writing here never meets a save reading here.
    std::atomic<bool> pendingCopy { false };

    juce::AudioBuffer<float> restored;
    int restoreLength = 0;
    double restoreRate = 0.0;
    std::int64_t restoreStartTL = 0;
    bool restorePending = false;
};
} // namespace qvn::engine
