// Playing the published swell on the host timeline: where each sample sounds, both modes, hosts
// without a position, repeated positions, channel mapping, gain, tempo sync, and no click when
// the gap moves or a new swell is swapped in while the swell plays.
#include "support/RealtimeGuard.h"
#include "support/Steps.h"
#include "support/TimelineHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using qvn::test::largestStep;
using qvn::test::TimelineHarness;

constexpr double rate = 48000.0;
constexpr std::int64_t captureStart = 100'000;
constexpr int wordIndex = 20'000; // the word sounds at timeline 120,000
constexpr std::int64_t wordAt = captureStart + wordIndex;

// Processes `length` samples from timeline `start` with the given constant input and returns the
// output. The play-head moves on block by block.
juce::AudioBuffer<float> playRange (TimelineHarness& host, std::int64_t start, int length, float input)
{
    juce::AudioBuffer<float> constant (2, length);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (constant.getWritePointer (ch), input, length);
    return host.record (constant, start);
}

// Publishes a swell directly: channel c, sample k holds `sample (c, k)`.
template <typename Fn>
void publishSwell (CaptureReverseEngine& engine, int length, Fn sample)
{
    for (int ch = 0; ch < engine.swellBuffer.getNumChannels(); ++ch)
        for (int k = 0; k < length; ++k)
            engine.swellBuffer.setSample (ch, k, sample (ch, k));
    engine.captureStartTL = captureStart;
    engine.wordStart = wordIndex;
    engine.swellLength = length;
}

float ramp (int channel, int k)
{
    return (channel == 0 ? 1.0f : -1.0f) * 1e-4f * (float) (k + 1);
}

void setGapMs (TimelineHarness& host, float gapMs)
{
    host.processor.gapMs->store (gapMs);
    playRange (host, 0, 4800, 0.0f); // far from the swell, with one published: the 30 ms glide runs and ends
}

TEST (SwellPlayback, EverySampleSoundsAtItsTimelinePlace)
{
    struct Case
    {
        int blockSize;
        float gapMs;
        int mode;
        std::int64_t from;
        const char* what;
    };
    const Case cases[] = {
        { 64, 0.0f, 0, wordAt - 6000, "Swell + Word" },
        { 1, 0.0f, 0, wordAt - 4810, "one-sample blocks" },
        { 441, 200.0f, 0, wordAt - 16000, "gap +200 ms" },
        { 441, -100.0f, 1, wordAt - 6000, "gap -100 ms, Swell Only" },
        { 128, 0.0f, 1, wordAt - 2000, "started in the middle of the swell" },
    };
    const int length = 4800;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TimelineHarness host (rate, c.blockSize);
        host.processor.mode->store ((float) c.mode);
        publishSwell (host.engine, length, ramp);
        setGapMs (host, c.gapMs);

        const float input = 0.25f;
        const auto out = playRange (host, c.from, 16000, input);
        const std::int64_t end = wordAt - std::llround (c.gapMs / 1000.0 * rate); // one past the last swell sample
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const std::int64_t position = c.from + i;
            const std::int64_t k = position - (end - length);
            const float dry = c.mode == 0 ? input : 0.0f;
            for (int ch = 0; ch < 2; ++ch)
            {
                const float expected = dry + (k >= 0 && k < length ? ramp (ch, (int) k) : 0.0f);
                ASSERT_EQ (out.getSample (ch, i), expected) << "timeline " << position << ", channel " << ch;
            }
        }
    }
}

TEST (SwellPlayback, NoPositionStoppedTransportAndRepeatedBlocks)
{
    TimelineHarness host (rate, 256);
    publishSwell (host.engine, 4800, ramp);

    struct Case
    {
        bool available, reportsSamples;
        int mode;
        float expected;
    };
    const Case cases[] = {
        { false, true, 0, 0.25f },
        { false, true, 1, 0.0f }, // no play-head position at all
        { true, false, 0, 0.25f },
        { true, false, 1, 0.0f }, // a position without samples
    };
    for (const auto& c : cases)
    {
        host.playHead.available = c.available;
        host.playHead.reportsSamples = c.reportsSamples;
        host.processor.mode->store ((float) c.mode);
        const auto out = playRange (host, wordAt - 2000, 1024, 0.25f);
        EXPECT_EQ (out.getMagnitude (0, 0, 1024), c.expected) << c.available << c.reportsSamples << c.mode;
        EXPECT_EQ (out.getSample (1, 700), c.expected);
    }

    // A stopped transport repeats its position: the input passes, even in Swell Only.
    host.playHead.available = host.playHead.reportsSamples = true;
    host.processor.mode->store (1.0f);
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    host.playHead.timeInSamples = wordAt - 1000;
    for (int repeat = 0; repeat < 3; ++repeat)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), 0.25f, 256);
        host.processor.processBlock (block, midi);
        if (repeat > 0)
            EXPECT_EQ (block.getSample (0, 100), 0.25f) << "repeat " << repeat;
        else
            EXPECT_EQ (block.getSample (0, 100), ramp (0, 4800 - 1000 + 100));
    }
}

TEST (SwellPlayback, ChannelMappingAndGain)
{
    // A mono output plays the swell's first channel.
    {
        TimelineHarness host (rate, 128, 1, 1);
        publishSwell (host.engine, 4800, ramp);
        const auto out = playRange (host, wordAt - 4800, 4800, 0.0f);
        EXPECT_EQ (out.getSample (0, 100), ramp (0, 100));
    }
    // A stereo output plays a mono swell on both channels, and +12 dB is about four times louder.
    {
        TimelineHarness host (rate, 128);
        host.engine.swellBuffer.setSize (1, host.engine.swellBuffer.getNumSamples(), false, false, true);
        publishSwell (host.engine, 4800, ramp);
        host.processor.swellGainDb->store (12.0f);
        const auto out = playRange (host, wordAt - 4800, 4800, 0.0f);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (out.getSample (ch, 100) / ramp (0, 100), 3.981, 0.001) << "channel " << ch;
    }
}

TEST (SwellPlayback, TempoSyncedSwellLength)
{
    struct Case
    {
        double bpm;
        int note;
        double seconds;
    };
    const Case cases[] = {
        { 120.0, 2, 0.5 },  // "1/4"
        { 120.0, 0, 2.0 },  // "1/1"
        { 15.0, 0, 12.0 },  // 16 s, clamped
        { 300.0, 5, 0.05 }, // "1/32": 0.025 s, clamped
    };
    TimelineHarness host (rate, 64);
    host.processor.swellSync->store (1.0f);
    for (const auto& c : cases)
    {
        host.playHead.bpm = c.bpm;
        host.processor.swellNote->store ((float) c.note);
        playRange (host, 0, 64, 0.0f);
        EXPECT_DOUBLE_EQ (host.engine.swellSeconds.load(), c.seconds) << c.bpm << " bpm, note " << c.note;
        EXPECT_DOUBLE_EQ (host.processor.hostBpm.load(), c.bpm);
    }
}

// A 200 Hz tone at 0.5 moves by at most 0.013 per sample; a cut would jump by far more.
float sineSwell (int, int k)
{
    return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 200.0 * k / rate);
}

TEST (SwellPlayback, MovingTheGapWhilePlayingGlidesWithoutAClick)
{
    TimelineHarness host (rate, 256);
    const int length = 96000;
    publishSwell (host.engine, length, sineSwell);

    auto first = playRange (host, wordAt - length, 48000, 0.0f);
    host.processor.gapMs->store (37.0f); // not a whole number of periods: the old and new reads differ
    const auto second = playRange (host, wordAt - length / 2, 24000, 0.0f);

    // The glide is there to hide a jump that would otherwise be large.
    const int shift = (int) std::lround (0.037 * rate);
    EXPECT_GT (std::abs (sineSwell (0, length / 2) - sineSwell (0, length / 2 + shift)), 0.2f);
    EXPECT_LT (largestStep (second), 0.03f);
    first.setSize (2, 48000 + 24000, true);
    for (int ch = 0; ch < 2; ++ch)
        first.copyFrom (ch, 48000, second, ch, 0, 24000);
    EXPECT_LT (largestStep (first), 0.03f);

    // After the glide the swell plays at the new place.
    EXPECT_EQ (second.getSample (0, 20000), sineSwell (0, length / 2 + 20000 + shift));
}

TEST (SwellPlayback, SwapWhilePlayingCrossfadesWithoutAClick)
{
    TimelineHarness host (rate, 256);
    auto& engine = host.engine;
    const int length = 96000;
    publishSwell (engine, length, sineSwell);
    const auto first = playRange (host, wordAt - length, 24000, 0.0f);

    // A new render (same word, a swell with another phase) arrives while the swell plays.
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < length; ++k)
            engine.pendingSwellBuffer.setSample (ch, k, sineSwell (ch, k + 77));
    engine.pendingSwellLength = length;
    engine.pendingWordStart = wordIndex;
    engine.pendingWordOnset = wordIndex;
    engine.pendingSwellGeneration = engine.captureGeneration.load();
    engine.pendingSwellReady = true;

    auto out = playRange (host, wordAt - length + 24000, 24000, 0.0f);
    EXPECT_LT (largestStep (out), 0.03f);
    EXPECT_GT (std::abs (first.getSample (0, 23999) - sineSwell (0, 24000 + 77)), 0.05f); // a cut would show
    EXPECT_FALSE (engine.pendingSwellReady.load()) << "the rebuild thread must get its buffer back";
    EXPECT_EQ (out.getSample (0, 10000), sineSwell (0, 24000 + 10000 + 77)); // the new swell, at full level
}

TEST (SwellPlayback, PlaybackSwapAndGlideBlocksNeitherAllocateNorLock)
{
    if (! qvn::test::RealtimeGuard::isCounting())
        GTEST_SKIP() << "a sanitizer build counts no allocations";

    for (const int blockSize : { 1, 64, 441 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        TimelineHarness host (rate, blockSize);
        auto& engine = host.engine;
        publishSwell (engine, 48000, sineSwell);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        host.playHead.timeInSamples = wordAt - 48000;

        const auto audited = [&] (int blocks)
        {
            int allocations = 0, locks = 0;
            for (int i = 0; i < blocks; ++i)
            {
                block.clear();
                const qvn::test::RealtimeGuard guard;
                host.processor.processBlock (block, midi);
                allocations += guard.allocations();
                locks += guard.locks();
                host.playHead.timeInSamples += blockSize;
            }
            return std::pair<int, int> (allocations, locks);
        };

        EXPECT_EQ (audited (4800 / blockSize + 1), std::make_pair (0, 0)) << "playback";

        host.processor.gapMs->store (-20.0f);
        EXPECT_EQ (audited (1440 / blockSize + 1), std::make_pair (0, 0)) << "gap glide";

        engine.pendingSwellLength = 48000;
        engine.pendingWordStart = wordIndex;
        engine.pendingSwellGeneration = engine.captureGeneration.load();
        engine.pendingSwellReady = true;
        EXPECT_EQ (audited (1920 / blockSize + 2), std::make_pair (0, 0)) << "swap and crossfade";
        EXPECT_FALSE (engine.pendingSwellReady.load());
    }
}
} // namespace
