// Recording along the host timeline, with the word detector watching every new sample.
#include "CaptureRecorder.h"

#include "engine/SwellPlacement.h"

#include <cmath>

namespace qvn::engine
{
namespace
{
    constexpr std::int64_t contiguityTolerance = 16; // samples of timeline jitter taken as contiguous
} // namespace

void CaptureRecorder::prepare (int channels, int captureSamples, double sampleRate)
{
    captureBuffer.ensureSize (channels, captureSamples);
    recorded.ensureSize (channels, captureSamples);
    levels.prepare (sampleRate);
}

void CaptureRecorder::dropSamples() noexcept
{
    captureBuffer.clear();
    recorded.clear();
}

void CaptureRecorder::clear() noexcept
{
    // As with an arm: every reader stops at the written length, which is now 0.
    reset();
    startTimeline = 0;
    state = CaptureState::idle;
}

void CaptureRecorder::reset() noexcept
{
    writePosition = 0;
    started = false;
    detector.reset();
    wordFound = false;
    recordedLength = 0;
    capturedLength = 0;
}

void CaptureRecorder::arm (WordDetector::Constants detection) noexcept
{
    // The previous capture's samples stay: every reader stops at the written length, so clearing
    // up to 30 s of audio here would only cost the audio thread.
    reset();
    detector.configure (detection);
    state = CaptureState::recording;
}

int CaptureRecorder::finish() noexcept
{
    capturedLength = writePosition;
    state = CaptureState::idle;
    return writePosition;
}

void CaptureRecorder::install (SampleBuffer& capture, SampleBuffer& snapshot, int length, std::int64_t startTL) noexcept
{
    reset();
    swap (captureBuffer, capture);
    swap (recorded, snapshot);
    writePosition = length;
    recordedLength = length;
    capturedLength = length;
    startTimeline = startTL;
    started = true;
    state = CaptureState::idle;
}

void CaptureRecorder::restartAt (std::int64_t position) noexcept
{
    writePosition = 0;
    recordedLength = 0;
    startTimeline = position;
    detector.reset();
    wordFound = false;
}

void CaptureRecorder::appendSilence (int samples) noexcept
{
    for (int ch = 0; ch < captureBuffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::clear (captureBuffer.getWritePointer (ch, writePosition), samples);
    for (int ch = 0; ch < recorded.getNumChannels(); ++ch)
        juce::FloatVectorOperations::clear (recorded.getWritePointer (ch, writePosition), samples);

    levels.add (captureBuffer.audio(), writePosition, writePosition + samples);
    writePosition += samples;
    recordedLength = writePosition;
    detector.restartLevel();
}

CaptureRecorder::Step CaptureRecorder::record (const juce::AudioBuffer<float>& block,
                                               const BlockTimeline& timeline) noexcept
{
    // The capture pauses while a host with a timeline is stopped.
    if (timeline.hasPosition && ! timeline.isPlaying)
        return Step::recording;

    const int blockLength = block.getNumSamples();
    const int captureLength = captureBuffer.getNumSamples();

    if (! started)
    {
        startTimeline = timeline.hasPosition ? timeline.position : 0;
        started = true;
    }
    else if (timeline.hasPosition && writePosition >= 1)
    {
        const auto jump = saturatingSub (timeline.position, saturatingAdd (startTimeline.load(), writePosition));

        if (jump >= -contiguityTolerance && jump <= contiguityTolerance)
        {
            // Contiguous enough: append as if nothing happened.
        }
        else if (jump > 0 && jump < captureLength
                 && (std::int64_t) captureLength - (writePosition + jump) >= blockLength)
        {
            appendSilence ((int) jump);
        }
        else if (! detector.hasFoundWord())
        {
            // Looped back (or leapt too far) before the word: start over here.
            restartAt (timeline.position);
        }
        else
        {
            return Step::endedByItself;
        }
    }

    const int n = std::min (blockLength, captureLength - writePosition);
    const int channels = std::min (captureBuffer.getNumChannels(), block.getNumChannels());
    for (int ch = 0; ch < channels; ++ch)
    {
        juce::FloatVectorOperations::copy (captureBuffer.getWritePointer (ch, writePosition), block.getReadPointer (ch),
                                           n);

        // A NaN or infinite input sample is recorded as silence: one would make the whole swell NaN.
        float* samples = captureBuffer.getWritePointer (ch, writePosition);
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }

    // Capture channels the block lacks are silence: an earlier capture's samples lie there.
    for (int ch = channels; ch < captureBuffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::clear (captureBuffer.getWritePointer (ch, writePosition), n);

    // The snapshot-to-be gets the same samples, every capture channel included.
    for (int ch = 0; ch < std::min (captureBuffer.getNumChannels(), recorded.getNumChannels()); ++ch)
        juce::FloatVectorOperations::copy (recorded.getWritePointer (ch, writePosition),
                                           captureBuffer.getReadPointer (ch, writePosition), n);

    const int startOfBlock = writePosition;
    levels.add (captureBuffer.audio(), startOfBlock, startOfBlock + n);
    writePosition += n;
    recordedLength = writePosition; // after the samples and their levels: a reader sees both

    bool wordJustFound = false;
    const auto result = detector.process (captureBuffer.audio(), startOfBlock, writePosition, wordJustFound);
    if (wordJustFound)
        wordFound = true;

    if (result == WordDetector::Result::endCapture || writePosition >= captureLength)
        return Step::endedByItself;
    return Step::recording;
}
} // namespace qvn::engine
