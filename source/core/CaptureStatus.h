#pragma once

#include <juce_core/juce_core.h>

class QuorvaneAudioProcessor;

namespace qvn
{
// The one-line status of the capture engine, as the editor's status line shows it and the
// command-line renderer prints it: recording progress, or the word time, the tail and where a
// dragged file would start. Reads the engine's atomics without a lock.
juce::String captureStatusText (const QuorvaneAudioProcessor& processor);
} // namespace qvn
