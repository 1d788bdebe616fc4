#pragma once

#include "support/PageMapping.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace qvn::engine
{
// A rendered swell held in about half the memory of its float samples, so that a take of hundreds
// of phrases keeps every swell ready to play: each run of `runLength` samples (1.3 ms at 48 kHz) of
// a channel as 16-bit steps of a scale chosen for that run, whose largest step is its loudest
// sample. Every sample stays within half a step (and a float's rounding), 2^-16 of its run's peak
// (about 96 dB under the swell where it is): the error follows the swell's own rise, so the quiet
// start of a swell is as fine as its loud end. A run whose peak is under 4e-34 (too quiet for a
// normal float step) is kept as silence.
//
// The plug-in and the command line's every-phrase mode both hold their swells this way, so what a
// take plays is, sample for sample, what the renderer writes. Each swell's steps and scales lie in
// a mapping of their own: every edit of a take makes a new set while the old plays, and the old
// set's memory goes back to the system as it is let go of.
class CompactSwell
{
public:
    static constexpr int runLength = 64;

    CompactSwell() = default;
    // `length` samples of every channel of `source` from `from` on. Not for the audio thread.
    CompactSwell (const juce::AudioBuffer<float>& source, int from, int length);

    int getNumChannels() const noexcept { return channels; }
    int getNumSamples() const noexcept { return length; }
    size_t bytes() const noexcept; // what it holds (whole pages, where it has a mapping)

    // Sample `i` of `channel`.
    float sample (int channel, int i) const noexcept;

    // Adds gain × samples [from, from + count) of `channel` to dest[0 … count). Audio thread: it
    // neither allocates nor waits.
    void addTo (float* dest, int channel, int from, int count, float gain) const noexcept;

    // Adds gain × samples [from, from + count) of `channel` to dest[0 … count), each also times a
    // ramp: rampFrom + k over rampLength (held to 0 … 1), or 1 minus it when `rampDown`. Audio thread.
    void addRampedTo (float* dest, int channel, int from, int count, float gain, int rampFrom, int rampLength,
                      bool rampDown) const noexcept;

    // Every sample as float. Not for the audio thread.
    juce::AudioBuffer<float> toBuffer() const;

private:
    template <typename Add>
    void forEachRun (int channel, int from, int count, Add&& add) const noexcept;

    const std::int16_t* stepsOf (int channel) const noexcept;
    const float* scalesOf (int channel) const noexcept;

    int channels = 0;
    int length = 0;
    // The steps, channel after channel; then a run's step, run after run, channel after channel.
    PageMapping storage;
};
} // namespace qvn::engine
