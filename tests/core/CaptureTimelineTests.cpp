// Captures driven through the core processor by a fake host timeline.
#include "support/RenderGate.h"
#include "support/RenderRig.h"
#include "support/SameSamples.h"
#include "support/TimelineHarness.h"

#include <gtest/gtest.h>

namespace
{
using qvn::test::ManualClock;
using qvn::test::TimelineHarness;
using Command = qvn::engine::Command;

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

        host.press (Command::arm);
        std::int64_t detectedInBlock = -1;
        host.play (signal, timelineStart,
                   [&] (std::int64_t blockStart, int)
                   {
                       if (detectedInBlock < 0 && host.status().wordDetected)
                           detectedInBlock = blockStart - timelineStart;
                       return host.status().recording();
                   });

        const int detection = wordAt + c.detectionOffset;
        EXPECT_LE (detectedInBlock, detection);
        EXPECT_GT (detectedInBlock + c.blockSize, detection);

        // The capture ends with the block that holds detection + E.
        const auto status = host.status();
        const int captured = status.capturedLength;
        EXPECT_FALSE (status.recording());
        EXPECT_GT (captured, detection + c.tailAfterWord);
        EXPECT_LE (captured, detection + c.tailAfterWord + c.blockSize);
        EXPECT_EQ (status.captureStartTL, timelineStart);

        // Hand-off: what a save holds, the state change, and a render.
        const auto saved = host.engine.copyCaptureToSave ({});
        ASSERT_TRUE (saved.has_value());
        EXPECT_EQ (saved->identity.length, captured);
        EXPECT_EQ (saved->samples.getSample (1, wordAt + 100), 0.5f);
        EXPECT_TRUE (host.engine.savedStateChanged());
        EXPECT_TRUE (host.engine.isRendering());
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
        host.press (Command::arm);
        host.play (quiet, start); // 5120 samples of quiet: enough for the detector's 60 ms
    }

    int written() const { return host.status().captureProgress; }
};

TEST (CaptureTimeline, SmallTimelineJitterIsTakenAsContiguous)
{
    for (const int jitter : { -16, -1, 1, 16 })
    {
        Recording r;
        r.host.play (r.quiet, Recording::start + r.written() + jitter);
        EXPECT_EQ (r.written(), 2 * 5120) << jitter;
        EXPECT_EQ (r.host.status().captureStartTL, Recording::start) << jitter;
    }
}

TEST (CaptureTimeline, ForwardJumpIsFilledWithSilence)
{
    for (const int jump : { 17, 5000 })
    {
        Recording r;
        r.host.play (r.word, Recording::start + r.written() + jump);
        EXPECT_EQ (r.written(), 5120 + jump + 5120) << jump;
        const auto captured = r.host.capturedSamples();
        EXPECT_EQ (captured.getSample (0, 5120 + jump - 1), 0.0f) << jump;
        EXPECT_EQ (captured.getSample (0, 5120 + jump), 0.5f) << jump;
    }
}

TEST (CaptureTimeline, LoopBeforeTheWordRestartsAtTheLoopStart)
{
    Recording r;
    r.host.play (r.quiet, Recording::start - 48000);
    EXPECT_TRUE (r.host.status().recording());
    EXPECT_EQ (r.host.status().captureStartTL, Recording::start - 48000);
    EXPECT_EQ (r.written(), 5120);
}

TEST (CaptureTimeline, LoopAfterTheWordEndsTheCaptureWithWhatWasRecorded)
{
    Recording r;
    r.host.play (r.word, Recording::start + r.written());
    ASSERT_TRUE (r.host.status().wordDetected);
    const int recorded = r.written();

    r.host.play (r.quiet, Recording::start);
    EXPECT_FALSE (r.host.status().recording());
    EXPECT_EQ (r.host.status().capturedLength, recorded);
}

TEST (CaptureTimeline, PausesWhileTheTransportIsStopped)
{
    Recording r;
    r.host.playHead.playing = false;
    r.host.play (r.word, Recording::start + r.written());
    EXPECT_EQ (r.written(), 5120);
    EXPECT_TRUE (r.host.status().recording());

    r.host.playHead.playing = true;
    r.host.play (r.quiet, Recording::start + r.written());
    EXPECT_EQ (r.written(), 2 * 5120);
}

TEST (CaptureTimeline, StoppedHostDelaysTheStartUntilTheTransportRolls)
{
    TimelineHarness host (48000.0, 256);
    host.playHead.playing = false;
    host.press (Command::arm);
    const auto quiet = qvn::test::makeSilenceThenLevel (2, 2560, 0, 0.0f);
    host.play (quiet, 700);
    EXPECT_TRUE (host.status().recording());
    EXPECT_EQ (host.status().captureProgress, 0);

    host.playHead.playing = true;
    host.play (quiet, 90'000);
    EXPECT_EQ (host.status().captureStartTL, 90'000);
    EXPECT_EQ (host.status().captureProgress, 2560);
}

TEST (CaptureTimeline, WithoutAHostPositionEveryBlockIsRecorded)
{
    TimelineHarness host (48000.0, 100);
    host.playHead.available = false;
    host.press (Command::arm);
    host.play (qvn::test::makeSilenceThenLevel (2, 1000, 0, 0.0f), 555);
    EXPECT_EQ (host.status().captureProgress, 1000);
    EXPECT_EQ (host.status().captureStartTL, 0);
}

TEST (CaptureTimeline, ArmIsLockedOutAfterAnAutomaticEndButNotAfterAStop)
{
    Recording r;
    r.host.play (r.word, Recording::start + r.written());
    r.host.play (r.quiet, Recording::start); // loop after the word: an automatic end
    ASSERT_FALSE (r.host.status().recording());

    ManualClock::advance (1499);
    r.host.press (Command::arm);
    r.host.play (r.quiet, 0);
    EXPECT_FALSE (r.host.status().recording());

    ManualClock::advance (1);
    r.host.press (Command::arm);
    r.host.play (r.quiet, 0);
    EXPECT_TRUE (r.host.status().recording());

    // A stop starts no lock-out of its own.
    r.host.press (Command::stop);
    r.host.play (r.quiet, 0);
    ASSERT_FALSE (r.host.status().recording());
    // Renders done: an arm waits for a hand-off held back by a render, which is not a lock-out.
    ASSERT_TRUE (r.host.processUntil ([&] { return ! r.host.engine.isRendering(); }));
    r.host.press (Command::arm);
    r.host.play (r.quiet, 0);
    EXPECT_TRUE (r.host.status().recording());
}

TEST (CaptureTimeline, ClearDuringACaptureEmptiesEverything)
{
    Recording r;
    const int generation = r.host.status().captureGeneration;
    r.host.press (Command::clear);
    r.host.play (r.word, Recording::start + r.written());

    EXPECT_FALSE (r.host.status().recording());
    EXPECT_EQ (r.host.status().capturedLength, 0);
    EXPECT_EQ (r.host.status().captureProgress, 0);
    EXPECT_EQ (r.host.status().captureGeneration, generation + 1);
    EXPECT_FALSE (r.host.engine.copyCaptureToSave ({}).has_value()) << "nothing left for a save";
    EXPECT_TRUE (r.host.engine.savedStateChanged());
    // The samples themselves stay where they were, unread: clearing megabytes is no work for the
    // audio thread.
}

TEST (CaptureTimeline, StopBeforeAnySampleHandsOffAnEmptyCapture)
{
    TimelineHarness host (48000.0, 256);
    host.playHead.playing = false;
    host.press (Command::arm);
    host.play (qvn::test::makeSilenceThenLevel (2, 256, 0, 0.0f), 0);
    host.press (Command::stop);
    host.play (qvn::test::makeSilenceThenLevel (2, 256, 0, 0.0f), 0);

    EXPECT_FALSE (host.status().recording());
    EXPECT_EQ (host.status().capturedLength, 0);
    EXPECT_FALSE (host.engine.copyCaptureToSave ({}).has_value()) << "nothing kept";
    EXPECT_TRUE (host.engine.savedStateChanged());
}

TEST (CaptureTimeline, MonoInputStereoOutputPreparesTwoChannels)
{
    TimelineHarness host (48000.0, 256, 1, 2);
    host.engine.readWord (
        [] (const qvn::engine::WordView& view)
        {
            EXPECT_EQ (view.capture.getNumChannels(), 2);
            EXPECT_EQ (view.capture.getNumSamples(), 30 * 48000);
            EXPECT_EQ (view.swell.getNumChannels(), 2);
            EXPECT_EQ (view.swell.getNumSamples(), 13 * 48000);
        });
}

TEST (CaptureTimeline, TheOutputIsTheInputWhileRecording)
{
    TimelineHarness host (48000.0, 64);
    host.press (Command::arm);
    juce::AudioBuffer<float> block (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        block.setSample (0, i, 0.01f * (float) i);
        block.setSample (1, i, -0.02f * (float) i);
    }
    juce::AudioBuffer<float> processed (block);
    host.processOneBlock (processed);
    ASSERT_TRUE (host.status().recording());
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ (processed.getSample (ch, i), block.getSample (ch, i));
}
// The swell the host published is, sample for sample, a render of `capture` (a copy, in a buffer of
// its own) with the host's settings at the host's place.
void expectThePublishedSwellOf (TimelineHarness& host, const juce::AudioBuffer<float>& capture)
{
    qvn::test::RenderRig fromACopy (48000.0);
    fromACopy.settings = host.processor.currentSettings();
    fromACopy.captureStartTL = host.status().captureStartTL;
    fromACopy.setCapture (capture);
    const auto& rendered = fromACopy.render();
    const auto published = host.swellSamples();
    ASSERT_EQ (rendered.length, published.getNumSamples());
    qvn::test::expectSameSamples (rendered.samples.audio(), published, 2, rendered.length);
}

// Records quiet, leaps `gap` samples forward (recorded as silence), then a word until the capture
// ends by itself; returns a copy of what the capture holds.
juce::AudioBuffer<float> captureWithAGap (TimelineHarness& host, std::int64_t start, float level, int gap = 5000)
{
    qvn::test::ManualClock::advance (2000); // past the lock-out after the previous capture
    host.press (Command::arm);
    host.play (qvn::test::makeSilenceThenLevel (2, 5120, 0, 0.0f), start);
    host.play (qvn::test::makeSilenceThenLevel (2, 0, 48000 * 3, level), start + 5120 + gap,
               [&] (std::int64_t, int) { return host.status().recording(); });
    return host.capturedSamples();
}

// The capture's end trades buffers instead of copying: what a save holds, the kept copy and the
// swell must still be exactly what copies of the capture give, gaps included, whatever the block
// size. Three captures, so the last one is recorded into a buffer whose first word lies where its
// gap is.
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
            ASSERT_FALSE (host.status().recording());
            ASSERT_GT (n, 5120 + gap + 48000);
            EXPECT_EQ (recorded.getSample (0, 5120 + gap - 1), 0.0f);
            EXPECT_EQ (recorded.getSample (0, 5120 + gap), level);
            const auto saved = engine.copyCaptureToSave ({});
            ASSERT_TRUE (saved.has_value());
            ASSERT_EQ (saved->identity.length, n);
            qvn::test::expectSameSamples (saved->samples, recorded, 2, n);
        }

        // The swell published from the traded snapshot, against a render of a copy made now.
        ASSERT_TRUE (host.processUntil ([&] { return host.status().hasSwell() && ! engine.isRendering(); }))
            << "no swell";
        expectThePublishedSwellOf (host, recorded);

        // The kept copy is made when a release would lose the capture.
        host.processor.release();
        EXPECT_EQ (host.status().capturedLength, 0);
        const auto kept = engine.copyCaptureToSave ({});
        ASSERT_TRUE (kept.has_value());
        EXPECT_EQ (kept->identity.source, qvn::engine::CaptureIdentity::Source::kept);
        qvn::test::expectSameSamples (kept->samples, recorded, 2, recorded.getNumSamples());
    }
}

// An arm leaves the previous capture's samples in the buffers: a shorter capture after a longer,
// louder one must be saved and rendered from its own samples alone.
TEST (CaptureTimeline, AShortCaptureAfterALongOneReadsOnlyItsOwnSamples)
{
    TimelineHarness host (48000.0, 64);
    auto& engine = host.engine;

    const auto longOne = captureWithAGap (host, 0, 0.9f, 0);
    ASSERT_TRUE (host.processUntil ([&] { return host.status().hasSwell() && ! engine.isRendering(); }));

    qvn::test::ManualClock::advance (2000);
    host.press (Command::arm);
    host.play (qvn::test::makeSilenceThenLevel (2, 5120, 9600, 0.2f), 480'000);
    host.press (Command::stop);
    ASSERT_TRUE (host.processUntil ([&] { return host.status().hasSwell() && ! engine.isRendering(); }));
    const auto shortOne = host.capturedSamples();
    const int n = shortOne.getNumSamples();
    ASSERT_EQ (n, 5120 + 9600);
    ASSERT_LT (n, longOne.getNumSamples() / 2);

    const auto saved = engine.copyCaptureToSave ({});
    ASSERT_TRUE (saved.has_value());
    ASSERT_EQ (saved->samples.getNumSamples(), n);
    qvn::test::expectSameSamples (saved->samples, qvn::test::makeSilenceThenLevel (2, 5120, 9600, 0.2f), 2, n);

    // The swell, against a render of the short capture in a buffer that never held anything else.
    expectThePublishedSwellOf (host, shortOne);
}

// While a render reads the finished capture, a capture that ends waits for it to hand off, and so
// does an arm after it.
TEST (CaptureTimeline, AHandOffWaitsForTheSnapshotsReader)
{
    qvn::test::RenderGate gate (false);
    TimelineHarness host (48000.0, 64, 2, 2, false, gate.hook());
    auto& engine = host.engine;
    const auto quietBlock = qvn::test::makeSilenceThenLevel (2, 64, 0, 0.0f);

    captureWithAGap (host, 0, 0.5f);
    ASSERT_TRUE (host.processUntil ([&] { return host.status().hasSwell() && ! engine.isRendering(); }));

    // A moved control asks for a render of the first capture, held while it reads it.
    gate.hold();
    const int startedBefore = gate.started;
    host.set (qvn::params::ids::gapMs, 30.0);
    host.processUntil ([] { return false; }, 1);
    qvn::test::ManualClock::advance (200);
    ASSERT_TRUE (host.processUntil ([&] { return gate.started > startedBefore; }));

    const auto second = captureWithAGap (host, 480'000, 0.3f);
    ASSERT_FALSE (host.status().recording());
    qvn::test::ManualClock::advance (2000);
    host.press (Command::arm);
    for (int i = 0; i < 3; ++i)
    {
        auto block = quietBlock;
        host.processOneBlock (block);
    }
    EXPECT_FALSE (host.status().recording()) << "an arm would overwrite the capture before its hand-off";

    gate.open();
    EXPECT_TRUE (host.processUntil ([&] { return host.status().recording(); })) << "the arm follows the hand-off";

    // The second capture was handed off whole: a release while the third records keeps it.
    host.processor.release();
    const auto kept = engine.copyCaptureToSave ({});
    ASSERT_TRUE (kept.has_value());
    ASSERT_EQ (kept->identity.length, second.getNumSamples());
    qvn::test::expectSameSamples (kept->samples, second, 2, second.getNumSamples());
}
} // namespace
