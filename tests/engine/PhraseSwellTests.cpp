// Each phrase's swell in a take is the swell a capture of that phrase alone makes: checked sample
// for sample against the engine itself, driven as an offline host drives it over a file that holds
// only the phrase's excerpt. And a swell kept out of the phrase before it, or left out for want of
// room.
#include "engine/take/PhraseSwells.h"
#include "support/EngineSettings.h"
#include "support/OfflineHost.h"
#include "support/PhraseTakes.h"
#include "support/SameSamples.h"
#include "support/SyntheticWords.h"

#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace
{
using qvn::engine::Phrase;
using qvn::engine::PhraseSwell;

constexpr double rate = 48000.0;

// Four phrases of different shapes over a faint noise bed, in stereo.
juce::AudioBuffer<float> fourPhraseTake()
{
    using qvn::test::Syllable;
    using qvn::test::WordShape;
    return qvn::test::wordsTake (
        {
            { 2.0, 0.0, 40.0, { Syllable { 300.0 } }, 0.5f },
            { 8.0, 60.0, 60.0, { Syllable { 200.0, 80.0 }, Syllable { 350.0 } }, 0.35f },
            { 1.0, 0.0, 120.0, { Syllable { 600.0 } }, 0.7f },
            { 4.0, 30.0, 50.0, { Syllable { 150.0, 40.0 }, Syllable { 150.0, 40.0 }, Syllable { 250.0 } }, 0.45f },
        },
        { 0.35, 3.0, 6.2, 9.1 }, rate, 12.0, -72.0f);
}

qvn::engine::SwellSettings phraseSettings()
{
    auto settings = qvn::test::engineTestSettings();
    settings.shape.swellSeconds = 1.6;
    settings.shape.offsetSeconds = -0.03;
    settings.shape.gapSeconds = 0.05;
    settings.shape.fade = qvn::engine::FadeShape::sCurve;
    settings.lowCut = { true, 150.0, qvn::engine::CutSlope::db18 };
    return settings;
}

// The four-phrase take, its phrases and their excerpts.
struct FourPhrases : ::testing::Test
{
    const juce::AudioBuffer<float> take = fourPhraseTake();
    const qvn::engine::SwellSettings settings = phraseSettings();
    const std::vector<Phrase> phrases = qvn::test::phrasesOf (take, rate, settings.shape.sensitivity);
    const std::vector<qvn::engine::PhraseExcerpt> excerpts =
        qvn::engine::phraseExcerpts (phrases, take.getNumSamples(), rate);

    void SetUp() override { ASSERT_EQ (phrases.size(), 4u); }
};
} // namespace

TEST_F (FourPhrases, EachIsTheSwellACaptureOfItsPhraseAloneMakes)
{
    // All four at once: the first alone, then two at a time on two cores, sharing its response.
    std::vector<juce::AudioBuffer<float>> audio;
    for (const auto& excerpt : excerpts)
        audio.push_back (qvn::test::excerptOf (take, excerpt));
    std::vector<qvn::engine::PhraseJob> jobs;
    for (size_t k = 0; k < excerpts.size(); ++k)
        jobs.push_back ({ audio[k], excerpts[k].from });
    qvn::engine::PhraseSwellRenderer renderer (rate, 2);
    const auto swells = renderer.renderAll (jobs, settings);
    qvn::test::OfflineHost host (rate, 2, settings);
    ASSERT_EQ (swells.size(), phrases.size());

    for (size_t k = 0; k < phrases.size(); ++k)
    {
        SCOPED_TRACE ("phrase " + std::to_string (k + 1));
        const auto& swell = swells[k];
        const auto alone = host.swellOf (audio[k]);

        ASSERT_GT (swell.length(), 0);
        ASSERT_EQ (swell.samples.getNumChannels(), alone.samples.getNumChannels());
        ASSERT_EQ (swell.length(), alone.length());
        qvn::test::expectSameSamples (swell.samples.toBuffer(), alone.samples.toBuffer(),
                                      swell.samples.getNumChannels(), swell.length());
        EXPECT_EQ (swell.start, alone.start + excerpts[k].from);
        ASSERT_TRUE (swell.wordOnset.has_value());
        ASSERT_TRUE (alone.wordOnset.has_value());
        EXPECT_EQ (*swell.wordOnset, *alone.wordOnset + excerpts[k].from);
        EXPECT_NEAR ((double) *swell.wordOnset, (double) phrases[k].onset, 0.02 * rate) << "where the phrase begins";
        EXPECT_FALSE (swell.shortened);
        EXPECT_GE (swell.start, qvn::engine::PhraseSwellRenderer::earliestStart (excerpts[k], settings, rate));
    }
}

// A render handed what the last render of the same excerpt learnt of its word (how long its capture
// ran, where the word begins) makes the very swell a render from nothing makes, after an edit of
// anything: the memo is trusted only while the sensitivity and the body it was learnt with stay.
// One phrase holds a sample that is not finite, which a capture records as silence; a fifth excerpt
// is silence, where no word is found.
TEST_F (FourPhrases, ARenderFromWhatTheLastLearntIsARenderFromNothing)
{
    std::vector<juce::AudioBuffer<float>> audio;
    for (const auto& excerpt : excerpts)
        audio.push_back (qvn::test::excerptOf (take, excerpt));
    audio[1].setSample (0, (int) (phrases[1].onset - excerpts[1].from + (std::int64_t) (0.02 * rate)),
                        std::numeric_limits<float>::quiet_NaN());
    audio.emplace_back (2, (int) (0.3 * rate));
    audio.back().clear();
    std::vector<qvn::engine::PhraseWordMemo> memos (audio.size());
    // A short room: a second before the phrase, less than a long swell wants.
    const auto jobsWith = [&] (bool withMemos, bool shortRoom = false)
    {
        std::vector<qvn::engine::PhraseJob> jobs;
        for (size_t k = 0; k < audio.size(); ++k)
        {
            const bool phrase = k < phrases.size();
            const auto from = phrase ? excerpts[k].from : 0;
            const auto room = shortRoom && phrase
                                  ? qvn::engine::SwellRoom { phrases[k].onset - (std::int64_t) rate, 0.1 }
                                  : qvn::engine::SwellRoom {};
            jobs.push_back ({ audio[k], from, room, withMemos ? &memos[k] : nullptr });
        }
        return jobs;
    };
    qvn::engine::PhraseSwellRenderer remembering (rate, 2);
    remembering.renderAll (jobsWith (true), settings);
    for (const auto& memo : memos)
        ASSERT_GE (memo.captureLength, 0) << "every render learns";

    struct Edit
    {
        const char* name;
        std::function<void (qvn::engine::SwellSettings&)> apply;
        bool roomy = true; // false: every swell has less room than it wants, and is rendered again shorter
    };
    const std::vector<Edit> edits {
        { "gap", [] (auto& s) { s.shape.gapSeconds = 0.2; } },
        { "start", [] (auto& s) { s.shape.offsetSeconds = 0.04; } },
        { "length, in a room too short", [] (auto& s) { s.shape.swellSeconds = 2.4; }, false },
        { "body", [] (auto& s) { s.shape.bodySeconds = 0.12; } },
        { "sensitivity", [] (auto& s) { s.shape.sensitivity = 0.8; } },
        { "decay, after the sensitivity", [] (auto& s) { s.reverb.decaySeconds = 1.1; } },
    };
    auto edited = settings;
    for (const auto& edit : edits)
    {
        SCOPED_TRACE (edit.name);
        edit.apply (edited);
        const auto remembered = remembering.renderAll (jobsWith (true, ! edit.roomy), edited);
        qvn::engine::PhraseSwellRenderer fresh (rate, 2);
        const auto fromNothing = fresh.renderAll (jobsWith (false, ! edit.roomy), edited);
        ASSERT_EQ (remembered.size(), fromNothing.size());
        for (size_t k = 0; k < remembered.size(); ++k)
        {
            SCOPED_TRACE ("excerpt " + std::to_string (k + 1));
            const auto& a = remembered[k];
            const auto& b = fromNothing[k];
            EXPECT_EQ (a.wordOnset, b.wordOnset);
            if (k == phrases.size())
            {
                EXPECT_FALSE (b.wordOnset.has_value()) << "silence holds no word";
                EXPECT_EQ (b.length(), 0);
                EXPECT_EQ (a.length(), 0);
                continue;
            }
            ASSERT_GT (b.length(), 0);
            EXPECT_EQ (b.shortened, ! edit.roomy);
            EXPECT_EQ (a.shortened, b.shortened);
            ASSERT_EQ (a.length(), b.length());
            EXPECT_EQ (a.start, b.start);
            EXPECT_EQ (a.wordStart, b.wordStart);
            qvn::test::expectSameSamples (a.samples.toBuffer(), b.samples.toBuffer(), b.samples.getNumChannels(),
                                          b.length());
        }
        EXPECT_EQ (memos[0].word.sensitivity, edited.shape.sensitivity) << "learnt anew after a change";
        EXPECT_EQ (memos[0].bodySeconds, edited.shape.bodySeconds);
    }
}

// Excerpts never reach into one another, and each holds its phrase from its onset.
TEST (PhraseSwells, ExcerptsHoldTheirPhraseAndNothingOfTheNext)
{
    const auto excerpts = qvn::engine::phraseExcerpts (
        { { 1000, 20000, 0.3f }, { 30000, 50000, 0.3f }, { 60000, 60500, 0.3f }, { 200000, 230000, 0.3f } }, 231000,
        rate);
    ASSERT_EQ (excerpts.size(), 4u);
    EXPECT_EQ (excerpts[0].from, 0) << "the take's start cuts the quiet before the first";
    EXPECT_EQ (excerpts[1].from, 25000) << "halfway back to the phrase before";
    EXPECT_EQ (excerpts[0].to, 25000);
    EXPECT_EQ (excerpts[2].to, 60500 + (std::int64_t) (0.3 * rate)) << "a release after the end";
    EXPECT_EQ (excerpts[3].from, 200000 - (std::int64_t) (0.5 * rate)) << "at most half a second of quiet";
    EXPECT_EQ (excerpts[3].to, 231000) << "the take's end cuts the release";
    for (size_t k = 0; k + 1 < excerpts.size(); ++k)
        EXPECT_LE (excerpts[k].to, excerpts[k + 1].from);
}

// With room up to a point before the word, the swell is rendered shorter and starts there; with
// less room than the minimum, there is no swell.
TEST_F (FourPhrases, ASwellShortenedToItsRoomOrLeftOut)
{
    const auto excerpt = qvn::test::excerptOf (take, excerpts[1]);

    qvn::engine::PhraseSwellRenderer renderer (rate, 2);
    const auto full = renderer.render ({ excerpt, excerpts[1].from }, settings);
    ASSERT_EQ (full.length(), (int) std::lround (1.6 * rate));

    const std::int64_t room = (std::int64_t) (0.9 * rate);
    const auto fitted = renderer.render ({ excerpt, excerpts[1].from, { full.end() - room, 0.1 } }, settings);
    EXPECT_TRUE (fitted.shortened);
    EXPECT_EQ (fitted.start, full.end() - room);
    EXPECT_EQ (fitted.end(), full.end()) << "it still ends where the word wants it";
    // It rises from nothing, as a swell of that length does: not the long one with its start cut.
    const auto fittedSamples = fitted.samples.toBuffer();
    EXPECT_LT (fittedSamples.getMagnitude (0, 100), 0.05f * fittedSamples.getMagnitude (0, fitted.length()));

    const auto none =
        renderer.render ({ excerpt, excerpts[1].from, { full.end() - (std::int64_t) (0.05 * rate), 0.1 } }, settings);
    EXPECT_TRUE (none.noRoom);
    EXPECT_EQ (none.length(), 0);

    const auto again = renderer.render ({ excerpt, excerpts[1].from, { full.start, 0.1 } }, settings);
    EXPECT_FALSE (again.shortened) << "room enough: the swell as it was";
    ASSERT_EQ (again.length(), full.length());
    qvn::test::expectSameSamples (again.samples.toBuffer(), full.samples.toBuffer(), full.samples.getNumChannels(),
                                  full.length());
}

// A swell is held in 16-bit steps of a scale per run of samples: every sample within half a step
// (1/65534 of its run's peak, and a float's rounding of the step) of what was rendered, however
// quiet or hot its run, read alone or added over any stretch, ramped or not; in about half the
// bytes of float samples.
TEST (CompactSwell, EverySampleStaysWithinHalfAStepOfItsRunsPeak)
{
    using qvn::engine::CompactSwell;
    constexpr int run = CompactSwell::runLength;
    struct Case
    {
        const char* description;
        std::function<float (int channel, int i)> sample;
        int length;
    };
    const std::vector<Case> cases {
        { "a swell's rise from far below hearing to full scale",
          [] (int ch, int i)
          { return std::pow (10.0f, -6.0f + 6.0f * (float) i / 9000.0f) * std::sin (0.05f * (float) (i + 7 * ch)); },
          9000 },
        { "hot: well over full scale", [] (int, int i) { return 7.5f * std::sin (0.3f * (float) i); }, 3 * run },
        { "one spike in a quiet run", [] (int, int i) { return i == 70 ? -0.9f : 1.0e-4f * (float) (i % 5); },
          2 * run },
        { "silence, then a run too quiet for a float step, then a partial run",
          [] (int, int i) { return i < run ? 0.0f : (i < 2 * run ? 1.0e-40f : 0.25f); }, 2 * run + 17 },
        { "a single sample", [] (int, int) { return -0.5f; }, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        juce::AudioBuffer<float> rendered (2, c.length + 5);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < rendered.getNumSamples(); ++i)
                rendered.setSample (ch, i, i < 5 ? 99.0f : c.sample (ch, i - 5)); // the first 5 are left out
        const CompactSwell swell (rendered, 5, c.length);
        ASSERT_EQ (swell.getNumChannels(), 2);
        ASSERT_EQ (swell.getNumSamples(), c.length);
        // Its steps and scales, in whole pages of their own.
        const auto page = qvn::engine::PageMapping (1).size(); // one page
        const auto needed = (size_t) (2 * c.length) * sizeof (std::int16_t) + 2 * (size_t) (c.length / run + 1) * 4;
        EXPECT_LE (swell.bytes(), (needed + page - 1) / page * page);

        const auto decoded = swell.toBuffer();
        for (int ch = 0; ch < 2; ++ch)
            for (int first = 0; first < c.length; first += run)
            {
                const int n = std::min (run, c.length - first);
                const float peak = rendered.getMagnitude (ch, 5 + first, n);
                for (int i = first; i < first + n; ++i)
                {
                    const float error = std::abs (decoded.getSample (ch, i) - rendered.getSample (ch, 5 + i));
                    ASSERT_LE (error, peak / 65534.0f * 1.005f + 1.0e-37f) << "channel " << ch << " sample " << i;
                    ASSERT_EQ (swell.sample (ch, i), decoded.getSample (ch, i));
                }
            }

        // Added over a stretch that starts and ends inside runs, at a level, plain and ramped.
        const int from = std::min (c.length - 1, run / 2 + 3), count = c.length - from;
        std::vector<float> plain ((size_t) count, 1.0f), up ((size_t) count, 0.0f), down ((size_t) count, 0.0f);
        swell.addTo (plain.data(), 1, from, count, 0.5f);
        swell.addRampedTo (up.data(), 1, from, count, 0.5f, 10, 200, false);
        swell.addRampedTo (down.data(), 1, from, count, 0.5f, 10, 200, true);
        for (int k = 0; k < count; ++k)
        {
            const float x = std::min (1.0f, (float) (10 + k) / 200.0f), s = decoded.getSample (1, from + k);
            ASSERT_EQ (plain[(size_t) k], 1.0f + s * 0.5f) << k;
            ASSERT_EQ (up[(size_t) k], s * 0.5f * x) << k;
            ASSERT_EQ (down[(size_t) k], s * 0.5f * (1.0f - x)) << k;
        }
    }
}
