/*
 * Moves a saved take to another sample rate and channel count by scaling its positions and by
 * decoding, resampling and re-encoding each phrase's excerpt. One ratio drives both, so phrases
 * and their audio stay aligned. The phrases go one after another through two reused buffers.
 */
#include "TakeConversion.h"

#include "ExcerptCodec.h"
#include "PhraseSwells.h"
#include "engine/support/BufferOps.h"

#include <cmath>

namespace qvn::engine
{
SavedTake convertTake (const SavedTake& take, double sampleRate, int channels)
{
    // From 48000 to 96000 the ratio is 2, so position 1000 becomes 2000; a take without a positive
    // rate keeps its positions.
    const double ratio = take.sampleRate > 0.0 ? sampleRate / take.sampleRate : 1.0;
    const auto scaled = [ratio] (std::int64_t position)
    { return (std::int64_t) std::llround ((double) position * ratio); };
    const auto longest = longestExcerptSamples (sampleRate);

    SavedTake converted;
    converted.sampleRate = sampleRate;
    converted.channels = channels;
    converted.startTL = scaled (take.startTL);
    converted.length = scaled (take.length);
    converted.levels = take.levels;
    converted.phrases.reserve (take.phrases.size());

    juce::AudioBuffer<float> source, resampled;
    for (const auto& phrase : take.phrases)
    {
        SavedPhrase p = phrase;
        p.onset = scaled (phrase.onset);
        p.end = scaled (phrase.end);
        p.excerptFrom = scaled (phrase.excerptFrom);
        p.excerpt = {};
        if (decodeExcerpt (phrase.excerpt, source))
        {
            const auto length =
                (int) std::min<std::int64_t> (longest, (std::int64_t) std::floor (source.getNumSamples() * ratio));
            // The buffer keeps at least one sample even when the length rounds down to 0; the
            // encoder still gets the true length.
            resampled.setSize (channels, std::max (1, length), false, false, true);
            for (int ch = 0; ch < channels; ++ch)
                resampleLinear (source.getReadPointer (std::min (ch, source.getNumChannels() - 1)),
                                source.getNumSamples(), ratio, resampled.getWritePointer (ch), length);
            p.excerpt = encodeExcerpt (resampled, length);
        }
        converted.phrases.push_back (std::move (p));
    }
    return converted;
}
} // namespace qvn::engine
