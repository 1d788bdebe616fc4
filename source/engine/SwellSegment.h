#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Where in a capture the swell's source segment lies: the word's onset and the end of its body.
namespace qvn::engine
{
// Index of the first 5 ms window whose level (after a 60 Hz DC block) rises above a threshold
// set between the capture's quietest and loudest windows; -1 for silence or no rise.
int findWordOnset (const juce::AudioBuffer<float>& capture, int numSamples, double sampleRate, double sensitivity);

// Length of the segment that starts at `start`: at most `bodySeconds`, and cut where the level,
// having fallen below 40 % of the first 60 ms peak, rises again (the next syllable).
int findSegmentLength (const juce::AudioBuffer<float>& capture, int numSamples, int start,
                       double sampleRate, double sensitivity, double bodySeconds);
} // namespace qvn::engine
