// The audio thread never allocates, and takes no lock except the rebuild event's own mutex when it
// signals a render. Checked on every kind of block a capture and a preview go through.
#include "support/RealtimeGuard.h"
#include "support/TimelineHarness.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace
{
using qvn::test::RealtimeGuard;
using qvn::test::TimelineHarness;
using Engine = CaptureReverseEngine;

struct Tally
{
    int blocks = 0;
    int allocations = 0;
    int otherLocks = 0;
};

class BlockAuditor
{
public:
    explicit BlockAuditor (TimelineHarness& h) : host (h), block (2, h.blockSize) {}

    // Processes one block of `level` at the play-head and files its counts under its kind.
    void run (float level)
    {
        block.setSize (2, host.blockSize, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), level, host.blockSize);

        auto& e = host.engine;
        const int command = e.pendingCommand;
        const bool wasRecording = e.captureState == 1;
        const bool hadWord = e.wordDetected;
        const bool swellWaiting = e.pendingSwellReady;
        const bool handOffWaiting = e.handOffPending;
        const int signalsBefore = e.rebuildSignals;
        const bool wasPreviewing = e.preview.isPlaying();

        int allocations = 0, locks = 0;
        {
            const RealtimeGuard guard;
            host.processor.processBlock (block, midi);
            allocations = guard.allocations();
            locks = guard.locks();
        }
        host.playHead.timeInSamples += host.blockSize;

        const bool recording = e.captureState == 1;
        const char* kind = e.bufferClaim.isHeld()                     ? "put off by an export"
                           : handOffWaiting && e.handOffPending       ? "hand-off put off by a render"
                           : handOffWaiting                           ? "hand-off after a render"
                           : command == Engine::commandArm            ? "arm"
                           : command == Engine::commandStop           ? "stop"
                           : command == Engine::commandClear          ? "clear"
                           : wasRecording && ! recording              ? "automatic end with hand-off"
                           : ! hadWord && e.wordDetected              ? "word found"
                           : recording                                ? "recording"
                           : wasPreviewing && swellWaiting            ? "preview ended by a swap"
                           : wasPreviewing && e.preview.isFadingOut() ? "preview fading out"
                           : wasPreviewing || e.preview.isPlaying()   ? "preview"
                           : swellWaiting && ! e.pendingSwellReady    ? "swap"
                                                                      : "idle";
        auto& tally = tallies[kind];
        ++tally.blocks;
        tally.allocations += allocations;
        tally.otherLocks += locks - (e.rebuildSignals - signalsBefore);
    }

    std::map<std::string, Tally> tallies;

private:
    TimelineHarness& host;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
};

TEST (RealtimeSafety, NoAllocationOrForeignLockInAnyBlockKind)
{
    if (! RealtimeGuard::isCounting())
        GTEST_SKIP() << "a sanitizer build counts no allocations";
    for (const int blockSize : { 1, 64, 441 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        TimelineHarness host (48000.0, blockSize);
        host.playHead.timeInSamples = 500'000;
        BlockAuditor audit (host);
        const auto blocksFor = [&] (double seconds) { return (int) (seconds * 48000.0) / blockSize + 1; };
        const auto waitForRender = [&]
        {
            for (int i = 0; i < 2000 && (host.engine.rebuildBusy || host.engine.pendingSwellReady); ++i)
            {
                audit.run (0.0f);
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        };

        for (int i = 0; i < blocksFor (0.05); ++i)
            audit.run (0.0f);

        // A capture that ends by itself: quiet, the word, its tail.
        host.press (Engine::commandArm);
        for (int i = 0; i < blocksFor (0.2); ++i)
            audit.run (0.0f);
        for (int i = 0; host.engine.captureState == 1 && i < blocksFor (4.0); ++i)
            audit.run (0.5f);
        waitForRender();

        // A preview that plays to its end, one stopped by a second press, and one that a new swell
        // ends (as a render would publish it).
        using Request = qvn::engine::SwellPreview::Request;
        qvn::test::ManualClock::advance (200); // the controls settle, and what they ask for is rendered
        audit.run (0.0f);
        waitForRender();
        host.engine.preview.request = Request::start;
        for (int i = 0; i < blocksFor (4.0) && host.engine.preview.request != Request::none; ++i)
            audit.run (0.0f);
        for (int i = 0; host.engine.preview.isPlaying() && i < blocksFor (10.0); ++i)
            audit.run (0.0f);
        EXPECT_GT (audit.tallies["preview"].blocks, 0) << "the preview never started";
        host.engine.preview.request = Request::start;
        for (int i = 0; i < blocksFor (0.05); ++i)
            audit.run (0.0f);
        host.engine.preview.request = Request::stop;
        for (int i = 0; i < blocksFor (0.05); ++i)
            audit.run (0.0f);
        host.engine.preview.request = Request::start;
        for (int i = 0; i < blocksFor (0.05); ++i)
            audit.run (0.0f);
        host.engine.pendingSwellLength = host.engine.swellLength.load();
        host.engine.pendingWordStart = host.engine.wordStart.load();
        host.engine.pendingWordOnset = host.engine.wordOnset.load();
        host.engine.pendingSwellGeneration = host.engine.captureGeneration.load();
        host.engine.pendingSwellReady = true;
        for (int i = 0; i < blocksFor (0.05); ++i)
            audit.run (0.0f);
        EXPECT_FALSE (host.engine.pendingSwellReady.load());

        // An arm that comes while the export copies the capture waits for the copy.
        qvn::test::ManualClock::advance (2000);
        {
            const qvn::engine::BufferClaim::Attempt exporting (host.engine.bufferClaim);
            host.press (Engine::commandArm);
            for (int i = 0; i < 3; ++i)
                audit.run (0.0f);
            EXPECT_EQ (host.engine.captureState.load(), 0);
        }

        // One that ends while a render reads the snapshot: its hand-off, and the arm after it, wait.
        qvn::test::ManualClock::advance (2000);
        host.press (Engine::commandArm);
        for (int i = 0; i < blocksFor (0.2); ++i)
            audit.run (0.0f);
        {
            const qvn::engine::BufferClaim::Waiting rendering (host.engine.snapshotClaim); // as a render reading it
            for (int i = 0; host.engine.captureState == 1 && i < blocksFor (4.0); ++i)
                audit.run (0.5f);
            qvn::test::ManualClock::advance (2000);
            host.press (Engine::commandArm);
            for (int i = 0; i < 3; ++i)
                audit.run (0.0f);
            EXPECT_TRUE (host.engine.handOffPending);
        }
        audit.run (0.0f);
        EXPECT_FALSE (host.engine.handOffPending);
        EXPECT_EQ (host.engine.captureState.load(), 1);
        host.press (Engine::commandStop);
        audit.run (0.0f);
        waitForRender();

        // One stopped by the user, then cleared while recording.
        host.press (Engine::commandArm);
        for (int i = 0; i < blocksFor (0.1); ++i)
            audit.run (0.2f);
        host.press (Engine::commandStop);
        audit.run (0.2f);
        waitForRender();

        host.press (Engine::commandArm);
        audit.run (0.0f);
        host.press (Engine::commandClear);
        audit.run (0.0f);
        for (int i = 0; i < blocksFor (0.05); ++i)
            audit.run (0.0f);

        for (const char* kind :
             { "idle", "arm", "recording", "word found", "automatic end with hand-off", "stop", "clear", "swap",
               "put off by an export", "hand-off put off by a render", "hand-off after a render", "preview",
               "preview fading out", "preview ended by a swap" })
        {
            const auto& tally = audit.tallies[kind];
            EXPECT_GT (tally.blocks, 0) << kind << " never happened";
            EXPECT_EQ (tally.allocations, 0) << kind;
            EXPECT_EQ (tally.otherLocks, 0) << kind;
        }
    }
}

// The counters themselves must see what they are meant to catch.
TEST (RealtimeSafety, GuardSeesAllocationsAndLocks)
{
    if (! RealtimeGuard::isCounting())
        GTEST_SKIP() << "a sanitizer build counts no allocations";
    std::mutex mutex;
    const RealtimeGuard guard;
    std::vector<float> heap (100);
    {
        const std::lock_guard<std::mutex> lock (mutex);
    }
    juce::AudioBuffer<float> buffer (2, 64);
    EXPECT_GE (guard.allocations(), 2);
    EXPECT_GE (guard.locks(), 1);
}
} // namespace
