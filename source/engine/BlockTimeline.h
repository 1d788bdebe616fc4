#pragma once

#include <cstdint>

namespace qvn::engine
{
// What the host's play-head says of one block.
struct BlockTimeline
{
    bool hasPosition = false;
    std::int64_t position = 0; // timeline sample of the block's first sample
    bool isPlaying = false;
};
} // namespace qvn::engine
