#pragma once

#include "engine/SwellSettings.h"

#include <array>
#include <cstdint>

// The six reverb types: their impulse-response file names, their longest useful tail and the
// character of the synthetic network that stands in when no file is present.
namespace qvn::engine
{
// Base names of the user's impulse-response files, index = type.
inline constexpr std::array<const char*, numReverbTypes> reverbTypeNames { "Plate",   "Room",  "Hall",
                                                                           "Chamber", "Space", "Cathedral" };

struct ReverbCharacter
{
    double size;      // scales the delay-line lengths
    double decayMul;  // multiplies the decay time
    double damping;   // base of the damping coefficient
    double modDepth;  // delay modulation depth in samples
    double modRate;   // modulation rate in Hz
    double diffusion; // all-pass gain
    std::int32_t earlyCount;
    std::int32_t reserved;
    double earlySpread; // seconds between early reflections
};

inline constexpr std::array<ReverbCharacter, numReverbTypes> reverbCharacters { {
    { 0.72, 0.95, 0.14, 1.5, 1.1, 0.72, 0, 0, 0.0 },  // Plate
    { 0.58, 0.5, 0.58, 2.0, 0.9, 0.52, 8, 0, 0.018 }, // Room
    { 1.3, 1.6, 0.38, 4.5, 0.55, 0.62, 4, 0, 0.03 },  // Hall
    { 0.88, 0.95, 0.5, 3.0, 0.8, 0.6, 6, 0, 0.022 },  // Chamber
    { 1.7, 2.3, 0.3, 6.0, 0.42, 0.66, 3, 0, 0.045 },  // Space
    { 2.2, 3.2, 0.55, 7.0, 0.34, 0.7, 4, 0, 0.06 },   // Cathedral
} };

inline constexpr std::array<double, numReverbTypes> reverbMaxTailSeconds { 3.5, 3.0, 10.0, 6.5, 11.5, 12.0 };

constexpr int clampReverbType (int type) noexcept
{
    return type < 0 ? 0 : (type >= numReverbTypes ? numReverbTypes - 1 : type);
}
} // namespace qvn::engine
