#pragma once

#include "BlockTimeline.h"
#include "CaptureCopies.h"
#include "EngineStatus.h"
#include "SwellSettings.h"
#include "TakeCopies.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qvn::engine
{
// What the window asks of the capture: it is taken by the next audio block. A later command
// overwrites one not taken yet.
enum class Command : std::int8_t
{
    none,
    arm,   // start a new capture (ignored within 1.5 s after one ended by itself)
    stop,  // end the running capture with what it has
    clear, // forget the capture and the swell
};

// What the window, the export and a save may read of the capture and the swell, as they stand
// while the engine's buffers are claimed.
struct WordView
{
    const juce::AudioBuffer<float>& capture;
    const juce::AudioBuffer<float>& swell;
    Status status;
    Mode mode;
    float gain;
};

// The swell engine behind one door: it records the word, renders the swell on its own thread and
// plays it on the host timeline. The plug-in gives it the settings and the audio blocks, posts the
// window's commands, reads its status, and asks it for copies of what it holds.
//
// Threads: the audio thread runs process() and setSettings(); the host runs prepare() and reset()
// while no block runs; any thread may post commands and read the status. Nothing the audio thread
// calls allocates, waits, or takes a lock except the rebuild event's own mutex when a render must
// wake the rebuild thread.
class Engine
{
public:
    Engine();
    ~Engine();

    Engine (const Engine&) = delete;
    Engine& operator= (const Engine&) = delete;

    // The rates the engine runs at; outside them it stays unprepared and passes audio through.
    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 768000.0;

    // --- Host thread, no audio block running ------------------------------------------------------

    // Allocates every buffer at its maximum, restarts the rebuild thread and puts back a kept or
    // restored capture. May throw std::bad_alloc or std::system_error; the engine then stays
    // unprepared.
    void prepare (double sampleRate, int channels);
    // Silences the capture and the swell and returns to idle; the kept capture stays.
    void reset();
    bool isPrepared() const noexcept;
    // Offline (a bounce): a restored capture's swell is rendered at once, and previews give way.
    void setNonRealtime (bool isNonRealtime) noexcept;

    // --- Audio thread -----------------------------------------------------------------------------

    // Every block, before process(); also from a host thread while no block runs.
    void setSettings (const SwellSettings& settings) noexcept;

    // One block, in the fixed order: the window's command, a rendered swell published, then either
    // recording or the swell played (and a render asked for once the settings have settled), and
    // the preview.
    void process (juce::AudioBuffer<float>& block, int numOutputChannels, const BlockTimeline& timeline) noexcept;

    // --- Any thread -------------------------------------------------------------------------------

    void post (Command command) noexcept;
    // Starts the preview (when one can start), or stops one that plays.
    void requestPreview (bool start) noexcept;

    Status status() const noexcept;
    // True once after each change of what a save would hold.
    bool savedStateChanged() noexcept;
    // A render is asked for, running, or waiting to be published.
    bool isRendering() const noexcept;
    SwellSettings settings() const noexcept;

    // The running capture's input as it arrives, for drawing it while it records: the loudest
    // sample of each `liveLevelSeconds` of the capture, from bin `first` on as far as recorded.
    // Copies at most `count` into `dest` and returns how many; never touches the capture itself.
    int readLiveLevels (int first, float* dest, int count) const noexcept;

    // --- Copies, never on the audio thread --------------------------------------------------------

    // Runs `read` with the capture and the published swell as they stand, holding the engine's
    // buffer claim: an arm or a swap waits a block for it, the audio thread itself never waits.
    void readWord (const std::function<void (const WordView&)>& read);

    // The capture a save holds, copied; with no samples when it is the one `alreadyHeld` names.
    // None while a capture runs or when there is nothing to save.
    std::optional<CaptureCopy> copyCaptureToSave (const std::optional<CaptureIdentity>& alreadyHeld);

    // Puts a capture read from a project in place of the current one, rendering its swell with
    // `settings`. Installed at once when prepared (holding `audioLock`, which keeps the audio
    // thread off, only to trade buffers); otherwise by the next prepare.
    void restore (SavedCapture capture, const juce::CriticalSection& audioLock, const SwellSettings& settings);

    // --- The take in place of a word, never on the audio thread -------------------------------------

    // What the take's window shows; empty when there is no take.
    TakeState takeState() const;
    std::vector<TakePhraseView> takePhrases() const;
    std::vector<std::uint8_t> takeLevels() const;
    // Phrase `index` (from 0) as the swell view shows a word: its excerpt as the capture, its swell,
    // and a status placing them (generations of their own). None, or false, when there is no such
    // phrase or a take is recording.
    std::optional<Status> phraseStatus (int index) const;
    bool readPhrase (int index, const std::function<void (const WordView&)>& read);
    // The producer's switch for phrase `index` (from 0): an off phrase's swell is silent.
    void setTakePhraseOn (int index, bool on);
    // The switched-on swells as they play; none while a take records or its swells are on their way.
    TakeSwellsView takeSwells() const;
    // Preview for phrase `index` (from 0): its swell with the phrase after it, as a word's preview
    // plays a swell and its word. False, and nothing asked for, when it has no swell to play.
    bool previewPhrase (int index);

    // The take a save holds; none unless a take is in place and has been heard to its end.
    std::optional<SavedTake> copyTakeToSave() const;

    // Puts a take read from a project (checked with takeProblem first) or given back by an undo in
    // place of the current word or take, and renders its swells; converted when it was made at
    // another rate. Empty when done; otherwise why it was refused (takeShapeProblem), and nothing
    // changed. `audioLock` keeps the audio thread off
    // while what plays is traded; the swells render with `settings`.
    juce::String restoreTake (SavedTake take, const juce::CriticalSection& audioLock, const SwellSettings& settings);

    // --- For tests and offline sessions -----------------------------------------------------------

    // The millisecond clock of the arm lock-out and the settle time. Only while no block runs.
    void setClock (juce::uint32 (*clock)()) noexcept;
    // Called on the rebuild thread as every render starts reading the finished capture, holding it
    // (a hand-off waits meanwhile). Only while the engine is unprepared.
    void setRenderStartedHook (std::function<void()> hook);
    // Where the user's impulse responses are looked for. Only while the engine is unprepared.
    void setImpulseResponseFolder (const juce::File& folder);
    // Render requests, and how many had to wake the rebuild thread (the audio thread's one lock).
    int renderRequests() const noexcept;
    int renderWakes() const noexcept;

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};
} // namespace qvn::engine
