#pragma once

#include "TimelineHarness.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// A take recorded and played back through a timeline, as a producer records one in a host.
namespace qvn::test
{
// Sets Capture Mode to Take, presses Capture, plays `take` from `startTL` and stops the transport;
// then plays silent blocks until every phrase's swell is rendered and handed over. False when that
// does not happen within `maxBlocks`.
bool recordTake (Timeline& timeline, const juce::AudioBuffer<float>& take, std::int64_t startTL, int maxBlocks = 20000);

// Waits (playing silent blocks) until the take in place has every phrase's swell playing.
bool waitForTakeSwells (Timeline& timeline, int maxBlocks = 20000);
// The same after something that renders the swells anew (an edit, a new tempo): first until the
// render has begun.
bool waitForNewTakeSwells (Timeline& timeline, int maxBlocks = 20000);

// What the timeline puts out over [from, from + length) with silence coming in.
juce::AudioBuffer<float> playSilence (Timeline& timeline, std::int64_t from, int length);
} // namespace qvn::test
