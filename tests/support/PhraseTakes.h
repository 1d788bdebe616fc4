#pragma once

#include "SyntheticWords.h"
#include "engine/take/PhraseFinder.h"
#include "engine/take/PhraseSwells.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

// A whole take's phrases and their excerpts, for the tests and benchmarks of the phrase pieces.
namespace qvn::test
{
// The phrases of `take`, streamed through the finder in blocks as a file reader gives them.
inline std::vector<engine::Phrase> phrasesOf (const juce::AudioBuffer<float>& take, double sampleRate,
                                              double sensitivity, double minSilenceSeconds = 0.4)
{
    constexpr int block = 1 << 16;
    engine::PhraseFinder finder ({ sampleRate, sensitivity, minSilenceSeconds }, take.getNumChannels());
    std::vector<const float*> channels ((size_t) take.getNumChannels());
    for (int done = 0; done < take.getNumSamples(); done += block)
    {
        for (int ch = 0; ch < take.getNumChannels(); ++ch)
            channels[(size_t) ch] = take.getReadPointer (ch, done);
        finder.process (channels.data(), std::min (block, take.getNumSamples() - done));
    }
    finder.finish();
    return finder.takeFound();
}

// Made-up words placed in a take of `seconds` on `channels` channels over a noise bed at `noiseDbfs`
// (none below -200): word k (seed k + 3) at `starts[k]` seconds, at `channelGains[ch]` on channel ch.
inline juce::AudioBuffer<float> wordsTake (const std::vector<WordShape>& shapes, const std::vector<double>& starts,
                                           double sampleRate, double seconds, float noiseDbfs,
                                           const std::vector<float>& channelGains = { 1.0f, 0.8f })
{
    juce::AudioBuffer<float> nothing (1, 1);
    nothing.clear();
    const int channels = (int) channelGains.size();
    auto take = makeTake (nothing, sampleRate, channels, 0.0, seconds, noiseDbfs);
    for (size_t k = 0; k < shapes.size() && k < starts.size(); ++k)
    {
        const auto word = makeWord (shapes[k], sampleRate, (int) k + 3);
        const auto at = (int) (starts[k] * sampleRate);
        const int n = std::min (word.getNumSamples(), take.getNumSamples() - at);
        for (int ch = 0; ch < channels && n > 0; ++ch)
            take.addFrom (ch, at, word, 0, 0, n, channelGains[(size_t) ch]);
    }
    return take;
}

// `take` as a 24-bit file holds it (every sample under full scale): what a take recorded in the
// plug-in keeps of its excerpts, so both sides render the very same samples.
inline void roundTo24Bits (juce::AudioBuffer<float>& take)
{
    constexpr double fullScale = 8388608.0;
    for (int ch = 0; ch < take.getNumChannels(); ++ch)
    {
        auto* samples = take.getWritePointer (ch);
        for (int i = 0; i < take.getNumSamples(); ++i)
            samples[i] = (float) (std::nearbyint ((double) samples[i] * fullScale) / fullScale);
    }
}

// The samples of one phrase's excerpt, copied out of the take.
inline juce::AudioBuffer<float> excerptOf (const juce::AudioBuffer<float>& take, const engine::PhraseExcerpt& e)
{
    juce::AudioBuffer<float> excerpt (take.getNumChannels(), (int) e.length());
    for (int ch = 0; ch < take.getNumChannels(); ++ch)
        excerpt.copyFrom (ch, 0, take, ch, (int) e.from, (int) e.length());
    return excerpt;
}
} // namespace qvn::test
