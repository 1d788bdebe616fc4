#pragma once

#include "SwellExport.h"
#include "engine/TakeCopies.h"

// The take's swells as one WAV file for the drag: the switched-on swells alone (no vocal: the
// producer lays them under the take), each at its place, starting on the bar line the word's
// export would use for a file starting where the first swell does.
namespace qvn::exporting
{
// Where the file starts on the timeline (the bar line, or the first swell), how long it runs (to
// the end of the last swell), and its bar; none when no swell is on.
struct TakeExportPlan
{
    FilePlacement placement;
    std::int64_t length = 0;
    int channels = 0;
};
std::optional<TakeExportPlan> planTakeExport (const engine::TakeSwellsView& swells, double sampleRate,
                                              const BarGrid& grid);

// Writes the file, mixed a chunk at a time: a take's swells may span the whole song, and the file
// never has to fit in memory at once.
ExportedFile writeTakeExportFile (const engine::TakeSwellsView& swells, double sampleRate, const BarGrid& grid,
                                  const juce::File& folder, files::Sync sync = files::Sync::toDisk);
} // namespace qvn::exporting
