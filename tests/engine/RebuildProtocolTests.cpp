// The rebuild thread's protocol: one render at a time, requests during a render folded into one
// more that supersedes it, a render for a capture that is no longer current never offered, and a
// thread that ends cleanly whatever it waits for.
#include "support/RenderGate.h"
#include "support/RenderRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;

using qvn::test::RenderGate;
using qvn::test::waitFor;

// A renderer with its own thread, and the audio thread's part played by the test.
struct ThreadedRenderer
{
    qvn::engine::SharedValue<qvn::engine::SwellSettings> settings { qvn::test::engineTestSettings() };
    std::atomic<int> generation { 0 };
    qvn::engine::SwellRenderer renderer { settings, generation };
    juce::TemporaryFile folder;

    explicit ThreadedRenderer (std::function<void()> hook = {})
    {
        renderer.impulseResponse().setFolder (folder.getFile());
        renderer.prepare (48000.0, 2, 48000, 48000);
        renderer.setRenderStartedHook (std::move (hook));
        renderer.startThread();
    }

    ~ThreadedRenderer()
    {
        renderer.stopThread();
        folder.getFile().deleteRecursively();
    }

    // Takes every result the audio thread would take, until the thread is idle again.
    bool serveUntilIdle()
    {
        return waitFor (
            [&]
            {
                if (renderer.hasResult())
                    renderer.releaseResult();
                return ! renderer.isBusy();
            });
    }

    // A finished capture of `n` samples of generation `generation`.
    void handOff (int n)
    {
        juce::AudioBuffer<float> capture (2, n);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                capture.setSample (ch, i, 0.25f * (float) (1 + ch) * (i > n / 2 ? 1.0f : 0.0f));
        auto handedOff = qvn::engine::SampleBuffer::copyOf (capture);
        renderer.takeCaptureWaiting (handedOff, n, generation.load(), 480000);
    }
};

TEST (RebuildProtocol, RequestsDuringARenderGiveExactlyOneMore)
{
    RenderGate gate;
    ThreadedRenderer rig (gate.hook());

    rig.renderer.request();
    ASSERT_TRUE (waitFor ([&] { return gate.started == 1; }));

    rig.renderer.request();
    rig.renderer.request();
    EXPECT_EQ (rig.renderer.wakeCount(), 1); // the two during the render woke nobody

    gate.open();
    ASSERT_TRUE (rig.serveUntilIdle());
    std::this_thread::sleep_for (20ms);
    EXPECT_EQ (gate.started, 2);
}

TEST (RebuildProtocol, ARenderForAnOlderCaptureIsNeverOffered)
{
    RenderGate gate;
    ThreadedRenderer rig (gate.hook());
    rig.handOff (4800);

    rig.renderer.request();
    ASSERT_TRUE (waitFor ([&] { return gate.started == 1; }));

    // The user re-arms while the render runs: the capture is no longer the current one.
    ++rig.generation;

    gate.open();
    ASSERT_TRUE (waitFor ([&] { return ! rig.renderer.isWorking(); }));
    EXPECT_FALSE (rig.renderer.hasResult());
    EXPECT_FALSE (rig.renderer.hasResultFor (rig.generation.load()));
}

// Three edits of the swell's length, each while the render before it runs: the first render stops
// unpublished, the second finishes although the third edit came during it (so a knob moved without
// pause still hears every other render), and the third publishes last.
TEST (RebuildProtocol, ARenderSupersededByANewerEditPublishesNothingButNeverTwoInARow)
{
    std::atomic<int> started { 0 };
    juce::WaitableEvent releaseFirst, releaseSecond;
    ThreadedRenderer rig (
        [&]
        {
            const int render = ++started;
            if (render == 1)
                releaseFirst.wait();
            if (render == 2)
                releaseSecond.wait();
        });
    rig.handOff (4800);

    const auto editLength = [&] (double seconds)
    {
        auto settings = rig.settings.load();
        settings.shape.swellSeconds = seconds;
        rig.settings.store (settings);
        rig.renderer.request();
    };

    rig.renderer.request(); // renders the 1 s swell of the rig's settings
    ASSERT_TRUE (waitFor ([&] { return started == 1; }));
    editLength (0.5);
    releaseFirst.signal();

    std::vector<int> published;
    const auto serve = [&]
    {
        if (rig.renderer.hasResult())
        {
            published.push_back (rig.renderer.result().length);
            rig.renderer.releaseResult();
        }
    };
    ASSERT_TRUE (waitFor (
        [&]
        {
            serve();
            return started == 2;
        }));
    editLength (0.25);
    releaseSecond.signal();

    ASSERT_TRUE (waitFor (
        [&]
        {
            serve();
            return ! rig.renderer.isBusy();
        }));
    EXPECT_EQ (started, 3);
    EXPECT_EQ (published, (std::vector<int> { 24000, 12000 }));
}

TEST (RebuildProtocol, StoppingEndsAThreadWaitingForItsResultToBeTaken)
{
    auto rig = std::make_unique<ThreadedRenderer>();
    rig->renderer.request();
    ASSERT_TRUE (waitFor ([&] { return rig->renderer.hasResult(); }));
    // Nobody takes the result: stopping must still release and join the thread.
    auto destroyed = std::async (std::launch::async, [&] { rig.reset(); });
    EXPECT_EQ (destroyed.wait_for (5s), std::future_status::ready);
}

// A stop can signal a thread that has not reached its wait yet; the next thread must not take that
// stale signal for a request.
TEST (RebuildProtocol, BackToBackStartsStartNoRender)
{
    std::atomic<int> renders { 0 };
    ThreadedRenderer rig ([&] { ++renders; });
    for (int i = 0; i < 100; ++i)
    {
        rig.renderer.stopThread();
        rig.renderer.startThread();
    }
    std::this_thread::sleep_for (50ms);
    EXPECT_EQ (renders.load(), 0);
}
} // namespace
