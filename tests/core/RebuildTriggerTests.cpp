// The debounced render request: parameters must settle for 110 ms before a render is asked for.
#include "support/TimelineHarness.h"

#include <gtest/gtest.h>

namespace
{
using qvn::test::ManualClock;
using qvn::test::TimelineHarness;

class RebuildTrigger : public ::testing::Test
{
protected:
    TimelineHarness host { 48000.0, 480 }; // 10 ms blocks
    juce::AudioBuffer<float> block = qvn::test::makeSilenceThenLevel (2, 480, 0, 0.0f);

    // One 10 ms block, with the clock moving along.
    void runBlock()
    {
        ManualClock::advance (10);
        host.processOneBlock (block);
        host.playHead.timeInSamples += 480;
    }

    void setPlain (const char* id, float value) { host.set (id, value); }

    // A short finished capture whose first render has been published, so the engine is idle.
    void captureSomething()
    {
        host.press (qvn::engine::Command::arm);
        runBlock();
        runBlock();
        host.press (qvn::engine::Command::stop);
        runBlock();
        ASSERT_GT (host.status().capturedLength, 0);
        waitUntilIdle();
        settle(); // the first settled block primes the cache, which asks for one more render
        waitUntilIdle();
    }

    void waitUntilIdle()
    {
        ASSERT_TRUE (host.processUntil ([&] { return ! host.engine.isRendering(); }));
    }

    void settle()
    {
        for (int i = 0; i < 20; ++i)
            runBlock();
    }

    int requests() const { return host.engine.renderRequests(); }
};

TEST_F (RebuildTrigger, AMovingControlRequestsNothingUntilItRests)
{
    captureSomething();
    const int before = requests();

    // Two seconds of continuous movement.
    for (int i = 0; i < 200; ++i)
    {
        setPlain ("decaySec", 1.0f + 0.01f * (float) i);
        runBlock();
    }
    EXPECT_EQ (requests(), before);

    // At rest: nothing before 110 ms, exactly one request at 110 ms, and no more afterwards.
    for (int i = 0; i < 10; ++i)
        runBlock();
    EXPECT_EQ (requests(), before) << "requested before the control had settled for 110 ms";

    runBlock();
    EXPECT_EQ (requests(), before + 1);
    settle();
    EXPECT_EQ (requests(), before + 1);
}

TEST_F (RebuildTrigger, AChangeRevertedWithinTheSettleTimeRequestsNothing)
{
    captureSomething();
    const int before = requests();

    setPlain ("gapMs", 50.0f);
    runBlock();
    runBlock();
    setPlain ("gapMs", 0.0f);
    settle();
    EXPECT_EQ (requests(), before);
}

TEST_F (RebuildTrigger, EveryGroupOfSwellParametersCounts)
{
    captureSomething();
    const std::vector<std::pair<const char*, float>> changes {
        { "reverbType", 3.0f },   { "preDelayMs", 40.0f },
        { "reverbTone", -20.0f }, { "swellMs", 900.0f },
        { "sensitivity", 80.0f }, { "fadeShape", 2.0f },
        { "offsetMs", 30.0f },    { qvn::params::ids::bodyMs, 600.0f },
        { "lowCutOn", 1.0f },     { "lowCutHz", 200.0f },
        { "lowCutSlope", 2.0f },  { "highCutOn", 1.0f },
        { "highCutHz", 5000.0f }, { "highCutSlope", 0.0f },
    };

    for (const auto& [id, value] : changes)
    {
        const int before = requests();
        setPlain (id, value);
        settle();
        EXPECT_EQ (requests(), before + 1) << id;
        waitUntilIdle();
    }

    // Level and mode shape playback only: no render.
    const int before = requests();
    setPlain ("swellGainDb", -6.0f);
    setPlain ("mode", 1.0f);
    settle();
    EXPECT_EQ (requests(), before);
}

TEST_F (RebuildTrigger, NothingCapturedMeansNoRequests)
{
    settle();
    setPlain ("decaySec", 5.0f);
    settle();
    EXPECT_EQ (requests(), 0);

    // Nor does a cleared capture ask for one later.
    captureSomething();
    host.press (qvn::engine::Command::clear);
    runBlock();
    const int before = requests();
    setPlain ("decaySec", 7.0f);
    settle();
    EXPECT_EQ (requests(), before);
}

TEST_F (RebuildTrigger, ARunningCaptureDefersTheTrigger)
{
    captureSomething();
    host.press (qvn::engine::Command::arm);
    runBlock();
    ASSERT_TRUE (host.status().recording());
    const int before = requests();

    setPlain ("decaySec", 4.0f);
    settle();
    EXPECT_EQ (requests(), before);
}

// Every block hands the engine the parameters in its units.
TEST_F (RebuildTrigger, SettingsReachTheEngineInItsUnits)
{
    setPlain ("sensitivity", 80.0f);
    setPlain ("preDelayMs", 150.0f);
    setPlain (qvn::params::ids::bodyMs, 700.0f);
    setPlain ("gapMs", -250.0f);
    setPlain ("offsetMs", 120.0f);
    setPlain ("reverbTone", -40.0f);
    setPlain ("swellGainDb", -24.0f);
    setPlain ("mode", 1.0f);
    setPlain ("highCutHz", 2500.0f);
    runBlock();

    const auto e = host.engine.settings();
    EXPECT_NEAR (e.shape.sensitivity, 0.8, 1e-9);
    EXPECT_NEAR (e.reverb.preDelaySeconds, 0.15, 1e-9);
    EXPECT_NEAR (e.shape.bodySeconds, 0.7, 1e-9);
    EXPECT_NEAR (e.shape.gapSeconds, -0.25, 1e-9);
    EXPECT_NEAR (e.shape.offsetSeconds, 0.12, 1e-9);
    EXPECT_NEAR (e.reverb.tone, -0.4, 1e-9);
    EXPECT_NEAR (e.gain, 0.0631, 1e-4);
    EXPECT_EQ (e.mode, qvn::engine::Mode::swellOnly);
    EXPECT_NEAR (e.highCut.frequency, 2500.0, 1e-9);
    EXPECT_NEAR (e.shape.swellSeconds, 1.5, 1e-9);
}
} // namespace
