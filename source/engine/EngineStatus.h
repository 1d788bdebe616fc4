#pragma once

#include "SwellPlacement.h"

#include <cstdint>

namespace qvn::engine
{
// The window draws a running capture from its level in bins of this length (Engine::readLiveLevels).
inline constexpr double liveLevelSeconds = 0.0025;

enum class CaptureState : std::int8_t
{
    idle,     // no capture runs (one may be finished)
    recording // a capture is running
};

// What the window, its status line and the export know of the engine at one moment: its published
// values, read once each from their atomics in one call. Everything drawn or computed from one
// Status agrees with itself, even while the audio thread moves on.
struct Status
{
    CaptureState capture = CaptureState::idle;
    bool wordDetected = false;       // the running capture has found its word
    int captureProgress = 0;         // samples recorded so far by the running capture
    int capturedLength = 0;          // samples of the finished capture; 0 when there is none
    int captureGeneration = 0;       // changes whenever the capture buffer gets other audio
    double sampleRate = 0.0;         // the rate of every sample position here
    int wordOnset = -1;              // the word's detected onset in the capture; negative when none
    int wordStart = -1;              // where the swell's source starts (onset + offset); -1 when none
    int wordEnd = -1;                // where the word ended its body, when that came before "Body"; else -1
    std::int64_t captureStartTL = 0; // timeline position of the capture's first sample
    int swellLength = 0;             // samples of the published swell; 0 when there is none
    int swellGeneration = 0;         // changes whenever another swell is published or it is forgotten
    double gapSeconds = 0.0;         // the gap between the swell's end and the word
    int previewPosition = -1;        // samples of the swell and word a preview has played; -1 while none plays
    int previewLength = 0;           // samples of the swell and word the last preview played
    bool rendering = false;          // a render of the swell is asked for or running
    bool swellWaiting = false;       // a rendered swell waits to be published (or, published, still fades in)

    // A take in place of a word: it records (capture is recording), or its swells play.
    bool take = false;
    int takePhrases = 0;          // found so far
    int takeSwells = 0;           // playing (or ready to)
    bool takeListening = false;   // its end is still being heard: phrases may still be found
    bool takeRendering = false;   // its swells are being rendered, or are on their way to the audio thread
    bool takeFull = false;        // it has as many phrases as a take keeps
    std::int64_t takeStartTL = 0; // timeline position of its first sample
    int takeVersion = 0;          // changes whenever its phrases, levels or swells do

    bool recording() const noexcept { return capture == CaptureState::recording; }
    bool hasCapture() const noexcept { return capturedLength > 0; }
    bool hasSwell() const noexcept { return swellLength > 0; }
    bool previewing() const noexcept { return previewPosition >= 0; }

    // A word was found in a finished capture, at a known rate.
    bool hasWord() const noexcept { return wordOnset >= 0 && sampleRate > 0.0 && capturedLength > 0; }

    // Samples as seconds; 0 without a rate.
    double toSeconds (double samples) const noexcept { return sampleRate > 0.0 ? samples / sampleRate : 0.0; }

    bool operator== (const Status& o) const noexcept
    {
        return capture == o.capture && wordDetected == o.wordDetected && captureProgress == o.captureProgress
               && capturedLength == o.capturedLength && captureGeneration == o.captureGeneration
               && sampleRate == o.sampleRate && wordOnset == o.wordOnset && wordStart == o.wordStart
               && wordEnd == o.wordEnd && captureStartTL == o.captureStartTL && swellLength == o.swellLength
               && swellGeneration == o.swellGeneration && gapSeconds == o.gapSeconds
               && previewPosition == o.previewPosition && previewLength == o.previewLength && rendering == o.rendering
               && swellWaiting == o.swellWaiting && take == o.take && takePhrases == o.takePhrases
               && takeSwells == o.takeSwells && takeListening == o.takeListening && takeRendering == o.takeRendering
               && takeFull == o.takeFull && takeStartTL == o.takeStartTL && takeVersion == o.takeVersion;
    }

    SwellPlacement swellPlacement() const noexcept
    {
        return placeSwell (captureStartTL, wordStart, swellLength, gapSamples (gapSeconds, sampleRate));
    }
};
} // namespace qvn::engine
