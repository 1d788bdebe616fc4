#pragma once

#include "TakeListener.h"
#include "engine/SwellSettings.h"
#include "engine/TakeCopies.h"
#include "engine/support/SampleBuffer.h"
#include "engine/support/SharedValue.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qvn::engine
{
class TakePlayer;
class TakeTape;

// The take's own thread: it listens to the take as the audio thread records it (TakeTape), keeps
// each phrase's excerpt (compactly: ExcerptCodec), renders every phrase's swell with the current
// settings on two cores (the same renderer the command line's every-phrase mode uses), and hands
// the swells to the audio thread together (TakePlayer). An edit of the settings renders them all
// again; the newest edit wins, and a set half of one edit and half of another is never handed over.
//
// A take installed from a save, or kept through a prepare at another rate or channel count, is
// converted on the thread from the take as it was recorded, never from an earlier conversion.
class TakeWorker
{
public:
    static constexpr int maxPhrases = maxTakePhrases;

    TakeWorker (TakeTape& tape, TakePlayer& player, const SharedValue<SwellSettings>& settings);
    ~TakeWorker();

    TakeWorker (const TakeWorker&) = delete;
    TakeWorker& operator= (const TakeWorker&) = delete;

    // Host thread, no block running: the thread runs at this rate and channel count. The take
    // stays; its swells are handed over again (rendered again when the shape changed).
    void start (double sampleRate, int channels);
    void stop();

    // Audio thread: the take about to be written to the tape begins at timeline position `startTL`.
    void takeBegins (std::int64_t startTL) noexcept;
    // Audio thread: the take is done with (a word took its place, or a clear); its memory is given
    // back by the thread.
    void forgetSoon() noexcept { forgetWanted = true; }

    // --- Any thread but the audio thread -----------------------------------------------------------
    TakeState state() const;
    std::vector<TakePhraseView> phrases() const;
    std::vector<std::uint8_t> levels() const;
    // Phrase `index` as the swell view shows it, or none.
    struct PhraseDetail
    {
        EncodedExcerpt excerpt;
        std::int64_t excerptFromTL = 0, onsetTL = 0;
        std::optional<std::int64_t> wordOnsetTL, wordStartTL; // as its render found them; none before it
        std::shared_ptr<const CompactSwell> swell;
        std::int64_t swellStartTL = 0;
        int version = 0; // the take's
    };
    std::optional<PhraseDetail> detail (int index) const;
    // The producer's switch for phrase `index`: an off phrase's swell stays silent.
    void setPhraseOn (int index, bool on);
    // The switched-on swells of the set last handed over; none until every phrase's is.
    std::vector<TakeSwellsView::Placed> swellsOn() const;
    // The take as a save holds it; none while one is being heard, or when there is none.
    std::optional<SavedTake> copy() const;
    // Puts `take` (checked: takeProblem, every excerpt decodes) in place of the one held; the
    // thread renders it.
    void install (SavedTake take);
    // Waits, at most `timeoutMs`, until every phrase held has its swell handed over (an edit's
    // render aside: the swells before it play meanwhile). For a bounce.
    bool waitUntilHanded (int timeoutMs);
    // The same, without waiting; any thread.
    bool handed() const noexcept { return handedNow.load(); }

    // The counts the status line shows, without the lock (the audio thread may ask).
    bool isListening() const noexcept { return listening.load(); }
    int phraseCount() const noexcept { return phrasesHeard.load(); }
    int swellCount() const noexcept { return swellsHanded.load(); }
    bool isRendering() const noexcept { return renderingNow.load(); }
    bool isFull() const noexcept { return fullNow.load(); }
    std::int64_t startTL() const noexcept { return takeStartTL.load(); }
    int version() const noexcept { return versionNow.load(); }

private:
    // A phrase as the take keeps it, at the rate the thread runs at.
    struct Kept
    {
        Phrase phrase;
        std::int64_t excerptFrom = 0;
        EncodedExcerpt excerpt;
    };
    // A phrase's swell as rendered: take positions; none when the phrase makes none.
    struct Rendered
    {
        std::int64_t start = 0;
        std::shared_ptr<const CompactSwell> samples;
        std::optional<std::int64_t> wordOnset, wordStart;

        int length() const noexcept { return samples == nullptr ? 0 : samples->getNumSamples(); }
        std::int64_t end() const noexcept { return start + length(); }
    };

    void loop();
    void adopt (SavedTake take); // the loop, holding `lock`
    void forget();               // the loop, holding `lock`
    void convertIfNeeded();
    void listen();
    void publishCounts() noexcept; // holding `lock`
    void render (bool everything, const SwellSettings& settings);
    void hand();
    SavedTake copyHeld() const;     // holding `lock`
    bool isHanded() const noexcept; // holding `lock`

    TakeTape& tape;
    TakePlayer& player;
    const SharedValue<SwellSettings>& sharedSettings;

    std::thread thread;
    std::atomic<bool> shouldExit { false };                // stop writes; the loop reads
    std::atomic<bool> forgetWanted { false };              // the audio thread sets; the loop takes it
    std::atomic<std::int64_t> nextStartTL { 0 };           // the audio thread writes at takeBegins; the loop reads
    std::atomic<bool> listening { false };                 // takeBegins sets it, the loop clears it; anyone reads
    std::array<std::atomic<bool>, maxPhrases> phraseOn {}; // the window and installs write; the loop reads
    std::atomic<int> phrasesHeard { 0 };                   // the loop writes; anyone reads
    std::atomic<int> swellsHanded { 0 };                   // the loop writes; anyone reads
    std::atomic<bool> renderingNow { false };              // the loop writes; anyone reads
    std::atomic<bool> fullNow { false };                   // the loop writes; anyone reads
    std::atomic<std::int64_t> takeStartTL { 0 };           // the loop writes; anyone reads
    std::atomic<int> versionNow { 0 };                     // the loop writes; anyone reads
    std::atomic<bool> handedNow { true };                  // publishCounts, install and setPhraseOn write; anyone reads
    std::atomic<int> switchesAsked { 0 }; // setPhraseOn counts the switches changed (under `lock`); the loop reads

    double sampleRate = 48000.0;
    int channels = 2;

    // The loop writes these holding `lock`; other threads read them holding it, the loop without.
    mutable std::mutex lock;
    std::condition_variable handedOver; // notified holding `lock` whenever a set is handed over
    std::unique_ptr<TakeListener> listener;
    std::vector<Kept> kept;
    std::vector<std::uint8_t> levelCodes;
    std::vector<Rendered> swells; // one per phrase kept, once rendered
    // The take as it was recorded or saved, when it runs converted to another rate or channel count.
    std::optional<SavedTake> original;
    bool conversionNeeded = false;
    std::optional<SavedTake> installWaiting; // install() leaves it; the loop adopts it
    TakeState current;
    int switchesHanded = 0; // switchesAsked as the last set handed over (or found unchanged) saw it

    // The loop's own.
    juce::AudioBuffer<float> chunk; // what listen reads from the tape: made once, not at every poll
    std::vector<bool> handedOn;     // the switches as the last set handed over has them
    bool handNeeded = false;        // the swells changed since the last set was handed over
    SwellSettings renderedWith;
    bool anythingRendered = false;
    std::unique_ptr<PhraseSwellRenderer> renderer;
    // Where the pair of excerpts a render takes at a time is decoded: grown only, given back at rest.
    std::array<SampleBuffer, 2> decodeRooms;
    // What each kept phrase's last render learnt of its word, and the excerpt it was learnt from:
    // a memo is handed to a render of that very excerpt only.
    struct Learnt
    {
        std::weak_ptr<const MappedBytes> excerpt;
        PhraseWordMemo memo;
    };
    std::vector<Learnt> learnt;
    std::optional<std::chrono::steady_clock::time_point> lastRenderEnded; // none once its scratch is given back
};
} // namespace qvn::engine
