/*
 * Checks a SavedTake against the limits the engine can work with and describes the first broken
 * rule, or returns an empty string. The shape check compares fields only: whole-take values first,
 * then each phrase against the one before it. The full check runs that first and then decodes
 * every excerpt.
 */
#include "TakeCopies.h"

#include "Engine.h"
#include "take/ExcerptCodec.h"
#include "take/PhraseSwells.h"

#include <cmath>

namespace qvn::engine
{
namespace
{
    // The longest take a save may hold: an album side, and far beyond a song.
    constexpr double longestTakeSeconds = 6.0 * 3600.0;
    // The plug-in runs mono or stereo.
    constexpr int maxTakeChannels = 2;
    // Further along the timeline than any host counts.
    constexpr std::int64_t timelineLimit = std::int64_t { 1 } << 52;
} // namespace

juce::String takeShapeProblem (const SavedTake& take)
{
    // Negated so that a NaN rate, which fails both comparisons, is refused; the limits below are
    // computed from this rate.
    if (! (take.sampleRate >= Engine::minSampleRate && take.sampleRate <= Engine::maxSampleRate))
        return "its sample rate is unusable";
    if (take.channels < 1 || take.channels > maxTakeChannels)
        return "it has " + juce::String (take.channels) + " channels";
    if (take.length < 0 || (double) take.length > longestTakeSeconds * take.sampleRate)
        return "its length is out of range";
    if (take.startTL < -timelineLimit || take.startTL > timelineLimit)
        return "its place on the timeline is out of range";
    if ((int) take.phrases.size() > maxTakePhrases)
        return "it has " + juce::String ((int) take.phrases.size()) + " phrases (at most "
               + juce::String (maxTakePhrases) + ")";
    // At 48000 Hz a level covers 480 samples, so a 1000-sample take gives 2.08 bins and up to 4
    // levels pass. Too few levels are not refused.
    const auto bins = (double) take.length / (takeLevelSeconds * take.sampleRate);
    if ((double) take.levels.size() > std::ceil (bins) + 1.0)
        return "its level overview is longer than the take";

    const auto longest = longestExcerptSamples (take.sampleRate);
    // Starting at -1 lets the first onset be 0, while 0 refuses a negative excerpt start.
    std::int64_t previousOnset = -1, previousFrom = 0;
    for (size_t k = 0; k < take.phrases.size(); ++k)
    {
        const auto& p = take.phrases[k];
        const auto which = "phrase " + juce::String ((int) k + 1) + " ";
        // Onsets must strictly rise, but neighbouring excerpts may start at the same sample, and a
        // phrase may end after the next onset.
        if (! (p.excerptFrom >= previousFrom && p.excerptFrom <= p.onset && p.onset > previousOnset && p.onset <= p.end
               && p.end <= take.length))
            return which + "is out of order or outside the take";
        if (p.excerpt.channels != take.channels || p.excerpt.length < 1 || p.excerpt.length > longest
            || p.excerptFrom + p.excerpt.length > take.length || p.excerpt.bytes == nullptr)
            return which + "has an excerpt of the wrong shape or length";
        if (p.excerpt.headroom < 0 || p.excerpt.headroom > EncodedExcerpt::maxHeadroom)
            return which + "has an excerpt of the wrong scale";
        // NaN fails here too; the upper bound is +60 dBFS.
        if (! (p.peakLevel >= 0.0f && p.peakLevel <= 1.0e3f))
            return which + "has an unusable level";
        previousOnset = p.onset;
        previousFrom = p.excerptFrom;
    }
    return {};
}

juce::String takeProblem (const SavedTake& take)
{
    // Shape comes first, so the decoder gets only excerpts with bytes and a bounded length.
    if (auto problem = takeShapeProblem (take); problem.isNotEmpty())
        return problem;
    juce::AudioBuffer<float> scratch;
    for (size_t k = 0; k < take.phrases.size(); ++k)
        if (! decodeExcerpt (take.phrases[k].excerpt, scratch))
            return "the excerpt of phrase " + juce::String ((int) k + 1) + " is damaged";
    return {};
}
} // namespace qvn::engine
