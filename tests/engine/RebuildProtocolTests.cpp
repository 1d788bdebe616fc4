#include "engine/CaptureReverseEngine.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace
{
using namespace std::chrono_literals;

// Lets a test hold the rebuild thread inside a render and count renders.
struct RenderGate
{
    std::atomic<int> started { 0 };
    juce::WaitableEvent release { true };
    std::atomic<bool> holding { true };

    void install (CaptureReverseEngine& engine)
    {
        engine.renderStartedHook = [this]
        {
            ++started;
            if (holding)
                release.wait();
        };
    }

    void open()
    {
        holding = false;
        release.signal();
    }
};

template <typename Condition>
bool waitFor (Condition condition, std::chrono::milliseconds limit = 5000ms)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (1ms);
    }
    return true;
}

// Plays the audio thread's part of the hand-off until the rebuild thread is idle again.
bool serveUntilIdle (CaptureReverseEngine& engine)
{
    return waitFor (
        [&]
        {
            engine.swapInPendingSwell (false);
            return ! engine.rebuildBusy && ! engine.pendingSwellReady;
        });
}

// Stores a finished capture of `n` samples as the audio thread's hand-off would.
void finishCaptureOf (CaptureReverseEngine& engine, int n, float value)
{
    for (int ch = 0; ch < engine.captureBuffer.getNumChannels(); ++ch)
        for (int i = 0; i < n; ++i)
            engine.captureBuffer.setSample (ch, i, value * (float) (1 + ch) + 1e-6f * (float) i);

    engine.captureWritePos = n;
    engine.capturedLength = n;
    engine.captureStartTL = 4321;
    engine.snapshotCapture (n);
    engine.persistCurrentCapture();
}

TEST (RebuildProtocol, RequestsDuringARenderGiveExactlyOneMore)
{
    CaptureReverseEngine engine;
    RenderGate gate;
    gate.install (engine);
    engine.prepare (48000.0, 2);

    engine.requestRebuild();
    ASSERT_TRUE (waitFor ([&] { return gate.started == 1; }));

    engine.requestRebuild();
    engine.requestRebuild();
    EXPECT_EQ (engine.rebuildSignals, 1);
    EXPECT_TRUE (engine.rebuildAgain);

    gate.open();
    ASSERT_TRUE (serveUntilIdle (engine));
    std::this_thread::sleep_for (20ms);
    EXPECT_EQ (gate.started, 2);
}

TEST (RebuildProtocol, ARenderForAnOlderCaptureIsNeverPublished)
{
    CaptureReverseEngine engine;
    RenderGate gate;
    gate.install (engine);
    engine.prepare (48000.0, 2);
    finishCaptureOf (engine, 1000, 0.25f);

    engine.requestRebuild();
    ASSERT_TRUE (waitFor ([&] { return gate.started == 1; }));

    // The user re-arms while the render runs.
    engine.pendingCommand = CaptureReverseEngine::commandArm;
    engine.executePendingCommand();
    ASSERT_EQ (engine.captureState, 1);

    gate.open();
    ASSERT_TRUE (waitFor ([&] { return ! engine.rebuildBusy; }));
    EXPECT_FALSE (engine.pendingSwellReady);

    // And the audio thread's own check refuses a stale one that slipped through.
    engine.captureState = 0;
    engine.pendingSwellGeneration = engine.captureGeneration - 1;
    engine.pendingSwellLength = 77;
    engine.pendingSwellReady = true;
    engine.swapInPendingSwell (false);
    EXPECT_FALSE (engine.pendingSwellReady);
    EXPECT_EQ (engine.swellLength, 0);
}

TEST (RebuildProtocol, SwapTradesBuffersWithoutCopying)
{
    CaptureReverseEngine engine;
    engine.prepare (48000.0, 2);
    ASSERT_TRUE (serveUntilIdle (engine));

    const float* pendingStorage = engine.pendingSwellBuffer.getReadPointer (0);
    const float* frontStorage = engine.swellBuffer.getReadPointer (0);
    engine.pendingSwellLength = 480;
    engine.pendingWordStart = 12;
    engine.pendingWordOnset = 10;
    engine.pendingSwellGeneration = engine.captureGeneration.load();
    engine.pendingSwellReady = true;

    engine.swapInPendingSwell (true);

    EXPECT_EQ (engine.swellBuffer.getReadPointer (0), pendingStorage);
    EXPECT_EQ (engine.pendingSwellBuffer.getReadPointer (0), frontStorage);
    EXPECT_EQ (engine.swellLength, 480);
    EXPECT_EQ (engine.wordStart, 12);
    EXPECT_EQ (engine.wordOnset, 10);
    EXPECT_EQ (engine.swapFadeLen, 1920);
    EXPECT_FALSE (engine.pendingSwellReady);
}

struct PrepareCase
{
    const char* description;
    double rate;
    int channels;
    bool keepsCapture;
};

// A kept capture survives a prepare at the same or a lower rate with the same channel count,
// and is installed again, samples unchanged.
TEST (RebuildProtocol, PrepareReinstallsOrForgetsTheKeptCapture)
{
    const std::vector<PrepareCase> cases {
        { "same rate", 48000.0, 2, true },
        { "lower rate", 44100.0, 2, true },
        { "higher rate", 96000.0, 2, false },
        { "fewer channels", 48000.0, 1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        CaptureReverseEngine engine;
        RenderGate gate;
        gate.open();
        gate.install (engine);
        engine.prepare (48000.0, 2);
        finishCaptureOf (engine, 2000, 0.25f);
        ASSERT_TRUE (engine.persistValid);

        const int generationBefore = engine.captureGeneration;
        engine.prepare (c.rate, c.channels);

        if (c.keepsCapture)
        {
            EXPECT_EQ (engine.capturedLength, 2000);
            EXPECT_EQ (engine.captureStartTL, 4321);
            EXPECT_EQ (engine.captureGeneration, generationBefore + 1);
            EXPECT_EQ (engine.snapshotLength, 2000);
            EXPECT_EQ (engine.captureBuffer.getSample (1, 1999), 0.5f + 1e-6f * 1999.0f);
            ASSERT_TRUE (waitFor ([&] { return gate.started >= 1; })); // and it is rendered again
        }
        else
        {
            EXPECT_FALSE (engine.persistValid);
            EXPECT_EQ (engine.capturedLength, 0);
        }
        serveUntilIdle (engine);
    }
}

TEST (RebuildProtocol, ResetEmptiesCaptureAndSwellButKeepsTheThread)
{
    CaptureReverseEngine engine;
    engine.prepare (48000.0, 2);
    finishCaptureOf (engine, 500, 0.5f);
    engine.swellLength = 10;

    engine.reset();

    EXPECT_EQ (engine.capturedLength, 0);
    EXPECT_EQ (engine.swellLength, 0);
    EXPECT_EQ (engine.wordStart, -1);
    EXPECT_TRUE (engine.captureBuffer.hasBeenCleared());
    EXPECT_TRUE (engine.persistValid); // the kept copy is not the live capture

    const int signalsBefore = engine.rebuildSignals;
    engine.requestRebuild();
    EXPECT_TRUE (serveUntilIdle (engine));
    EXPECT_EQ (engine.rebuildSignals, signalsBefore + 1);
}

TEST (RebuildProtocol, DestructionStopsAThreadWaitingForTheSwap)
{
    auto engine = std::make_unique<CaptureReverseEngine>();
    engine->prepare (48000.0, 2);
    engine->requestRebuild();
    ASSERT_TRUE (waitFor ([&] { return engine->pendingSwellReady.load(); }));
    // Nobody swaps: the destructor must still release and join the thread.
    auto destroyed = std::async (std::launch::async, [&] { engine.reset(); });
    EXPECT_EQ (destroyed.wait_for (5s), std::future_status::ready);
}
} // namespace

namespace
{
// A stop can signal a thread that has not reached its wait yet; the next thread must not take that
// stale signal for a request.
TEST (RebuildProtocol, BackToBackPreparesStartNoRender)
{
    CaptureReverseEngine engine;
    std::atomic<int> renders { 0 };
    engine.renderStartedHook = [&] { ++renders; };
    for (int i = 0; i < 50; ++i)
    {
        engine.prepare (8000.0, 1);
        engine.prepare (8000.0, 1);
    }
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_EQ (renders.load(), 0);
}
} // namespace
