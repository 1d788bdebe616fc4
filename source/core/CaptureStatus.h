#pragma once

#include "SwellExport.h"
#include "engine/EngineStatus.h"

#include <juce_core/juce_core.h>

namespace qvn::core
{
class Processor;
}

namespace qvn
{
// The one-line status of the capture engine, as the editor's status line shows it and the
// command-line renderer prints it: recording progress, or the word time, the tail and where a
// dragged file would start. Reads the engine's atomics without a lock.
juce::String captureStatusText (const core::Processor& processor);

// The same from values already read, so a caller that read the engine once shows what it read.
juce::String captureStatusText (const engine::Status& status, const exporting::BarGrid& grid);
} // namespace qvn
