#pragma once

#include <cstdint>
#include <vector>

namespace qvn::engine
{
struct EarlyReflection
{
    int channel;
    std::int64_t position; // in the impulse response, pre-delay included
    double amplitude;
};

// The seeded early reflections of a synthetic response of `type`, channel by channel, from one
// random sequence. Positions may lie past the response's end; the caller drops those.
std::vector<EarlyReflection> earlyReflectionsFor (int type, double sampleRate, int preDelaySamples, int numChannels);
} // namespace qvn::engine
