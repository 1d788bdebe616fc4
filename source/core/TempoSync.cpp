/*
 * Works out the swell length in seconds, from milliseconds or from a note value, and holds either
 * to the limits in the parameter table.
 */
#include "TempoSync.h"

#include "Parameters.h"

#include <algorithm>

namespace qvn
{
double swellSecondsFor (int syncChoice, int noteChoice, double lengthMs, double bpm) noexcept
{
    double seconds = lengthMs / 1000.0;

    if (syncChoice == 1)
    {
        const int note = std::clamp (noteChoice, 0, (int) noteFractions.size() - 1);
        // At 120 bpm a quarter note gives (240 / 120) * 0.25 = 0.5 s.
        seconds = (240.0 / bpm) * noteFractions[(size_t) note];
    }

    constexpr const auto& length = params::table[params::rowOf<params::ids::swellMs>()];
    return std::clamp (seconds, length.minimum / 1000.0, length.maximum / 1000.0);
}
} // namespace qvn
