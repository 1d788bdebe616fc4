#pragma once

#include "BufferClaim.h"
#include "ReverbTypes.h"
#include "SwellPreview.h"
#include "WordDetector.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

// Everything the swell works on: the live capture, its snapshot for rendering, the played and the
// rendered swell, the impulse responses, the kept copy for the saved state, the parameter mirror
// and the background rebuild thread.
//
// Threads: the audio thread records and plays; the rebuild thread renders into the back buffers;
// the host calls prepare and reset while no audio block runs. The only lock is the mutex inside
// rebuildEvent; everything else that crosses threads is a sequentially consistent atomic.
namespace qvn::engine
{
class FftConvolver;
}

class CaptureReverseEngine
{
public:
    // Commands from the editor, in pendingCommand.
    enum Command : int
    {
        commandNone = 0,
        commandArm = 1,
        commandStop = 2,
        commandClear = 3
    };

    CaptureReverseEngine();
    ~CaptureReverseEngine();

    CaptureReverseEngine (const CaptureReverseEngine&) = delete;
    CaptureReverseEngine& operator= (const CaptureReverseEngine&) = delete;

    // The rates the engine runs at; outside them it stays unprepared.
    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 768000.0;

    // Host thread, audio stopped. Allocates every buffer at its maximum, restarts the rebuild
    // thread and re-installs a kept or restored capture. May throw std::bad_alloc or
    // std::system_error; the engine then stays unprepared, as it does at a rate outside
    // minSampleRate … maxSampleRate.
    void prepare (double newSampleRate, int numChannels);

    // Silences the capture and the published swell and returns to idle; the thread keeps running.
    void reset();

    // Copies the first numSamples of the capture into the snapshot and keeps them for later
    // prepares, at once. Not on the audio thread, whose hand-off trades buffers instead.
    void snapshotCapture (int numSamples);
    void persistCurrentCapture();

    // The hand-off of a finished capture to the rebuild thread: recordingSnapshot, which holds the
    // same samples as the capture, becomes the snapshot. completeHandOff only tries (the audio
    // thread, or under the callback lock) and is tried again every block until it succeeds;
    // completeHandOffWaiting is for host threads. Either asks for a render once it has happened,
    // if the rebuild thread runs.
    bool completeHandOff();
    void completeHandOffWaiting();

    // Makes the kept copy that a hand-off only promised (it still lies in the snapshot). Host
    // thread, while no audio block runs.
    void makeKeptCopy();

    // What an installed capture must be shaped like: set by prepare, stable until the next one.
    struct InstallShape
    {
        double sampleRate = 0.0;
        int channels = 0, captureSamples = 0, swellSamples = 0;

        bool operator== (const InstallShape& o) const noexcept
        {
            return sampleRate == o.sampleRate && channels == o.channels && captureSamples == o.captureSamples
                   && swellSamples == o.swellSamples;
        }
    };
    std::optional<InstallShape> installShape() const; // none while unprepared

    // A capture made ready to install, on any thread but the audio thread: converted to the
    // engine's rate and laid out in buffers of the engine's shapes, so that installing it only
    // trades buffers. None when there is nothing to install or no memory for it.
    struct ReadyCapture
    {
        InstallShape shape;
        juce::AudioBuffer<float> capture, snapshot, silentSwell;
        int length = 0;
        std::int64_t startTL = 0;
    };
    static std::optional<ReadyCapture> makeReadyCapture (const InstallShape& shape,
                                                         const juce::AudioBuffer<float>& source, int sourceLength,
                                                         double sourceRate, std::int64_t sourceStartTL);

    // Installs a ready capture of the current shape as the finished capture. The caller holds
    // bufferClaim and keeps the audio thread off (the callback lock, or no audio); the engine's old
    // buffers end up in `ready`, to be freed outside the lock. Offline, the swell is rendered at
    // once; otherwise true means the caller should call requestRebuild, after the lock: waking the
    // rebuild thread is a system call.
    [[nodiscard]] bool installReadyCapture (ReadyCapture& ready);

    // Renders and publishes on the calling thread; only where the audio thread cannot run.
    void buildSwellSyncNow();

    // Installs the capture in restoreBuffer (prepare, or under the host's callback lock); left
    // pending when there is no memory to convert it.
    void applyPendingRestore();

    // Renders the snapshot into pendingSwellBuffer and the pending values.
    void doRebuild();

    // --- Impulse responses (prepare, and the start of every render) ----------------------------

    static constexpr int numReverbTypes = qvn::engine::numReverbTypes;

    // Reads the user's files for the six types from the impulse-response folder.
    void scanIRFilesInto (std::array<juce::AudioBuffer<float>, numReverbTypes>& buffers,
                          std::array<int, numReverbTypes>& lengths, std::array<bool, numReverbTypes>& available) const;

    // irBuffer and irLength from the file response of `type`, or from the synthetic network.
    void buildIRFromFile (int type);
    void buildSyntheticIR();

    // The file response of the current type when there is one, else the synthetic one (kept from
    // the last build while its inputs are unchanged).
    void buildImpulseResponse();

    // Forgets what renders keep between them (the synthetic response, the convolution's result),
    // so the next render starts from nothing. Rebuild thread, or while it is stopped.
    void forgetRenderCaches();

    // The low and high cut, on samples 0 .. numSamples - 1 of every channel, in place.
    void applyOfflineFilters (juce::AudioBuffer<float>& buffer, int numSamples);

    // Asks the rebuild thread for a render; callable from the audio thread (only the event's
    // own mutex is taken, and only when the thread is idle).
    void requestRebuild();

    // --- Audio-thread steps, driven by the processor's block pipeline ---------------------------

    // Takes the editor's command and acts on it.
    void executePendingCommand();

    // Records one block along the host timeline. The block is never changed.
    void runCaptureStep (const juce::AudioBuffer<float>& block, bool hasPosition, std::int64_t timelinePosition,
                         bool isPlaying);

    // Requests a render about 110 ms after the swell-shaping parameters stop changing.
    void runRebuildTrigger();

    // True when [timelinePosition, timelinePosition + numSamples) meets the published swell.
    bool blockIsInsideSwellWindow (bool hasPosition, std::int64_t timelinePosition, int numSamples) const noexcept;

    // Publishes a rendered swell if one waits for the current capture generation. A playing
    // preview fades out first, and the swap waits for it.
    void swapInPendingSwell (bool blockWasInsideWindow);

    // Adds (or, in "Swell Only", writes) the published swell where the block meets it on the
    // host timeline, with the gap glide and the fade-in after a swap.
    void playSwell (juce::AudioBuffer<float>& block, int numOutputChannels, bool hasPosition,
                    std::int64_t timelinePosition) noexcept;

    // Takes the window's preview request and adds the preview's next block. The swell is heard
    // once: while the transport plays over its place on the timeline (`timelinePlaysTheSwell`),
    // and in an offline render, the preview gives way with its fade and does not start.
    void runPreview (juce::AudioBuffer<float>& block, int numOutputChannels, bool timelinePlaysTheSwell) noexcept;

    // Millisecond clock used for the arm lock-out and the parameter settle time. Replaceable so
    // tests can step time; set only while no audio block runs.
    juce::uint32 (*millisecondClock)() = &juce::Time::getMillisecondCounter;

    // Called on the rebuild thread at the start of every render; empty in the product. Tests use it
    // to hold or count renders. Set only while the rebuild thread is stopped.
    std::function<void()> renderStartedHook;

    // --- Capture and commands ---------------------------------------------------------------------

    // Held by whoever rewrites captureBuffer or swellBuffer, or copies them for the export.
    qvn::engine::BufferClaim bufferClaim;
    std::atomic<int> captureState { 0 };   // audio thread writes (0 idle, 1 recording); editor reads
    std::atomic<int> pendingCommand { 0 }; // editor writes a Command; audio thread takes it
    juce::AudioBuffer<float> captureBuffer;
    juce::AudioBuffer<float> snapshotBuffer;
    // The snapshot-to-be: every recorded block is written here too, so that a capture's end trades
    // it for snapshotBuffer instead of copying the capture. Audio thread while recording; installs.
    juce::AudioBuffer<float> recordingSnapshot;
    // Held by a render while it reads snapshotBuffer, and by a save copying it; the hand-off that
    // trades snapshotBuffer takes it, and from the audio thread only tries.
    qvn::engine::BufferClaim snapshotClaim;
    bool handOffPending = false; // a finished capture waits in recordingSnapshot; whoever installs or hands off
    juce::AudioBuffer<float> swellBuffer;
    juce::AudioBuffer<float> irBuffer;
    double sampleRate = 44100.0;
    bool prepared = false;
    juce::AudioBuffer<float> restoreBuffer;
    int restoreLength = 0;
    double restoreSampleRate = 0.0;
    std::int64_t restoreStartTL = 0;
    bool restorePending = false;
    juce::AudioBuffer<float> persistBuffer;
    int persistLength = 0;
    std::int64_t persistStartTL = 0;
    int persistGeneration = 0; // the capture generation the kept copy was made at
    bool persistValid = false;
    // The kept capture still lies only in snapshotBuffer: persistBuffer is filled when a reset or a
    // prepare would lose it. The hand-off sets it under snapshotClaim; a clear, a reset or a
    // prepare clears it; a save reads it under both claims.
    std::atomic<bool> keptCopyPending { false };

    // --- Parameter mirror, in engine units ---------------------------------------------------------
    // The audio thread stores each of these every block; the rebuild thread and the editor read them.

    std::atomic<double> swellSeconds { 1.0 };
    std::atomic<double> sensitivityAmount { 0.5 };
    std::atomic<double> bodySeconds { 1.2 };
    std::atomic<int> reverbTypeIndex { 0 };
    std::atomic<double> preDelaySeconds { 0.0 };
    std::atomic<double> decaySeconds { 1.5 };
    std::atomic<double> toneAmount { 0.0 };
    std::atomic<bool> lowCutEnabled { false };
    std::atomic<double> lowCutFrequency { 100.0 };
    std::atomic<int> lowCutSlopeIndex { 1 };
    std::atomic<bool> highCutEnabled { false };
    std::atomic<double> highCutFrequency { 10000.0 };
    std::atomic<int> highCutSlopeIndex { 1 };
    std::atomic<double> gapSeconds { 0.0 };
    double gapCurrent = 0.0; // gap glide, audio thread only
    double gapPrevious = 0.0;
    int gapFadePos = 0;
    int gapFadeLen = 0;
    std::atomic<int> fadeShapeIndex { 0 };
    std::atomic<double> offsetSeconds { 0.0 };
    std::atomic<int> swellOnlyMode { 0 };
    std::atomic<float> swellGainLinear { 1.0f };

    // --- Impulse responses --------------------------------------------------------------------------

    // Where the user's impulse-response files are looked for; replaceable so tests can use their
    // own folder. Set only while the engine is not prepared or between prepares.
    juce::File impulseResponseFolder;
    int irLength = 0; // rebuild thread (or prepare) only
    int irMaxLength = 0;

    // Everything the synthetic response is made from, read once per build.
    struct SyntheticIRInputs
    {
        int type = -1;
        double decay = 0.0, damping = 0.0, selectedTail = 0.0;
        int preDelaySamples = 0;
        double sampleRate = 0.0;
        int maxLength = 0, channels = 0;

        bool operator== (const SyntheticIRInputs& o) const noexcept
        {
            return type == o.type && decay == o.decay && damping == o.damping && selectedTail == o.selectedTail
                   && preDelaySamples == o.preDelaySamples && sampleRate == o.sampleRate && maxLength == o.maxLength
                   && channels == o.channels;
        }
    };
    SyntheticIRInputs syntheticIRInputs() const;
    std::optional<SyntheticIRInputs> builtSyntheticIR; // what irBuffer holds; rebuild thread (or prepare) only

    // The convolution's result per channel, and what it was computed from (the exact samples of
    // the reversed segment and of the response): a render whose change touches neither (the gap,
    // the fade, the tone's tilt, the cuts) starts from it. Rebuild thread only.
    struct WetKey
    {
        std::size_t segmentHash = 0, responseHash = 0;
        int segmentLength = 0, responseLength = 0, channels = 0;

        bool operator== (const WetKey& o) const noexcept
        {
            return segmentHash == o.segmentHash && responseHash == o.responseHash && segmentLength == o.segmentLength
                   && responseLength == o.responseLength && channels == o.channels;
        }
    };
    std::optional<WetKey> wetKey;
    std::vector<std::vector<float>> wetChannels;
    std::array<juce::AudioBuffer<float>, numReverbTypes> fileIRs;
    std::array<int, numReverbTypes> fileIRLengths {};
    std::array<std::atomic<bool>, numReverbTypes> fileIRAvailable {}; // prepare writes; editor reads

    // --- Applied-parameter cache (audio thread, and prepare) ----------------------------------------

    double appliedSwellSeconds = 1.0;
    double appliedSensitivity = 0.5;
    int appliedReverbType = -1;
    double appliedPreDelay = -1.0;
    double appliedDecay = -1.0;
    double appliedTone = -999.0;
    bool appliedLowCutEnabled = false;
    double appliedLowCutFrequency = -1.0;
    int appliedLowCutSlope = -1;
    bool appliedHighCutEnabled = false;
    double appliedHighCutFrequency = -1.0;
    int appliedHighCutSlope = -1;
    double appliedGap = -1.0;
    int appliedFadeShape = 0;
    double appliedOffset = 0.0;
    double appliedBody = -1.0;
    double paramSignature = -1e30;
    juce::uint32 paramSignatureMs = 0;

    // --- Rebuild thread and hand-off --------------------------------------------------------------

    std::unique_ptr<qvn::engine::FftConvolver> convolver; // rebuild thread only; keeps its transform between renders
    std::thread rebuildThread;
    juce::WaitableEvent rebuildEvent { false };
    std::atomic<bool> threadShouldExit { false };   // prepare and destructor write; rebuild loop reads
    std::atomic<bool> rebuildBusy { false };        // requesters set, rebuild loop clears
    std::atomic<bool> pendingSwellReady { false };  // rebuild loop sets; audio thread (swap) clears
    std::atomic<bool> rebuildAgain { false };       // requesters set while busy; rebuild loop clears
    std::atomic<int> captureGeneration { 0 };       // audio thread (arm, clear) and installs write; all read
    std::atomic<int> pendingSwellGeneration { -1 }; // rebuild loop writes; audio thread reads at the swap
    std::atomic<bool> stateDirty { false };         // audio thread sets; editor takes with an exchange
    juce::AudioBuffer<float> pendingSwellBuffer;
    std::atomic<int> snapshotLength { 0 };     // audio thread writes at a hand-off; rebuild thread reads
    std::atomic<int> snapshotGeneration { 0 }; // likewise
    int pendingSwellLength = 0;                // rebuild thread writes before pendingSwellReady
    int pendingWordStart = -1;
    int pendingWordOnset = -1;
    int pendingWordEnd = -1;

    // --- Audio-thread state -----------------------------------------------------------------------

    int captureWritePos = 0;
    bool captureStarted = false;
    int swapFadePos = 0;
    int swapFadeLen = 0;
    // While a swap fades in the new swell, the old one (now in pendingSwellBuffer, which the rebuild
    // thread leaves alone until pendingSwellReady is cleared) fades out under it, so the swap never
    // cuts the sound. Audio thread only.
    bool swapCrossfading = false;
    int crossfadeOldLength = 0;
    int crossfadeOldWordStart = -1;
    std::int64_t lastBlockTimeInSamples = std::numeric_limits<std::int64_t>::min();
    std::atomic<bool> nonRealtime { false }; // host thread writes; prepare and restores read
    WordDetector detector;
    std::atomic<juce::uint32> captureEndMs { 0 }; // audio thread writes at an automatic end; audio thread reads at arm
    std::atomic<bool> wordDetected { false };     // audio thread writes; editor reads
    std::atomic<int> captureProgress { 0 };       // audio thread writes; editor reads
    std::atomic<int> capturedLength { 0 };        // audio thread and installs write; editor, state and trigger read
    std::atomic<int> wordStart { -1 };            // audio thread publishes at a swap; editor reads
    std::atomic<int> wordOnset { -1 };            // likewise
    std::atomic<int> wordEnd { -1 };              // likewise
    std::atomic<int> swellLength { 0 };           // likewise; 0 means no swell
    std::atomic<std::int64_t> captureStartTL { 0 }; // audio thread and installs write; rebuild thread and editor read

    // The take heard now, on the window's request. Audio thread; host calls that replace the
    // buffers while no block runs end it at once.
    qvn::engine::SwellPreview preview;
    // The swell-shaping parameters moved and their render has not been asked for yet. Audio thread only.
    bool parametersSettling = false;

    // Diagnostics: how often a render was asked for, and how often a request had to wake the
    // thread (the only time the audio thread touches a lock).
    std::atomic<int> rebuildRequests { 0 }; // requesters write; anyone reads
    std::atomic<int> rebuildSignals { 0 };  // requesters write; anyone reads

private:
    void renderSwell();
    void buildSyntheticIR (const SyntheticIRInputs&);
    void stopRebuildThread();
    void startRebuildThread();
    void rebuildLoop();

    void swapInRecordedSnapshot();
    void copyIntoPersistBuffer (const juce::AudioBuffer<float>& source, int n);
    // Records the current capture's first `length` samples as the kept one; `stillOnlyInSnapshot`
    // when persistBuffer does not hold them yet.
    void keepCurrentCapture (int length, bool stillOnlyInSnapshot);
    bool tryHandOff(); // the hand-off without its render request

    void resetCaptureProgress() noexcept;
    bool swellIsBeingReplaced() const noexcept;
    void startPreview() noexcept;
    void finishSwapCrossfade() noexcept;
    void finishCapture (bool endedByItself);
    void handOffCapture();
    void armCapture();
    void clearCapture();
};
