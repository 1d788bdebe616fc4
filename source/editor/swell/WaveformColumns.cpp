/*
 * Reduces a stretch of audio to one peak per display column and keeps the result until its source
 * changes. A ColumnSpan first picks the samples and the column count; computeColumns then scans
 * them, scales the loudest column to 1 and returns the unscaled peak, which WaveformColumns stores
 * beside the columns.
 */
#include "WaveformColumns.h"

#include <cmath>

namespace qvn::swell
{
namespace
{
    int columnsFor (float areaPixels)
    {
        return juce::jlimit (32, 4096, (int) std::max (1.0f, std::round (areaPixels)));
    }
} // namespace

ColumnSpan ColumnSpan::whole (int length, float areaPixels)
{
    if (length < 1)
        return {};
    return { 0, length, columnsFor (areaPixels) };
}

// Picks the newest part of the capture: 96000 samples with a 1 s view at 48 kHz give first 48000,
// length 48000. A longer view shows everything, and at least one sample remains.
ColumnSpan ColumnSpan::of (int capturedLength, double viewSeconds, double sampleRate, float areaPixels)
{
    const auto k = (std::int64_t) capturedLength;
    if (k < 1)
        return {};

    const auto shown = viewSeconds > 0.0 ? std::llround (viewSeconds * sampleRate) : k;
    const auto first = juce::jlimit<std::int64_t> (0, k - 1, k - shown);
    return { (int) first, (int) (k - first), columnsFor (areaPixels) };
}

float computeColumns (const juce::AudioBuffer<float>& capture, const ColumnSpan& span, std::vector<float>& columns)
{
    const auto n = span.columns;
    columns.assign ((size_t) std::max (0, n), 0.0f);

    const auto channels = capture.getNumChannels();
    const auto* const* samples = capture.getArrayOfReadPointers();
    const auto end = std::min<std::int64_t> ((std::int64_t) span.first + span.length, capture.getNumSamples());
    const auto divisor = (float) std::max (1, channels);
    float loudest = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        // Integer arithmetic, in 64 bits: 30 s at 192 kHz times 1024 columns overflows an int.
        const auto from = span.first + (std::int64_t) i * span.length / n;
        // Neighbouring columns share a boundary, so no sample is skipped: 10 samples in 4 columns
        // split at 0, 2, 5, 7 and 10.
        const auto to = std::min (span.first + (std::int64_t) (i + 1) * span.length / n, end);

        float peak = 0.0f;
        for (auto s = from; s < to; ++s)
        {
            float sum = 0.0f;
            for (int ch = 0; ch < channels; ++ch)
                sum += std::abs (samples[ch][s]);
            // Averages magnitudes, so channels in opposite phase do not cancel.
            peak = std::max (peak, sum / divisor);
        }

        columns[(size_t) i] = peak;
        loudest = std::max (loudest, peak);
    }

    // The floor avoids dividing by zero; silence stays at 0.
    const auto scale = 1.0f / std::max (loudest, 0.000001f);
    for (auto& column : columns)
        column *= scale;
    return loudest;
}

const std::vector<float>& WaveformColumns::get (const juce::AudioBuffer<float>& capture, int generation,
                                                const ColumnSpan& span)
{
    // The samples are not compared, so changed audio must come with a new generation.
    const bool same =
        valid && generation == cachedGeneration && span == cachedSpan && capture.getNumChannels() == cachedChannels;
    if (! same)
    {
        peak = computeColumns (capture, span, columns);
        cachedGeneration = generation;
        cachedSpan = span;
        cachedChannels = capture.getNumChannels();
        valid = true;
        ++computeCount;
    }
    return columns;
}
} // namespace qvn::swell
