#pragma once

#include "PhraseFinder.h"
#include "engine/CompactSwell.h"
#include "engine/SwellSettings.h"
#include "engine/render/SwellSegment.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace qvn::engine
{
// The stretch of a take that stands for one phrase, as a file holding that phrase alone would: the
// quiet before its onset (at most half a second, and never back past halfway to the phrase before)
// to a short release after its end (never past halfway to the next). Take positions.
struct PhraseExcerpt
{
    std::int64_t from = 0;
    std::int64_t to = 0;

    std::int64_t length() const noexcept { return to - from; }
};

// The excerpt of each phrase of a take `takeLength` samples long, in the phrases' order.
std::vector<PhraseExcerpt> phraseExcerpts (const std::vector<Phrase>& phrases, std::int64_t takeLength,
                                           double sampleRate);

// The excerpt of `phrase`, given the phrases either side of it (none: nullptr) in a take
// `takeLength` samples long: what phraseExcerpts gives it. A take heard as it streams knows it once
// the next phrase is found, or the take has ended.
PhraseExcerpt excerptOf (const Phrase& phrase, const Phrase* before, const Phrase* after, std::int64_t takeLength,
                         double sampleRate);

// The most an excerpt holds of its phrase: its quiet before the onset, and what any capture of it
// can record after (the longest "Body" from the latest "Start", and the capture's end after it).
// A capture never reads past it, so a take keeps no more.
std::int64_t longestExcerptSamples (double sampleRate);

// Where a phrase's swell may start at the earliest, and the shortest swell worth making there.
struct SwellRoom
{
    std::int64_t earliestStart = std::numeric_limits<std::int64_t>::min(); // take position
    double minimumSeconds = 0.0;
};

// The room of a phrase's swell when swells are fitted: it starts a moment after the phrase
// `before` ends, and is at least `shortestSeconds` long, or there is none.
SwellRoom fittedRoom (const Phrase& before, double shortestSeconds, double sampleRate);

// One phrase's swell, placed on its take.
struct PhraseSwell
{
    CompactSwell samples;                  // none when the phrase makes no swell
    std::int64_t start = 0;                // take position of the first sample; negative before the take
    std::optional<std::int64_t> wordOnset; // take position of the word's onset as the render found it
    std::optional<std::int64_t> wordStart; // take position where the part that feeds the reverb starts
    bool shortened = false;                // cut to start no earlier than the room allowed
    bool noRoom = false;                   // the room left no swell of the minimum length

    int length() const noexcept { return samples.getNumSamples(); }
    std::int64_t end() const noexcept { return start + length(); }
};

// What a phrase's render learnt of its word that the next render of the same excerpt reuses while
// the sensitivity and the body it was learnt with stay: how long the capture ran, and where the
// word begins in it. An edit of anything else then neither captures nor searches again, and renders
// the very swell a render from nothing makes.
struct PhraseWordMemo
{
    double bodySeconds = 0.0;
    int captureLength = -1; // -1: nothing learnt yet
    FoundWord word;         // in the capture, with the sensitivity it was found with
};

// One phrase to render: its excerpt's samples, where the excerpt starts in the take, the room its
// swell may take, and (for a caller that renders the phrase again) its memo, which only the render
// of this excerpt may read and write.
struct PhraseJob
{
    const juce::AudioBuffer<float>& excerpt;
    std::int64_t excerptStart = 0;
    SwellRoom room = {};
    PhraseWordMemo* memo = nullptr;
};

// Renders phrases' swells exactly as a capture of a file holding a phrase's excerpt alone would
// make them (OfflineCapture): the same recorder fills the capture block by block, the same
// renderer turns it into the swell. What a render keeps (the impulse response above all) carries
// over to the next, so a take's phrases pay for it once; a batch runs on two cores.
//
// A swell that would start before its room's earliest start is rendered again as long as the room
// allows, or not at all when that is shorter than the room's minimum.
//
// Not for the audio thread: it allocates. One caller at a time.
class PhraseSwellRenderer
{
public:
    PhraseSwellRenderer (double sampleRate, int channels);
    ~PhraseSwellRenderer();

    PhraseSwellRenderer (const PhraseSwellRenderer&) = delete;
    PhraseSwellRenderer& operator= (const PhraseSwellRenderer&) = delete;

    // One phrase, on the calling thread.
    PhraseSwell render (const PhraseJob& job, const SwellSettings& settings);
    // Several, in order, two at a time on two cores.
    std::vector<PhraseSwell> renderAll (const std::vector<PhraseJob>& jobs, const SwellSettings& settings);

    // Gives back what the renders of a batch reuse (the captures' samples, the wet results, the
    // response's spectra and every work array), keeping the response the lanes share, which costs
    // the most to make again.
    void releaseScratch();

    // The most excerpt samples a phrase's capture reads (longestExcerptSamples, within what a
    // capture holds): more is never read.
    int longestExcerpt() const noexcept;

    // The earliest take position at which the swell of the phrase with this excerpt can start,
    // whatever its render finds: everything before it may be written out.
    static std::int64_t earliestStart (const PhraseExcerpt& excerpt, const SwellSettings& settings, double sampleRate);

private:
    struct Lane; // a recorder and a renderer, for one core
    const double sampleRate;
    const int channels;
    std::array<std::unique_ptr<Lane>, 2> lanes;
};

// The swells of a take as they are rendered, mixed into whatever stretch of the take is written
// next, each kept only until the writing has passed its end: memory follows the swells that
// overlap what is being written, not the length of the take.
class SwellMixdown
{
public:
    void add (PhraseSwell swell);

    // Adds `gain` times the swells' samples at take positions [from, from + numSamples) into `dest`
    // from its first sample; channel c takes swell channel min(c, its channels - 1).
    void mixInto (juce::AudioBuffer<float>& dest, std::int64_t from, int numSamples, float gain) const;

    // Lets go of the swells that end at or before take position `position`.
    void forgetBefore (std::int64_t position);

    size_t held() const noexcept { return swells.size(); }

private:
    std::vector<PhraseSwell> swells;
};
} // namespace qvn::engine
