#pragma once

#include "engine/support/SampleBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

// Where in a capture the swell's source segment lies: the word's onset and the end of its body.
namespace qvn::engine
{
// The work arrays of the searches below, for a caller that searches one capture after another (a
// take's phrases): in a mapping of their own, grown only and reused from search to search, so that
// no search allocates and frees its megabytes anew (a heap keeps what it frees resident). Nothing
// a search reads is kept in them from one search to the next. The searches without one use their own.
class SegmentWork
{
public:
    // `count` arrays of at least `length` floats each, valid until the next call.
    float* const* arrays (int count, int length);
    // Gives the arrays' memory back; the next search maps them anew.
    void release() noexcept { storage = SampleBuffer(); }

private:
    SampleBuffer storage;
};

// Where the word lies in a capture, as the search below found it with `sensitivity`: its onset
// (-1: none) and the level heard before it (levelBeforeWord).
struct FoundWord
{
    double sensitivity = 0.0;
    int onset = -1;
    float levelBefore = 0.0f;
};

// Where the word begins: the first 5 ms window whose level (after a 60 Hz DC block) rises above a
// threshold set between the capture's quietest and loudest windows, moved back to where the level
// first rose clearly above the level heard before it (at most 150 ms back), so that a soft
// consonant counts as part of the word; and on back over a stop's closure to the hiss before it
// ("star", "spring"), at most 350 ms back in all. -1 for silence or no rise.
int findWordOnset (const juce::AudioBuffer<float>& capture, int numSamples, double sampleRate, double sensitivity);
int findWordOnset (const juce::AudioBuffer<float>& capture, int numSamples, double sampleRate, double sensitivity,
                   SegmentWork& work);

// The level heard before the word that begins at `onset`: the median 5 ms level of the 300 ms
// before it, in the measure findSegmentLength works with; 0 when nothing lies before it.
float levelBeforeWord (const juce::AudioBuffer<float>& capture, int numSamples, int onset, double sampleRate);
float levelBeforeWord (const juce::AudioBuffer<float>& capture, int numSamples, int onset, double sampleRate,
                       SegmentWork& work);

// The segment's length when nothing in the word cuts it short: "Body", or what is left of the
// capture.
int longestSegment (int numSamples, int start, double sampleRate, double bodySeconds);

// Length of the segment that starts at `start`: at most `bodySeconds`; cut where the level, having
// fallen below 40 % of the first 60 ms peak, rises again (the next syllable); and ended a short
// release after the word's level last stood above a floor (a fraction of its loudest window, and
// a margin over `levelBefore`), so the segment does not run on into the silence after the word.
int findSegmentLength (const juce::AudioBuffer<float>& capture, int numSamples, int start, double sampleRate,
                       double sensitivity, double bodySeconds, float levelBefore);
int findSegmentLength (const juce::AudioBuffer<float>& capture, int numSamples, int start, double sampleRate,
                       double sensitivity, double bodySeconds, float levelBefore, SegmentWork& work);
} // namespace qvn::engine
