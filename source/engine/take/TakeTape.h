#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace qvn::engine
{
// The samples of a take on their way from the audio thread, which records them, to the take's
// worker, which listens to them: a ring with one writer and one reader, and no lock. The audio
// thread marks where a take begins and ends; the worker reads each take from its beginning to its
// end. What the worker has not read when the ring is full is never overwritten: the audio thread
// drops what does not fit and counts it (a worker held up for seconds).
class TakeTape
{
public:
    // Host thread, neither side running: room for `seconds` of `channels` channels.
    void prepare (int channels, double sampleRate, double seconds);
    // Host thread, neither side running: the memory given back.
    void release();

    // --- Audio thread: never allocates or waits ------------------------------------------------------
    void beginTake() noexcept;
    // Appends `numSamples` of each of the tape's channels (a channel the block lacks repeats its
    // last), as many as fit; returns how many. What does not fit is dropped and counted, unless the
    // caller will offer it again (an offline pass, which may wait for the worker).
    int write (const float* const* channels, int numChannels, int numSamples, bool dropWhatDoesNotFit = true) noexcept;
    void endTake() noexcept;
    // Prepared with room for anything: a write can place samples.
    bool isOpen() const noexcept { return ring.getNumSamples() > 0; }

    // --- The worker ---------------------------------------------------------------------------------
    struct Reading
    {
        int samples = 0;      // copied into the destination
        bool newTake = false; // a take began since the last read: these samples are its first
        bool ended = false;   // the take ended with these samples
    };
    Reading read (juce::AudioBuffer<float>& dest, int maxSamples) noexcept;

    // --- Any thread ---------------------------------------------------------------------------------
    // Samples dropped from the take recording now, or from the last one.
    std::int64_t dropped() const noexcept { return droppedSamples.load(); }

private:
    static constexpr std::int64_t notEnded = -1;

    juce::AudioBuffer<float> ring;
    // The ring's channels, taken once at prepare: the two sides reach the samples only through
    // these, since the ring's own accessors also set or read its silence flag, which both sides
    // would then share.
    std::vector<float*> channelsOfRing;
    // The audio thread writes these; the worker reads them.
    std::atomic<std::int64_t> written { 0 };
    std::atomic<std::int64_t> takeStart { 0 };
    std::atomic<std::int64_t> takeEnd { notEnded };
    std::atomic<int> takes { 0 }; // counts beginTake calls; written last, read first
    // The worker writes it; the audio thread reads it to know what it may not overwrite.
    std::atomic<std::int64_t> readPosition { 0 };
    // The worker's own.
    int takesSeen = 0;
    bool endReported = true;
    // The audio thread writes it; anyone reads it.
    std::atomic<std::int64_t> droppedSamples { 0 };
};
} // namespace qvn::engine
