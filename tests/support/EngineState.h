#pragma once

#include "engine/CaptureReverseEngine.h"

// Puts an unprepared engine into the state a finished or running capture leaves it in, so the
// window can be drawn and tested without running audio. Message thread; no audio thread may run.
namespace qvn::test
{
// A finished capture of `audio` (its own length) whose word was found at `onset`.
void showFinishedCapture (CaptureReverseEngine& engine, const juce::AudioBuffer<float>& audio, double sampleRate,
                          int onset, int swellLength = 0);

// A capture running for `progress` samples, with or without its word found yet.
void showRecording (CaptureReverseEngine& engine, double sampleRate, int progress, bool wordFound);
} // namespace qvn::test
