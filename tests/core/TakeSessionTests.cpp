// A take in a session: how a take ends (Stop, a stopped transport, a loop back) keeping what it
// recorded; a take across a tempo change in Beat sync; and Undo trading a take with the word before.
#include "core/Parameters.h"
#include "core/Processor.h"
#include "support/PhraseTakes.h"
#include "support/TakeSessions.h"

#include <gtest/gtest.h>

namespace
{
using qvn::engine::Command;
using qvn::test::Syllable;
using qvn::test::TimelineHarness;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr std::int64_t takeAt = 10 * 48000;

// Four phrases, 1.6 s apart.
juce::AudioBuffer<float> fourPhrases()
{
    const qvn::test::WordShape word { 2.0, 0.0, 40.0, { Syllable { 400.0 } }, 0.5f };
    return qvn::test::wordsTake ({ word, word, word, word }, { 0.8, 2.4, 4.0, 5.6 }, rate, 7.0, -72.0f);
}

TEST (TakeSession, ATakeEndsAtStopAStoppedTransportOrALoopAndKeepsWhatItRecorded)
{
    const auto take = fourPhrases();
    const int half = (int) (3.4 * rate); // two phrases heard whole
    enum class Ending
    {
        stopPressed,
        transportStopped,
        loopBack
    };
    for (const auto ending : { Ending::stopPressed, Ending::transportStopped, Ending::loopBack })
    {
        SCOPED_TRACE ((int) ending);
        TimelineHarness h (rate, blockSize);
        h.set (qvn::params::ids::captureMode, 1.0);
        h.press (Command::arm);
        juce::AudioBuffer<float> firstPart (2, half);
        for (int ch = 0; ch < 2; ++ch)
            firstPart.copyFrom (ch, 0, take, ch, 0, half);
        h.play (firstPart, takeAt);
        ASSERT_TRUE (h.status().recording());
        if (ending == Ending::stopPressed)
        {
            // The phrases heard whole render while the take goes on, and the status line counts them.
            EXPECT_TRUE (h.processUntil ([&] { return h.status().takeSwells >= 1; }));
            EXPECT_TRUE (h.status().recording());
        }

        juce::AudioBuffer<float> rest (2, take.getNumSamples() - half);
        for (int ch = 0; ch < 2; ++ch)
            rest.copyFrom (ch, 0, take, ch, half, rest.getNumSamples());
        switch (ending)
        {
            case Ending::stopPressed: h.press (Command::stop); break;
            case Ending::transportStopped: h.playHead.playing = false; break;
            case Ending::loopBack: break;
        }
        // The rest of the take comes in: after a loop back from its start, with the transport
        // stopped or after Stop where it was; none of it is recorded.
        h.play (rest, ending == Ending::loopBack ? takeAt : takeAt + half);
        h.playHead.playing = true;
        EXPECT_FALSE (h.status().recording());
        ASSERT_TRUE (qvn::test::waitForTakeSwells (h));
        const auto phrases = h.engine.takePhrases();
        ASSERT_EQ (phrases.size(), 2u);
        EXPECT_NEAR ((double) (phrases[1].onsetTL - takeAt) / rate, 2.4, 0.05);
        // Their swells play on the next pass.
        const auto heard = qvn::test::playSilence (h, takeAt - (std::int64_t) rate, (int) (3.0 * rate));
        EXPECT_GT (heard.getMagnitude (0, heard.getNumSamples()), 0.01f);
    }
}

TEST (TakeSession, InBeatSyncATempoChangeRendersEverySwellToTheNewNote)
{
    TimelineHarness h (rate, blockSize);
    h.set (qvn::params::ids::swellSync, 1.0);
    h.set (qvn::params::ids::swellNote, 2.0); // a quarter note
    h.playHead.bpm = 120.0;
    ASSERT_TRUE (qvn::test::recordTake (h, fourPhrases(), takeAt));
    for (const auto& p : h.engine.takePhrases())
        EXPECT_NEAR ((double) (p.swellEndTL - p.swellStartTL) / rate, 0.5, 0.002);

    h.playHead.bpm = 90.0;
    ASSERT_TRUE (qvn::test::waitForNewTakeSwells (h));
    const auto phrases = h.engine.takePhrases();
    ASSERT_EQ (phrases.size(), 4u);
    for (const auto& p : phrases)
    {
        EXPECT_NEAR ((double) (p.swellEndTL - p.swellStartTL) / rate, 60.0 / 90.0, 0.002);
        EXPECT_LE (p.swellEndTL, p.onsetTL) << "still ending where its phrase begins";
    }
}

TEST (TakeSession, UndoTradesATakeWithTheWordBeforeItAndBack)
{
    TimelineHarness h (rate, blockSize);
    auto& history = h.processor.captureHistory();

    // A word first.
    const auto word = qvn::test::makeSilenceThenLevel (2, (int) (0.5 * rate), (int) (0.6 * rate), 0.4f);
    history.keepCurrent (h.processor);
    h.press (Command::arm);
    h.play (word, takeAt);
    ASSERT_TRUE (h.processUntil ([&] { return h.status().hasSwell(); }));
    const auto wordStart = h.status().wordStart;

    // Then a take over it.
    history.keepCurrent (h.processor);
    ASSERT_TRUE (qvn::test::recordTake (h, fourPhrases(), takeAt));
    EXPECT_FALSE (h.status().hasCapture());
    ASSERT_TRUE (history.canUndo (h.processor));

    history.undo (h.processor, h.audioLock);
    ASSERT_TRUE (h.processUntil ([&] { return h.status().hasSwell(); }));
    EXPECT_FALSE (h.status().take) << "the word is back";
    EXPECT_EQ (h.status().wordStart, wordStart);

    history.undo (h.processor, h.audioLock);
    ASSERT_TRUE (qvn::test::waitForTakeSwells (h));
    EXPECT_EQ (h.engine.takePhrases().size(), 4u) << "and the take again";
    EXPECT_FALSE (h.status().hasCapture());
}
} // namespace
