// The player's side of a swap: the rendered swell is traded in without a copy, and a swell replaced
// while it sounds fades out under the new one.
#include "engine/play/SwellPlayer.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;

qvn::engine::RenderedSwell renderedOf (int length, int wordStart, float value)
{
    qvn::engine::RenderedSwell swell;
    swell.samples.ensureSize (2, 48000);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (swell.samples.getWritePointer (ch), value, length);
    swell.length = length;
    swell.wordStart = wordStart;
    swell.wordOnset = wordStart - 2;
    return swell;
}

TEST (SwellPlayer, PublishingTradesBuffersWithoutCopying)
{
    qvn::engine::SwellPlayer player;
    player.prepare (rate, 2, 48000, 0.0);
    auto fresh = renderedOf (480, 12, 0.5f);
    const float* freshStorage = fresh.samples.getReadPointer (0);
    const float* publishedStorage = player.samples().getReadPointer (0);

    EXPECT_FALSE (player.publish (fresh, false));

    EXPECT_EQ (player.samples().getReadPointer (0), freshStorage);
    EXPECT_EQ (fresh.samples.getReadPointer (0), publishedStorage);
    EXPECT_EQ (player.length(), 480);
    EXPECT_EQ (player.wordStart(), 12);
    EXPECT_EQ (player.wordOnset(), 10);
    EXPECT_FALSE (player.isCrossfading());
}

TEST (SwellPlayer, ASwellReplacedWhileItSoundsFadesOutUnderTheNewOne)
{
    // A swell of 1.0 ending at the word (timeline 48000), replaced by one of 0.5 while the
    // play-head is inside it: over 40 ms the sum moves from the old value to the new.
    const std::int64_t captureStart = 0;
    qvn::engine::SwellPlayer player;
    player.prepare (rate, 2, 48000, 0.0);
    auto first = renderedOf (24000, 48000, 1.0f);
    player.publish (first, false);

    auto second = renderedOf (24000, 48000, 0.5f);
    const bool fadesOut = player.publish (second, true);
    ASSERT_TRUE (fadesOut);
    EXPECT_TRUE (player.isCrossfading());

    const int fade = (int) (rate * 0.04);
    juce::AudioBuffer<float> block (2, fade + 10);
    block.clear();
    const qvn::engine::BlockTimeline timeline { true, 30000, true };
    player.play (block, 2, timeline, captureStart, 0.0, qvn::engine::Mode::swellAndWord, 1.0f);

    EXPECT_NEAR (block.getSample (0, 0), 1.0f - 0.5f / (float) fade, 1e-5f);
    EXPECT_NEAR (block.getSample (0, fade / 2 - 1), 0.75f, 1e-5f);
    EXPECT_FLOAT_EQ (block.getSample (0, fade + 5), 0.5f);
    EXPECT_FALSE (player.isCrossfading()); // the old swell's slot may be handed back
}
} // namespace
