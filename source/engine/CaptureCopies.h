#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace qvn::engine
{
// A finished capture as a save holds it, and what tells two such copies apart: the buffer it came
// from and that buffer's version, its extent and its place. A save that finds the identity it
// encoded last time needs no copy.
struct CaptureIdentity
{
    enum class Source : std::int8_t
    {
        capture,  // the finished capture
        restored, // restored from a project, not installed yet
        kept      // kept through a reset, put back by the next prepare
    };

    Source source = Source::capture;
    int version = 0;
    int length = 0;
    int channels = 0;
    std::int64_t startTL = 0;
    double sampleRate = 0.0; // 0: the rate the engine runs at when it is installed

    bool operator== (const CaptureIdentity& o) const noexcept
    {
        return source == o.source && version == o.version && length == o.length && channels == o.channels
               && startTL == o.startTL && sampleRate == o.sampleRate;
    }
    bool operator!= (const CaptureIdentity& o) const noexcept { return ! operator== (o); }
};

struct CaptureCopy
{
    CaptureIdentity identity;
    juce::AudioBuffer<float> samples; // empty when the caller already holds this identity's samples
};

// A capture read back from a saved project.
struct SavedCapture
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0; // 0: the rate in use
    std::int64_t startTL = 0;
};

} // namespace qvn::engine
