// Preview: the take a dragged file would hold, heard once through the output on request, ended by
// a fade whatever ends it, and never doubled with the swell the transport plays on the timeline.
#include "core/Parameters.h"
#include "core/SwellExport.h"
#include "support/ManualClock.h"
#include "support/SpokenWords.h"
#include "support/Steps.h"
#include "support/TimelineHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using qvn::test::TimelineHarness;
namespace ids = qvn::params::ids;

constexpr double rate = 48000.0;
constexpr int fadeSamples = 480; // 10 ms
constexpr std::int64_t trackStart = 480'000;

// A harness whose engine holds a spoken word captured from the timeline and its rendered swell.
std::unique_ptr<TimelineHarness> withCapturedWord()
{
    auto host = std::make_unique<TimelineHarness> (rate, 512);
    const auto word = qvn::test::spokenWord ("morning", rate);
    EXPECT_GT (word.getNumSamples(), 0);
    const auto signal = qvn::test::withSilenceAround (word, 2, (int) (0.3 * rate), (int) (1.5 * rate));

    host->press (qvn::engine::Command::arm);
    host->play (signal, trackStart, [&] (std::int64_t, int) { return host->status().recording(); });
    EXPECT_FALSE (host->status().recording()) << "the capture did not end by itself";
    EXPECT_TRUE (host->processUntil ([&] { return host->status().hasSwell(); })) << "no swell was rendered";

    // Past the controls' settle time, and any render it asked for, so no new swell is to come.
    qvn::test::ManualClock::advance (200);
    host->processUntil ([] { return false; }, 2);
    EXPECT_TRUE (host->processUntil ([&] { return ! host->engine.isRendering(); }));
    return host;
}

// `length` samples of `input` through the processor in blocks of `blockSize`; the play-head moves
// only while the transport plays. `beforeBlock` runs before each block with its first sample's offset.
juce::AudioBuffer<float> listen (TimelineHarness& host, int length, int blockSize, float input = 0.0f,
                                 const std::function<void (int)>& beforeBlock = {})
{
    juce::AudioBuffer<float> out (2, length), block (2, blockSize);
    for (int offset = 0; offset < length; offset += blockSize)
    {
        const int n = std::min (blockSize, length - offset);
        if (beforeBlock)
            beforeBlock (offset);
        block.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), input, n);
        host.processOneBlock (block);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, offset, block, ch, 0, n);
        if (host.playHead.playing)
            host.playHead.timeInSamples += n;
    }
    return out;
}

// The take as the drag export mixes it, after one block has carried the parameters to the engine.
juce::AudioBuffer<float> exportedTake (TimelineHarness& host)
{
    listen (host, 64, 64);
    auto audio = qvn::exporting::mixExport (host.processor);
    EXPECT_TRUE (audio.has_value());
    return audio.has_value() ? audio->samples : juce::AudioBuffer<float>();
}

TEST (SwellPreview, PlaysExactlyWhatTheExportWouldWrite)
{
    struct Case
    {
        const char* what;
        int mode; // 0 "Swell + Word", 1 "Swell Only"
        bool transportPlays;
        float input;
        int blockSize;
    };
    const Case cases[] = {
        { "Swell + Word, transport stopped", 0, false, 0.0f, 256 },
        { "Swell Only, transport stopped", 1, false, 0.0f, 441 },
        { "Swell + Word, the song playing far after the word", 0, true, 0.0f, 441 },
        { "Swell Only, the song playing far after the word", 1, true, 0.0f, 256 },
        { "mixed over the signal passing through", 0, false, 0.1f, 256 },
    };

    const auto host = withCapturedWord();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        host->set (ids::mode, c.mode);
        host->playHead.playing = c.transportPlays;
        host->playHead.timeInSamples = trackStart + (std::int64_t) (20 * rate);
        const auto expected = exportedTake (*host);
        const int length = expected.getNumSamples();
        ASSERT_GT (length, 0);

        host->engine.requestPreview (true);
        std::vector<int> positions;
        const auto out = listen (*host, length + 2 * c.blockSize, c.blockSize, c.input,
                                 [&] (int) { positions.push_back (host->status().previewPosition); });

        for (int ch = 0; ch < 2; ++ch)
        {
            const int takeChannel = std::min (ch, expected.getNumChannels() - 1);
            for (int i = 0; i < length; ++i)
            {
                if (c.input == 0.0f)
                    ASSERT_EQ (out.getSample (ch, i), expected.getSample (takeChannel, i))
                        << "channel " << ch << ", sample " << i;
                else
                    ASSERT_NEAR (out.getSample (ch, i), c.input + expected.getSample (takeChannel, i), 1e-6f)
                        << "sample " << i;
            }
            for (int i = length; i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (ch, i), c.input) << "after the take, sample " << i;
        }

        // Between blocks the window reads none, then what was played, then none again.
        EXPECT_EQ (positions.front(), -1);
        EXPECT_EQ (positions[1], c.blockSize);
        EXPECT_EQ (*std::max_element (positions.begin(), positions.end()), (length - 1) / c.blockSize * c.blockSize);
        EXPECT_EQ (positions.back(), -1);
        EXPECT_EQ (host->status().previewLength, length);
    }
}

// Whatever ends a preview half way, it falls silent with a fade: no step larger than the take's own,
// then silence. An arm, a clear or a new swell waits for the fade and then happens.
TEST (SwellPreview, EveryEndingFadesAndWhatEndedItHappensAfter)
{
    struct Ending
    {
        const char* what;
        std::function<void (TimelineHarness&)> cause;
        std::function<void (TimelineHarness&)> expectAfter;
        bool atOnce = true; // false: it ends the preview when a render it causes is done
    };
    const Ending endings[] = {
        { "a second press", [] (TimelineHarness& h) { h.engine.requestPreview (false); },
          [] (TimelineHarness& h) { EXPECT_TRUE (h.status().hasSwell()); } },
        { "an arm",
          [] (TimelineHarness& h)
          {
              qvn::test::ManualClock::advance (2000); // past the lock-out after a capture's own end
              h.press (qvn::engine::Command::arm);
          },
          [] (TimelineHarness& h) { EXPECT_TRUE (h.status().recording()); } },
        { "a clear", [] (TimelineHarness& h) { h.press (qvn::engine::Command::clear); },
          [] (TimelineHarness& h) { EXPECT_EQ (h.status().capturedLength, 0); } },
        { "a new swell",
          [] (TimelineHarness& h)
          {
              // A moved control, settled: its render replaces the swell the preview plays.
              h.set (ids::gapMs, 40.0);
              qvn::test::ManualClock::advance (200);
          },
          [] (TimelineHarness& h)
          {
              EXPECT_FALSE (h.engine.isRendering()) << "the swap waited and then came";
              EXPECT_DOUBLE_EQ (h.status().gapSeconds, 0.04);
          },
          false },
        { "an offline render", [] (TimelineHarness& h) { h.processor.setNonRealtime (true); },
          [] (TimelineHarness& h) { h.processor.setNonRealtime (false); } },
    };

    constexpr int blockSize = 128;
    for (const auto& ending : endings)
    {
        SCOPED_TRACE (ending.what);
        const auto host = withCapturedWord();
        host->playHead.playing = false;
        const auto take = exportedTake (*host);
        const float ownStep = qvn::test::largestStep (take);
        const float peak = take.getMagnitude (0, take.getNumSamples());

        // The end comes at the block boundary where the take is loudest, so a cut would show.
        int endAt = blockSize;
        for (int at = blockSize; at < take.getNumSamples(); at += blockSize)
            if (std::abs (take.getSample (0, at - 1)) > std::abs (take.getSample (0, endAt - 1)))
                endAt = at;
        const float allowedStep = ownStep + peak / (float) fadeSamples + 1e-6f;
        ASSERT_GT (std::abs (take.getSample (0, endAt - 1)), allowedStep) << "a cut here would not show";

        const int rendersBefore = host->engine.renderRequests();
        host->engine.requestPreview (true);
        auto out = listen (*host, endAt + fadeSamples + 4 * blockSize, blockSize, 0.0f,
                           [&] (int offset)
                           {
                               if (offset == endAt)
                                   ending.cause (*host);
                           });
        int silentFrom = endAt + fadeSamples;
        if (! ending.atOnce)
        {
            // The preview goes on until the new swell is there, then fades.
            juce::AudioBuffer<float> more (2, blockSize);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (30);
            while (std::chrono::steady_clock::now() < until
                   && (host->status().previewing() || host->engine.isRendering()))
            {
                qvn::test::ManualClock::advance (10); // the control settles, and its render is asked for
                const auto next = listen (*host, blockSize, blockSize);
                out.setSize (2, out.getNumSamples() + blockSize, true);
                for (int ch = 0; ch < 2; ++ch)
                    out.copyFrom (ch, out.getNumSamples() - blockSize, next, ch, 0, blockSize);
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
            const auto tail = listen (*host, fadeSamples + 2 * blockSize, blockSize);
            out.setSize (2, out.getNumSamples() + tail.getNumSamples(), true);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, out.getNumSamples() - tail.getNumSamples(), tail, ch, 0, tail.getNumSamples());
            silentFrom = out.getNumSamples() - tail.getNumSamples() + fadeSamples + blockSize;
            EXPECT_GT (host->engine.renderRequests(), rendersBefore) << "the edit was rendered";
        }

        EXPECT_LE (qvn::test::largestStep (out), allowedStep);
        EXPECT_EQ (out.getSample (0, endAt - 1), take.getSample (0, endAt - 1)) << "the take played until then";
        EXPECT_EQ (out.getMagnitude (silentFrom, out.getNumSamples() - silentFrom), 0.0f) << "silence after the fade";
        EXPECT_LT (host->status().previewPosition, 0);
        ending.expectAfter (*host);
    }
}

// The swell is heard once. Where the transport plays over the swell's place, that is the swell
// heard: a preview does not start there, and a running one fades out when the play-head arrives.
TEST (SwellPreview, GivesWayWhereTheTransportPlaysTheSwell)
{
    constexpr int blockSize = 256;
    const auto host = withCapturedWord();
    auto& engine = host->engine;
    const auto swell = host->status().swellPlacement();
    host->playHead.playing = true;

    // Pressed inside the swell's place: what plays is the timeline's swell alone.
    const auto inside = swell.start + (swell.end - swell.start) / 2;
    host->playHead.timeInSamples = inside;
    const auto timelineOnly = listen (*host, 24000, blockSize);
    host->playHead.timeInSamples = inside;
    engine.requestPreview (true);
    const auto pressedInside = listen (*host, 24000, blockSize);
    EXPECT_EQ (host->status().previewPosition, -1);
    // The press is not kept for later: out of the swell's place, nothing starts.
    host->playHead.playing = false;
    listen (*host, 4 * blockSize, blockSize);
    EXPECT_EQ (host->status().previewPosition, -1) << "the press was kept for later";
    host->playHead.playing = true;
    for (int i = 0; i < 24000; ++i)
        ASSERT_EQ (pressedInside.getSample (0, i), timelineOnly.getSample (0, i)) << i;

    // Started 0.2 s before the swell's place: heard there, then gone within the fade.
    const auto before = swell.start - (std::int64_t) (0.2 * rate);
    const int length = (int) (0.5 * rate);
    host->playHead.timeInSamples = before;
    const auto reference = listen (*host, length, blockSize);
    host->playHead.timeInSamples = before;
    engine.requestPreview (true);
    const auto startedBefore = listen (*host, length, blockSize);

    const int arrival = (int) (swell.start - before) / blockSize * blockSize; // the block that meets the swell
    float differenceBefore = 0.0f;
    for (int i = 0; i < arrival; ++i)
        differenceBefore =
            std::max (differenceBefore, std::abs (startedBefore.getSample (0, i) - reference.getSample (0, i)));
    EXPECT_GT (differenceBefore, 0.0f) << "the preview played before the swell's place";
    for (int i = arrival + fadeSamples; i < length; ++i)
        ASSERT_EQ (startedBefore.getSample (0, i), reference.getSample (0, i)) << "doubled at " << i;
    EXPECT_EQ (host->status().previewPosition, -1);
}
} // namespace
