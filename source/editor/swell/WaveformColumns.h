#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace qvn::swell
{
// Which samples of a capture the word area shows, in how many columns.
struct ColumnSpan
{
    int first = 0;   // first sample shown
    int length = 0;  // samples shown, from `first` up to the capture's end
    int columns = 0; // one per physical pixel of the area, 32 … 4096

    // The last `viewSeconds` of a capture of `capturedLength` samples, over an area `areaPixels`
    // physical pixels wide. Nothing to show (length 0) without samples.
    static ColumnSpan of (int capturedLength, double viewSeconds, double sampleRate, float areaPixels);

    // All of `length` samples over `areaPixels` physical pixels.
    static ColumnSpan whole (int length, float areaPixels);

    bool operator== (const ColumnSpan& other) const noexcept
    {
        return first == other.first && length == other.length && columns == other.columns;
    }
};

// The waveform's columns: each the loudest channel-averaged magnitude over its samples, all scaled
// so the loudest column is 1. Reads at most the buffer's own sample count. Returns the loudest
// column's magnitude before the scaling.
float computeColumns (const juce::AudioBuffer<float>& capture, const ColumnSpan& span, std::vector<float>& columns);

// The columns of the last capture drawn, kept until the capture, the shown window or the column
// count changes: the view repaints 15 times a second, and a capture holds up to 30 s of audio.
class WaveformColumns
{
public:
    // `generation` changes whenever the buffer gets other audio (the engine's capture generation).
    const std::vector<float>& get (const juce::AudioBuffer<float>& capture, int generation, const ColumnSpan& span);

    // The columns last returned.
    const std::vector<float>& last() const noexcept { return columns; }

    // The loudest of them before scaling: what 1 stands for.
    float loudest() const noexcept { return peak; }

    // How often the columns were computed; for tests of the cache.
    int computations() const noexcept { return computeCount; }

private:
    std::vector<float> columns;
    float peak = 0.0f;
    int cachedGeneration = 0;
    ColumnSpan cachedSpan;
    int cachedChannels = 0;
    bool valid = false;
    int computeCount = 0;
};
} // namespace qvn::swell
