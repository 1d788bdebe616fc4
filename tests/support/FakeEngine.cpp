/*
 * Stands in for the engine by keeping plain buffers and one status that tests fill and the window
 * reads back. The show methods put that status into a finished or a running capture, and
 * renderSwell runs the real renderer over the capture already held. Generation counters go up with
 * each change of audio so that a reader can notice it. Phrases come from a separate list and are
 * hidden while the status says a capture records.
 */
#include "FakeEngine.h"

#include "RenderRig.h"

#include <algorithm>

namespace qvn::test
{
void FakeEngine::showFinishedCapture (const juce::AudioBuffer<float>& audio, double sampleRate, int onset,
                                      int swellLength)
{
    // Only the capture is replaced: the swell buffer keeps its old audio until renderSwell fills
    // it, even when a swellLength is given here.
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

// Call showFinishedCapture first, since the sample rate, channel count and audio all come from
// what it stored. The result is copied out because the rig ends with this method.
void FakeEngine::renderSwell (const engine::SwellSettings& settings)
{
    RenderRig rig (shown.sampleRate, capture.getNumChannels());
    rig.settings = settings;
    rig.setCapture (capture);
    const auto& rendered = rig.render();
    swell.makeCopyOf (rendered.samples.audio());
    shown.swellLength = rendered.length;
    shown.wordOnset = rendered.wordOnset;
    shown.wordStart = rendered.wordStart;
    shown.wordEnd = rendered.wordEnd;
    ++shown.swellGeneration;
}

// Call this after showRecording, which sets the sample rate used here and empties the levels
// again.
void FakeEngine::showLiveInput (const juce::AudioBuffer<float>& audio)
{
    // At least one sample per bin, or the loop below would never advance.
    const auto perBin = std::max (1, (int) std::lround (shown.sampleRate * engine::liveLevelSeconds));
    liveLevels.clear();
    // Only full bins are reported: 1000 samples in bins of 480 give two levels, and the last 40
    // samples are left out.
    for (int from = 0; from + perBin <= audio.getNumSamples(); from += perBin)
    {
        float peak = 0.0f;
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            peak = std::max (peak, audio.getMagnitude (ch, from, perBin));
        liveLevels.push_back (peak);
    }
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
    liveLevels.clear(); // a new capture has recorded nothing yet
    ++shown.captureGeneration;
}

void FakeEngine::readWord (const std::function<void (const engine::WordView&)>& read)
{
    read (engine::WordView { capture, swell, shown, mode, gain });
}

void FakeEngine::setTakePhraseOn (int index, bool on)
{
    // Recorded before the range check, so a test also sees requests for phrases that don't exist.
    switched.emplace_back (index, on);
    if (index >= 0 && index < (int) phrases.size())
        phrases[(size_t) index].on = on;
}

std::optional<engine::Status> FakeEngine::phraseStatus (int index) const
{
    // As the engine: no phrase is shown while a take records.
    if (index < 0 || index >= (int) phraseWords.size() || shown.recording())
        return std::nullopt;
    return phraseWords[(size_t) index].status;
}

bool FakeEngine::readPhrase (int index, const std::function<void (const engine::WordView&)>& read)
{
    // This also checks the index, so the access below is within range.
    if (! phraseStatus (index).has_value())
        return false;
    const auto& p = phraseWords[(size_t) index];
    read (engine::WordView { p.capture, p.swell, p.status, mode, gain });
    return true;
}

int FakeEngine::readLiveLevels (int first, float* dest, int count) const
{
    if (first < 0 || first >= (int) liveLevels.size())
        return 0;
    // With 10 levels, first 8 and count 5 this copies 2; a negative count copies none.
    const int n = std::clamp ((int) liveLevels.size() - first, 0, std::max (0, count));
    std::copy_n (liveLevels.begin() + first, n, dest);
    return n;
}
} // namespace qvn::test
