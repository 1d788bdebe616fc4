#pragma once

#include "core/EngineAccess.h"

#include <vector>

// An engine for the window to show without running audio: its state is what the test sets, and
// what the window asks of it is recorded. Message thread only.
namespace qvn::test
{
class FakeEngine final : public core::EngineAccess
{
public:
    engine::Status shown;             // what status() returns
    juce::AudioBuffer<float> capture; // what readWord shows as the capture
    juce::AudioBuffer<float> swell { 1, 1 };
    std::vector<float> liveLevels; // what readLiveLevels reports of a running capture
    engine::Mode mode = engine::Mode::swellAndWord;
    float gain = 1.0f;

    // A take shown: its phrases, its level overview, and each phrase as the swell view shows it.
    std::vector<engine::TakePhraseView> phrases;
    std::vector<std::uint8_t> levels;
    struct PhraseWord
    {
        juce::AudioBuffer<float> capture, swell;
        engine::Status status;
    };
    std::vector<PhraseWord> phraseWords;
    std::vector<std::pair<int, bool>> switched; // every setTakePhraseOn, in order
    engine::TakeSwellsView swellsOn;            // what takeSwells returns
    std::vector<int> phrasesPreviewed;          // every previewPhrase, in order

    std::vector<engine::Command> posted; // every command posted, in order
    std::vector<bool> previewRequests;   // true: start, false: stop
    bool stateChanged = false;           // taken by savedStateChanged

    // A finished capture of `audio` (its own length) whose word was found at `onset`.
    void showFinishedCapture (const juce::AudioBuffer<float>& audio, double sampleRate, int onset, int swellLength = 0);

    // The swell the engine's renderer makes of the capture shown, with `settings`, published as the
    // engine publishes one (its word positions and a new swell generation).
    void renderSwell (const engine::SwellSettings& settings);

    // The levels a running capture of `audio` reports: the loudest sample of each bin.
    void showLiveInput (const juce::AudioBuffer<float>& audio);

    // A capture running for `progress` samples, with or without its word found yet.
    void showRecording (double sampleRate, int progress, bool wordFound);

    engine::Status status() const override { return shown; }
    void readWord (const std::function<void (const engine::WordView&)>& read) override;
    int readLiveLevels (int first, float* dest, int count) const override;
    void post (engine::Command command) override { posted.push_back (command); }
    void requestPreview (bool start) override { previewRequests.push_back (start); }
    bool savedStateChanged() override { return std::exchange (stateChanged, false); }
    std::vector<engine::TakePhraseView> takePhrases() const override { return phrases; }
    std::vector<std::uint8_t> takeLevels() const override { return levels; }
    void setTakePhraseOn (int index, bool on) override;
    engine::TakeSwellsView takeSwells() const override { return swellsOn; }
    bool previewPhrase (int index) override
    {
        phrasesPreviewed.push_back (index);
        return true;
    }
    std::optional<engine::Status> phraseStatus (int index) const override;
    bool readPhrase (int index, const std::function<void (const engine::WordView&)>& read) override;
};
} // namespace qvn::test
