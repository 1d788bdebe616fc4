// The engine through its one door: prepares that keep or forget the kept capture, a reset, a
// render that belongs to a capture no longer current, and an engine destroyed while its rebuild
// thread waits.
#include "engine/Engine.h"
#include "support/EngineSettings.h"
#include "support/RenderGate.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace
{
using namespace std::chrono_literals;

using qvn::test::waitFor;

// An engine with a private impulse-response folder, its settings, and the test as its audio thread.
struct PreparedEngine
{
    juce::TemporaryFile folder;
    qvn::engine::Engine engine;
    juce::CriticalSection audioLock;
    qvn::engine::SwellSettings settings = qvn::test::engineTestSettings();

    explicit PreparedEngine (std::function<void()> renderStarted = {}, double rate = 48000.0, int channels = 2)
    {
        engine.setImpulseResponseFolder (folder.getFile());
        engine.setRenderStartedHook (std::move (renderStarted));
        engine.setSettings (settings);
        engine.prepare (rate, channels);
    }

    ~PreparedEngine() { folder.getFile().deleteRecursively(); }

    // One silent block where the host gives no timeline.
    void block()
    {
        juce::AudioBuffer<float> silence (2, 256);
        silence.clear();
        const juce::ScopedLock lock (audioLock);
        engine.setSettings (settings);
        engine.process (silence, 2, {});
    }

    bool blocksUntil (const std::function<bool()>& done)
    {
        return waitFor (
            [&]
            {
                block();
                return done();
            });
    }

    // A finished capture of `n` samples, 0.25 then 0.5 (channel 1) with a small ramp: a word the
    // render finds halfway.
    void restoreCapture (int n, std::int64_t startTL = 4321)
    {
        juce::AudioBuffer<float> samples (2, n);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                samples.setSample (ch, i, i < n / 2 ? 0.0f : 0.25f * (float) (1 + ch) + 1e-6f * (float) i);
        engine.restore ({ samples, 0.0, startTL }, audioLock, settings);
    }

    float captureSample (int channel, int index)
    {
        float value = 0.0f;
        engine.readTake ([&] (const qvn::engine::TakeView& view) { value = view.capture.getSample (channel, index); });
        return value;
    }
};

struct PrepareCase
{
    const char* description;
    double rate;
    int channels;
    bool keepsCapture;
};

// A kept capture survives a prepare at the same or a lower rate with the same channel count,
// and is installed again, samples unchanged.
TEST (Engine, PrepareReinstallsOrForgetsTheKeptCapture)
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
        std::atomic<int> renders { 0 };
        PreparedEngine rig ([&] { ++renders; });
        rig.restoreCapture (2000);
        ASSERT_TRUE (rig.blocksUntil ([&] { return ! rig.engine.isRendering(); }));

        const int generationBefore = rig.engine.status().captureGeneration;
        const int rendersBefore = renders.load();
        rig.engine.prepare (c.rate, c.channels);

        const auto status = rig.engine.status();
        if (c.keepsCapture)
        {
            EXPECT_EQ (status.capturedLength, 2000);
            EXPECT_EQ (status.captureStartTL, 4321);
            EXPECT_EQ (status.captureGeneration, generationBefore + 1);
            EXPECT_EQ (rig.captureSample (1, 1999), 0.5f + 1e-6f * 1999.0f);
            EXPECT_TRUE (waitFor ([&] { return renders > rendersBefore; })); // and it is rendered again
        }
        else
        {
            EXPECT_EQ (status.capturedLength, 0);
            EXPECT_FALSE (rig.engine.copyCaptureToSave ({}).has_value());
        }
        rig.blocksUntil ([&] { return ! rig.engine.isRendering(); });
    }
}

TEST (Engine, ResetEmptiesCaptureAndSwellButKeepsTheKeptCaptureAndTheThread)
{
    PreparedEngine rig;
    rig.restoreCapture (24000, 480000);
    ASSERT_TRUE (rig.blocksUntil ([&] { return rig.engine.status().hasSwell(); }));

    rig.engine.reset();

    const auto status = rig.engine.status();
    EXPECT_EQ (status.capturedLength, 0);
    EXPECT_EQ (status.swellLength, 0);
    EXPECT_EQ (status.wordStart, -1);
    bool cleared = false;
    rig.engine.readTake ([&] (const qvn::engine::TakeView& view) { cleared = view.capture.hasBeenCleared(); });
    EXPECT_TRUE (cleared);

    // The kept copy is not the live capture: a save still holds it.
    const auto saved = rig.engine.copyCaptureToSave ({});
    ASSERT_TRUE (saved.has_value());
    EXPECT_EQ (saved->identity.source, qvn::engine::CaptureIdentity::Source::kept);
    EXPECT_EQ (saved->identity.length, 24000);

    // And the rebuild thread still renders.
    rig.restoreCapture (24000, 480000);
    EXPECT_TRUE (rig.blocksUntil ([&] { return rig.engine.status().hasSwell(); }));
}

TEST (Engine, ARenderForACaptureNoLongerCurrentIsNeverPublished)
{
    std::atomic<int> started { 0 };
    juce::WaitableEvent release;
    PreparedEngine rig (
        [&]
        {
            ++started;
            release.wait();
        });
    rig.restoreCapture (24000, 480000);
    ASSERT_TRUE (waitFor ([&] { return started == 1; }));

    // The user arms while the render runs.
    rig.engine.post (qvn::engine::Command::arm);
    rig.block();
    ASSERT_TRUE (rig.engine.status().recording());

    release.signal();
    ASSERT_TRUE (rig.blocksUntil ([&] { return ! rig.engine.isRendering(); }));
    EXPECT_EQ (rig.engine.status().swellLength, 0);
}

TEST (Engine, DestructionStopsAThreadWaitingForTheSwap)
{
    std::atomic<int> started { 0 };
    auto rig = std::make_unique<PreparedEngine> ([&] { ++started; });
    rig->restoreCapture (24000, 480000);
    ASSERT_TRUE (waitFor ([&] { return started == 1; }));
    std::this_thread::sleep_for (100ms); // the render ends and waits for an audio block that never comes

    auto destroyed = std::async (std::launch::async, [&] { rig.reset(); });
    EXPECT_EQ (destroyed.wait_for (5s), std::future_status::ready);
}

// A stop can signal a thread that has not reached its wait yet; the thread of the next prepare
// must not take that stale signal for a request.
TEST (Engine, BackToBackPreparesStartNoRender)
{
    std::atomic<int> renders { 0 };
    PreparedEngine rig ([&] { ++renders; }, 8000.0, 1);
    for (int i = 0; i < 50; ++i)
    {
        rig.engine.prepare (8000.0, 1);
        rig.engine.prepare (8000.0, 1);
    }
    std::this_thread::sleep_for (50ms);
    EXPECT_EQ (renders.load(), 0);
}

TEST (Engine, RatesOutsideItsRangeLeaveItUnprepared)
{
    for (const double rate : { 0.0, 7999.0, 768001.0, std::numeric_limits<double>::quiet_NaN() })
    {
        PreparedEngine rig ({}, rate);
        EXPECT_FALSE (rig.engine.isPrepared()) << rate;

        // And its blocks pass through untouched.
        juce::AudioBuffer<float> block (2, 64);
        block.clear();
        block.setSample (0, 10, 0.5f);
        rig.engine.process (block, 2, {});
        EXPECT_EQ (block.getSample (0, 10), 0.5f);
    }
}
} // namespace
