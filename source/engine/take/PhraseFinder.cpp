#include "PhraseFinder.h"

#include "engine/capture/WordDetector.h"
#include "engine/render/SwellSegment.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qvn::engine
{
namespace
{
    // A phrase sounds over the threshold for at least this long in all before it counts: longer
    // than a click, shorter than any word.
    constexpr double shortestPhraseSeconds = 0.06;
    // ... and its loudest window stands this far over the threshold (12 dB): a breath does not.
    constexpr float phraseLoudnessOverThreshold = 4.0f;
    // The onset search looks at the quiet before the rise and this much after it, as a capture of
    // the phrase would hold it.
    constexpr double onsetSearchAfterRiseSeconds = 1.0;
    constexpr double onsetSearchBeforeRiseMaxSeconds = 1.0;
    // Levels are judged this long after they are heard, against the quietest level up to then: a
    // take that begins with a phrase has told what its quiet is by the time that phrase is judged.
    constexpr double lookAheadSeconds = 2.0;
} // namespace

PhraseFinder::PhraseFinder (const PhraseSearch& s, int numChannels) : search (s), channels (std::max (1, numChannels))
{
    const double sr = search.sampleRate;
    // The live capture's level window and thresholds for this sensitivity.
    const auto detection = WordDetector::makeConstants (sr, search.sensitivity, 0.0);
    window = detection.window;
    absoluteFloor = detection.absoluteFloor;
    floorRatio = detection.floorRatio;
    const auto windowsOf = [&] (double seconds) { return std::max (1, (int) std::lround (seconds * sr / window)); };
    quietWindowsNeeded = windowsOf (search.minSilenceSeconds);
    wordWindowsNeeded = windowsOf (shortestPhraseSeconds);

    lookAheadWindows = windowsOf (lookAheadSeconds);
    waiting.assign ((size_t) lookAheadWindows + 1, 0.0f);

    searchBefore = (int) (std::min (search.minSilenceSeconds, onsetSearchBeforeRiseMaxSeconds) * sr);
    searchAfter = (int) (onsetSearchAfterRiseSeconds * sr);
    recent.ensureSize (channels,
                       searchBefore + searchAfter + (int) std::ceil (lookAheadSeconds * sr) + 2 * window + maxChunk);
}

void PhraseFinder::process (const float* const* input, int numSamples)
{
    // In chunks, each into the ring of recent samples before its levels are judged: the ring has
    // room for a chunk more than the onset search reaches back, so what it finds never depends on
    // how the caller cut the take into blocks.
    for (int done = 0; done < numSamples;)
    {
        const int chunk = std::min (numSamples - done, maxChunk);
        const int capacity = recent.getNumSamples();
        for (int written = 0; written < chunk;)
        {
            const int slot = (int) ((position + written) % capacity);
            const int run = std::min (chunk - written, capacity - slot);
            for (int ch = 0; ch < channels; ++ch)
                juce::FloatVectorOperations::copy (recent.getWritePointer (ch, slot), input[ch] + done + written, run);
            written += run;
        }
        position += chunk;

        // Each sample's level (the channels' mean absolute value) first, in a loop that vectorises;
        // then each window's sum, sample by sample in order, so that no cut into blocks changes it.
        std::array<float, maxChunk> levels;
        for (int i = 0; i < chunk; ++i)
            levels[(size_t) i] = std::abs (input[0][done + i]);
        for (int ch = 1; ch < channels; ++ch)
            for (int i = 0; i < chunk; ++i)
                levels[(size_t) i] += std::abs (input[ch][done + i]);
        if (channels > 1)
            for (int i = 0; i < chunk; ++i)
                levels[(size_t) i] /= (float) channels;

        for (int i = 0; i < chunk;)
        {
            const int run = std::min (chunk - i, window - windowFill);
            for (const int end = i + run; i < end; ++i)
                windowSum += levels[(size_t) i];
            windowFill += run;

            if (windowFill == window)
            {
                const auto level = (float) (windowSum / window);
                windowSum = 0.0;
                windowFill = 0;
                quietest = std::min (quietest, (double) level);
                waiting[(size_t) (windowsHeard++ % (std::int64_t) waiting.size())] = level;
                if (windowsHeard > lookAheadWindows)
                    judgeNextWindow();
            }
        }
        done += chunk;
    }
}

void PhraseFinder::judgeNextWindow()
{
    const float level = waiting[(size_t) (windowsJudged % (std::int64_t) waiting.size())];
    const std::int64_t windowStart = windowsJudged * window;
    const std::int64_t windowEnd = windowStart + window;
    ++windowsJudged;

    const double threshold = std::max (absoluteFloor, quietest * floorRatio);
    const bool loud = level > threshold;

    switch (state)
    {
        case State::quiet:
            if (! loud)
                return;
            state = State::rising;
            riseAt = windowStart;
            loudWindows = 1;
            peak = level;
            lastLoudEnd = windowEnd;
            quietWindows = 0;
            return;

        case State::rising:
        case State::sounding:
            if (loud)
            {
                ++loudWindows;
                peak = std::max (peak, level);
                lastLoudEnd = windowEnd;
                quietWindows = 0;
            }
            else if (++quietWindows >= quietWindowsNeeded)
            {
                if (state == State::sounding)
                    closePhrase();
                state = State::quiet; // a click or a breath, or a phrase now over
                return;
            }

            if (state == State::rising && loudWindows >= wordWindowsNeeded
                && peak >= phraseLoudnessOverThreshold * (float) threshold)
            {
                state = State::sounding;
                open = {};
                open.onset = -1; // placed once the search has heard enough of it
            }
            if (state == State::sounding && open.onset < 0 && windowEnd >= riseAt + searchAfter)
                open.onset = placeOnset (riseAt);
            return;
    }
}

std::int64_t PhraseFinder::placeOnset (std::int64_t rise)
{
    // The ring has room for all of it (see the constructor).
    const std::int64_t from = std::max<std::int64_t> (0, rise - searchBefore);
    const std::int64_t to = std::min (position, rise + searchAfter);
    const int n = (int) (to - from);
    if (n <= 0)
        return rise;

    const int capacity = recent.getNumSamples();
    jassert (from >= position - capacity);
    auto stretch = stretchRoom.region (channels, n);
    for (int done = 0; done < n;)
    {
        const int slot = (int) ((from + done) % capacity);
        const int run = std::min (n - done, capacity - slot);
        for (int ch = 0; ch < channels; ++ch)
            stretch.copyFrom (ch, done, recent.audio(), ch, slot, run);
        done += run;
    }

    const int onset = findWordOnset (stretch, n, search.sampleRate, search.sensitivity, onsetWork);
    return onset >= 0 ? from + onset : rise;
}

void PhraseFinder::closePhrase()
{
    if (open.onset < 0)
        open.onset = placeOnset (riseAt);
    open.end = lastLoudEnd;
    open.peakLevel = peak;
    found.push_back (open);
}

void PhraseFinder::finish()
{
    while (windowsJudged < windowsHeard)
        judgeNextWindow();
    if (state == State::sounding)
        closePhrase();
    state = State::quiet;
}

std::optional<std::int64_t> PhraseFinder::openOnset() const noexcept
{
    if (state == State::sounding && open.onset >= 0)
        return open.onset;
    return std::nullopt;
}

std::vector<Phrase> PhraseFinder::takeFound()
{
    std::vector<Phrase> taken;
    taken.swap (found);
    return taken;
}
} // namespace qvn::engine
