// What a careless host or a damaged file can send: NaN in the audio, in a saved capture and in the
// parameters, rates no interface runs at, and play-heads at the ends of the 64-bit range. Nothing
// may crash, and nothing that is not finite may reach a swell or the output.
#include "core/Parameters.h"
#include "core/PluginState.h"
#include "support/SpokenWords.h"
#include "support/TimelineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr double rate = 48000.0;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Checks the first length samples of each channel, so length must not exceed the buffer. An empty
// buffer passes, which is why callers first make sure that there is something to check.
bool allFinite (const juce::AudioBuffer<float>& buffer, int length)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < length; ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

// Builds a saved project by hand: the parameters become XML, the capture is appended to it with
// its rate and a position of ten seconds, and only then is the whole written as a blob. This way a
// test can store samples that a recording would not have kept.
juce::MemoryBlock stateWithCapture (const juce::AudioBuffer<float>& capture, float gapMs)
{
    qvn::params::ParameterValues values;
    values.set (qvn::params::ids::gapMs, gapMs);
    auto xml = values.tree().createXml();
    qvn::state::appendCapture (*xml, capture, capture.getNumSamples(), rate, (std::int64_t) (10 * rate));
    juce::MemoryBlock blob;
    qvn::state::writeBlob (*xml, blob);
    return blob;
}

TEST (HostileInput, ANaNBurstInTheWordGivesAFiniteSwellLiveAndRestored)
{
    auto take = qvn::test::withSilenceAround (qvn::test::spokenWord ("morning", rate), 2, (int) (0.4 * rate),
                                              (int) (1.5 * rate));
    // 0.4 s at 48 kHz is 19200 samples, so the burst covers samples 21200 to 21455 in both
    // channels.
    const auto burst = (int) (0.4 * rate) + 2000; // inside the word
    for (int ch = 0; ch < 2; ++ch)
        for (int i = burst; i < burst + 256; ++i)
            take.setSample (ch, i, nan);

    qvn::test::TimelineHarness host (rate, 256);
    // Arming comes before playing, as the word has to be captured while it passes.
    host.press (qvn::engine::Command::arm);
    host.play (take, (std::int64_t) (10 * rate));
    // Without a captured length the finite check below would pass on an empty buffer.
    ASSERT_GT (host.status().capturedLength, 0);
    ASSERT_TRUE (host.processUntil ([&] { return host.status().hasSwell(); }));
    const auto captured = host.capturedSamples();
    EXPECT_TRUE (allFinite (captured, captured.getNumSamples())) << "NaN is recorded as silence";
    const auto swell = host.swellSamples();
    EXPECT_TRUE (allFinite (swell, swell.getNumSamples()));

    // The saved state goes into a second, fresh harness, so its swell can come only from what was
    // stored.
    const auto project = host.saveState();
    qvn::test::TimelineHarness reopened (rate, 256);
    reopened.restoreState (project);
    ASSERT_TRUE (reopened.processUntil ([&] { return reopened.status().hasSwell(); }));
    const auto reopenedSwell = reopened.swellSamples();
    EXPECT_TRUE (allFinite (reopenedSwell, reopenedSwell.getNumSamples()));
}

TEST (HostileInput, ARestoredCaptureThatIsNotFiniteOrTooLoudIsRefusedWhileItsParametersApply)
{
    const struct
    {
        const char* what;
        // 1e30 is finite, so it must be caught by its level. +30 dBFS is 10^(30/20), about 31.62,
        // and 31.7 lies just above it.
        float sample;
    } cases[] = { { "NaN", nan },
                  { "infinity", std::numeric_limits<float>::infinity() },
                  { "1e30", 1.0e30f },
                  { "just past +30 dBFS", 31.7f } };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> capture (2, (int) rate);
        capture.clear();
        // One bad sample in the second channel, in the midst of silence, must be enough; a check
        // of the first channel alone would miss it.
        capture.setSample (1, 12000, c.sample);

        qvn::test::TimelineHarness host (rate, 256);
        host.restoreState (stateWithCapture (capture, 80.0f));

        EXPECT_EQ (host.status().capturedLength, 0) << c.what;
        // 80 differs from the default gap of 0, so it can only have come from the restored state.
        EXPECT_EQ (host.parameters.get (qvn::params::ids::gapMs), 80.0f) << c.what << ": the parameters still apply";
    }
}

TEST (HostileInput, ParametersThatAreNotFiniteTakeTheirDefaultsOnTheAudioPath)
{
    qvn::test::TimelineHarness host (rate, 256);
    namespace ids = qvn::params::ids;
    for (const char* id : { ids::gapMs, ids::swellGainDb, ids::reverbType, ids::swellMs, ids::swellNote })
        host.parameters.setRaw (id, nan);

    // The settings are read after one block has been processed, so they are the ones the audio
    // path worked out from the NaN values.
    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    host.processOneBlock (block);

    const auto settings = host.engine.settings();
    EXPECT_EQ (settings.shape.gapSeconds, 0.0);
    // A gain of 1.0 is 0 dB.
    EXPECT_EQ (settings.gain, 1.0f);
    EXPECT_EQ (settings.reverb.type, qvn::engine::ReverbType::plate);
    EXPECT_DOUBLE_EQ (settings.shape.swellSeconds, 1.5);
}

TEST (HostileInput, RatesOutsideTheSupportedRangeLeaveAudioUntouched)
{
    const struct
    {
        // 7999 and 8000 stand on either side of the lower limit, and 768000 is still accepted.
        // 4.9e-324 is the smallest positive double, so a mere test for above zero would let it in.
        // NaN compares false with any bound, so a test that only asks for too low or too high
        // would miss it.
        double rate;
        bool prepared;
    } cases[] = { { 4.9e-324, false },
                  { 7999.0, false },
                  { 8000.0, true },
                  { 768000.0, true },
                  { 7.2e7, false },
                  { 1.0e12, false },
                  { std::numeric_limits<double>::infinity(), false },
                  { std::numeric_limits<double>::quiet_NaN(), false } };

    for (const auto& c : cases)
    {
        qvn::test::TimelineHarness host (c.rate, 512);
        EXPECT_EQ (host.engine.isPrepared(), c.prepared) << c.rate;

        if (! c.prepared)
        {
            // A buffer sized in seconds would be enormous at 1e12, so a refused rate must leave
            // the capture empty.
            host.engine.readWord ([&] (const qvn::engine::WordView& view)
                                  { EXPECT_EQ (view.capture.getNumSamples(), 0) << "nothing sized from " << c.rate; });

            juce::AudioBuffer<float> block (2, 512), input (2, 512);
            // The channels differ in phase, so swapped or merged channels would show. The
            // comparison below is bit for bit, with no rounding allowed.
            for (int i = 0; i < 512; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    input.setSample (ch, i, 0.25f * std::sin ((float) i * 0.1f + (float) ch));
            block.makeCopyOf (input);
            host.processOneBlock (block);
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (0, std::memcmp (block.getReadPointer (ch), input.getReadPointer (ch), 512 * sizeof (float)))
                    << "passed through at " << c.rate;
        }
    }
}

TEST (HostileInput, PlayHeadsAtTheEndsOfTheRangeStayFinite)
{
    qvn::test::TimelineHarness host (rate, 256);
    const auto word = qvn::test::makeSilenceThenLevel (2, (int) (0.5 * rate), (int) (0.4 * rate), 0.3f);
    host.press (qvn::engine::Command::arm);
    host.play (word, (std::int64_t) (5 * rate));
    // A finished swell must exist first, so that the extreme positions are met by an engine with
    // something to place on the timeline.
    ASSERT_TRUE (host.processUntil ([&] { return host.status().hasSwell(); }));

    // One silent block with the play-head at `position`: is its output finite?
    const auto finiteAt = [&host] (std::int64_t position)
    {
        juce::AudioBuffer<float> block (2, 256);
        block.clear();
        host.playHead.timeInSamples = position;
        host.processOneBlock (block);
        return allFinite (block, 256);
    };

    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    // With blocks of 256, a start at highest - 300 still ends inside the range, while highest -
    // 100 runs past its end within the block. The block at -1 crosses zero, and subtracting a
    // positive position from lowest would overflow.
    for (const auto position : { lowest, lowest + 100, (std::int64_t) -1, highest - 300, highest - 100 })
        EXPECT_TRUE (finiteAt (position)) << position;

    // A capture armed there, too.
    host.press (qvn::engine::Command::arm);
    // The armed engine sees the play-head jump from near the top of the range to its very bottom,
    // so the distance between the two blocks does not fit in 64 bits.
    for (const auto position : { highest - 1000, lowest })
        EXPECT_TRUE (finiteAt (position)) << position;
}
} // namespace
