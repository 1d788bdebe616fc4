// Playing the published swell on the host timeline: where each sample sounds, both modes, hosts
// without a position, repeated positions, channel mapping, gain, and no click when the gap moves or
// a new swell is swapped in while the swell plays.
#include "engine/play/SwellPlayer.h"
#include "support/RealtimeGuard.h"
#include "support/Steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using qvn::engine::Mode;
using qvn::test::largestStep;

constexpr double rate = 48000.0;
constexpr std::int64_t captureStart = 100'000;
constexpr int wordIndex = 20'000; // the word sounds at timeline 120,000
constexpr std::int64_t wordAt = captureStart + wordIndex;

// The player as the engine drives it: blocks along the timeline with the settings of the moment.
struct PlayerRig
{
    qvn::engine::SwellPlayer player;
    int blockSize;
    int outputs;
    Mode mode = Mode::swellAndWord;
    double gapSeconds = 0.0;
    float gain = 1.0f;
    bool hasPosition = true;

    explicit PlayerRig (int blocks, int channels = 2, int numOutputs = 2) : blockSize (blocks), outputs (numOutputs)
    {
        player.prepare (rate, channels, 13 * 48000, 0.0);
    }

    // Publishes a swell whose channel c, sample k holds `sample (c, k)`, for a word at wordIndex.
    qvn::engine::RenderedSwell swellOf (int length, const std::function<float (int, int)>& sample, int channels = 2)
    {
        qvn::engine::RenderedSwell swell;
        swell.samples.ensureSize (channels, 13 * 48000);
        for (int ch = 0; ch < channels; ++ch)
            for (int k = 0; k < length; ++k)
                swell.samples.getWritePointer (ch)[k] = sample (ch, k);
        swell.length = length;
        swell.wordStart = wordIndex;
        swell.wordOnset = wordIndex;
        return swell;
    }

    void publish (int length, const std::function<float (int, int)>& sample, int channels = 2)
    {
        auto swell = swellOf (length, sample, channels);
        player.publish (swell, false);
    }

    // Plays `length` samples from timeline `start` with the given constant input.
    juce::AudioBuffer<float> playRange (std::int64_t start, int length, float input)
    {
        const int channels = std::max (outputs, 1);
        juce::AudioBuffer<float> out (channels, length), block (channels, blockSize);
        for (int offset = 0; offset < length; offset += blockSize)
        {
            const int n = std::min (blockSize, length - offset);
            block.setSize (channels, n, false, false, true);
            for (int ch = 0; ch < channels; ++ch)
                juce::FloatVectorOperations::fill (block.getWritePointer (ch), input, n);
            playBlock (block, start + offset);
            for (int ch = 0; ch < channels; ++ch)
                out.copyFrom (ch, offset, block, ch, 0, n);
        }
        return out;
    }

    void playBlock (juce::AudioBuffer<float>& block, std::int64_t position)
    {
        const qvn::engine::BlockTimeline timeline { hasPosition, position, true };
        player.play (block, outputs, timeline, captureStart, gapSeconds, mode, gain);
    }

    void setGapMs (float gapMs)
    {
        gapSeconds = gapMs / 1000.0;
        playRange (0, 4800, 0.0f); // far from the swell, with one published: the 30 ms glide runs and ends
    }
};

float ramp (int channel, int k)
{
    return (channel == 0 ? 1.0f : -1.0f) * 1e-4f * (float) (k + 1);
}

TEST (SwellPlayback, EverySampleSoundsAtItsTimelinePlace)
{
    struct Case
    {
        int blockSize;
        float gapMs;
        Mode mode;
        std::int64_t from;
        const char* what;
    };
    const Case cases[] = {
        { 64, 0.0f, Mode::swellAndWord, wordAt - 6000, "Swell + Word" },
        { 1, 0.0f, Mode::swellAndWord, wordAt - 4810, "one-sample blocks" },
        { 441, 200.0f, Mode::swellAndWord, wordAt - 16000, "gap +200 ms" },
        { 441, -100.0f, Mode::swellOnly, wordAt - 6000, "gap -100 ms, Swell Only" },
        { 128, 0.0f, Mode::swellOnly, wordAt - 2000, "started in the middle of the swell" },
    };
    const int length = 4800;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PlayerRig rig (c.blockSize);
        rig.mode = c.mode;
        rig.publish (length, ramp);
        rig.setGapMs (c.gapMs);

        const float input = 0.25f;
        const auto out = rig.playRange (c.from, 16000, input);
        const std::int64_t end = wordAt - std::llround (c.gapMs / 1000.0 * rate); // one past the last swell sample
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const std::int64_t position = c.from + i;
            const std::int64_t k = position - (end - length);
            const float dry = c.mode == Mode::swellAndWord ? input : 0.0f;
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
    PlayerRig rig (256);
    rig.publish (4800, ramp);

    struct Case
    {
        bool hasPosition;
        Mode mode;
        float expected;
    };
    const Case cases[] = {
        { false, Mode::swellAndWord, 0.25f },
        { false, Mode::swellOnly, 0.0f }, // no play-head position: nothing plays, and Swell Only is silent
    };
    for (const auto& c : cases)
    {
        rig.hasPosition = c.hasPosition;
        rig.mode = c.mode;
        const auto out = rig.playRange (wordAt - 2000, 1024, 0.25f);
        EXPECT_EQ (out.getMagnitude (0, 0, 1024), c.expected) << c.hasPosition << (int) c.mode;
        EXPECT_EQ (out.getSample (1, 700), c.expected);
    }

    // A stopped transport repeats its position: the input passes, even in Swell Only.
    rig.hasPosition = true;
    rig.mode = Mode::swellOnly;
    juce::AudioBuffer<float> block (2, 256);
    for (int repeat = 0; repeat < 3; ++repeat)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), 0.25f, 256);
        rig.playBlock (block, wordAt - 1000);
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
        PlayerRig rig (128, 1, 1);
        rig.publish (4800, ramp, 1);
        const auto out = rig.playRange (wordAt - 4800, 4800, 0.0f);
        EXPECT_EQ (out.getSample (0, 100), ramp (0, 100));
    }
    // A stereo output plays a mono swell on both channels, and +12 dB is about four times louder.
    {
        PlayerRig rig (128);
        rig.publish (4800, ramp, 1);
        rig.gain = juce::Decibels::decibelsToGain (12.0f);
        const auto out = rig.playRange (wordAt - 4800, 4800, 0.0f);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (out.getSample (ch, 100) / ramp (0, 100), 3.981, 0.001) << "channel " << ch;
    }
}

// A 200 Hz tone at 0.5 moves by at most 0.013 per sample; a cut would jump by far more.
float sineSwell (int, int k)
{
    return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 200.0 * k / rate);
}

TEST (SwellPlayback, MovingTheGapWhilePlayingGlidesWithoutAClick)
{
    PlayerRig rig (256);
    const int length = 96000;
    rig.publish (length, sineSwell);

    auto first = rig.playRange (wordAt - length, 48000, 0.0f);
    rig.gapSeconds = 0.037; // not a whole number of periods: the old and new reads differ
    const auto second = rig.playRange (wordAt - length / 2, 24000, 0.0f);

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
    PlayerRig rig (256);
    const int length = 96000;
    rig.publish (length, sineSwell);
    const auto first = rig.playRange (wordAt - length, 24000, 0.0f);

    // A new render (same word, a swell with another phase) arrives while the swell plays.
    auto fresh = rig.swellOf (length, [] (int ch, int k) { return sineSwell (ch, k + 77); });
    ASSERT_TRUE (rig.player.publish (fresh, true));

    auto out = rig.playRange (wordAt - length + 24000, 24000, 0.0f);
    EXPECT_LT (largestStep (out), 0.03f);
    EXPECT_GT (std::abs (first.getSample (0, 23999) - sineSwell (0, 24000 + 77)), 0.05f); // a cut would show
    EXPECT_FALSE (rig.player.isCrossfading()) << "the rebuild thread must get its buffer back";
    EXPECT_EQ (out.getSample (0, 10000), sineSwell (0, 24000 + 10000 + 77)); // the new swell, at full level
}

TEST (SwellPlayback, PlaybackSwapAndGlideBlocksNeitherAllocateNorLock)
{
    if (! qvn::test::RealtimeGuard::isCounting())
        GTEST_SKIP() << "a sanitizer build counts no allocations";

    for (const int blockSize : { 1, 64, 441 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        PlayerRig rig (blockSize);
        rig.publish (48000, sineSwell);
        auto fresh = rig.swellOf (48000, sineSwell);
        juce::AudioBuffer<float> block (2, blockSize);
        std::int64_t position = wordAt - 48000;

        const auto audited = [&] (int blocks)
        {
            int allocations = 0, locks = 0;
            for (int i = 0; i < blocks; ++i)
            {
                block.clear();
                const qvn::test::RealtimeGuard guard;
                rig.playBlock (block, position);
                allocations += guard.allocations();
                locks += guard.locks();
                position += blockSize;
            }
            return std::pair<int, int> (allocations, locks);
        };

        EXPECT_EQ (audited (4800 / blockSize + 1), std::make_pair (0, 0)) << "playback";

        rig.gapSeconds = -0.02;
        EXPECT_EQ (audited (1440 / blockSize + 1), std::make_pair (0, 0)) << "gap glide";

        {
            const qvn::test::RealtimeGuard guard;
            rig.player.publish (fresh, true);
            EXPECT_EQ (guard.allocations(), 0) << "swap";
            EXPECT_EQ (guard.locks(), 0) << "swap";
        }
        EXPECT_EQ (audited (1920 / blockSize + 2), std::make_pair (0, 0)) << "crossfade";
        EXPECT_FALSE (rig.player.isCrossfading());
    }
}
} // namespace
