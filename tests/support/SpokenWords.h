#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace qvn::test
{
// A real spoken word from espeak-ng, converted by sox to mono at `sampleRate`. Generated on first
// use into the build's test folder; fails the calling test when the tools are missing.
juce::AudioBuffer<float> spokenWord (const juce::String& text, double sampleRate);

// A take: `word` (its first channel) with `before` and `after` samples of silence around it, on
// `channels` channels.
juce::AudioBuffer<float> withSilenceAround (const juce::AudioBuffer<float>& word, int channels, int before, int after);

// Where the word really begins: the first sample louder than 5 % of its peak.
int trueOnset (const juce::AudioBuffer<float>& word);
} // namespace qvn::test
