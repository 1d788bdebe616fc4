#pragma once

#include "engine/take/PhraseFinder.h"
#include "engine/take/PhraseSwells.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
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

// The samples of one phrase's excerpt, copied out of the take.
inline juce::AudioBuffer<float> excerptOf (const juce::AudioBuffer<float>& take, const engine::PhraseExcerpt& e)
{
    juce::AudioBuffer<float> excerpt (take.getNumChannels(), (int) e.length());
    for (int ch = 0; ch < take.getNumChannels(); ++ch)
        excerpt.copyFrom (ch, 0, take, ch, (int) e.from, (int) e.length());
    return excerpt;
}
} // namespace qvn::test
