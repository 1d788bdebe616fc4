#include "EngineState.h"

namespace qvn::test
{
void showFinishedCapture (CaptureReverseEngine& engine, const juce::AudioBuffer<float>& audio, double sampleRate,
                          int onset, int swellLength)
{
    engine.sampleRate = sampleRate;
    engine.captureBuffer.makeCopyOf (audio);
    engine.captureState = 0;
    engine.wordDetected = false;
    engine.captureProgress = audio.getNumSamples();
    engine.capturedLength = audio.getNumSamples();
    engine.wordOnset = onset;
    engine.wordStart = onset;
    engine.swellLength = swellLength;
    ++engine.captureGeneration; // as every install of other audio does
}

void showRecording (CaptureReverseEngine& engine, double sampleRate, int progress, bool wordFound)
{
    engine.sampleRate = sampleRate;
    engine.captureState = 1;
    engine.wordDetected = wordFound;
    engine.captureProgress = progress;
    // As arming leaves them: the last word's onset stays, but there is no finished capture.
    engine.capturedLength = 0;
    engine.wordStart = -1;
    engine.swellLength = 0;
    ++engine.captureGeneration;
}
} // namespace qvn::test
