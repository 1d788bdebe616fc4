#pragma once

namespace qvn::core
{
// The host's tempo and time signature.
struct HostTempo
{
    double bpm = 120.0;
    int numerator = 4;
    int denominator = 4;
};

// What a host that reports no tempo or signature gets: 120 bpm in 4/4.
inline constexpr HostTempo defaultHostTempo {};
} // namespace qvn::core
