#pragma once

#include "PageMapping.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>

namespace qvn::engine
{
// Multichannel samples in a page-aligned anonymous mapping of their own, for the engine's large
// buffers (captures, swells, the response). Freeing them gives the memory back to the system
// whatever the C library's heap would do with it, and no page is touched until it is written: a
// buffer made at a new rate holds nothing resident, and clearing one drops the pages that were
// written instead of writing zeros over every page. So an instance holds memory in proportion to
// what it has recorded or rendered, however often the host changes the rate.
//
// Making, resizing and clearing are system calls: never on the audio thread. Reading and writing
// samples, and trading two buffers (swap), are fine there; the first write to a page after it was
// made or cleared costs a minor page fault (a small page: huge pages are declined, so a fault
// never zeroes megabytes), which is why only a release clears the buffers a capture writes.
class SampleBuffer
{
public:
    SampleBuffer() noexcept;
    ~SampleBuffer();

    SampleBuffer (SampleBuffer&& other) noexcept;
    SampleBuffer& operator= (SampleBuffer&& other) noexcept;
    SampleBuffer (const SampleBuffer&) = delete;
    SampleBuffer& operator= (const SampleBuffer&) = delete;
    friend void swap (SampleBuffer& a, SampleBuffer& b) noexcept { a.swapWith (b); }

    // A buffer holding a copy of `source`.
    static SampleBuffer copyOf (const juce::AudioBuffer<float>& source);

    // Makes it `channels` × `samples`: mapped anew, every sample zero, when the shape differs; as
    // it was (pages and samples) when it does not, since its owner knows what it has written.
    // Throws std::bad_alloc when the system has no room.
    void ensureSize (int channels, int samples);
    // Makes it hold at least `channels` × `samples`: mapped anew, every sample zero, only when it
    // holds fewer; otherwise as it was. For work arrays reused by calls of many lengths. As with
    // ensureSize, a shape of no channels or no samples holds nothing.
    void ensureAtLeast (int channels, int samples);
    // Grown as ensureAtLeast grows it, a JUCE buffer of exactly `channels` × `samples` that refers
    // to its first samples (nothing is allocated for it): room reused by calls of many lengths.
    juce::AudioBuffer<float> region (int channels, int samples);
    // As ensureSize, but keeping the first `keep` samples of every channel that stays.
    void resizeKeeping (int channels, int samples, int keep);
    // Every sample zero again, and nothing resident.
    void clear() noexcept;

    // The samples, as a JUCE buffer that refers to the mapping (its silence flag means nothing).
    juce::AudioBuffer<float>& audio() noexcept { return view; }
    const juce::AudioBuffer<float>& audio() const noexcept { return view; }

    int getNumChannels() const noexcept { return view.getNumChannels(); }
    int getNumSamples() const noexcept { return view.getNumSamples(); }
    const float* getReadPointer (int channel, int sample = 0) const noexcept
    {
        return view.getReadPointer (channel, sample);
    }
    float* getWritePointer (int channel, int sample = 0) noexcept { return view.getWritePointer (channel, sample); }

private:
    void map (int channels, int samples);
    void unmap() noexcept;
    void swapWith (SampleBuffer& other) noexcept;

    PageMapping pages;
    juce::AudioBuffer<float> view;
};
} // namespace qvn::engine
