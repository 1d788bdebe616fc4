#pragma once

#include "PhraseFinder.h"
#include "PhraseSwells.h"
#include "engine/TakeCopies.h"
#include "engine/support/SampleBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <deque>
#include <vector>

namespace qvn::engine
{
// One phrase of a take as the take keeps it: where it lies, its excerpt, and the excerpt's samples
// (at most longestExcerptSamples of it: a capture of the phrase never reads more), the first
// `length` of `samples`.
struct TakePhrase
{
    Phrase phrase;
    PhraseExcerpt excerpt;
    SampleBuffer samples;
    int length = 0;
};

// A take heard as it streams past, block by block: its phrases found (PhraseFinder), and each
// phrase's excerpt kept from the moment its onset is placed, so that the whole take is never held.
// A phrase is handed out once its excerpt is final: when the next phrase's onset is known, or the
// take has ended. What it hands out is what a search over the whole take finds, with
// phraseExcerpts, sample for sample. What it holds lies in mappings of its own (SampleBuffer), so a
// take as long as the song leaves nothing behind in the heap.
//
// Not for the audio thread: it allocates. One thread at a time.
class TakeListener
{
public:
    TakeListener (const PhraseSearch& search, int numChannels);

    // The take's next samples, `numSamples` of each channel.
    void process (const float* const* channels, int numSamples);
    // The take has ended: every phrase found is final.
    void finish();

    // The phrases made final since the last call, in order.
    std::vector<TakePhrase> takeReady();

    std::int64_t length() const noexcept { return heard; }
    // Phrases found so far, final or not.
    int phrasesFound() const noexcept { return found; }
    // The take's level overview so far: a code (levelCode) for each takeLevelSeconds heard, and one
    // for the rest once the take has ended.
    const std::vector<std::uint8_t>& levels() const noexcept { return levelCodes; }

private:
    // A phrase whose excerpt is being kept; its end is known once the finder has found it.
    struct Pending
    {
        Phrase phrase;
        bool complete = false; // its end is known
        std::int64_t from = 0; // the excerpt's first sample (take position)
        std::int64_t kept = 0; // samples kept from `from` on
        SampleBuffer samples;  // room for longestExcerptSamples; only what is kept is written
    };

    void keep (Pending& pending);
    void startExcerpt (const Phrase& phrase);
    void complete (const Phrase& phrase);
    void makeReady (size_t count, bool takeEnded);
    void measure (const float* const* input, int numSamples);

    const double sampleRate;
    const int channels;
    const std::int64_t longest; // longestExcerptSamples
    PhraseFinder finder;

    // The last few seconds heard (a ring; sample k of the take at k % its length), enough to reach
    // back to an excerpt's start when its onset is placed.
    SampleBuffer history;
    std::int64_t heard = 0;

    std::deque<Pending> pending;
    std::optional<Phrase> lastReady; // the phrase before the first pending one, once handed out
    std::vector<TakePhrase> ready;
    int found = 0;

    const int levelBin; // samples per level code
    int levelFill = 0;
    float levelPeak = 0.0f;
    std::vector<std::uint8_t> levelCodes;
};
} // namespace qvn::engine
