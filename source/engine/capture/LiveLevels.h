#pragma once

#include "engine/EngineStatus.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

namespace qvn::engine
{
// The running capture's level as it arrives, so the window can draw the input while it records:
// the loudest sample of any channel in each bin of `binSeconds` of the capture. The audio thread
// writes bins as it records; any thread reads the finished ones, without a lock and without
// touching the capture buffer the audio thread is writing.
class LiveLevels
{
public:
    static constexpr double binSeconds = liveLevelSeconds;

    LiveLevels();

    // Host thread, no audio block running. The bins are made once, for the longest capture at any
    // rate, so a window reading them while the host prepares again never meets freed memory.
    void prepare (double sampleRate);

    // Audio thread: the capture's samples [from, to) were just written. A bin is started afresh
    // when its first sample is written, so a capture that starts over needs no clearing.
    void add (const juce::AudioBuffer<float>& capture, int from, int to) noexcept;

    // Any thread: copies bins [first, first + count) of the `recorded` samples so far, as far as
    // they are complete, into `dest`; returns how many were copied.
    int read (int recorded, int first, float* dest, int count) const noexcept;

    int samplesPerBin() const noexcept { return binLength.load(); }

private:
    const int numBins;
    std::unique_ptr<std::atomic<float>[]> bins; // audio thread writes (prepare clears); any thread reads
    std::atomic<int> binLength { 1 };           // prepare writes; the audio thread and readers read
};
} // namespace qvn::engine
