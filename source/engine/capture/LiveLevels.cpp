/*
 * Keeps one peak per fixed-length bin of the capture in an array of atomics sized at construction.
 * prepare() sets how many samples a bin spans, add() splits newly written samples at bin edges and
 * folds in their peaks, and read() works out from the caller's sample count which bins are
 * finished. Bin index and sample position are tied only by that bin length, so prepare() must run
 * before the first add().
 */
#include "LiveLevels.h"

#include "engine/support/BufferSizes.h"

#include <cmath>

namespace qvn::engine
{
// A bin's length is rounded to whole samples, so at some rates a capture holds a few per cent
// more bins than its seconds say; the margin covers the worst rounding (half a sample in 20).
LiveLevels::LiveLevels()
    : numBins ((int) std::ceil (maxCaptureSeconds / binSeconds * 1.03) + 2),
      bins (std::make_unique<std::atomic<float>[]> ((size_t) numBins))
{
    for (int i = 0; i < numBins; ++i)
        bins[(size_t) i].store (0.0f, std::memory_order_relaxed);
}

void LiveLevels::prepare (double sampleRate)
{
    // At least 1, because add() and read() divide by it.
    binLength = std::max (1, (int) std::lround (sampleRate * binSeconds));
    for (int i = 0; i < numBins; ++i)
        bins[(size_t) i].store (0.0f, std::memory_order_relaxed);
}

void LiveLevels::add (const juce::AudioBuffer<float>& capture, int from, int to) noexcept
{
    const int perBin = samplesPerBin();
    to = std::min (to, capture.getNumSamples());
    while (from < to)
    {
        const int bin = from / perBin;
        if (bin >= numBins)
            return;
        // With 480 samples per bin, the range 400 to 1000 is handled as 400-480, 480-960 and
        // 960-1000.
        const int end = std::min (to, (bin + 1) * perBin);

        float peak = 0.0f;
        for (int ch = 0; ch < capture.getNumChannels(); ++ch)
        {
            const auto range =
                juce::FloatVectorOperations::findMinAndMax (capture.getReadPointer (ch, from), end - from);
            peak = std::max ({ peak, std::abs (range.getStart()), std::abs (range.getEnd()) });
        }

        auto& slot = bins[(size_t) bin];
        const bool startsTheBin = from == bin * perBin;
        // A bin filled over several blocks keeps the larger peak; its first sample overwrites what
        // an earlier capture left.
        slot.store (startsTheBin ? peak : std::max (peak, slot.load (std::memory_order_relaxed)),
                    std::memory_order_relaxed);
        from = end;
    }
}

int LiveLevels::read (int recorded, int first, float* dest, int count) const noexcept
{
    const int complete = std::min (numBins, std::max (0, recorded) / samplesPerBin());
    if (first < 0)
        return 0;
    // A `first` beyond the finished bins makes the difference negative, which clamps to 0 copied.
    const int n = std::clamp (complete - first, 0, std::max (0, count));
    for (int i = 0; i < n; ++i)
        dest[i] = bins[(size_t) (first + i)].load (std::memory_order_relaxed);
    return n;
}
} // namespace qvn::engine
