#pragma once

#include <algorithm>
#include <cmath>

// How long the engine's buffers are, in seconds of audio at the prepared rate. Every buffer is
// allocated at its maximum in prepare, so nothing on the audio thread ever allocates.
namespace qvn::engine
{
inline constexpr double maxCaptureSeconds = 30.0;  // the capture, its snapshot and the kept copy
inline constexpr double maxSwellSeconds = 13.0;    // a published or rendered swell (12 s and room to spare)
inline constexpr double maxResponseSeconds = 15.0; // an impulse response

// Samples for `seconds` at `sampleRate`, rounded up; at least 1.
inline int samplesFor (double seconds, double sampleRate)
{
    return std::max (1, (int) std::ceil (seconds * sampleRate));
}
} // namespace qvn::engine
