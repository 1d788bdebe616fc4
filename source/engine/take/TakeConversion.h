#pragma once

#include "engine/TakeCopies.h"

namespace qvn::engine
{
// `take` at another rate and channel count, as a kept capture is converted: each excerpt resampled
// (its phrase keeps its pitch and its place on the timeline), a mono take feeding every channel and
// a wider one giving its first channels. Positions scale with the rate; the level overview, which
// counts time, stays. An excerpt that does not decode is left empty (its phrase gets no swell).
SavedTake convertTake (const SavedTake& take, double sampleRate, int channels);
} // namespace qvn::engine
