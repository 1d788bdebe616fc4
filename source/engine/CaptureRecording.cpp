// The audio thread's side of a capture: the editor's commands, recording along the host timeline,
// word detection and the hand-off of a finished capture.
#include "CaptureReverseEngine.h"

#include "BufferOps.h"
#include "SwellPlacement.h"

#include <cmath>

using qvn::engine::clearUnlessSilent;

namespace
{
constexpr juce::uint32 armLockoutMs = 1500;      // after a capture ended by itself
constexpr std::int64_t contiguityTolerance = 16; // samples of timeline jitter taken as contiguous
} // namespace

void CaptureReverseEngine::executePendingCommand()
{
    // A finished capture not yet handed off comes first: a command could overwrite it.
    if (! completeHandOff())
        return;

    // A plain load first: the exchange is a locked instruction, and almost every block has no command.
    const int command = pendingCommand.load (std::memory_order_relaxed);
    if (command == commandNone)
        return;

    // An arm or a clear rewrites what a preview plays: the preview ends with its fade first.
    if ((command == commandArm || command == commandClear) && preview.isPlaying())
    {
        preview.fadeOut();
        return;
    }

    // A command may rewrite the capture: while the export copies it, the command waits for a later
    // block, so the audio thread never waits for the export.
    const qvn::engine::BufferClaim::Attempt claim (bufferClaim);
    if (! claim.succeeded())
        return;

    switch (pendingCommand.exchange (commandNone))
    {
        case commandArm: armCapture(); break;

        case commandStop:
            if (captureState.load() == 1)
            {
                capturedLength = captureWritePos;
                captureState = 0;
                handOffCapture();
            }
            break;

        case commandClear: clearCapture(); break;

        default: break;
    }
}

void CaptureReverseEngine::armCapture()
{
    const auto endedAt = captureEndMs.load();
    if (endedAt != 0 && (juce::uint32) (millisecondClock() - endedAt) < armLockoutMs)
        return;

    ++captureGeneration;
    clearUnlessSilent (captureBuffer);
    resetCaptureProgress();
    preview.request = qvn::engine::SwellPreview::Request::none; // a press from before the arm is not for the new word
    detector.configure (WordDetector::makeConstants (sampleRate, sensitivityAmount.load(), bodySeconds.load()));
    captureState = 1;
}

void CaptureReverseEngine::clearCapture()
{
    ++captureGeneration;
    clearUnlessSilent (captureBuffer);
    clearUnlessSilent (swellBuffer);

    resetCaptureProgress();
    persistValid = false;
    persistLength = 0;
    keptCopyPending = false;
    captureState = 0;
    stateDirty = true;
}

void CaptureReverseEngine::handOffCapture()
{
    handOffPending = true;
    completeHandOff();
    stateDirty = true;
}

void CaptureReverseEngine::finishCapture (bool endedByItself)
{
    if (endedByItself)
        captureEndMs = millisecondClock();

    capturedLength = captureWritePos;
    captureState = 0;
    handOffCapture();
}

void CaptureReverseEngine::runCaptureStep (const juce::AudioBuffer<float>& block, bool hasPosition,
                                           std::int64_t timelinePosition, bool isPlaying)
{
    // The capture pauses while a host with a timeline is stopped.
    if (hasPosition && ! isPlaying)
        return;

    const int blockLength = block.getNumSamples();
    const int captureLength = captureBuffer.getNumSamples();

    if (! captureStarted)
    {
        captureStartTL = hasPosition ? timelinePosition : 0;
        captureStarted = true;
    }
    else if (hasPosition && captureWritePos >= 1)
    {
        const auto jump = qvn::engine::saturatingSub (
            timelinePosition, qvn::engine::saturatingAdd (captureStartTL.load(), captureWritePos));

        if (jump >= -contiguityTolerance && jump <= contiguityTolerance)
        {
            // Contiguous enough: append as if nothing happened.
        }
        else if (jump > 0 && jump < captureLength
                 && (std::int64_t) captureLength - (captureWritePos + jump) >= blockLength)
        {
            const int gap = (int) jump;
            if (! captureBuffer.hasBeenCleared())
                for (int ch = 0; ch < captureBuffer.getNumChannels(); ++ch)
                    captureBuffer.clear (ch, captureWritePos, gap);
            for (int ch = 0; ch < recordingSnapshot.getNumChannels(); ++ch)
                juce::FloatVectorOperations::clear (recordingSnapshot.getWritePointer (ch, captureWritePos), gap);

            captureWritePos += gap;
            captureProgress = captureWritePos;
            detector.restartLevel();
        }
        else if (! detector.wordFound)
        {
            // Looped back (or leapt too far) before the word: start over here.
            captureWritePos = 0;
            captureProgress = 0;
            captureStartTL = timelinePosition;
            detector.reset();
            wordDetected = false;
        }
        else
        {
            finishCapture (true);
            return;
        }
    }

    const int n = std::min (blockLength, captureLength - captureWritePos);
    const int channels = std::min (captureBuffer.getNumChannels(), block.getNumChannels());
    for (int ch = 0; ch < channels; ++ch)
    {
        captureBuffer.copyFrom (ch, captureWritePos, block, ch, 0, n);

        // A NaN or infinite input sample is recorded as silence: one would make the whole swell NaN.
        float* recorded = captureBuffer.getWritePointer (ch, captureWritePos);
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (recorded[i]))
                recorded[i] = 0.0f;
    }

    // The snapshot-to-be gets the same samples, every capture channel included.
    for (int ch = 0; ch < std::min (captureBuffer.getNumChannels(), recordingSnapshot.getNumChannels()); ++ch)
        juce::FloatVectorOperations::copy (recordingSnapshot.getWritePointer (ch, captureWritePos),
                                           captureBuffer.getReadPointer (ch, captureWritePos), n);

    const int startOfBlock = captureWritePos;
    captureWritePos += n;
    captureProgress = captureWritePos;

    bool wordJustFound = false;
    const auto result = detector.process (captureBuffer, startOfBlock, captureWritePos, wordJustFound);
    if (wordJustFound)
        wordDetected = true;

    if (result == WordDetector::Result::endCapture || captureWritePos >= captureLength)
        finishCapture (true);
}
