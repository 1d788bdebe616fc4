#pragma once

#include "engine/CompactSwell.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace qvn::engine
{
// The swells of a take, each at its place on the host timeline, as the audio thread plays them:
// made whole on the take's worker, never changed after, and handed over together, so that what
// plays is never half of one render and half of another. Finding the swells that meet a block
// costs a search and the swells near it, not a look at every phrase.
class TakeSwells
{
public:
    struct Swell
    {
        std::int64_t start = 0; // timeline position of its first sample
        // Shared by every set the swell is in (a switch turned makes a new set of the same
        // swells); the last reference goes on the worker, never on the audio thread.
        std::shared_ptr<const CompactSwell> samples;
        int phrase = 0; // the phrase it rises into, from 0
        bool on = true; // the producer's switch for this phrase

        int length() const noexcept { return samples == nullptr ? 0 : samples->getNumSamples(); }
        std::int64_t end() const noexcept { return start + length(); }
    };

    TakeSwells() = default;
    explicit TakeSwells (std::vector<Swell> swells);

    // Calls `play (swell, first, last)` for each swell that is on and sounds in [position, position
    // + numSamples): timeline positions [first, last) of it, in the order the swells start. Audio
    // thread: neither allocates nor waits.
    template <typename Play>
    void forEachSounding (std::int64_t position, int numSamples, Play&& play) const noexcept
    {
        const auto to = position + numSamples;
        // The swells that start before the block ends; of them, from the last back, those whose
        // stretch of the timeline may still reach into it.
        auto k = (std::ptrdiff_t) (std::upper_bound (starts.begin(), starts.end(), to - 1) - starts.begin());
        auto first = k;
        while (first > 0 && reachUpTo[(size_t) first - 1] > position)
            --first;
        for (auto i = first; i < k; ++i)
        {
            const auto& swell = swells[(size_t) i];
            const auto from = std::max (position, swell.start), last = std::min (to, swell.end());
            if (swell.on && from < last)
                play (swell, from, last);
        }
    }

    size_t size() const noexcept { return swells.size(); }
    const Swell& operator[] (size_t i) const noexcept { return swells[i]; }

private:
    std::vector<Swell> swells;           // by start
    std::vector<std::int64_t> starts;    // swells[i].start
    std::vector<std::int64_t> reachUpTo; // the latest end among swells[0..i]
};
} // namespace qvn::engine
