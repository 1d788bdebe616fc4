// The audio thread never allocates, and takes no lock except the rebuild event's own mutex when it
// signals a render. Checked on every kind of block a capture and a preview go through.
#include "core/Parameters.h"
#include "support/RealtimeGuard.h"
#include "support/RenderGate.h"
#include "support/TimelineHarness.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace
{
using qvn::engine::Command;
using qvn::test::RealtimeGuard;
using qvn::test::TimelineHarness;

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

    // Processes one block of `level` at the play-head and files its counts under its kind: `kind`
    // when the test knows what the block does, else what the engine's status shows it did.
    void run (float level, const char* kind = nullptr)
    {
        block.setSize (2, host.blockSize, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), level, host.blockSize);

        const auto before = host.status();
        const int wakesBefore = host.engine.renderWakes();

        int allocations = 0, locks = 0;
        {
            // Straight into the processor: the harness's stand-in for the host's callback lock is
            // the host's, not the plug-in's.
            const RealtimeGuard guard;
            host.processor.process (block, host.inputs, host.outputs, &host.playHead);
            allocations = guard.allocations();
            locks = guard.locks();
        }
        host.playHead.timeInSamples += host.blockSize;

        const auto after = host.status();
        if (kind == nullptr)
            kind = before.recording() && ! after.recording()     ? "automatic end with hand-off"
                   : ! before.wordDetected && after.wordDetected ? "word found"
                   : after.recording()                           ? "recording"
                   : before.swellWaiting && ! after.swellWaiting ? "swap"
                   : before.previewing() || after.previewing()   ? "preview"
                                                                 : "idle";
        auto& tally = tallies[kind];
        ++tally.blocks;
        tally.allocations += allocations;
        tally.otherLocks += locks - (host.engine.renderWakes() - wakesBefore);
    }

    std::map<std::string, Tally> tallies;

private:
    TimelineHarness& host;
    juce::AudioBuffer<float> block;
};

TEST (RealtimeSafety, NoAllocationOrForeignLockInAnyBlockKind)
{
    if (! RealtimeGuard::isCounting())
        GTEST_SKIP() << "a sanitizer build counts no allocations";
    for (const int blockSize : { 1, 64, 441 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        qvn::test::RenderGate gate (false);
        TimelineHarness host (48000.0, blockSize, 2, 2, false, gate.hook());
        host.playHead.timeInSamples = 500'000;
        BlockAuditor audit (host);
        const auto blocksFor = [&] (double seconds) { return (int) (seconds * 48000.0) / blockSize + 1; };
        const auto waitForRender = [&]
        {
            for (int i = 0; i < 2000 && host.engine.isRendering(); ++i)
            {
                audit.run (0.0f);
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        };
        // A control moved and settled: the block after the settle time asks for a render.
        const auto moveAControl = [&] (double gapMs)
        {
            host.set (qvn::params::ids::gapMs, gapMs);
            audit.run (0.0f);
            qvn::test::ManualClock::advance (200);
            audit.run (0.0f);
        };

        for (int i = 0; i < blocksFor (0.05); ++i)
            audit.run (0.0f);

        // A capture that ends by itself: quiet, the word, its tail.
        host.press (Command::arm);
        audit.run (0.0f, "arm");
        for (int i = 0; i < blocksFor (0.2); ++i)
            audit.run (0.0f);
        for (int i = 0; host.status().recording() && i < blocksFor (4.0); ++i)
            audit.run (0.5f);
        waitForRender();

        // The gap moved while the swell plays: its glide.
        moveAControl (20.0);
        waitForRender();

        // A preview that plays to its end, one stopped by a second press, and one that a new swell
        // ends.
        qvn::test::ManualClock::advance (200); // the controls settle, and what they ask for is rendered
        audit.run (0.0f);
        waitForRender();
        host.engine.requestPreview (true);
        for (int i = 0; i < blocksFor (4.0) && ! host.status().previewing(); ++i)
            audit.run (0.0f);
        for (int i = 0; host.status().previewing() && i < blocksFor (10.0); ++i)
            audit.run (0.0f);
        EXPECT_GT (audit.tallies["preview"].blocks, 0) << "the preview never started";

        host.engine.requestPreview (true);
        for (int i = 0; i < blocksFor (4.0) && ! host.status().previewing(); ++i)
            audit.run (0.0f);
        for (int i = 0; i < blocksFor (0.05); ++i)
            audit.run (0.0f);
        host.engine.requestPreview (false);
        for (int i = 0; host.status().previewing() && i < blocksFor (1.0); ++i)
            audit.run (0.0f, "preview fading out");

        host.engine.requestPreview (true);
        for (int i = 0; i < blocksFor (4.0) && ! host.status().previewing(); ++i)
            audit.run (0.0f);
        moveAControl (0.0);
        for (int i = 0; host.status().previewing() && i < 20000; ++i)
        {
            audit.run (0.0f, host.status().swellWaiting ? "preview ended by a swap" : "preview");
            std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
        waitForRender();

        // An arm that comes while the export copies the capture waits for the copy.
        qvn::test::ManualClock::advance (2000);
        host.engine.readWord (
            [&] (const qvn::engine::WordView&)
            {
                host.press (Command::arm);
                for (int i = 0; i < 3; ++i)
                    audit.run (0.0f, "put off by an export");
                EXPECT_FALSE (host.status().recording());
            });
        audit.run (0.0f, "arm");
        ASSERT_TRUE (host.status().recording());
        host.press (Command::stop);
        audit.run (0.0f, "stop");
        waitForRender();

        // One that ends while a render reads the capture: its hand-off, and the arm after it, wait.
        gate.hold();
        const int startedBefore = gate.started;
        moveAControl (10.0);
        for (int i = 0; gate.started == startedBefore && i < 20000; ++i)
        {
            audit.run (0.0f);
            std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
        ASSERT_GT (gate.started, startedBefore) << "the render never started";
        qvn::test::ManualClock::advance (2000);
        host.press (Command::arm);
        audit.run (0.0f, "arm");
        for (int i = 0; i < blocksFor (0.2); ++i)
            audit.run (0.0f);
        for (int i = 0; host.status().recording() && i < blocksFor (4.0); ++i)
            audit.run (0.5f);
        qvn::test::ManualClock::advance (2000);
        host.press (Command::arm);
        for (int i = 0; i < 3; ++i)
            audit.run (0.0f, "hand-off put off by a render");
        EXPECT_FALSE (host.status().recording());
        gate.open();
        for (int i = 0; ! host.status().recording() && i < 20000; ++i)
        {
            audit.run (0.0f, "hand-off after a render");
            std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
        EXPECT_TRUE (host.status().recording());
        host.press (Command::stop);
        audit.run (0.0f, "stop");
        waitForRender();

        // One stopped by the user, then cleared while recording.
        host.press (Command::arm);
        audit.run (0.2f, "arm");
        for (int i = 0; i < blocksFor (0.1); ++i)
            audit.run (0.2f);
        host.press (Command::stop);
        audit.run (0.2f, "stop");
        waitForRender();

        host.press (Command::arm);
        audit.run (0.0f, "arm");
        host.press (Command::clear);
        audit.run (0.0f, "clear");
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

// A take through every kind of block it brings: armed before the transport plays, recording,
// ended by a stop and by a loop, its swells taken in (the first set, and the set a switched phrase
// or an edit brings, crossfaded), played, cleared, and left for a word.
TEST (RealtimeSafety, TakeBlocksNeitherAllocateNorLock)
{
    if (! RealtimeGuard::isCounting())
        GTEST_SKIP() << "a sanitizer build counts no allocations";
    for (const int blockSize : { 16, 64, 441 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        TimelineHarness host (48000.0, blockSize);
        BlockAuditor audit (host);
        const auto blocksFor = [&] (double seconds) { return (int) (seconds * 48000.0) / blockSize + 1; };
        constexpr std::int64_t takeAt = 500'000;
        // Three phrases of half a second, a second and a half apart.
        const auto recordPass = [&] (const char* kind)
        {
            for (int phrase = 0; phrase < 3; ++phrase)
            {
                for (int i = 0; i < blocksFor (0.5); ++i)
                    audit.run (0.3f, kind);
                for (int i = 0; i < blocksFor (1.0); ++i)
                    audit.run (0.0f, kind);
            }
        };
        // Blocks until the swells rendered anew are taken in and `swellsOn` of them play.
        const auto waitForSwells = [&] (const char* kind, int swellsOn)
        {
            bool sawRendering = false;
            for (int i = 0; i < 40000; ++i)
            {
                const auto s = host.status();
                sawRendering = sawRendering || s.takeRendering || s.takeListening;
                if (sawRendering && ! s.takeListening && ! s.takeRendering && s.takeSwells == swellsOn)
                    return;
                host.playHead.timeInSamples = takeAt - 96000; // before the swells: only the swap's blocks
                audit.run (0.0f, kind);
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            }
            ADD_FAILURE() << "no swells";
        };
        const auto playOver = [&] (const char* kind)
        {
            host.playHead.timeInSamples = takeAt - 48000;
            for (int i = 0; i < blocksFor (5.0); ++i)
                audit.run (0.0f, kind);
        };

        host.set (qvn::params::ids::captureMode, 1.0);
        host.playHead.playing = false;
        host.playHead.timeInSamples = takeAt;
        host.press (Command::arm);
        for (int i = 0; i < 4; ++i)
            audit.run (0.0f, "take armed, transport stopped");
        host.playHead.playing = true;
        host.playHead.timeInSamples = takeAt;
        recordPass ("take recording");
        host.playHead.playing = false;
        audit.run (0.0f, "take ended by a stop");
        host.playHead.playing = true;
        waitForSwells ("take swells taken in", 3);
        playOver ("take playing");

        // A switch brings a set of the same swells, handed over without a render.
        host.engine.setTakePhraseOn (1, false);
        for (int i = 0; host.status().takeSwells != 2 && i < 40000; ++i)
        {
            audit.run (0.0f, "take switched phrase taken in");
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
        EXPECT_EQ (host.status().takeSwells, 2);
        host.set (qvn::params::ids::gapMs, 30.0);
        audit.run (0.0f, "take edited");
        waitForSwells ("take edited swells taken in", 2);
        playOver ("take playing");

        // A second pass recorded over the first, ended by a loop back.
        host.press (Command::arm);
        host.playHead.timeInSamples = takeAt;
        recordPass ("take recording");
        host.playHead.timeInSamples = takeAt;
        audit.run (0.0f, "take ended by a loop");
        waitForSwells ("take swells taken in", 3);

        // Preview of a phrase with the transport stopped, then of another while it plays, which
        // takes the new phrase in once the first has faded and gives the first back.
        host.playHead.playing = false;
        ASSERT_TRUE (host.engine.previewPhrase (0));
        for (int i = 0; i < blocksFor (0.5); ++i)
            audit.run (0.0f, "take phrase previewed");
        EXPECT_TRUE (host.status().previewing());
        host.engine.requestPreview (false);
        for (int i = 0; i < blocksFor (0.05); ++i)
            audit.run (0.0f, "take phrase previewed");
        ASSERT_TRUE (host.engine.previewPhrase (2));
        for (int i = 0; i < blocksFor (0.5); ++i)
            audit.run (0.0f, "take phrase previewed");
        EXPECT_TRUE (host.status().previewing());
        host.playHead.playing = true;

        host.press (Command::clear);
        audit.run (0.0f, "take cleared");
        playOver ("after a take");
        host.set (qvn::params::ids::captureMode, 0.0);
        host.press (Command::arm);
        audit.run (0.0f, "word armed");

        for (const char* kind :
             { "take armed, transport stopped", "take recording", "take ended by a stop", "take swells taken in",
               "take playing", "take switched phrase taken in", "take edited", "take edited swells taken in",
               "take ended by a loop", "take phrase previewed", "take cleared", "after a take", "word armed" })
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
