#pragma once

#include "PhraseFinder.h"
#include "SwellSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <limits>
#include <memory>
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

// Where a phrase's swell may start at the earliest, and the shortest swell worth making there.
struct SwellRoom
{
    std::int64_t earliestStart = std::numeric_limits<std::int64_t>::min(); // take position
    double minimumSeconds = 0.0;
};

// One phrase's swell, placed on its take.
struct PhraseSwell
{
    juce::AudioBuffer<float> samples; // none when the phrase makes no swell
    std::int64_t start = 0;           // take position of the first sample; negative before the take
    std::int64_t wordOnset = -1;      // take position of the word's onset, as the render found it; -1 none
    bool shortened = false;           // cut to start no earlier than the room allowed
    bool noRoom = false;              // the room left no swell of the minimum length

    int length() const noexcept { return samples.getNumSamples(); }
    std::int64_t end() const noexcept { return start + length(); }
};

// Renders the swell of one phrase at a time, exactly as a capture of a file holding that phrase's
// excerpt alone would make it (OfflineCapture): the same recorder fills the capture block by block,
// the same renderer turns it into the swell. What the renderer keeps (the impulse response above
// all) carries over from one phrase to the next, so a take's phrases pay for it once.
//
// Not for the audio thread: it allocates. One thread at a time per renderer; two renderers may run
// on two threads.
class PhraseSwellRenderer
{
public:
    PhraseSwellRenderer (double sampleRate, int channels);
    ~PhraseSwellRenderer();

    PhraseSwellRenderer (const PhraseSwellRenderer&) = delete;
    PhraseSwellRenderer& operator= (const PhraseSwellRenderer&) = delete;

    // The swell of the phrase whose excerpt is `excerpt`, starting at take position `excerptStart`.
    // A swell that would start before `room.earliestStart` is rendered again as long as the room
    // allows, or not at all when that is shorter than the room's minimum.
    PhraseSwell render (const juce::AudioBuffer<float>& excerpt, std::int64_t excerptStart,
                        const SwellSettings& settings, const SwellRoom& room = {});

    // Takes the response `other` built last, so that it is not built again here.
    void shareResponseOf (const PhraseSwellRenderer& other);

    // The most excerpt samples a capture can hold: more is never read.
    int longestExcerpt() const noexcept;

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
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
