#pragma once

#include "TakeListener.h"
#include "engine/SwellSettings.h"
#include "engine/support/SharedValue.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qvn::engine
{
class TakePlayer;
class TakeTape;

// What the window, the status line and a save may know of the take.
struct TakeState
{
    int phrases = 0;          // found so far
    int swells = 0;           // rendered and handed to the audio thread
    bool rendering = false;   // swells are being rendered (new phrases, or an edit)
    bool full = false;        // the take reached maxPhrases: later phrases get no swell
    std::int64_t startTL = 0; // timeline position of the take's first sample
    std::int64_t length = 0;  // samples heard so far
};

// One phrase as the window shows it.
struct TakePhraseView
{
    std::int64_t onsetTL = 0;                      // where the phrase begins on the timeline
    std::int64_t endTL = 0;                        // where its level last stood above the quiet threshold
    std::int64_t swellStartTL = 0, swellEndTL = 0; // none when equal
    bool on = true;
};

// The take's own thread: it listens to the take as the audio thread records it (TakeTape), keeps
// each phrase's excerpt, renders every phrase's swell with the current settings on two cores (the
// same renderer the command line's every-phrase mode uses), and hands the swells to the audio
// thread together (TakePlayer). An edit of the settings renders them all again; the newest edit
// wins, and a set half of one edit and half of another is never handed over.
class TakeWorker
{
public:
    // At most this many phrases of a take get a swell; the take records on, and says it is full.
    static constexpr int maxPhrases = 500;

    TakeWorker (TakeTape& tape, TakePlayer& player, const SharedValue<SwellSettings>& settings);
    ~TakeWorker();

    TakeWorker (const TakeWorker&) = delete;
    TakeWorker& operator= (const TakeWorker&) = delete;

    // Host thread, no block running: the thread runs at this rate and channel count. A take kept
    // at the same rate and channels stays, its swells handed over again.
    void start (double sampleRate, int channels);
    void stop();

    // Audio thread: the take about to be written to the tape begins at timeline position `startTL`.
    void takeBegins (std::int64_t startTL) noexcept;

    // Any thread but the audio thread.
    TakeState state() const;
    std::vector<TakePhraseView> phrases() const;
    // The producer's switch for phrase `index`: an off phrase's swell stays silent.
    void setPhraseOn (int index, bool on);
    // The thread has heard the whole of the take the audio thread ended.
    bool isListening() const noexcept { return listening.load(); }

private:
    void loop();
    void listen();
    void publishCounts() noexcept; // holding `lock`
    void render (bool everything, const SwellSettings& settings);
    void hand();

    TakeTape& tape;
    TakePlayer& player;
    const SharedValue<SwellSettings>& sharedSettings;

public:
    // The counts the status line shows, without the lock (the audio thread may ask). The loop
    // writes them; anyone reads them.
    int phraseCount() const noexcept { return phrasesHeard.load(); }
    int swellCount() const noexcept { return swellsHanded.load(); }
    bool isRendering() const noexcept { return renderingNow.load(); }
    bool isFull() const noexcept { return fullNow.load(); }
    std::int64_t startTL() const noexcept { return takeStartTL.load(); }

private:
    std::thread thread;
    std::atomic<bool> shouldExit { false };                // stop writes; the loop reads
    std::atomic<std::int64_t> nextStartTL { 0 };           // the audio thread writes at takeBegins; the loop reads
    std::atomic<bool> listening { false };                 // takeBegins sets it, the loop clears it; anyone reads
    std::array<std::atomic<bool>, maxPhrases> phraseOn {}; // the window writes; the loop reads
    std::atomic<int> phrasesHeard { 0 };                   // the loop writes; anyone reads
    std::atomic<int> swellsHanded { 0 };                   // the loop writes; anyone reads
    std::atomic<bool> renderingNow { false };              // the loop writes; anyone reads
    std::atomic<bool> fullNow { false };                   // the loop writes; anyone reads
    std::atomic<std::int64_t> takeStartTL { 0 };           // the loop writes; anyone reads

    double sampleRate = 48000.0;
    int channels = 2;

    // The loop's own, read by other threads under `lock`.
    mutable std::mutex lock;
    std::unique_ptr<TakeListener> listener;
    // A phrase's swell as rendered: take positions; none when the phrase makes none.
    struct Rendered
    {
        std::int64_t start = 0;
        std::shared_ptr<const juce::AudioBuffer<float>> samples;

        int length() const noexcept { return samples == nullptr ? 0 : samples->getNumSamples(); }
        std::int64_t end() const noexcept { return start + length(); }
    };

    std::vector<TakePhrase> phrasesKept;
    std::vector<Rendered> swells; // one per phrase kept, once rendered
    std::vector<bool> handedOn;   // the switches as the last set handed over has them
    bool handNeeded = false;      // the swells changed since the last set was handed over
    TakeState current;
    SwellSettings renderedWith;
    bool anythingRendered = false;
    std::unique_ptr<PhraseSwellRenderer> renderer;
};
} // namespace qvn::engine
