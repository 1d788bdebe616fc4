// Captures driven through the real processor by a fake host timeline.
#include "support/SameSamples.h"
#include "support/TimelineHarness.h"

#include <gtest/gtest.h>

namespace
{
using qvn::test::ManualClock;
using qvn::test::TimelineHarness;
using Engine = CaptureReverseEngine;

struct AutoEndCase
{
    double sampleRate;
    int blockSize;
    int detectionOffset; // after the word's first sample, for a 0.5 step at sensitivity 50 %
    int tailAfterWord;   // body 1.2 s + 50 ms + 300 ms
};

TEST (CaptureTimeline, EndsByItselfAfterBodyPlusTail)
{
    const std::vector<AutoEndCase> cases {
        { 48000.0, 128, 5 + 719, 74400 }, { 48000.0, 1, 5 + 719, 74400 },     { 48000.0, 997, 5 + 719, 74400 },
        { 44100.0, 512, 4 + 660, 68355 }, { 96000.0, 64, 10 + 1439, 148800 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, blocks of " + juce::String (c.blockSize));
        TimelineHarness host (c.sampleRate, c.blockSize);
        const int wordAt = 10000;
        const auto signal = qvn::test::makeSilenceThenLevel (2, wordAt, (int) (c.sampleRate * 3), 0.5f);
        const std::int64_t timelineStart = 2'000'000;

        host.press (Engine::commandArm);
        std::int64_t detectedInBlock = -1;
        host.play (signal, timelineStart,
                   [&] (std::int64_t blockStart, int)
                   {
                       if (detectedInBlock < 0 && host.engine.wordDetected)
                           detectedInBlock = blockStart - timelineStart;
                       return host.engine.captureState == 1;
                   });

        const int detection = wordAt + c.detectionOffset;
        EXPECT_LE (detectedInBlock, detection);
        EXPECT_GT (detectedInBlock + c.blockSize, detection);

        // The capture ends with the block that holds detection + E.
        const int captured = host.engine.capturedLength;
        EXPECT_EQ (host.engine.captureState, 0);
        EXPECT_GT (captured, detection + c.tailAfterWord);
        EXPECT_LE (captured, detection + c.tailAfterWord + c.blockSize);
        EXPECT_EQ (host.engine.captureStartTL, timelineStart);

        // Hand-off: snapshot, kept copy, state change, and the lock-out clock.
        EXPECT_EQ (host.engine.snapshotLength, captured);
        EXPECT_TRUE (host.engine.persistValid);
        EXPECT_EQ (host.engine.persistLength, captured);
        EXPECT_TRUE (host.engine.stateDirty);
        EXPECT_EQ (host.engine.captureEndMs, ManualClock::read());
        EXPECT_EQ (host.engine.snapshotBuffer.getSample (1, wordAt + 100), 0.5f);
    }
}

struct Recording
{
    TimelineHarness host { 48000.0, 256 };
    juce::AudioBuffer<float> quiet = qvn::test::makeSilenceThenLevel (2, 256 * 20, 0, 0.0f);
    juce::AudioBuffer<float> word = qvn::test::makeSilenceThenLevel (2, 0, 256 * 20, 0.5f);
    static constexpr std::int64_t start = 1'000'000;

    Recording()
    {
        host.press (Engine::commandArm);
        host.play (quiet, start); // 5120 samples of quiet: enough for the detector's 60 ms
    }

    int written() const { return host.engine.captureWritePos; }
};

TEST (CaptureTimeline, SmallTimelineJitterIsTakenAsContiguous)
{
    for (const int jitter : { -16, -1, 1, 16 })
    {
        Recording r;
        r.host.play (r.quiet, Recording::start + r.written() + jitter);
        EXPECT_EQ (r.written(), 2 * 5120) << jitter;
        EXPECT_EQ (r.host.engine.captureStartTL, Recording::start) << jitter;
    }
}

TEST (CaptureTimeline, ForwardJumpIsFilledWithSilence)
{
    for (const int jump : { 17, 5000 })
    {
        Recording r;
        r.host.play (r.word, Recording::start + r.written() + jump);
        EXPECT_EQ (r.written(), 5120 + jump + 5120) << jump;
        EXPECT_EQ (r.host.engine.captureBuffer.getSample (0, 5120 + jump - 1), 0.0f) << jump;
        EXPECT_EQ (r.host.engine.captureBuffer.getSample (0, 5120 + jump), 0.5f) << jump;
    }
}

TEST (CaptureTimeline, LoopBeforeTheWordRestartsAtTheLoopStart)
{
    Recording r;
    r.host.play (r.quiet, Recording::start - 48000);
    EXPECT_EQ (r.host.engine.captureState, 1);
    EXPECT_EQ (r.host.engine.captureStartTL, Recording::start - 48000);
    EXPECT_EQ (r.written(), 5120);
}

TEST (CaptureTimeline, LoopAfterTheWordEndsTheCaptureWithWhatWasRecorded)
{
    Recording r;
    r.host.play (r.word, Recording::start + r.written());
    ASSERT_TRUE (r.host.engine.wordDetected);
    const int recorded = r.written();

    r.host.play (r.quiet, Recording::start);
    EXPECT_EQ (r.host.engine.captureState, 0);
    EXPECT_EQ (r.host.engine.capturedLength, recorded);
    EXPECT_EQ (r.host.engine.captureEndMs, ManualClock::read());
}

TEST (CaptureTimeline, PausesWhileTheTransportIsStopped)
{
    Recording r;
    r.host.playHead.playing = false;
    r.host.play (r.word, Recording::start + r.written());
    EXPECT_EQ (r.written(), 5120);
    EXPECT_EQ (r.host.engine.captureState, 1);

    r.host.playHead.playing = true;
    r.host.play (r.quiet, Recording::start + r.written());
    EXPECT_EQ (r.written(), 2 * 5120);
}

TEST (CaptureTimeline, StoppedHostDelaysTheStartUntilTheTransportRolls)
{
    TimelineHarness host (48000.0, 256);
    host.playHead.playing = false;
    host.press (Engine::commandArm);
    const auto quiet = qvn::test::makeSilenceThenLevel (2, 2560, 0, 0.0f);
    host.play (quiet, 700);
    EXPECT_EQ (host.engine.captureState, 1);
    EXPECT_EQ (host.engine.captureProgress, 0);

    host.playHead.playing = true;
    host.play (quiet, 90'000);
    EXPECT_EQ (host.engine.captureStartTL, 90'000);
    EXPECT_EQ (host.engine.captureProgress, 2560);
}

TEST (CaptureTimeline, WithoutAHostPositionEveryBlockIsRecorded)
{
    TimelineHarness host (48000.0, 100);
    host.playHead.available = false;
    host.press (Engine::commandArm);
    host.play (qvn::test::makeSilenceThenLevel (2, 1000, 0, 0.0f), 555);
    EXPECT_EQ (host.engine.captureProgress, 1000);
    EXPECT_EQ (host.engine.captureStartTL, 0);
}

TEST (CaptureTimeline, ArmIsLockedOutAfterAnAutomaticEndButNotAfterAStop)
{
    Recording r;
    r.host.play (r.word, Recording::start + r.written());
    r.host.play (r.quiet, Recording::start); // loop after the word: an automatic end
    ASSERT_EQ (r.host.engine.captureState, 0);

    ManualClock::advance (1499);
    r.host.press (Engine::commandArm);
    r.host.play (r.quiet, 0);
    EXPECT_EQ (r.host.engine.captureState, 0);

    ManualClock::advance (1);
    r.host.press (Engine::commandArm);
    r.host.play (r.quiet, 0);
    EXPECT_EQ (r.host.engine.captureState, 1);

    // A stop starts no lock-out of its own.
    r.host.press (Engine::commandStop);
    r.host.play (r.quiet, 0);
    ASSERT_EQ (r.host.engine.captureState, 0);
    r.host.press (Engine::commandArm);
    r.host.play (r.quiet, 0);
    EXPECT_EQ (r.host.engine.captureState, 1);
}

TEST (CaptureTimeline, ClearDuringACaptureEmptiesEverything)
{
    Recording r;
    const int generation = r.host.engine.captureGeneration;
    r.host.press (Engine::commandClear);
    r.host.play (r.word, Recording::start + r.written());

    EXPECT_EQ (r.host.engine.captureState, 0);
    EXPECT_EQ (r.host.engine.capturedLength, 0);
    EXPECT_EQ (r.host.engine.captureProgress, 0);
    EXPECT_EQ (r.host.engine.captureGeneration, generation + 1);
    EXPECT_FALSE (r.host.engine.persistValid);
    EXPECT_TRUE (r.host.engine.stateDirty);
    EXPECT_TRUE (r.host.engine.captureBuffer.hasBeenCleared());
}

TEST (CaptureTimeline, StopBeforeAnySampleHandsOffAnEmptyCapture)
{
    TimelineHarness host (48000.0, 256);
    host.playHead.playing = false;
    host.press (Engine::commandArm);
    host.play (qvn::test::makeSilenceThenLevel (2, 256, 0, 0.0f), 0);
    host.press (Engine::commandStop);
    host.play (qvn::test::makeSilenceThenLevel (2, 256, 0, 0.0f), 0);

    EXPECT_EQ (host.engine.captureState, 0);
    EXPECT_EQ (host.engine.capturedLength, 0);
    EXPECT_EQ (host.engine.snapshotLength, 0);
    EXPECT_FALSE (host.engine.persistValid);
    EXPECT_TRUE (host.engine.stateDirty);
}

TEST (CaptureTimeline, MonoInputStereoOutputPreparesTwoChannels)
{
    TimelineHarness host (48000.0, 256, 1, 2);
    EXPECT_EQ (host.engine.captureBuffer.getNumChannels(), 2);
    EXPECT_EQ (host.engine.captureBuffer.getNumSamples(), 30 * 48000);
    EXPECT_EQ (host.engine.swellBuffer.getNumSamples(), 13 * 48000);
    EXPECT_EQ (host.engine.irBuffer.getNumSamples(), 15 * 48000);
}

TEST (CaptureTimeline, TheOutputIsTheInputWhileRecording)
{
    TimelineHarness host (48000.0, 64);
    host.press (Engine::commandArm);
    juce::AudioBuffer<float> block (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        block.setSample (0, i, 0.01f * (float) i);
        block.setSample (1, i, -0.02f * (float) i);
    }
    juce::AudioBuffer<float> processed (block);
    juce::MidiBuffer midi;
    host.processor.processBlock (processed, midi);
    ASSERT_EQ (host.engine.captureState, 1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ (processed.getSample (ch, i), block.getSample (ch, i));
}
// Records quiet, leaps `gap` samples forward (recorded as silence), then a word until the capture
// ends by itself and, unless told not to, is handed off; returns a copy of what the capture
// buffer holds.
enum class HandOff
{
    awaited,
    notAwaited
};

juce::AudioBuffer<float> captureWithAGap (TimelineHarness& host, std::int64_t start, float level, int gap = 5000,
                                          HandOff handOff = HandOff::awaited)
{
    qvn::test::ManualClock::advance (2000); // past the lock-out after the previous capture
    host.press (Engine::commandArm);
    host.play (qvn::test::makeSilenceThenLevel (2, 5120, 0, 0.0f), start);
    host.play (qvn::test::makeSilenceThenLevel (2, 0, 48000 * 3, level), start + 5120 + gap,
               [&] (std::int64_t, int) { return host.engine.captureState == 1; });

    // A render of the previous capture may still be reading the snapshot: the hand-off then
    // happens at a later block.
    if (handOff == HandOff::awaited)
        host.processUntil ([&] { return ! host.engine.handOffPending; });

    const int n = host.engine.capturedLength;
    juce::AudioBuffer<float> recorded (2, n);
    for (int ch = 0; ch < 2; ++ch)
        recorded.copyFrom (ch, 0, host.engine.captureBuffer, ch, 0, n);
    return recorded;
}

// The capture's end trades buffers instead of copying: the snapshot, the kept copy and the swell
// must still be exactly what copies of the capture give, gaps included, whatever the block size.
// Three captures, so the last one is recorded into a buffer whose first word lies where its gap is.
TEST (CaptureTimeline, EveryCaptureHandsOffExactlyWhatItRecorded)
{
    for (const int blockSize : { 1, 64, 441 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        TimelineHarness host (48000.0, blockSize);
        auto& engine = host.engine;

        juce::AudioBuffer<float> recorded;
        for (const auto& [level, gap] : { std::pair { 0.5f, 0 }, { 0.3f, 5000 }, { 0.7f, 5000 } })
        {
            recorded = captureWithAGap (host, 1'000'000, level, gap);
            const int n = recorded.getNumSamples();
            ASSERT_EQ (engine.captureState, 0);
            ASSERT_GT (n, 5120 + gap + 48000);
            EXPECT_EQ (recorded.getSample (0, 5120 + gap - 1), 0.0f);
            EXPECT_EQ (recorded.getSample (0, 5120 + gap), level);
            EXPECT_EQ (engine.snapshotLength, n);
            EXPECT_EQ (engine.persistLength, n);
            qvn::test::expectSameSamples (engine.snapshotBuffer, recorded, 2, n);
        }
        const int n = recorded.getNumSamples();

        // The swell published from the traded snapshot, against a render from a copy made now.
        ASSERT_TRUE (host.processUntil ([&] { return engine.swellLength > 0; })) << "no swell";
        engine.snapshotCapture (n);
        engine.forgetRenderCaches();
        engine.doRebuild();
        ASSERT_EQ (engine.pendingSwellLength, engine.swellLength);
        qvn::test::expectSameSamples (engine.pendingSwellBuffer, engine.swellBuffer, 2, engine.swellLength);

        // The kept copy is made when a release would lose the capture.
        host.processor.releaseResources();
        EXPECT_EQ (engine.capturedLength, 0);
        ASSERT_TRUE (engine.persistValid);
        qvn::test::expectSameSamples (engine.persistBuffer, recorded, 2, n);
    }
}

// While a render reads the snapshot, a capture that ends waits for it, and so does an arm after it.
TEST (CaptureTimeline, AHandOffWaitsForTheSnapshotsReader)
{
    TimelineHarness host (48000.0, 64);
    auto& engine = host.engine;
    const auto quietBlock = qvn::test::makeSilenceThenLevel (2, 64, 0, 0.0f);
    juce::AudioBuffer<float> recorded;
    {
        const qvn::engine::BufferClaim::Waiting rendering (engine.snapshotClaim); // as a render reading it
        recorded = captureWithAGap (host, 0, 0.5f, 5000, HandOff::notAwaited);
        EXPECT_EQ (engine.snapshotLength, 0);

        qvn::test::ManualClock::advance (2000);
        host.press (Engine::commandArm);
        host.processOneBlock (quietBlock);
        EXPECT_EQ (engine.captureState, 0) << "an arm would overwrite the capture before its hand-off";
    }

    host.processOneBlock (quietBlock);
    EXPECT_EQ (engine.captureState, 1) << "the arm follows the hand-off";
    EXPECT_EQ (engine.snapshotLength, recorded.getNumSamples());
    EXPECT_EQ (engine.persistLength, recorded.getNumSamples());
    qvn::test::expectSameSamples (engine.snapshotBuffer, recorded, 2, recorded.getNumSamples());
}
} // namespace
