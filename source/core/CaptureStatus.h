#pragma once

#include "SwellExport.h"
#include "engine/EngineStatus.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace qvn::core
{
class Processor;
}

namespace qvn
{
// Why a capture can hear nothing, where the host can tell (the Standalone application knows its
// own input; a plug-in host does not say).
enum class InputProblem
{
    none,
    muted,           // the application mutes its input (against feedback through speakers)
    noDevice,        // no audio device is open
    noInputChannels, // the open device has no input channel switched on
};

// The status line's words for `problem`: what is wrong and where to mend it; empty for none.
juce::String inputProblemText (InputProblem problem);

// The one-line status of the capture engine, as the editor's status line shows it and the
// command-line renderer prints it: recording progress, or the word time, the tail and where a
// dragged file would start. Reads the engine's atomics without a lock.
juce::String captureStatusText (const core::Processor& processor);

// The same from values already read, so a caller that read the engine once shows what it read.
// `input`: why a capture that was asked for cannot hear anything; shown instead of anything but a
// capture that has already found its word.
juce::String captureStatusText (const engine::Status& status, const exporting::BarGrid& grid,
                                InputProblem input = InputProblem::none);

// The phrase of a take the window shows: its number from 1, and where it begins on the timeline.
struct ShownPhrase
{
    int number = 1;
    double onsetSeconds = 0.0;
};

// The status line of a take in place of a word (status.take): "Take — recording · 7 phrases, 5
// swells" while it records, "Take — 12 phrases, 11 swells · phrase 4 @ 1:23.40" once it plays
// (swells that are switched on).
juce::String takeStatusText (const engine::Status& status, std::optional<ShownPhrase> phrase,
                             InputProblem input = InputProblem::none);

// A timeline position as the status line shows it: minutes, seconds and hundredths ("1:23.40").
juce::String timelineClock (double seconds);
} // namespace qvn
