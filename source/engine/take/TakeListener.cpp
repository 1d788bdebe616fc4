#include "TakeListener.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qvn::engine
{
namespace
{
    // How far back the listener can reach: a phrase's onset is placed about three seconds after it
    // is heard (its rise is judged two seconds late, and a second later), its excerpt begins at
    // most a second before its rise (the onset search and the quiet before it).
    constexpr double historySeconds = 8.0;
    constexpr auto open = std::numeric_limits<std::int64_t>::max();
} // namespace

TakeListener::TakeListener (const PhraseSearch& search, int numChannels)
    : sampleRate (search.sampleRate),
      channels (std::max (1, numChannels)),
      longest (longestExcerptSamples (search.sampleRate)),
      finder (search, channels),
      levelBin (std::max (1, (int) std::lround (takeLevelSeconds * search.sampleRate)))
{
    history.ensureSize (channels, (int) std::ceil (historySeconds * sampleRate));
}

void TakeListener::process (const float* const* input, int numSamples)
{
    const int capacity = history.getNumSamples();
    for (int done = 0; done < numSamples;)
    {
        const int slot = (int) ((heard + done) % capacity);
        const int run = std::min (numSamples - done, capacity - slot);
        for (int ch = 0; ch < channels; ++ch)
            history.audio().copyFrom (ch, slot, input[ch] + done, run);
        done += run;
    }
    heard += numSamples;
    measure (input, numSamples);

    for (auto& p : pending)
        keep (p);

    finder.process (input, numSamples);
    for (const auto& phrase : finder.takeFound())
        complete (phrase);
    if (const auto onset = finder.openOnset();
        onset.has_value() && (pending.empty() || pending.back().phrase.onset != *onset))
        startExcerpt ({ *onset, *onset, 0.0f });

    // A phrase is final once the next one's onset is known.
    size_t finals = 0;
    while (finals + 1 < pending.size() && pending[finals].complete)
        ++finals;
    makeReady (finals, false);
}

void TakeListener::measure (const float* const* input, int numSamples)
{
    for (int done = 0; done < numSamples;)
    {
        const int run = std::min (numSamples - done, levelBin - levelFill);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = done; i < done + run; ++i)
                levelPeak = std::max (levelPeak, std::abs (input[ch][i]));
        done += run;
        levelFill += run;
        if (levelFill == levelBin)
        {
            levelCodes.push_back (levelCode (levelPeak));
            levelFill = 0;
            levelPeak = 0.0f;
        }
    }
}

void TakeListener::finish()
{
    if (levelFill > 0)
        levelCodes.push_back (levelCode (levelPeak));
    levelFill = 0;
    finder.finish();
    for (const auto& phrase : finder.takeFound())
        complete (phrase);
    makeReady (pending.size(), true);
}

std::vector<TakePhrase> TakeListener::takeReady()
{
    std::vector<TakePhrase> taken;
    taken.swap (ready);
    return taken;
}

void TakeListener::keep (Pending& p)
{
    // As far as the excerpt can reach: its end after the release once the phrase is complete, and
    // never more than a capture reads.
    auto until = std::min ({ heard, p.from + longest });
    if (p.complete)
        until = std::min (until, excerptOf (p.phrase, nullptr, nullptr, open, sampleRate).to);
    const auto capacity = (std::int64_t) history.getNumSamples();
    for (auto position = p.from + p.kept; position < until;)
    {
        jassert (position >= heard - capacity);
        const int slot = (int) (position % capacity);
        const int run = (int) std::min<std::int64_t> (until - position, capacity - slot);
        for (int ch = 0; ch < channels; ++ch)
            p.samples.audio().copyFrom (ch, (int) p.kept, history.audio(), ch, slot, run);
        p.kept += run;
        position += run;
    }
}

void TakeListener::startExcerpt (const Phrase& phrase)
{
    const Phrase* before = ! pending.empty() ? &pending.back().phrase : (lastReady ? &*lastReady : nullptr);
    Pending p;
    p.phrase = phrase;
    p.from = excerptOf (phrase, before, nullptr, open, sampleRate).from;
    p.samples.ensureSize (channels, (int) longest);
    pending.push_back (std::move (p));
    keep (pending.back());
    ++found;
}

void TakeListener::complete (const Phrase& phrase)
{
    // A phrase too short to have had its onset placed while it sounded starts here.
    if (pending.empty() || pending.back().phrase.onset != phrase.onset || pending.back().complete)
        startExcerpt (phrase);
    auto& p = pending.back();
    p.phrase = phrase;
    p.complete = true;
}

void TakeListener::makeReady (size_t count, bool takeEnded)
{
    for (size_t k = 0; k < count; ++k)
    {
        auto& p = pending.front();
        const Phrase* after = pending.size() > 1 ? &pending[1].phrase : nullptr;
        jassert (p.complete && (after != nullptr || takeEnded));
        juce::ignoreUnused (takeEnded);

        TakePhrase phrase;
        phrase.phrase = p.phrase;
        phrase.excerpt = excerptOf (p.phrase, lastReady ? &*lastReady : nullptr, after, heard, sampleRate);
        keep (p);
        phrase.length = (int) std::min ({ phrase.excerpt.length(), longest, p.kept });
        phrase.samples = std::move (p.samples);
        ready.push_back (std::move (phrase));
        lastReady = p.phrase;
        pending.pop_front();
    }
}
} // namespace qvn::engine
