/*
 * Carries samples from one writing thread to one reading thread through a ring, with positions
 * that keep counting up and are folded into a slot by the remainder of the capacity. The writer
 * copies samples first and then publishes `written`; the reader copies them out and then publishes
 * `readPosition`, which gives the room back. A new take is announced through the `takes` counter,
 * on which the reader jumps to `takeStart` and then follows `written` until `takeEnd` is set.
 */
#include "TakeTape.h"

#include <algorithm>
#include <cmath>

namespace qvn::engine
{
void TakeTape::prepare (int channels, double sampleRate, double seconds)
{
    ring.setSize (std::max (1, channels), std::max (1, (int) std::ceil (seconds * sampleRate)));
    ring.clear();
    channelsOfRing.assign (ring.getArrayOfWritePointers(), ring.getArrayOfWritePointers() + ring.getNumChannels());
    written = 0;
    takeStart = 0;
    takeEnd = notEnded;
    readPosition = 0;
    droppedSamples = 0;
    // `takes` is not reset here, so the reader catches up with it: a take begun before this call
    // is not reported as new.
    takesSeen = takes.load();
    endReported = true;
}

void TakeTape::release()
{
    ring.setSize (0, 0);
    channelsOfRing.clear();
}

void TakeTape::beginTake() noexcept
{
    const auto now = written.load (std::memory_order_relaxed);
    takeStart.store (now, std::memory_order_relaxed);
    takeEnd.store (notEnded, std::memory_order_relaxed);
    droppedSamples.store (0, std::memory_order_relaxed);
    // Released last, so a reader that sees the new count also sees this take's start and its
    // cleared end.
    takes.fetch_add (1, std::memory_order_release);
}

int TakeTape::write (const float* const* channels, int numChannels, int numSamples, bool dropWhatDoesNotFit) noexcept
{
    const int capacity = ring.getNumSamples();
    if (numChannels <= 0 || capacity <= 0)
        return 0;
    const auto at = written.load (std::memory_order_relaxed);
    // With capacity 1000, `at` 1900 and the reader at 1300, 400 are free: of a block of 512, 100
    // go to slot 900, 300 to slot 0, and 112 are left over.
    const auto free = capacity - (at - readPosition.load (std::memory_order_acquire));
    const int n = (int) std::clamp<std::int64_t> (free, 0, numSamples);
    for (int done = 0; done < n;)
    {
        const int slot = (int) ((at + done) % capacity);
        const int run = std::min (n - done, capacity - slot);
        for (size_t ch = 0; ch < channelsOfRing.size(); ++ch)
            juce::FloatVectorOperations::copy (channelsOfRing[ch] + slot,
                                               channels[std::min ((int) ch, numChannels - 1)] + done, run);
        done += run;
    }
    written.store (at + n, std::memory_order_release);
    if (n < numSamples && dropWhatDoesNotFit)
        droppedSamples.fetch_add (numSamples - n, std::memory_order_relaxed);
    return n;
}

void TakeTape::endTake() noexcept
{
    takeEnd.store (written.load (std::memory_order_relaxed), std::memory_order_release);
}

TakeTape::Reading TakeTape::read (juce::AudioBuffer<float>& dest, int maxSamples) noexcept
{
    Reading reading;
    const int takesNow = takes.load (std::memory_order_acquire);
    if (takesNow != takesSeen)
    {
        // A take begun since: what came before it is no one's.
        takesSeen = takesNow;
        readPosition.store (takeStart.load (std::memory_order_relaxed), std::memory_order_release);
        reading.newTake = true;
        endReported = false;
    }
    if (endReported)
        return reading;

    const auto end = takeEnd.load (std::memory_order_acquire);
    const auto available = (end == notEnded ? written.load (std::memory_order_acquire) : end);
    const auto from = readPosition.load (std::memory_order_relaxed);
    const int capacity = ring.getNumSamples();
    const int n = (int) std::clamp<std::int64_t> (available - from, 0, std::min (maxSamples, dest.getNumSamples()));
    for (int done = 0; done < n;)
    {
        const int slot = (int) ((from + done) % capacity);
        const int run = std::min (n - done, capacity - slot);
        for (int ch = 0; ch < dest.getNumChannels(); ++ch)
            dest.copyFrom (ch, done, channelsOfRing[(size_t) std::min (ch, ring.getNumChannels() - 1)] + slot, run);
        done += run;
    }
    // Published after the copy, since the writer may overwrite these slots from here on.
    readPosition.store (from + n, std::memory_order_release);
    reading.samples = n;
    // If the samples had all been read before the end was marked, this reading has `ended` set and
    // 0 samples.
    if (end != notEnded && from + n >= end)
    {
        reading.ended = true;
        endReported = true;
    }
    return reading;
}
} // namespace qvn::engine
