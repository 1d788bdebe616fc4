#pragma once

#include "LiveLevels.h"
#include "WordDetector.h"
#include "engine/BlockTimeline.h"
#include "engine/EngineStatus.h"
#include "engine/support/SampleBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace qvn::engine
{
// The capture: records the input along the host timeline from an arm until the word detector, a
// full buffer, a stop or a jump of the timeline ends it. Every recorded block also goes into the
// snapshot-to-be, so that the end of a capture trades that buffer to the renderer instead of
// copying 30 s of audio on the audio thread.
//
// The audio thread drives it; installs happen on host threads while no block runs. The capture
// buffer is rewritten only by its holder of the engine's buffer claim. Past the written length
// both buffers may hold an earlier capture's samples: nothing reads there.
class CaptureRecorder
{
public:
    // Host thread, no audio block running.
    void prepare (int channels, int captureSamples, double sampleRate);
    void dropSamples() noexcept; // every sample zero, and the memory they held given back

    // --- Audio thread -----------------------------------------------------------------------------

    void arm (WordDetector::Constants detection) noexcept;
    void reset() noexcept; // back to no capture, the buffers as they are
    void clear() noexcept; // no capture and idle; the samples stay unread where they are

    enum class Step
    {
        recording,
        endedByItself, // the word ended, the buffer is full, or the timeline jumped after the word
    };
    Step record (const juce::AudioBuffer<float>& block, const BlockTimeline& timeline) noexcept;

    // Ends the capture with what was recorded (a stop, or any end): the finished length.
    int finish() noexcept;

    // The snapshot-to-be: it holds the same samples as the capture, and a hand-off trades it to
    // the renderer.
    SampleBuffer& recordedSamples() noexcept { return recorded; }

    // Makes `capture` and `snapshot` (the same `length` samples, from timeline position `startTL`)
    // the finished capture; the replaced buffers end up in them.
    void install (SampleBuffer& capture, SampleBuffer& snapshot, int length, std::int64_t startTL) noexcept;

    // --- Any thread -------------------------------------------------------------------------------

    const juce::AudioBuffer<float>& capture() const noexcept { return captureBuffer.audio(); }
    int numChannels() const noexcept { return captureBuffer.getNumChannels(); }
    int maxLength() const noexcept { return captureBuffer.getNumSamples(); }

    CaptureState captureState() const noexcept { return state.load(); }
    bool isRecording() const noexcept { return captureState() == CaptureState::recording; }
    bool wordDetected() const noexcept { return wordFound.load(); }
    int progress() const noexcept { return recordedLength.load(); }
    int finishedLength() const noexcept { return capturedLength.load(); }
    std::int64_t startTL() const noexcept { return startTimeline.load(); }

    // The running capture's level so far, bin by bin (see LiveLevels).
    int readLevels (int first, float* dest, int count) const noexcept
    {
        return levels.read (progress(), first, dest, count);
    }
    int samplesPerLevel() const noexcept { return levels.samplesPerBin(); }

private:
    void restartAt (std::int64_t position) noexcept;
    void appendSilence (int samples) noexcept;

    SampleBuffer captureBuffer;
    SampleBuffer recorded; // the snapshot-to-be: the same samples as the capture
    WordDetector detector;
    LiveLevels levels;
    int writePosition = 0; // audio thread only
    bool started = false;  // audio thread only: the first block of the capture has come

    std::atomic<CaptureState> state { CaptureState::idle }; // audio thread writes; all read
    std::atomic<bool> wordFound { false };                  // audio thread writes; window reads
    std::atomic<int> recordedLength { 0 };         // audio thread (and installs) write (samples so far); window reads
    std::atomic<int> capturedLength { 0 };         // audio thread and installs write; all read
    std::atomic<std::int64_t> startTimeline { 0 }; // audio thread and installs write; all read
};
} // namespace qvn::engine
