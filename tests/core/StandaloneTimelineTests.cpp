// The Standalone application has no song: its player gives no play-head, or (JUCE 7's) the samples
// it has streamed with a transport that never runs. The processor runs its own timeline there, so a
// capture records, has a place, and a swell is rendered.
#include "support/SpokenWords.h"
#include "support/TimelineHarness.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480;

juce::AudioBuffer<float> wordAfterSilence()
{
    return qvn::test::withSilenceAround (qvn::test::spokenWord ("capture", rate), 2, (int) (0.6 * rate),
                                         (int) (1.5 * rate));
}

enum class PlayerReports
{
    nothing,          // no play-head
    stoppedTransport, // the samples streamed, never playing
};

// Captures a word 2 s after the stream starts and waits for its swell.
int swellAfterCapture (bool ownTimeline, std::int64_t& captureStart, PlayerReports reports = PlayerReports::nothing)
{
    qvn::test::TimelineHarness host (rate, blockSize, 2, 2, ownTimeline);
    host.playHead.available = reports != PlayerReports::nothing;
    host.playHead.playing = false;

    juce::AudioBuffer<float> quiet (2, (int) (0.5 * rate));
    quiet.clear();
    for (int i = 0; i < 4; ++i)
        host.play (quiet, 0); // the application has run for a while before Capture is pressed

    host.press (qvn::engine::Command::arm);
    host.play (wordAfterSilence(), 0);
    EXPECT_FALSE (host.status().recording()) << "the capture ended by itself";
    EXPECT_GT (host.status().capturedLength, 0);
    captureStart = host.status().captureStartTL;

    for (int i = 0; i < 400 && ! host.status().hasSwell(); ++i)
    {
        host.play (quiet, 0);
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return host.status().swellLength;
}

TEST (StandaloneTimeline, CaptureHasItsPlaceOnTheApplicationsOwnTimeline)
{
    for (const auto reports : { PlayerReports::nothing, PlayerReports::stoppedTransport })
    {
        SCOPED_TRACE (reports == PlayerReports::nothing ? "no play-head" : "a stopped transport");
        std::int64_t start = -1;
        const int length = swellAfterCapture (true, start, reports);

        EXPECT_EQ (start, (std::int64_t) (2.0 * rate)) << "where the capture began on the running timeline";
        EXPECT_EQ (length, (int) (1.5 * rate)) << "the whole default swell fits before the word";
    }
}

TEST (StandaloneTimeline, WithoutItTheCaptureSitsAtZeroAndTheSwellIsCutShort)
{
    std::int64_t start = -1;
    const int length = swellAfterCapture (false, start);

    EXPECT_EQ (start, 0);
    EXPECT_LT (length, (int) (1.5 * rate)) << "only the 0.6 s before the word have room";
}
} // namespace
