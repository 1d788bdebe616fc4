#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Made-up words whose shape is known exactly: voiced syllables (a harmonic tone with an attack and
// a release), an optional unvoiced lead-in (shaped noise, like "f", "h" or "th"), and a take that
// places one after silence, over an optional noise bed.
namespace qvn::test
{
struct Syllable
{
    double voicedMs = 250.0;
    double pauseMsAfter = 0.0; // silence before the next syllable
};

struct WordShape
{
    double attackMs = 2.0;    // the voiced part's rise from silence
    double fricativeMs = 0.0; // shaped noise before the first syllable, rising over its length
    double releaseMs = 40.0;  // each syllable's exponential fall to silence
    std::vector<Syllable> syllables { Syllable {} };
    float peak = 0.5f;
    // A stop after the fricative ("st", "sp", "sk"): its closure (silence), then a burst of noise
    // falling away over its length as the first syllable begins.
    double closureMs = 0.0;
    double burstMs = 0.0;
    float fricativeLevel = 0.15f; // against the voiced part, before `peak` applies: a consonant is quieter
};

// The word alone, mono, starting at its first sample.
juce::AudioBuffer<float> makeWord (const WordShape& shape, double sampleRate, int seed = 1);

// `channels` channels: `leadInSeconds` of silence, the word's first channel, `tailSeconds` of
// silence, all under steady white noise at `noiseDbfs` RMS (none below -200).
juce::AudioBuffer<float> makeTake (const juce::AudioBuffer<float>& word, double sampleRate, int channels,
                                   double leadInSeconds, double tailSeconds, float noiseDbfs, int seed = 7);

// Where a clean word really begins: its first sample above -40 dB of its peak.
int firstAudibleSample (const juce::AudioBuffer<float>& word);

// Adds a breath to every channel of `take`: noise whose energy lies below about 2 kHz, faded in
// and out over 40 ms, `lengthSeconds` long at `peakDbfs`, ending at sample `end`.
void addBreath (juce::AudioBuffer<float>& take, double sampleRate, int end, double lengthSeconds, float peakDbfs,
                int seed = 11);
} // namespace qvn::test
