#pragma once

#include "engine/EngineStatus.h"

#include <vector>

namespace qvn::core
{
class EngineAccess;
}

namespace qvn::swell
{
// A running capture drawn as it arrives, from the engine's level bins: a page of `pageSeconds`
// across the word area, filled from the left. A full page moves on by half a page, so most ticks
// add a few columns at its right end and only those are drawn again.
class LiveWaveform
{
public:
    static constexpr double pageSeconds = 4.0;
    static constexpr int binsPerPage = (int) (pageSeconds / engine::liveLevelSeconds + 0.5);

    // What a `follow` changed: nothing, the bins [first, last) of the page, or the whole page.
    struct Change
    {
        bool wholePage = false;
        int first = 0, last = 0;

        bool any() const noexcept { return wholePage || last > first; }
    };

    // Takes the bins recorded since the last call. A new capture, or one that started over, begins
    // a new page; outside a recording nothing is kept.
    Change follow (core::EngineAccess& engine, const engine::Status& status);

    // The page's bins from its left edge, as far as recorded.
    const std::vector<float>& page() const noexcept { return bins; }

    // The height of a bin's column, 0 … 1: the square root of its level, so a quiet input still
    // shows that it reaches the plug-in.
    static float heightOf (float level) noexcept;

private:
    std::vector<float> bins;  // the page, left to right
    int pageStart = 0;        // the capture's bin at the page's left edge
    int generation = -1;      // the capture the page shows
    int lastProgress = 0;     // samples recorded at the last call
    std::vector<float> fresh; // reused for each read
};
} // namespace qvn::swell
