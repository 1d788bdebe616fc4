#pragma once

#include "engine/TakeCopies.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace qvn::engine
{
// A take keeps each phrase's excerpt as 24-bit FLAC in memory and in the saved project: about a
// third of its float samples for speech, decoded only while its swell renders. What the renderer
// reads is the decoded excerpt, so a reopened take renders the very samples it rendered before.

// The first `length` samples of every channel of `samples`, rounded to 24 bits after a scale by a
// power of two that keeps its loudest sample under full scale. Not for the audio thread.
EncodedExcerpt encodeExcerpt (const juce::AudioBuffer<float>& samples, int length);

// The samples of `excerpt` into `dest`: resized to its channels and length in its own storage
// while that has room, and left as it is when it has that shape already (so it may refer to the
// caller's storage). False, with `dest` empty, when its bytes do not decode to exactly the samples
// that were encoded (their checksum).
bool decodeExcerpt (const EncodedExcerpt& excerpt, juce::AudioBuffer<float>& dest);
} // namespace qvn::engine
