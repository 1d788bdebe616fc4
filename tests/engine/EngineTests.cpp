// The engine through its one door: prepares that keep or forget the kept capture, a reset, a
// render that belongs to a capture no longer current, and an engine destroyed while its rebuild
// thread waits.
#include "engine/Engine.h"
#include "support/EngineSettings.h"
#include "support/RenderGate.h"
#include "support/SameSamples.h"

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
        engine.readWord ([&] (const qvn::engine::WordView& view) { value = view.capture.getSample (channel, index); });
        return value;
    }
};

struct PrepareCase
{
    const char* description;
    int channels;
    bool keepsCapture;
};

// A kept capture survives a prepare with the same channel count, and is installed again, samples
// unchanged at the same rate; another channel count forgets it.
TEST (Engine, PrepareReinstallsOrForgetsTheKeptCapture)
{
    const std::vector<PrepareCase> cases {
        { "same shape", 2, true },
        { "fewer channels", 1, false },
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
        rig.engine.prepare (48000.0, c.channels);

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

// A tone's frequency from its upward zero crossings between two sample positions.
double toneFrequency (const juce::AudioBuffer<float>& samples, int channel, int from, int to, double rate)
{
    const float* x = samples.getReadPointer (channel);
    int first = -1, last = -1, crossings = 0;
    for (int i = from + 1; i < to; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            if (first < 0)
                first = i;
            last = i;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

struct RateChange
{
    double from, to;
};

// When the host prepares at a new rate, the kept word is converted as a restore converts it: it
// keeps its pitch and its time on the timeline, and its swell is rendered again at the new rate.
TEST (Engine, AKeptCaptureIsConvertedToANewRate)
{
    const double toneHz = 1000.0, leadInSeconds = 0.3, toneSeconds = 0.5, songSeconds = 10.0;

    for (const auto& change : std::vector<RateChange> {
             { 44100.0, 48000.0 }, { 48000.0, 96000.0 }, { 96000.0, 44100.0 }, { 48000.0, 48000.0 } })
    {
        SCOPED_TRACE (juce::String (change.from) + " -> " + juce::String (change.to));
        PreparedEngine rig ({}, change.from);

        const int n = (int) ((leadInSeconds + toneSeconds) * change.from);
        juce::AudioBuffer<float> tone (2, n);
        tone.clear();
        for (int i = (int) (leadInSeconds * change.from); i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                tone.setSample (
                    ch, i, 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * toneHz * i / change.from));
        rig.engine.restore ({ tone, 0.0, (std::int64_t) (songSeconds * change.from) }, rig.audioLock, rig.settings);
        ASSERT_TRUE (rig.blocksUntil ([&] { return rig.engine.status().hasSwell(); }));
        const auto before = rig.engine.status();
        const double wordSecondsBefore = (double) (before.captureStartTL + before.wordOnset) / before.sampleRate;

        rig.engine.prepare (change.to, 2);
        ASSERT_TRUE (rig.blocksUntil ([&] { return rig.engine.status().hasSwell(); }));
        const auto after = rig.engine.status();

        EXPECT_EQ (after.sampleRate, change.to);
        EXPECT_EQ (after.capturedLength, (int) std::floor (n * change.to / change.from));
        EXPECT_EQ (after.captureStartTL, std::llround (songSeconds * change.to));
        ASSERT_TRUE (after.hasWord());
        // Within one of the detector's 5 ms windows: it steps in windows at either rate.
        EXPECT_NEAR ((double) (after.captureStartTL + after.wordOnset) / change.to, wordSecondsBefore, 0.005);

        double frequency = 0.0;
        rig.engine.readWord (
            [&] (const qvn::engine::WordView& view)
            {
                frequency = toneFrequency (view.capture, 1, (int) ((leadInSeconds + 0.05) * change.to),
                                           after.capturedLength, change.to);
            });
        EXPECT_NEAR (frequency, toneHz, 0.5);

        // A save holds it at the rate it now has.
        const auto saved = rig.engine.copyCaptureToSave ({});
        ASSERT_TRUE (saved.has_value());
        EXPECT_EQ (saved->identity.sampleRate, change.to);
        EXPECT_EQ (saved->identity.length, after.capturedLength);

        // Back at the first rate, the word is the one recorded, sample for sample: every rate
        // converts from the original, never from a conversion.
        rig.engine.prepare (change.from, 2);
        ASSERT_TRUE (rig.blocksUntil ([&] { return rig.engine.status().hasSwell(); }));
        ASSERT_EQ (rig.engine.status().capturedLength, n);
        rig.engine.readWord ([&] (const qvn::engine::WordView& view)
                             { qvn::test::expectSameSamples (view.capture, tone, 2, n); });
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
    // No block runs during a reset: the capture's samples are dropped as well.
    float loudest = 1.0f;
    rig.engine.readWord ([&] (const qvn::engine::WordView& view)
                         { loudest = view.capture.getMagnitude (0, view.capture.getNumSamples()); });
    EXPECT_EQ (loudest, 0.0f);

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

// The window draws a running capture from its levels: each bin the loudest sample of any channel,
// readable as soon as the bin is recorded, and a capture armed again reads only its own.
TEST (Engine, ARunningCaptureShowsItsLevelBinByBin)
{
    PreparedEngine rig;
    constexpr int perBin = 120; // 2.5 ms at 48 kHz
    constexpr int blockLength = 180;
    ASSERT_EQ (perBin, (int) std::lround (48000.0 * qvn::engine::liveLevelSeconds));

    // Bin k holds ±0.01 (k + 1) on channel 1 (the louder), half of that on channel 0.
    const auto levelOf = [] (int bin, int generation) { return 0.01f * (float) (bin + 1) + 0.3f * (float) generation; };
    const auto record = [&] (int blocks, int generation, std::int64_t from)
    {
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> block (2, blockLength);
            for (int i = 0; i < blockLength; ++i)
            {
                const auto level = levelOf ((b * blockLength + i) / perBin, generation);
                const auto sign = i % 2 == 0 ? 1.0f : -1.0f;
                block.setSample (0, i, 0.5f * sign * level);
                block.setSample (1, i, -sign * level);
            }
            const juce::ScopedLock lock (rig.audioLock);
            rig.engine.process (block, 2, { true, from + b * blockLength, true });
        }
    };

    std::vector<float> levels (64, -1.0f);
    EXPECT_EQ (rig.engine.readLiveLevels (0, levels.data(), 64), 0) << "nothing recorded yet";

    rig.engine.post (qvn::engine::Command::arm);
    record (5, 0, 96000); // 900 samples: 7 whole bins and a part
    ASSERT_TRUE (rig.engine.status().recording());
    ASSERT_EQ (rig.engine.readLiveLevels (0, levels.data(), 64), 7);
    for (int k = 0; k < 7; ++k)
        EXPECT_FLOAT_EQ (levels[(size_t) k], levelOf (k, 0)) << "bin " << k;

    // From a later bin on, and no further than asked.
    EXPECT_EQ (rig.engine.readLiveLevels (5, levels.data(), 64), 2);
    EXPECT_FLOAT_EQ (levels[0], levelOf (5, 0));
    EXPECT_EQ (rig.engine.readLiveLevels (2, levels.data(), 3), 3);
    EXPECT_FLOAT_EQ (levels[2], levelOf (4, 0));

    // A new capture starts over: its bins, not the last one's, even where it has not reached yet.
    // (Its first blocks come without a timeline; the jump back to 0 then starts it over there.)
    rig.engine.post (qvn::engine::Command::stop);
    record (1, 0, 96000 + 900);
    rig.engine.post (qvn::engine::Command::arm);
    ASSERT_TRUE (rig.blocksUntil ([&] { return rig.engine.status().recording(); }));
    record (2, 1, 0);
    ASSERT_EQ (rig.engine.readLiveLevels (0, levels.data(), 64), 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ (levels[(size_t) k], levelOf (k, 1)) << "bin " << k;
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
