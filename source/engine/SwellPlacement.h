#pragma once

#include <cmath>
#include <cstdint>

// Where the swell lies on the host timeline: it ends the gap before the word, so that it rises into
// it. The one home of that rule; playback, the render, the export, the status line and the window
// all place the swell through it. Positions are samples at the engine's rate.
namespace qvn::engine
{
struct SwellPlacement
{
    std::int64_t start; // the swell's first sample on the timeline
    std::int64_t end;   // one past its last sample

    bool contains (std::int64_t position) const noexcept { return start <= position && position < end; }
};

inline std::int64_t gapSamples (double gapSeconds, double sampleRate) noexcept
{
    return std::llround (gapSeconds * sampleRate);
}

// Where a swell must end: `gap` samples before the word, which starts `wordStart` samples into a
// capture recorded from timeline position `captureStartTL`.
inline std::int64_t swellEnd (std::int64_t captureStartTL, int wordStart, std::int64_t gap) noexcept
{
    return captureStartTL + wordStart - gap;
}

inline SwellPlacement placeSwell (std::int64_t captureStartTL, int wordStart, int swellLength,
                                  std::int64_t gap) noexcept
{
    const auto end = swellEnd (captureStartTL, wordStart, gap);
    return { end - swellLength, end };
}
} // namespace qvn::engine
