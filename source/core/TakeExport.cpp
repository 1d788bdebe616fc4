/*
 * Exports the swells of a take as one WAV file, laid out as they sit on the timeline.
 * planTakeExport finds the span they cover and lets placeFile move its start back to a bar line.
 * writeTakeExportFile then mixes and writes that span in chunks through one reused buffer, so
 * memory does not grow with the length of the take. Leading silence needs no step of its own:
 * chunks before the first swell simply stay cleared.
 */
#include "TakeExport.h"

#include <algorithm>
#include <limits>

namespace qvn::exporting
{
namespace
{
    constexpr int mixChunk = 1 << 16; // samples mixed and written at a time
} // namespace

std::optional<TakeExportPlan> planTakeExport (const engine::TakeSwellsView& swells, double sampleRate,
                                              const BarGrid& grid)
{
    // Start at the opposite extremes so that the first swell found sets both. If there is none,
    // `channels` stays 0 and the plan is refused below.
    auto first = std::numeric_limits<std::int64_t>::max(), last = std::numeric_limits<std::int64_t>::min();
    int channels = 0;
    for (const auto& swell : swells.swells)
    {
        if (swell.samples == nullptr || swell.samples->getNumSamples() == 0)
            continue;
        first = std::min (first, swell.startTL);
        last = std::max (last, swell.startTL + swell.samples->getNumSamples());
        channels = std::max (channels, swell.samples->getNumChannels());
    }
    // What lies before the timeline's origin cannot be placed in an arrangement: the file starts
    // there at the earliest, as a word's does.
    first = std::max<std::int64_t> (first, 0);
    // As `first` has been raised to 0 by now, the last test also refuses a take that ends before
    // the origin.
    if (channels == 0 || ! (sampleRate > 0.0) || last <= first)
        return std::nullopt;
    const auto placement = placeFile (first, sampleRate, grid);
    // The length counts from the placed start, so it includes the silence in front. With 2 s bars
    // at 48000 Hz, swells from 240000 to 528000 are placed at 96000 and give 432000 samples.
    return TakeExportPlan { placement, last - placement.startTL, channels };
}

ExportedFile writeTakeExportFile (const engine::TakeSwellsView& swells, double sampleRate, const BarGrid& grid,
                                  const juce::File& folder, files::Sync sync)
{
    const auto plan = planTakeExport (swells, sampleRate, grid);
    if (! plan.has_value())
        return {};

    const auto file = folder.getChildFile (
        exportFileName (plan->placement.bar, plan->placement.startSeconds, juce::Time::currentTimeMillis()));
    juce::AudioBuffer<float> chunk (plan->channels, mixChunk);
    const auto written = writeWav24 (
        file, sampleRate, plan->channels,
        [&] (juce::AudioFormatWriter& writer)
        {
            for (std::int64_t done = 0; done < plan->length; done += mixChunk)
            {
                const auto chunkTL = plan->placement.startTL + done;
                // The last chunk is usually shorter; `n` keeps old buffer content beyond the end
                // out of the file.
                const int n = (int) std::min<std::int64_t> (mixChunk, plan->length - done);
                // Needed for each chunk because the swells are added, which also lets overlapping
                // ones sum.
                chunk.clear();
                for (const auto& swell : swells.swells)
                {
                    if (swell.samples == nullptr)
                        continue;
                    const auto& samples = *swell.samples;
                    // The part of the swell inside this chunk, in timeline samples; `from` is not
                    // below `to` when they do not meet. For a file placed at 96000, the third
                    // chunk starts at 227072, so a swell of 48000 samples at 240000 goes in whole
                    // at offset 12928. A swell that begins before the file loses its head here.
                    const auto from = std::max (chunkTL, swell.startTL);
                    const auto to = std::min (chunkTL + n, swell.startTL + samples.getNumSamples());
                    // A mono swell goes to every channel, as the player plays it.
                    for (int ch = 0; from < to && ch < plan->channels; ++ch)
                        samples.addTo (chunk.getWritePointer (ch, (int) (from - chunkTL)),
                                       std::min (ch, samples.getNumChannels() - 1), (int) (from - swell.startTL),
                                       (int) (to - from), swells.gain);
                }
                // Returning false makes the write fail as a whole, and the error comes back in
                // `written`.
                if (! writer.writeFromAudioSampleBuffer (chunk, 0, n))
                    return false;
            }
            return true;
        },
        sync);
    if (! written.succeeded())
        return { {}, written.error };
    return { file, {} };
}
} // namespace qvn::exporting
