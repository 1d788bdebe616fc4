#pragma once

#include "HostTempo.h"
#include "SafeFileWrite.h"
#include "engine/EngineStatus.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace qvn::core
{
class EngineAccess;
class Processor;
} // namespace qvn::core

// The swell as a WAV file that starts on a bar line of the host timeline: the one home of the
// export computation, shared by the editor's drag export, its status line and the command-line
// renderer.
namespace qvn::exporting
{
// The bar grid as the host last reported it; bars count from timeline position 0.
struct BarGrid
{
    double bpm = core::defaultHostTempo.bpm;
    int numerator = core::defaultHostTempo.numerator;
    int denominator = core::defaultHostTempo.denominator;
    double hostRate = 44100.0; // the host's sample rate; 44100 when it is not above 0

    // The host's last tempo and signature, with the rate the engine runs at.
    static BarGrid of (const core::Processor& processor);
    static BarGrid of (double bpm, int numerator, int denominator, double sampleRate);
};

struct Alignment
{
    std::optional<int> bar; // 1-based; none when no bar length can be derived
    double startSeconds;    // the bar's start, or the given seconds when there is no bar
};

// The bar a file starting at `seconds` on the timeline is moved back to: one bar before the bar
// holding the start, never before the first.
Alignment exportAlignment (double seconds, const BarGrid& grid);

// Where a file that begins at `fileStartTL` (timeline samples at `sampleRate`) ends up: at the
// aligned bar line when there is one and it lies earlier, else where it is.
struct FilePlacement
{
    std::optional<int> bar;
    std::int64_t startTL;
    double startSeconds;
};
FilePlacement placeFile (std::int64_t fileStartTL, double sampleRate, const BarGrid& grid);

struct ExportAudio
{
    juce::AudioBuffer<float> samples; // from the file's start: the swell, and the word unless "Swell Only"
    std::int64_t fileStartTL = 0;     // timeline sample (at sampleRate) of samples[0]
    double sampleRate = 0.0;
    std::optional<int> bar;    // after alignTo
    double startSeconds = 0.0; // timeline seconds of samples[0], after alignTo
};

// Mixes the current swell and word (the word left out in "Swell Only": what a preview plays);
// nothing when there is no capture or no rendered swell, or while a capture runs. The audio thread
// is never made to wait. `duringCopy` runs while the copy holds the engine's buffer claim (tests
// use it to send audio blocks into the middle of an export).
std::optional<ExportAudio> mixExport (core::EngineAccess& engine, const std::function<void()>& duringCopy = {});

// Moves the start back to the bar line by putting silence in front.
void alignTo (ExportAudio& audio, const BarGrid& grid);

// "Quorvane_Bar3_at_4p00s_1a2b3c.wav": the bar (when there is one), the start, and the last six
// hexadecimal digits of `nowMs` so that files from one session do not collide.
juce::String exportFileName (std::optional<int> bar, double startSeconds, juce::int64 nowMs);

// True for a name exportFileName makes, and only for such a name.
bool isExportFileName (const juce::String& name);

// Deletes the export files in `folder` last written before `now - maxAge`: exports pile up in the
// temporary folder, one per drag. Only regular files whose name isExportFileName are touched.
// Returns how many were deleted.
int removeStaleExports (const juce::File& folder, juce::Time now,
                        juce::RelativeTime maxAge = juce::RelativeTime::days (1));

// Writes integer PCM, 24 bits, replacing any file of that name only once the new one is whole.
files::WriteOutcome writeWav24 (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                                files::Sync sync = files::Sync::toDisk,
                                const files::WriteCalls& calls = files::systemCalls());

// The same, for audio written as it is made: `produce` writes it all to the writer it is given
// (false: it failed, and nothing is replaced). Memory stays bounded by what `produce` holds.
files::WriteOutcome writeWav24 (const juce::File& file, double sampleRate, int channels,
                                const std::function<bool (juce::AudioFormatWriter&)>& produce,
                                files::Sync sync = files::Sync::toDisk,
                                const files::WriteCalls& calls = files::systemCalls());

// An export written, or why not: no file and no error when there was nothing to export.
struct ExportedFile
{
    juce::File file;
    juce::String error;
};

// Why a drag would export nothing from what `status` shows, in words for the drag button's
// tooltip; empty when there is a swell to export.
juce::String whyNothingToExport (const engine::Status& status);

// The whole export into `folder`, aligned to `grid`.
ExportedFile writeExportFile (core::EngineAccess& engine, const BarGrid& grid, const juce::File& folder,
                              files::Sync sync = files::Sync::toDisk);
} // namespace qvn::exporting
