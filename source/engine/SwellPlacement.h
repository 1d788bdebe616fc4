#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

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

// Timeline arithmetic that stops at the ends of the 64-bit range instead of overflowing: a host
// may report a play-head anywhere in it.
inline std::int64_t saturatingAdd (std::int64_t a, std::int64_t b) noexcept
{
    std::int64_t sum;
    if (! __builtin_add_overflow (a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

inline std::int64_t saturatingSub (std::int64_t a, std::int64_t b) noexcept
{
    std::int64_t difference;
    if (! __builtin_sub_overflow (a, b, &difference))
        return difference;
    return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

inline std::int64_t gapSamples (double gapSeconds, double sampleRate) noexcept
{
    const double samples = gapSeconds * sampleRate;
    return std::isfinite (samples) && std::abs (samples) < 1.0e15 ? std::llround (samples) : 0;
}

// Where a swell must end: `gap` samples before the word, which starts `wordStart` samples into a
// capture recorded from timeline position `captureStartTL`.
inline std::int64_t swellEnd (std::int64_t captureStartTL, int wordStart, std::int64_t gap) noexcept
{
    return saturatingSub (saturatingAdd (captureStartTL, wordStart), gap);
}

inline SwellPlacement placeSwell (std::int64_t captureStartTL, int wordStart, int swellLength,
                                  std::int64_t gap) noexcept
{
    const auto end = swellEnd (captureStartTL, wordStart, gap);
    return { saturatingSub (end, swellLength), end };
}
} // namespace qvn::engine
