#pragma once

#include "Engine.h"

#include "engine/capture/CaptureRecorder.h"
#include "engine/capture/KeptCapture.h"
#include "engine/play/PhrasePreview.h"
#include "engine/play/SwellPlayer.h"
#include "engine/play/SwellPreview.h"
#include "engine/play/TakePlayer.h"
#include "engine/render/RebuildTrigger.h"
#include "engine/render/SwellRenderer.h"
#include "engine/support/BufferClaim.h"
#include "engine/support/SharedValue.h"
#include "engine/take/TakeTape.h"
#include "engine/take/TakeWorker.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace qvn::engine
{
// The engine's parts and what crosses from one to another: the hand-off of a finished capture to
// the renderer, the publication of a rendered swell to the player, the installs of kept and
// restored captures, and the steps of the audio block. Only the engine's own files see it.
struct Engine::Parts
{
    Parts() : renderer (sharedSettings, generation) {}

    // Whoever rewrites the capture or the published swell, or copies them, holds it.
    BufferClaim bufferClaim;

    SharedValue<SwellSettings> sharedSettings; // the audio side writes; the rebuild thread and the window read
    SwellSettings settings;                    // the audio side's own copy of the same
    std::atomic<double> sampleRate { 0.0 };    // prepare writes; all read
    std::atomic<bool> prepared { false };      // prepare writes; all read
    std::atomic<bool> nonRealtime { false };   // the host writes; prepare, restores and the preview read
    std::atomic<int> generation { 0 };         // arms, clears and installs write; all read
    // The generation installed as a conversion of the kept capture to a new rate: its hand-off
    // leaves the kept capture as recorded, so every later rate converts from the original and
    // never from a conversion. Written by prepare; read at the hand-off (no block runs meanwhile,
    // or the audio thread after prepare returned).
    int conversionOfKept = -1;
    std::atomic<Command> pendingCommand { Command::none }; // the window writes; the audio thread takes it
    std::atomic<bool> stateChanged { false };              // the audio thread sets; the window takes it
    std::atomic<juce::uint32> captureEndMs { 0 }; // the audio thread writes at an automatic end, reads at an arm
    juce::uint32 (*millisecondClock)() = &juce::Time::getMillisecondCounter;

    CaptureRecorder recorder;
    SwellRenderer renderer;
    SwellPlayer player;
    SwellPreview preview;
    KeptCapture kept;
    RebuildTrigger trigger;

    // A take: recorded onto the tape, listened to and rendered by its worker, played by its player.
    TakeTape tape;
    TakePlayer takePlayer;
    TakeWorker takeWorker { tape, takePlayer, sharedSettings };
    PhrasePreview phrasePreview; // the take's phrase that `preview` plays in Take mode
    // What plays: the word's swell, or the take's swells. The audio thread writes it (at an arm, and
    // an install of a word); any thread reads it.
    std::atomic<bool> takeInPlace { false };
    // The take's phrase the window shows as a word, decoded once for as long as it is shown.
    // Window threads, under its lock.
    struct ShownPhrase
    {
        std::mutex lock;
        int index = -1, version = -1;
        juce::AudioBuffer<float> capture;
        std::shared_ptr<const juce::AudioBuffer<float>> swell;
        juce::AudioBuffer<float> noSwell;

        // Holding `lock`: phrase `index` as `detail` has it, decoded unless already shown; false
        // when its excerpt does not decode.
        bool show (int phraseIndex, const TakeWorker::PhraseDetail& detail);
    };
    ShownPhrase shownPhrase;
    std::optional<Status> phraseStatus (int index, const std::optional<TakeWorker::PhraseDetail>& detail) const;
    // The take being recorded. Audio thread only, but for the copy the status reads.
    enum class TakeRecording : std::int8_t
    {
        none,
        waitingForPlay, // armed; it begins with the first block the transport plays
        running,
    };
    TakeRecording takeRecording = TakeRecording::none;
    std::atomic<bool> takeRecordingNow { false }; // the audio thread writes; anyone reads
    std::int64_t takeNextPosition = 0;            // where the next block must start to carry on the take
    bool takeWorkerGaveOut = false;               // offline, the worker made no room for too long: no more waits

    // A finished capture waits in the recorder to be traded to the renderer. The audio thread, or
    // whoever installs a capture while no block runs.
    bool handOffPending = false;
    // The renderer's result slot holds the swell the player fades out. The audio thread, or a
    // prepare or a render-now while no block runs.
    bool resultHeldByCrossfade = false;
    // The settings moved and their render has not been asked for yet. Audio thread only.
    bool settingsSettling = false;
    // Counts restores, so a restored capture not yet installed is told from the one before it.
    // Written holding the buffer claim; read by saves holding it.
    int restoreVersion = 0;

    // --- Helpers ------------------------------------------------------------------------------------

    Status statusWith (double gapSeconds) const noexcept;
    std::optional<InstallShape> installShape() const;

    // The renderer's slot is given back once the crossfade that reads it has ended.
    void settleCrossfade() noexcept;

    // What an arm, a clear or an install starts from: nothing recorded, no swell playing.
    void forgetProgress() noexcept;

    // --- The hand-off of a finished capture -------------------------------------------------------

    void afterHandOff (int length) noexcept;

    // The audio thread's hand-off: tried every block until the snapshot is free.
    bool tryHandOff() noexcept;
    bool completeHandOff() noexcept;
    void completeHandOffWaiting();
    void handOff() noexcept;
    void makeKeptCopy();

    // --- Installs ---------------------------------------------------------------------------------

    // Puts a ready capture of the current shape in place as the finished capture; the replaced
    // buffers end up in `ready`. Offline the swell is rendered at once; otherwise true means a
    // render should be asked for.
    [[nodiscard]] bool install (ReadyCapture& ready);

    // Renders and publishes on the calling thread; only where the audio thread cannot run.
    void renderAndPublishNow();
    void installRestored();

    // --- Audio-thread steps -----------------------------------------------------------------------

    void finishCapture (bool endedByItself) noexcept;
    void arm() noexcept;
    void armTake() noexcept;
    // Records the block into the take; false once the take has ended (the block then plays).
    bool recordTake (juce::AudioBuffer<float>& block, const BlockTimeline& timeline) noexcept;
    void endTake() noexcept;
    // A word (or nothing) takes the take's place: its swells stop and its memory is given back.
    void leaveTake() noexcept;
    void clear() noexcept;
    void executeCommand() noexcept;
    void swapInRenderedSwell (bool blockInsideWindow) noexcept;
    void runRebuildTrigger() noexcept;
    bool swellIsBeingReplaced() const noexcept;
    void startPreview() noexcept;
    void runPreview (juce::AudioBuffer<float>& block, int numOutputChannels, bool timelinePlaysTheSwell) noexcept;
    void runPhrasePreview (juce::AudioBuffer<float>& block, int numOutputChannels,
                           const BlockTimeline& timeline) noexcept;

    // --- Saves ------------------------------------------------------------------------------------

    // The capture a save must hold, and where its samples lie. Holding both claims.
    std::optional<CaptureIdentity> identityToSave (const Snapshot& snapshot,
                                                   const juce::AudioBuffer<float>** source) const;
};
} // namespace qvn::engine
