/*
 * Sorts a take's swells by start and records the running latest end, which forEachSounding
 * searches.
 */
#include "TakeSwells.h"

#include <algorithm>

namespace qvn::engine
{
TakeSwells::TakeSwells (std::vector<Swell> placed) : swells (std::move (placed))
{
    std::stable_sort (swells.begin(), swells.end(), [] (const Swell& a, const Swell& b) { return a.start < b.start; });
    starts.reserve (swells.size());
    reachUpTo.reserve (swells.size());
    std::int64_t reach = std::numeric_limits<std::int64_t>::min();
    for (const auto& swell : swells)
    {
        starts.push_back (swell.start);
        reach = std::max (reach, swell.end());
        // Swells [0, 100) and [50, 80) give 100, 100: the values never fall, so the walk back can
        // stop at the first that does not pass the block's start.
        reachUpTo.push_back (reach);
    }
}
} // namespace qvn::engine
