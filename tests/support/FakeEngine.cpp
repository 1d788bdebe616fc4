#include "FakeEngine.h"

namespace qvn::test
{
void FakeEngine::showFinishedCapture (const juce::AudioBuffer<float>& audio, double sampleRate, int onset,
                                      int swellLength)
{
    capture.makeCopyOf (audio);
    shown.sampleRate = sampleRate;
    shown.capture = qvn::engine::CaptureState::idle;
    shown.wordDetected = false;
    shown.captureProgress = audio.getNumSamples();
    shown.capturedLength = audio.getNumSamples();
    shown.wordOnset = onset;
    shown.wordStart = onset;
    shown.swellLength = swellLength;
    ++shown.captureGeneration; // as every install of other audio does
}

void FakeEngine::showRecording (double sampleRate, int progress, bool wordFound)
{
    shown.sampleRate = sampleRate;
    shown.capture = qvn::engine::CaptureState::recording;
    shown.wordDetected = wordFound;
    shown.captureProgress = progress;
    // As arming leaves them: the last word's onset stays, but there is no finished capture.
    shown.capturedLength = 0;
    shown.wordStart = -1;
    shown.swellLength = 0;
    ++shown.captureGeneration;
}

void FakeEngine::readTake (const std::function<void (const engine::TakeView&)>& read)
{
    read (engine::TakeView { capture, swell, shown, mode, gain });
}
} // namespace qvn::test
