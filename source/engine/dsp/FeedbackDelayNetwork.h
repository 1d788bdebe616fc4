#pragma once

#include <array>

namespace qvn::engine
{
// The synthetic response's core: six all-pass diffusers feeding 16 modulated, damped delay lines
// mixed by a Hadamard matrix. Double precision throughout, each line's sample stored as a float.
namespace network
{
    inline constexpr int numLines = 16;
    inline constexpr int numDiffusers = 6;

    // Everything one channel's run needs that does not change while it runs.
    struct Setup
    {
        std::array<int, numLines> lineLengths {};         // nominal delay in samples, at least 4
        std::array<int, numDiffusers> diffuserLengths {}; // at least 1
        std::array<double, numLines> lineGains {};
        std::array<double, numLines> phaseIncrements {}; // of each line's delay modulation, per sample
        double modulationDepth = 0.0;                    // samples, under 31
        double damping = 0.0;
        double diffusion = 0.0;
    };

    // Writes `count` samples of the network's response to a unit impulse. The first channel and the
    // others differ in their modulation phases and in which lines they tap.
    void run (const Setup& setup, bool firstChannel, float* output, int count);
} // namespace network
} // namespace qvn::engine
