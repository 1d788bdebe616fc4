#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace qvn::test
{
// Who says it, and how fast: an espeak-ng voice ("en", "it", "de", ...) and words a minute.
struct Speaker
{
    juce::String voice = "en";
    int wordsPerMinute = 175;
};

// The cache of spoken words every test program and run shares, in the temporary folder.
juce::File spokenWordCache();

// A real spoken word from espeak-ng, converted by sox to mono at `sampleRate`. Made on first use
// into `cache` and read from there afterwards; fails the calling test when the tools are missing.
//
// The cache is filled by whichever test asks first, while others may ask for the same word at the
// same moment, in this process or another: a word is made under a name of its own and renamed
// into place when whole, so a reader finds it whole or not at all.
juce::AudioBuffer<float> spokenWord (const juce::String& text, double sampleRate, const Speaker& speaker = {},
                                     const juce::File& cache = spokenWordCache());

// A take: `word` (its first channel) with `before` and `after` samples of silence around it, on
// `channels` channels.
juce::AudioBuffer<float> withSilenceAround (const juce::AudioBuffer<float>& word, int channels, int before, int after);

// Where the word really begins: the first sample louder than 5 % of its peak.
int trueOnset (const juce::AudioBuffer<float>& word);
} // namespace qvn::test
