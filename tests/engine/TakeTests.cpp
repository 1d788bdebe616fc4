// A whole take, as the plug-in records it: the tape from the audio thread to the take's worker, the
// phrases and excerpts heard as the take streams (the same as a search over the whole take), the
// swells found under a block, and the engine recording a take and playing back, on the next pass,
// exactly the swells the command line's every-phrase mode makes of the same take.
#include "engine/Engine.h"
#include "engine/take/TakeListener.h"
#include "engine/take/TakeSwells.h"
#include "engine/take/TakeTape.h"
#include "support/EngineSettings.h"
#include "support/PhraseTakes.h"
#include "support/RenderGate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

namespace
{
using qvn::engine::Phrase;
using qvn::test::Syllable;
using qvn::test::WordShape;

constexpr double rate = 48000.0;

// Takes the listener must hear as a search over the whole take does.
struct TakeCase
{
    const char* description;
    std::vector<WordShape> words;
    std::vector<double> starts;
    double seconds;
    float noiseDbfs;
};

std::vector<TakeCase> takeCases()
{
    const WordShape shortWord { 2.0, 0.0, 40.0, { Syllable { 300.0 } }, 0.5f };
    const WordShape softWord { 8.0, 60.0, 60.0, { Syllable { 200.0, 80.0 }, Syllable { 350.0 } }, 0.35f };
    const WordShape longPhrase { 5.0, 0.0, 50.0, { Syllable { 11000.0 } }, 0.4f };
    return {
        { "four phrases, one at the very start",
          { shortWord, softWord, shortWord, softWord },
          { 0.0, 2.5, 5.0, 8.0 },
          11.0,
          -72.0f },
        { "phrases just over the minimum silence apart",
          { shortWord, shortWord, shortWord },
          { 0.6, 1.45, 2.3 },
          5.0,
          -300.0f },
        { "a phrase longer than any excerpt", { shortWord, longPhrase, shortWord }, { 0.5, 2.0, 15.0 }, 17.0, -60.0f },
        { "the take ends inside its last phrase", { softWord, shortWord }, { 0.8, 3.0 }, 3.2, -72.0f },
    };
}

TEST (TakeListener, HearsWhatASearchOverTheWholeTakeFinds)
{
    for (const auto& c : takeCases())
    {
        SCOPED_TRACE (c.description);
        const auto take = qvn::test::wordsTake (c.words, c.starts, rate, c.seconds, c.noiseDbfs);
        const auto phrases = qvn::test::phrasesOf (take, rate, 0.5);
        const auto excerpts = qvn::engine::phraseExcerpts (phrases, take.getNumSamples(), rate);
        ASSERT_FALSE (phrases.empty());
        const auto longest = qvn::engine::longestExcerptSamples (rate);

        for (const int block : { 64, 480, 4096, 100000 })
        {
            SCOPED_TRACE ("blocks of " + std::to_string (block));
            qvn::engine::TakeListener listener ({ rate, 0.5, 0.4 }, take.getNumChannels());
            std::vector<qvn::engine::TakePhrase> heard;
            std::vector<const float*> channels ((size_t) take.getNumChannels());
            for (int done = 0; done < take.getNumSamples(); done += block)
            {
                for (int ch = 0; ch < take.getNumChannels(); ++ch)
                    channels[(size_t) ch] = take.getReadPointer (ch, done);
                listener.process (channels.data(), std::min (block, take.getNumSamples() - done));
                for (auto& p : listener.takeReady())
                    heard.push_back (std::move (p));
            }
            listener.finish();
            for (auto& p : listener.takeReady())
                heard.push_back (std::move (p));

            ASSERT_EQ (heard.size(), phrases.size());
            for (size_t k = 0; k < phrases.size(); ++k)
            {
                SCOPED_TRACE ("phrase " + std::to_string (k + 1));
                EXPECT_EQ (heard[k].phrase.onset, phrases[k].onset);
                EXPECT_EQ (heard[k].phrase.end, phrases[k].end);
                EXPECT_EQ (heard[k].excerpt.from, excerpts[k].from);
                EXPECT_EQ (heard[k].excerpt.to, excerpts[k].to);
                const auto expected = qvn::test::excerptOf (take, excerpts[k]);
                const int length = (int) std::min<std::int64_t> (expected.getNumSamples(), longest);
                ASSERT_EQ (heard[k].length, length);
                for (int ch = 0; ch < take.getNumChannels(); ++ch)
                    for (int i = 0; i < length; ++i)
                        ASSERT_EQ (heard[k].samples.audio().getSample (ch, i), expected.getSample (ch, i))
                            << "sample " << i;
            }
        }
    }
}

// The tape carries each take from its beginning to its end, across the ring's end; what does not
// fit while the worker is behind is dropped and counted, never written over what it has not read.
TEST (TakeTape, CarriesEachTakeWholeAndDropsWhatDoesNotFit)
{
    qvn::engine::TakeTape tape;
    tape.prepare (2, 1000.0, 1.0); // room for 1000 samples
    juce::AudioBuffer<float> block (2, 300), read (2, 4000);
    int next = 0;
    const auto writeBlock = [&]
    {
        for (int i = 0; i < 300; ++i, ++next)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, (float) next + 0.5f * (float) ch);
        tape.write (block.getArrayOfReadPointers(), 2, 300);
    };

    // Written before any take: no one's.
    writeBlock();
    EXPECT_EQ (tape.read (read, 4000).samples, 0);

    tape.beginTake();
    const int first = next;
    for (int b = 0; b < 3; ++b)
        writeBlock();
    auto r = tape.read (read, 500);
    EXPECT_TRUE (r.newTake);
    ASSERT_EQ (r.samples, 500);
    EXPECT_EQ (read.getSample (0, 0), (float) first);
    EXPECT_EQ (read.getSample (1, 499), (float) (first + 499) + 0.5f);

    // 400 unread, 600 free: of the next 900, 300 do not fit.
    for (int b = 0; b < 3; ++b)
        writeBlock();
    EXPECT_EQ (tape.dropped(), 300);
    tape.endTake();
    r = tape.read (read, 4000);
    EXPECT_FALSE (r.newTake);
    EXPECT_TRUE (r.ended);
    ASSERT_EQ (r.samples, 1000);
    EXPECT_EQ (read.getSample (0, 0), (float) (first + 500)) << "across the ring's end, in order";
    EXPECT_EQ (tape.read (read, 4000).samples, 0) << "the take has ended";

    // The next take starts where it begins, whatever came between.
    writeBlock();
    tape.beginTake();
    const int second = next;
    writeBlock();
    r = tape.read (read, 4000);
    EXPECT_TRUE (r.newTake);
    ASSERT_EQ (r.samples, 300);
    EXPECT_EQ (read.getSample (0, 0), (float) second);
}

// The swells that sound in a block are found by a search, and are exactly those a look at every
// swell finds.
TEST (TakeSwells, TheSwellsUnderABlockAreThoseThatMeetIt)
{
    std::mt19937 random (5);
    std::vector<qvn::engine::TakeSwells::Swell> placed;
    std::int64_t at = 1000;
    for (int k = 0; k < 300; ++k)
    {
        const int length = 100 + (int) (random() % 5000);
        at += (std::int64_t) (random() % 3000); // overlapping often
        juce::AudioBuffer<float> silence (1, length);
        silence.clear();
        placed.push_back (
            { at, std::make_shared<const qvn::engine::CompactSwell> (silence, 0, length), k, k % 7 != 3 });
    }
    const qvn::engine::TakeSwells swells (placed);

    for (int trial = 0; trial < 2000; ++trial)
    {
        const std::int64_t position = (std::int64_t) (random() % (std::uint64_t) (at + 8000));
        const int n = 1 + (int) (random() % 2048);
        std::vector<int> found, expected;
        swells.forEachSounding (position, n,
                                [&] (const qvn::engine::TakeSwells::Swell& s, std::int64_t first, std::int64_t last)
                                {
                                    found.push_back (s.phrase);
                                    EXPECT_EQ (first, std::max (position, s.start));
                                    EXPECT_EQ (last, std::min (position + n, s.end()));
                                });
        for (const auto& s : placed)
            if (s.on && s.start < position + n && position < s.end())
                expected.push_back (s.phrase);
        ASSERT_EQ (found, expected) << "block at " << position << ", " << n << " samples";
    }
}

// The engine records a take in "Take" mode over the running timeline, the transport stops, and on
// the next pass every phrase's swell plays at its place: the very swells the command line's
// every-phrase mode renders from the same take (the same phrases and excerpts, the same renderer),
// mixed where they overlap.
TEST (TakeInTheEngine, ThePassAfterATakePlaysTheSwellsTheRendererMakesOfIt)
{
    using qvn::engine::Engine;
    auto take = qvn::test::wordsTake ({ { 2.0, 0.0, 40.0, { Syllable { 300.0 } }, 0.5f },
                                        { 8.0, 60.0, 60.0, { Syllable { 250.0 } }, 0.35f },
                                        { 1.0, 0.0, 120.0, { Syllable { 600.0 } }, 0.7f } },
                                      { 1.0, 2.5, 4.4 }, rate, 6.0, -72.0f);
    qvn::test::roundTo24Bits (take);
    auto settings = qvn::test::engineTestSettings();
    settings.captureMode = qvn::engine::CaptureMode::take;
    settings.shape.swellSeconds = 1.2;

    Engine engine;
    engine.setSettings (settings);
    engine.prepare (rate, 2);
    constexpr int blockSize = 512;
    const std::int64_t takeAt = 30 * (std::int64_t) rate;
    juce::AudioBuffer<float> block (2, blockSize);

    engine.post (qvn::engine::Command::arm);
    for (int done = 0; done < take.getNumSamples(); done += blockSize)
    {
        const int n = std::min (blockSize, take.getNumSamples() - done);
        block.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, take, ch, done, n);
        engine.process (block, 2, { true, takeAt + done, true });
        ASSERT_TRUE (engine.status().recording()) << "recording, block " << done / blockSize;
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (block.getSample (ch, 0), take.getSample (ch, done)) << "the input passes through";
    }
    block.setSize (2, blockSize);
    block.clear();
    engine.process (block, 2, { true, takeAt + take.getNumSamples(), false }); // the transport stops
    EXPECT_FALSE (engine.status().recording());
    EXPECT_TRUE (engine.status().take);

    // What the command line makes of the same take.
    const auto phrases = qvn::test::phrasesOf (take, rate, settings.shape.sensitivity);
    const auto excerpts = qvn::engine::phraseExcerpts (phrases, take.getNumSamples(), rate);
    ASSERT_EQ (phrases.size(), 3u);
    qvn::engine::PhraseSwellRenderer renderer (rate, 2);
    std::vector<juce::AudioBuffer<float>> audio;
    for (const auto& e : excerpts)
    {
        auto whole = qvn::test::excerptOf (take, e);
        whole.setSize (2, std::min (whole.getNumSamples(), renderer.longestExcerpt()), true);
        audio.push_back (whole);
    }
    std::vector<qvn::engine::PhraseJob> jobs;
    for (size_t k = 0; k < excerpts.size(); ++k)
        jobs.push_back ({ audio[k], excerpts[k].from });
    const auto renderedWith = [&] (const qvn::engine::SwellSettings& s)
    {
        qvn::engine::SwellMixdown mixdown;
        for (auto& swell : renderer.renderAll (jobs, s))
            mixdown.add (std::move (swell));
        return mixdown;
    };

    // The worker hears the take's end and renders; the audio thread takes the swells in a block.
    const auto silenceAt = [&] (std::int64_t position)
    {
        block.setSize (2, blockSize, false, false, true);
        block.clear();
        engine.process (block, 2, { true, position, true });
    };
    std::int64_t idle = 0;
    const auto swellsInPlace = [&]
    {
        return qvn::test::waitFor (
            [&]
            {
                silenceAt (1000 + (idle += blockSize));
                const auto s = engine.status();
                return ! s.takeListening && ! s.takeRendering && s.takeSwells == 3;
            },
            std::chrono::seconds (20));
    };
    ASSERT_TRUE (swellsInPlace());
    EXPECT_EQ (engine.status().takePhrases, 3);

    // A pass from two seconds before the take, with silence coming in.
    const auto passPlays = [&] (const qvn::engine::SwellMixdown& expected)
    {
        const std::int64_t from = takeAt - 2 * (std::int64_t) rate;
        const int length = take.getNumSamples() + 2 * (int) rate;
        juce::AudioBuffer<float> wanted (2, length);
        wanted.clear();
        expected.mixInto (wanted, from - takeAt, length, 1.0f);
        for (int done = 0; done < length; done += blockSize)
        {
            const int n = std::min (blockSize, length - done);
            block.setSize (2, n, false, false, true);
            block.clear();
            engine.process (block, 2, { true, from + done, true });
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (block.getSample (ch, i), wanted.getSample (ch, done + i))
                        << "channel " << ch << ", timeline " << from + done + i;
        }
        EXPECT_GT (wanted.getMagnitude (0, 0, length), 0.01f) << "swells play";
    };
    passPlays (renderedWith (settings));

    // An edit after the take has rested (and given back what renders need only while they run)
    // renders every swell as the renderer does, from nothing.
    std::this_thread::sleep_for (std::chrono::milliseconds (10500));
    settings.shape.gapSeconds = 0.04; // the response stays
    const int versionBefore = engine.status().takeVersion;
    engine.setSettings (settings);
    ASSERT_TRUE (qvn::test::waitFor (
        [&]
        {
            silenceAt (1000 + (idle += blockSize));
            const auto s = engine.status();
            return s.takeRendering || s.takeVersion != versionBefore;
        },
        std::chrono::seconds (20)));
    ASSERT_TRUE (swellsInPlace());
    passPlays (renderedWith (settings));
}
} // namespace
