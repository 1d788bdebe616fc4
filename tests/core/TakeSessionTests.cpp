// A take in a session: how a take ends (Stop, a stopped transport, a loop back) keeping what it
// recorded; a take across a tempo change in Beat sync; Undo trading a take with the word before;
// and Preview playing a phrase with its swell.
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

// Preview with the transport stopped plays the picked phrase as a word's preview plays a word: its
// swell from the first sample, the phrase after it, once; the song playing over the phrase silences
// it (its own swell is what is heard there).
TEST (TakeSession, PreviewPlaysThePickedPhraseWithItsSwell)
{
    TimelineHarness h (rate, blockSize);
    ASSERT_TRUE (qvn::test::recordTake (h, fourPhrases(), takeAt));
    const auto phrases = h.engine.takePhrases();
    ASSERT_EQ (phrases.size(), 4u);
    constexpr int picked = 2;

    // What it should play, from the phrase's excerpt and its swell as the engine shows them.
    juce::AudioBuffer<float> excerpt, swell;
    std::int64_t excerptFromTL = 0;
    ASSERT_TRUE (h.engine.readPhrase (picked,
                                      [&] (const qvn::engine::WordView& view)
                                      {
                                          excerpt.makeCopyOf (view.capture);
                                          swell.makeCopyOf (view.swell);
                                          excerptFromTL = view.status.captureStartTL;
                                      }));
    const auto swellStartTL = phrases[picked].swellStartTL;
    ASSERT_EQ (swell.getNumSamples(), phrases[picked].swellEndTL - swellStartTL);
    const auto length = (int) (excerptFromTL + excerpt.getNumSamples() - swellStartTL);
    juce::AudioBuffer<float> expected (2, length);
    expected.clear();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const auto inExcerpt = swellStartTL + i - excerptFromTL;
            expected.setSample (ch, i,
                                (i < swell.getNumSamples() ? swell.getSample (ch, i) : 0.0f)
                                    + (inExcerpt >= 0 ? excerpt.getSample (ch, (int) inExcerpt) : 0.0f));
        }

    h.playHead.playing = false;
    ASSERT_TRUE (h.engine.previewPhrase (picked));
    const auto heard = qvn::test::playSilence (h, 0, length + 4 * blockSize);
    int first = 0;
    while (first < heard.getNumSamples() && heard.getSample (0, first) == 0.0f)
        ++first;
    ASSERT_EQ (first % blockSize, 0) << "a preview starts with a block";
    ASSERT_LE (first + length, heard.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            ASSERT_NEAR (heard.getSample (ch, first + i), expected.getSample (ch, i), 1.0e-6f)
                << "channel " << ch << ", sample " << i;
    EXPECT_EQ (heard.getMagnitude (first + length, heard.getNumSamples() - first - length), 0.0f) << "once";

    // The song comes to the phrase while it previews: the preview gives way, with its 10 ms fade;
    // asked for while the song plays over the phrase, it never starts.
    const auto swellsAlone = qvn::test::playSilence (h, swellStartTL, length);
    h.playHead.playing = true;
    h.playHead.timeInSamples = 0;
    ASSERT_TRUE (h.engine.previewPhrase (picked));
    EXPECT_TRUE (h.processUntil ([&] { return h.status().previewing(); }, 20));
    const auto arriving = qvn::test::playSilence (h, swellStartTL, length);
    EXPECT_FALSE (h.status().previewing());
    ASSERT_TRUE (h.engine.previewPhrase (picked));
    const auto over = qvn::test::playSilence (h, swellStartTL, length);
    EXPECT_FALSE (h.status().previewing());
    const int faded = (int) (0.01 * rate) + blockSize;
    for (int i = 0; i < length; ++i)
    {
        if (i >= faded)
        {
            ASSERT_NEAR (arriving.getSample (0, i), swellsAlone.getSample (0, i), 1.0e-6f) << "sample " << i;
        }
        ASSERT_NEAR (over.getSample (0, i), swellsAlone.getSample (0, i), 1.0e-6f) << "sample " << i;
    }

    EXPECT_FALSE (h.engine.previewPhrase (7)) << "no such phrase";
}
} // namespace
