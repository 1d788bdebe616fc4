#pragma once

#include "CaptureHistory.h"
#include "EngineAccess.h"
#include "HostTempo.h"
#include "ParameterValues.h"
#include "PresetLibrary.h"
#include "SavedTakeXml.h"
#include "engine/Engine.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <optional>

// The plug-in without its host wrapper: the engine fed from the parameters and the host's play-head
// block by block, and the saved state's capture. The wrapper (or the command-line renderer, or a
// test) owns one, gives it the parameters' raw values and drives it; nothing here knows a window
// or a plug-in format.
namespace qvn::core
{
class Processor final : public EngineAccess
{
public:
    // `runsOwnTimeline`: a host without a transport (the Standalone application): the processor
    // counts its own timeline from the first block, so a capture has a place on it.
    Processor (const params::RawValues& parameters, bool runsOwnTimeline);
    ~Processor() override;

    Processor (const Processor&) = delete;
    Processor& operator= (const Processor&) = delete;

    // --- Host thread, no audio block running ------------------------------------------------------

    // Never throws: when the engine cannot be prepared (an absurd rate, no memory) the plug-in
    // passes audio through.
    void prepare (double sampleRate, int channels);
    void release();
    void setNonRealtime (bool isNonRealtime) noexcept;

    // --- Audio thread -----------------------------------------------------------------------------

    // One block: the missing output channels completed from the input, the play-head read, the
    // settings handed to the engine, and the engine's block.
    void process (juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels,
                  juce::AudioPlayHead* playHead) noexcept;

    // --- Any thread -------------------------------------------------------------------------------

    engine::Engine& engine() noexcept { return swellEngine; }
    const engine::Engine& engine() const noexcept { return swellEngine; }

    // The engine as the window uses it.
    engine::Status status() const override { return swellEngine.status(); }
    void readWord (const std::function<void (const engine::WordView&)>& read) override { swellEngine.readWord (read); }
    int readLiveLevels (int first, float* dest, int count) const override
    {
        return swellEngine.readLiveLevels (first, dest, count);
    }
    void post (engine::Command command) override { swellEngine.post (command); }
    void requestPreview (bool start) override { swellEngine.requestPreview (start); }
    bool savedStateChanged() override { return swellEngine.savedStateChanged(); }
    std::vector<engine::TakePhraseView> takePhrases() const override { return swellEngine.takePhrases(); }
    std::vector<std::uint8_t> takeLevels() const override { return swellEngine.takeLevels(); }
    void setTakePhraseOn (int index, bool on) override { swellEngine.setTakePhraseOn (index, on); }
    engine::TakeSwellsView takeSwells() const override { return swellEngine.takeSwells(); }
    bool previewPhrase (int index) override { return swellEngine.previewPhrase (index); }
    std::optional<engine::Status> phraseStatus (int index) const override { return swellEngine.phraseStatus (index); }
    bool readPhrase (int index, const std::function<void (const engine::WordView&)>& read) override
    {
        return swellEngine.readPhrase (index, read);
    }

    // The parameters' values as the processor reads them (the window reads them here too).
    const params::RawValues& parameterValues() const noexcept { return parameters; }

    HostTempo hostTempo() const noexcept;
    // The settings the parameters give now, at the last tempo the host reported.
    engine::SwellSettings currentSettings() const noexcept;

    // The window's width, saved with the project so the window opens at its last size; 0 when
    // the project has none.
    int editorWidth() const noexcept { return windowWidth.load(); }
    void setEditorWidth (int width) noexcept { windowWidth = width; }

    // The preset the window last showed; the window reads it when it opens. Message thread.
    presets::ShownPreset& shownPreset() noexcept { return preset; }

    // The word before the last Capture or Reset, for the window's Undo. Message thread.
    CaptureHistory& captureHistory() noexcept { return history; }

    // --- Saved state (host threads) ---------------------------------------------------------------

    // `parameters` (the parameter tree as XML) with the window's width and the capture, as a blob.
    void writeState (juce::XmlElement& parameters, juce::MemoryBlock& destination);

    // What a blob holds for the wrapper to apply: the parameter tree, with its values made legal
    // and without its captures, and the capture. None for a damaged or foreign blob, which must
    // change nothing. The window's width is taken at once.
    // A take that breaks the rules refuses the whole blob (stateNotice says why).
    struct ReadState
    {
        juce::ValueTree parameters;
        std::optional<engine::SavedCapture> capture;
        std::optional<engine::SavedTake> take;
    };
    std::optional<ReadState> readState (const void* data, int sizeInBytes);

    // Puts a restored capture in place with the settings the parameters give now (so apply the
    // parameters first). `audioLock` keeps the audio thread off while buffers are traded.
    void restoreCapture (engine::SavedCapture capture, const juce::CriticalSection& audioLock);
    // The same for a take.
    void restoreTake (engine::SavedTake take, const juce::CriticalSection& audioLock);

    // Why the last project state was refused, for the window to say once; and how many times one was.
    juce::String stateNotice() const;
    int stateNotices() const noexcept { return noticeCount.load(); }

private:
    engine::BlockTimeline readPlayHead (juce::AudioPlayHead* playHead) noexcept;
    bool settingsMoved (double tempo) noexcept;
    static void completeOutputChannels (juce::AudioBuffer<float>& buffer, int numInputs, int numOutputs) noexcept;

    const params::RawValues parameters;
    const bool ownTimeline;
    engine::Engine swellEngine;

    // Written by the audio thread from the host's play-head each block; read by the window and the
    // export. No lock ties them together: a reader may see a tempo and a signature from different
    // blocks.
    std::atomic<double> bpm { defaultHostTempo.bpm };
    std::atomic<int> numerator { defaultHostTempo.numerator };
    std::atomic<int> denominator { defaultHostTempo.denominator };
    // The Standalone's own timeline. Audio thread only.
    std::int64_t ownPosition = 0;
    // The raw values and the tempo the engine's settings were last made from, so that a block in
    // which nothing moved skips the conversion. Audio thread only (reset by prepare).
    std::array<float, params::numParameters> settingsMadeFrom {};
    double settingsTempo = 0.0;
    bool settingsMade = false;

    std::atomic<int> windowWidth { 0 }; // the window and a restored project write; saves and the opening window read
    presets::ShownPreset preset;
    CaptureHistory history;

    // The capture last encoded by a save, so that an unchanged capture is not copied or encoded
    // again. Saving threads only, under saveLock.
    struct EncodedCapture
    {
        engine::CaptureIdentity identity;
        juce::String data;
    };
    std::optional<EncodedCapture> lastEncoded;
    juce::CriticalSection saveLock;

    juce::String notice;                // under saveLock
    std::atomic<int> noticeCount { 0 }; // a refused state writes; the window reads
};
} // namespace qvn::core
