#pragma once

#include "engine/render/SwellSegment.h"
#include "engine/support/SampleBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace qvn::engine
{
// What a search for phrases listens for.
struct PhraseSearch
{
    double sampleRate = 48000.0;
    double sensitivity = 0.5;       // as the capture's "Sensitivity": the quiet threshold follows it
    double minSilenceSeconds = 0.4; // a phrase begins after at least this much quiet
};

// One phrase of a take, in samples of the take.
struct Phrase
{
    std::int64_t onset = 0; // where it begins, as a capture of it would find its word
    std::int64_t end = 0;   // where its level last stood above the quiet threshold
    float peakLevel = 0.0f; // its loudest 5 ms level (mean absolute value over the channels)
};

// Finds the phrases of a whole take as it streams past, block by block, holding only its last few
// seconds: a take of an hour costs what a take of a minute does. Each 5 ms level is judged 2 s
// after it is heard, against the quietest level up to then. The quiet threshold is
// the live capture's: a multiple of the quietest 5 ms level heard so far, and never under a floor
// that the sensitivity sets, so a steady noise bed stays below it. A phrase begins where the level
// rises over it after at least the minimum silence (or at the very start of the take), and counts
// only when it is a word's length and loudness over the threshold: a click or a breath is not a
// phrase. Its onset is then placed by the same search a capture's render uses (findWordOnset),
// over the stretch of the take that a capture of it would hold.
class PhraseFinder
{
public:
    PhraseFinder (const PhraseSearch& search, int numChannels);

    // The take's next samples, `numSamples` of each of the finder's channels.
    void process (const float* const* channels, int numSamples);
    // The take has ended: a phrase still sounding ends with it.
    void finish();

    // Phrases completed since the last call, in order.
    std::vector<Phrase> takeFound();

    // Where the phrase still sounding begins, once that is placed (about a second after its rise
    // is judged); nothing while none is.
    std::optional<std::int64_t> openOnset() const noexcept;

    std::int64_t samplesSeen() const noexcept { return position; }

private:
    void judgeNextWindow();
    void closePhrase();
    std::int64_t placeOnset (std::int64_t rise);

    static constexpr int maxChunk = 4096;

    PhraseSearch search;
    int channels;
    int window;             // samples per level window (the live capture's, 5 ms)
    int quietWindowsNeeded; // the minimum silence, in windows
    int wordWindowsNeeded;  // the shortest phrase, in windows above the threshold
    double absoluteFloor, floorRatio;
    int searchBefore, searchAfter; // the onset search's reach around a rise, in samples

    std::int64_t position = 0; // samples of the take seen
    double windowSum = 0.0;
    int windowFill = 0;
    double quietest = 1e30;

    // Window levels heard but not judged yet (a ring), and the counts of both.
    std::vector<float> waiting;
    int lookAheadWindows = 1;
    std::int64_t windowsHeard = 0, windowsJudged = 0;

    enum class State
    {
        quiet,    // enough quiet heard: the next rise may begin a phrase
        rising,   // above the threshold: a phrase once it has lasted and been loud enough
        sounding, // a phrase, until the minimum silence follows it
    };
    State state = State::quiet;
    int quietWindows = 0;
    int loudWindows = 0;
    std::int64_t riseAt = 0, lastLoudEnd = 0;
    float peak = 0.0f;
    Phrase open;

    // The most recent samples of the take (a ring), for the onset search.
    SampleBuffer recent; // sample k of the take at k % its length
    // Where the stretch around a rise is copied for its onset search, and the search's own work
    // arrays: made once, not for every phrase.
    SampleBuffer stretchRoom;
    SegmentWork onsetWork;

    std::vector<Phrase> found;
};
} // namespace qvn::engine
