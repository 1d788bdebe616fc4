#pragma once

#include "ImpulseResponse.h"
#include "SwellSegment.h"
#include "engine/SwellSettings.h"
#include "engine/dsp/FftConvolver.h"
#include "engine/support/BufferClaim.h"
#include "engine/support/SampleBuffer.h"
#include "engine/support/SharedValue.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace qvn::engine
{

// A rendered swell and where it belongs in its capture.
struct RenderedSwell
{
    SampleBuffer samples;
    int length = 0;     // samples of the swell; 0 means none
    int wordOnset = -1; // where the word begins in the capture; -1 when none was found
    int wordStart = -1; // where the swell's source starts (onset + offset); -1 when none
    int wordEnd = -1;   // where the word ended its body before "Body" did; -1 otherwise
};

// A finished capture as the renderer keeps it.
struct Snapshot
{
    SampleBuffer samples;
    int length = 0;
    int generation = 0;       // the capture generation it belongs to
    std::int64_t startTL = 0; // timeline position of its first sample
};

// Turns the finished capture into the swell on its own thread: the word's onset and body, the
// impulse response, the convolution, the level, the fade, the tone and the cuts. A render waits
// for the audio thread to take its result before it starts another, so there is one result at a
// time. What renders keep between them (the network's response, the convolution) is redone only
// when what it was made from changed.
class SwellRenderer
{
public:
    // `settings` is read at the start of every render; `currentGeneration` tells a render whether
    // its capture is still the current one.
    SwellRenderer (const SharedValue<SwellSettings>& settings, const std::atomic<int>& currentGeneration);
    ~SwellRenderer();

    SwellRenderer (const SwellRenderer&) = delete;
    SwellRenderer& operator= (const SwellRenderer&) = delete;

    // --- Host thread, with the rebuild thread stopped ---------------------------------------------

    void prepare (double sampleRate, int channels, int captureSamples, int swellSamples);
    void startThread();
    void stopThread();
    bool isThreadRunning() const noexcept { return thread.joinable(); }

    // Renders on the calling thread (offline, or with the rebuild thread stopped).
    void renderNow();

    // Forgets what renders keep, so the next starts from nothing.
    void forgetKeptWork();

    // Gives back what a render needs only while it runs (the snapshot's and the result's samples,
    // the convolution's result) and what the renders of a batch reuse (the response's spectra, the
    // transforms' work arrays); keeps the response itself, which costs the most to make again. The
    // next render transforms the response again (milliseconds). Not while a render runs; the
    // result is gone.
    void releaseScratch();

    // For a renderer that runs beside another on the second core (a take's phrases, two at a
    // time): its channels one after the other on the calling thread, with one core's work arrays.
    void renderOnOneCore() noexcept { onOneCore = true; }

    // What the last render found in the snapshot held now; none when it searched no word there.
    // Not while a render runs.
    std::optional<FoundWord> foundWord() const;
    // Tells the next render what an earlier render found in exactly the samples of the snapshot
    // held now, so that it does not search again. Not while a render runs.
    void rememberWord (const FoundWord& word);

    ImpulseResponse& impulseResponse() noexcept { return response; }
    const ImpulseResponse& impulseResponse() const noexcept { return response; }

    // --- Any thread -------------------------------------------------------------------------------

    // Asks for a render. From the audio thread too: only the event's own mutex is taken, and only
    // when the thread is idle.
    void request();

    // A render is asked for, running, or its result waits for the audio thread.
    bool isBusy() const noexcept { return busy.load() || resultReady.load(); }
    // A render is asked for or running.
    bool isWorking() const noexcept { return busy.load(); }

    // Diagnostics: requests, and how many of them had to wake the thread.
    int requestCount() const noexcept { return requests.load(); }
    int wakeCount() const noexcept { return wakes.load(); }
    // How many renders convolved rather than reusing the last convolution. Rebuild thread.
    int convolutionCount() const noexcept { return convolutions; }

    // --- The finished capture ---------------------------------------------------------------------

    // Trades `recorded` (the capture's samples) in as the snapshot of generation `generation`; a
    // capture of no samples only empties the snapshot. tryTakeCapture only tries (the audio
    // thread): false while a render or a save reads the snapshot. takeCaptureWaiting is for host
    // threads.
    bool tryTakeCapture (SampleBuffer& recorded, int length, int generation, std::int64_t startTL) noexcept;
    void takeCaptureWaiting (SampleBuffer& recorded, int length, int generation, std::int64_t startTL);
    // Empties the snapshot (a reset), waiting for a render that reads it.
    void clearSnapshot();

    // Runs `read` with the snapshot, holding its claim. Never on the audio thread.
    template <typename Reader>
    auto readSnapshot (Reader&& read) const
    {
        const BufferClaim::Waiting claim (snapshotClaim);
        return read (snapshot);
    }

    // --- The result (audio thread) ----------------------------------------------------------------

    // A rendered swell for capture generation `generation` waits.
    bool hasResultFor (int generation) const noexcept
    {
        return resultReady.load() && resultGeneration.load() == generation;
    }
    bool hasResult() const noexcept { return resultReady.load(); }

    // The result slot: the audio thread trades its published swell with it while hasResult(), and
    // reads the swell it replaced from it until it hands the slot back.
    RenderedSwell& result() noexcept { return pending; }
    void releaseResult() noexcept { resultReady = false; }

    // Called on the rebuild thread as every render starts reading the snapshot, holding its claim;
    // tests hold or count renders with it (and so hold off hand-offs). Set only while the thread
    // is stopped.
    void setRenderStartedHook (std::function<void()> hook) { renderStarted = std::move (hook); }

private:
    void loop();
    // False when a newer request superseded the render before it finished: it publishes nothing.
    bool render();
    bool renderSwell (const SwellSettings& settings);
    // A request arrived since this render on the rebuild thread began: it stops at its next stage.
    // Never two in a row, so a knob moved without pause still hears every other render; a render
    // asked for directly (renderNow) always finishes.
    bool superseded() const noexcept { return renderingOnThread && ! lastSuperseded && again.load(); }
    void tradeIn (SampleBuffer& recorded, int length, int generation, std::int64_t startTL) noexcept;
    void forgetTransforms();           // the response's spectra, every work array, and what forgetWet forgets
    void forgetWet();                  // the word found and the wet result
    void releaseWorkArrays() noexcept; // the word search's arrays, the reversed segment and the fade
    // Channel after channel on this thread, or on two cores.
    void forEachChannel (int channels, const std::function<void (int)>& work) const;

    const SharedValue<SwellSettings>& settingsSource;
    const std::atomic<int>& currentGeneration;
    double sampleRate = 44100.0;

    Snapshot snapshot;
    // Held by a render while it reads the snapshot and by a save copying it; a hand-off that
    // trades the snapshot takes it, and from the audio thread only tries.
    mutable BufferClaim snapshotClaim;
    std::atomic<int> snapshotGeneration { 0 }; // hand-offs write; the rebuild thread reads
    std::uint64_t snapshotContent = 0;         // changes with the snapshot's samples; under its claim

    // The word found in the snapshot by the last render, kept while the snapshot and the
    // sensitivity are the same: edits of the body or the start do not search for it again.
    // Rebuild thread only.
    struct WordFound
    {
        std::uint64_t snapshotContent = 0;
        int length = 0;
        FoundWord word;
    };
    std::optional<WordFound> wordFound;

    ImpulseResponse response;
    std::unique_ptr<FftConvolver> convolver; // rebuild thread only; keeps its transform between renders
    // The response's spectrum per channel, kept while the response is unchanged: an edit of the
    // body, the start or the sensitivity transforms only the new segment. Rebuild thread only.
    std::vector<std::unique_ptr<FftConvolver::Response>> responseSpectra;
    // Each core's work arrays (the first alone on one core), kept between renders (made anew, they
    // cost a page fault per page).
    std::array<FftConvolver::Scratch, 2> scratches;
    // The segment reversed, channel by channel, and the fade's gain per sample: grown only, as the
    // wet result is. Rebuild thread only.
    SampleBuffer reversedSegment, fadeCurve;
    bool onOneCore = false;
    // The word search's work arrays, kept as the others are: an edit of the sensitivity searches a
    // long capture again without faulting megabytes in anew. The rebuild thread gives them back at
    // rest with the reversed segment and the fade. Rebuild thread only.
    SegmentWork searchWork;

    // The convolution's result per channel, and what it was computed from (the exact samples of
    // the reversed segment, the response's version): a render whose change touches neither (the
    // gap, the fade, the tone's tilt, the cuts) starts from it. Rebuild thread only.
    struct WetKey
    {
        std::size_t segmentHash = 0;
        std::uint64_t responseVersion = 0;
        int segmentLength = 0, responseLength = 0, channels = 0;

        bool operator== (const WetKey& o) const noexcept
        {
            return segmentHash == o.segmentHash && responseVersion == o.responseVersion
                   && segmentLength == o.segmentLength && responseLength == o.responseLength && channels == o.channels;
        }
    };
    std::optional<WetKey> wetKey;
    // Channel c's result in its first segmentLength + responseLength - 1 samples. Grown only: a
    // take's phrases convolve segments of many lengths one after another.
    SampleBuffer wet;
    int convolutions = 0;
    bool renderingOnThread = false; // the rebuild thread's own: set around its renders
    bool lastSuperseded = false;    // the rebuild thread's own: its last render stopped unfinished

    RenderedSwell pending; // written by the rebuild thread until resultReady, then the audio thread's

    std::thread thread;
    juce::WaitableEvent wake { false };
    std::atomic<bool> shouldExit { false };   // stopThread writes; the loop reads
    std::atomic<bool> busy { false };         // requesters set, the loop clears
    std::atomic<bool> again { false };        // requesters set while busy; the loop clears
    std::atomic<bool> resultReady { false };  // the loop sets; the audio thread clears
    std::atomic<int> resultGeneration { -1 }; // the loop writes; the audio thread reads
    std::atomic<int> requests { 0 };          // requesters write; anyone reads
    std::atomic<int> wakes { 0 };             // requesters write; anyone reads
    std::function<void()> renderStarted;
};
} // namespace qvn::engine
