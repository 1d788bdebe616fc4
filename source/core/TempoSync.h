#pragma once

#include <array>

namespace qvn
{
// Whole note down to thirty-second note, indexed by the "Swell Note" choice.
inline constexpr std::array<double, 6> noteFractions { 1.0, 0.5, 0.25, 0.125, 0.0625, 0.03125 };

// The swell's length: milliseconds, or in "Beat" sync a note value at the host tempo (a whole
// note is four beats); always within the "Length" parameter's range.
double swellSecondsFor (int syncChoice, int noteChoice, double lengthMs, double bpm) noexcept;
} // namespace qvn
