#pragma once

#include <string>

namespace qvn::lv2
{
// JUCE 7.0.5 writes an LV2 parameter's range in plain values (a choice of six runs from 0 to 5) but
// its scale points at normalised positions (0, 0.2 … 1), so a host that offers the labels sends
// 0.4 for the third choice and the plug-in reads it as the first. This returns `ttl` with every
// scale point moved to the plain value of its position: minimum + value × (maximum − minimum).
// Blocks without scale points, and scale points already plain (any value outside 0 … 1), are left
// as they are, so running it twice changes nothing.
std::string withPlainScalePoints (const std::string& ttl);
} // namespace qvn::lv2
