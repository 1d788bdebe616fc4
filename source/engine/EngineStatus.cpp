/*
 * Copies the engine's published values into a plain Status by value, so the caller works on from
 * one fixed copy while the engine's own values keep changing.
 */
#include "EngineStatus.h"

#include "CaptureReverseEngine.h"

namespace qvn::engine
{
Status readStatus (const CaptureReverseEngine& engine) noexcept
{
    // Members not assigned below keep their declared defaults.
    Status status;
    status.recording = engine.captureState.load() == 1;
    // Each load is atomic only by itself: a store landing between two of them shows up in the
    // later one alone.
    status.wordDetected = engine.wordDetected.load();
    status.captureProgress = engine.captureProgress.load();
    status.capturedLength = engine.capturedLength.load();
    status.captureGeneration = engine.captureGeneration.load();
    status.sampleRate = engine.sampleRate;
    status.wordOnset = engine.wordOnset.load();
    status.wordStart = engine.wordStart.load();
    status.wordEnd = engine.wordEnd.load();
    status.captureStartTL = engine.captureStartTL.load();
    status.swellLength = engine.swellLength.load();
    status.gapSeconds = engine.gapSeconds.load();
    status.previewPosition = engine.preview.position.load();
    status.previewLength = engine.preview.length.load();
    return status;
}
} // namespace qvn::engine
