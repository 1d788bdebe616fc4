// Where the swell meets its word: it must rise right into the word's first audible sound, with no
// silent hole before it, on made-up words of known shape and on real spoken ones. Words whose
// body already ends on sound and whose onset is already where the level rises render exactly as
// they did before the word's end and its soft onsets were looked for (committed fixtures).
#include "engine/render/SwellSegment.h"
#include "support/RenderRig.h"
#include "support/SyntheticWords.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

namespace
{
constexpr double rate = 48000.0;
constexpr std::int64_t farIntoTheSong = 4'800'000; // the timeline leaves room for any swell

const juce::File fixtureFolder { QVN_ENGINE_FIXTURES };

// A renderer with a private (empty) impulse-response folder, far into the song.
class WordBoundary : public ::testing::Test
{
protected:
    qvn::test::RenderRig rig { rate };

    void SetUp() override { rig.captureStartTL = farIntoTheSong; }

    // The settings the product's default parameters give.
    void useProductDefaults()
    {
        auto& s = rig.settings;
        s = qvn::test::engineTestSettings();
        s.shape.swellSeconds = 1.5;
        s.reverb.decaySeconds = 2.0;
    }

    void render (const juce::AudioBuffer<float>& take)
    {
        rig.setCapture (take);
        rig.render();
    }

    // The rendered swell, `length` samples ending where the word starts (minus the gap).
    juce::AudioBuffer<float> renderedSwell()
    {
        const auto& result = rig.result();
        juce::AudioBuffer<float> swell (2, result.length);
        for (int ch = 0; ch < 2; ++ch)
            swell.copyFrom (ch, 0, result.samples.audio(), ch, 0, result.length);
        return swell;
    }

    // A fixed response as the "file" of Plate, independent of how the synthetic network is made:
    // 0.4 s of decaying noise, different on the two channels.
    void useFixedImpulseResponse()
    {
        const int length = (int) (0.4 * rate);
        juce::AudioBuffer<float> ir (2, length);
        juce::Random random (2024);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                ir.setSample (ch, i,
                              (2.0f * random.nextFloat() - 1.0f) * std::exp (-6.9f * (float) i / (float) length));
        ir.setSample (0, 0, 1.0f);
        ir.setSample (1, 0, 1.0f);
        rig.impulseResponse().useFile (qvn::engine::ReverbType::plate, ir, length);
        rig.settings.reverb.type = qvn::engine::ReverbType::plate;
    }
};

// --- Renders that must not move ----------------------------------------------------------------

struct UnchangedCase
{
    const char* name;
    qvn::test::WordShape word;
    float noiseDbfs;
    std::function<void (qvn::engine::SwellSettings&)> settings;
    double breathEndsMsBefore = -1.0; // a breath of 150 ms ends this long before the word; none below 0
};

// Words found where they begin before a hiss before a stop was looked for, with what might now be
// taken for one: a hiss straight into the vowel over a noise bed, and breaths.
qvn::test::WordShape withHiss (float level, double ms, double voicedMs)
{
    qvn::test::WordShape word { 10.0, ms, 40.0, { qvn::test::Syllable { voicedMs } } };
    word.fricativeLevel = level;
    return word;
}

qvn::test::WordShape withBurst (double voicedMs)
{
    qvn::test::WordShape word { 5.0, 0.0, 40.0, { qvn::test::Syllable { voicedMs } } };
    word.burstMs = 10.0;
    return word;
}

std::vector<UnchangedCase> unchangedCases()
{
    using qvn::test::Syllable;
    return {
        // Sounds for longer than the body: the body ends on sound.
        { "long_hard_tone",
          { 2.0, 0.0, 40.0, { Syllable { 1600.0 } } },
          -300.0f,
          [] (qvn::engine::SwellSettings& e) { e.shape.swellSeconds = 0.6; } },
        // The same over a noise bed, started 50 ms early and ended 20 ms before the word, with a
        // body of 0.8 s.
        { "long_hard_tone_in_noise",
          { 2.0, 0.0, 40.0, { Syllable { 1600.0 } } },
          -50.0f,
          [] (qvn::engine::SwellSettings& e)
          {
              e.shape.swellSeconds = 0.6;
              e.shape.bodySeconds = 0.8;
              e.shape.offsetSeconds = -0.05;
              e.shape.gapSeconds = 0.02;
          } },
        // Two syllables joined by a 15 ms dip: the body ends where the second one rises.
        { "two_syllables",
          { 2.0, 0.0, 15.0, { Syllable { 250.0 }, Syllable { 600.0 } } },
          -300.0f,
          [] (qvn::engine::SwellSettings& e)
          {
              e.shape.swellSeconds = 0.6;
              e.reverb.tone = 0.5;
              e.shape.fade = qvn::engine::FadeShape::exponential;
              e.lowCut.enabled = true;
              e.lowCut.frequency = 180.0;
          } },
        // A body shorter than the syllable.
        { "short_body",
          { 2.0, 0.0, 40.0, { Syllable { 400.0 } } },
          -300.0f,
          [] (qvn::engine::SwellSettings& e)
          {
              e.shape.swellSeconds = 0.6;
              e.shape.bodySeconds = 0.3;
              e.highCut.enabled = true;
              e.highCut.frequency = 4000.0;
          } },
        { "hiss_into_the_vowel_in_noise", withHiss (0.15f, 90.0, 400.0), -50.0f,
          [] (qvn::engine::SwellSettings& e) { e.shape.swellSeconds = 0.6; } },
        { "breath_before_a_stop", withBurst (400.0), -300.0f,
          [] (qvn::engine::SwellSettings& e) { e.shape.swellSeconds = 0.6; }, 20.0 },
        { "breath_before_a_stop_in_noise", withBurst (400.0), -50.0f,
          [] (qvn::engine::SwellSettings& e) { e.shape.swellSeconds = 0.6; }, 60.0 },
        { "breath_long_before_a_vowel",
          { 5.0, 0.0, 40.0, { Syllable { 400.0 } } },
          -300.0f,
          [] (qvn::engine::SwellSettings& e) { e.shape.swellSeconds = 0.6; },
          300.0 },
    };
}

juce::File fixtureFile (const char* name)
{
    return fixtureFolder.getChildFile (juce::String (name) + ".flac");
}

// Writes the fixtures instead of comparing with them; only ever run on purpose, before a change
// that must leave these renders alone.
bool writingFixtures()
{
    return juce::SystemStats::getEnvironmentVariable ("QVN_WRITE_FIXTURES", {}) == "1";
}

TEST_F (WordBoundary, RendersThatEndOnSoundAndBeginAtTheRiseDoNotMove)
{
    useFixedImpulseResponse();
    const auto positions = fixtureFolder.getChildFile ("unchanged_renders.txt");
    juce::StringPairArray recorded;
    if (! writingFixtures())
    {
        juce::StringArray lines;
        positions.readLines (lines);
        for (const auto& line : lines)
            if (line.isNotEmpty())
                recorded.set (line.upToFirstOccurrenceOf (" ", false, false),
                              line.fromFirstOccurrenceOf (" ", false, false));
        ASSERT_FALSE (recorded.getAllKeys().isEmpty()) << "no fixtures in " << positions.getFullPathName();
    }

    juce::String written;
    juce::FlacAudioFormat flac;
    for (const auto& c : unchangedCases())
    {
        SCOPED_TRACE (c.name);
        useProductDefaults();
        c.settings (rig.settings);
        const auto word = qvn::test::makeWord (c.word, rate);
        auto take = qvn::test::makeTake (word, rate, 2, 1.0, 0.5, c.noiseDbfs);
        if (c.breathEndsMsBefore >= 0.0)
            qvn::test::addBreath (take, rate,
                                  (int) rate + qvn::test::firstAudibleSample (word)
                                      - (int) (c.breathEndsMsBefore / 1000.0 * rate),
                                  0.15, -30.0f);
        render (take);
        ASSERT_GT (rig.result().length, 0);
        const auto swell = renderedSwell();
        const auto where = juce::String (rig.result().wordOnset) + " " + juce::String (rig.result().wordStart);

        if (writingFixtures())
        {
            written << c.name << " " << where << "\n";
            fixtureFile (c.name).deleteFile();
            std::unique_ptr<juce::AudioFormatWriter> writer (
                flac.createWriterFor (fixtureFile (c.name).createOutputStream().release(), rate, 2, 24, {}, 0));
            ASSERT_NE (writer, nullptr);
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (swell, 0, swell.getNumSamples()));
            continue;
        }

        EXPECT_EQ (where, recorded[c.name]) << "word onset and start";
        std::unique_ptr<juce::AudioFormatReader> reader (
            flac.createReaderFor (fixtureFile (c.name).createInputStream().release(), true));
        ASSERT_NE (reader, nullptr) << fixtureFile (c.name).getFullPathName();
        ASSERT_EQ ((int) reader->lengthInSamples, swell.getNumSamples());
        juce::AudioBuffer<float> before (2, swell.getNumSamples());
        reader->read (&before, 0, before.getNumSamples(), 0, true, true);

        // 24-bit storage and the transform's rounding stay far below this (-114 dBFS); a segment
        // that moved or changed length by one sample does not.
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < swell.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (swell.getSample (ch, i) - before.getSample (ch, i)));
        EXPECT_LT (worst, 2.0e-6f);
    }

    if (writingFixtures())
    {
        ASSERT_TRUE (positions.replaceWithText (written));
    }
}
// --- Where the word begins and ends -------------------------------------------------------------

int onsetOf (const juce::AudioBuffer<float>& take)
{
    return qvn::engine::findWordOnset (take, take.getNumSamples(), rate, 0.5);
}

TEST (WordOnset, SoftBeginningsCountAsTheWord)
{
    using qvn::test::Syllable;
    struct Case
    {
        const char* description;
        qvn::test::WordShape word;
        float noiseDbfs;
        double earliestMs, latestMs; // against the word's first sample above -40 dB of its peak
    };
    const Case cases[] = {
        // The window that finds a hard attack reaches a few ms ahead of it.
        { "hard attack", { 2.0, 0.0, 40.0, { Syllable {} } }, -300.0f, -5.0, 0.0 },
        { "60 ms attack", { 60.0, 0.0, 40.0, { Syllable {} } }, -300.0f, -5.0, 5.0 },
        { "90 ms of hiss first", { 10.0, 90.0, 40.0, { Syllable {} } }, -300.0f, -5.0, 8.0 },
        { "90 ms of hiss first, noise bed", { 10.0, 90.0, 40.0, { Syllable {} } }, -50.0f, -5.0, 8.0 },
        // A hiss rising over 400 ms is followed back at most 150 ms from where the vowel was found.
        { "400 ms of hiss first", { 10.0, 400.0, 40.0, { Syllable {} } }, -300.0f, 150.0, 300.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto word = qvn::test::makeWord (c.word, rate);
        const auto take = qvn::test::makeTake (word, rate, 2, 1.0, 1.0, c.noiseDbfs);
        const int truth = (int) rate + qvn::test::firstAudibleSample (word);
        const double offMs = (onsetOf (take) - truth) / rate * 1000.0;
        EXPECT_GE (offMs, c.earliestMs);
        EXPECT_LE (offMs, c.latestMs);
    }
}

TEST (WordOnset, SoundsApartFromTheWordDoNotPullItsBeginningBack)
{
    // A faint click 100 ms before the word (too faint to be taken for it, but well above the
    // silence around it), and a steady hum under everything.
    qvn::test::WordShape shape;
    shape.attackMs = 2.0;
    const auto word = qvn::test::makeWord (shape, rate);
    auto take = qvn::test::makeTake (word, rate, 2, 1.0, 1.0, -300.0f);
    const int wordAt = (int) rate;
    const int withoutClick = onsetOf (take);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 48; ++i)
            take.setSample (ch, wordAt - 4800 + i, 0.03f);
    EXPECT_EQ (onsetOf (take), withoutClick);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < take.getNumSamples(); ++i)
            take.addSample (ch, i,
                            0.003f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 120.0 * i / rate));
    EXPECT_NEAR (onsetOf (take), withoutClick, 0.002 * rate);
}

TEST (WordEnd, TheLevelBeforeTheWordIsTheBackground)
{
    qvn::test::WordShape shape;
    const auto word = qvn::test::makeWord (shape, rate);
    const int wordAt = (int) rate;

    // Uniform noise of RMS r has a mean magnitude of r * sqrt(3) / 2.
    const auto noisy = qvn::test::makeTake (word, rate, 2, 1.0, 1.0, -50.0f);
    EXPECT_NEAR (qvn::engine::levelBeforeWord (noisy, noisy.getNumSamples(), wordAt, rate),
                 juce::Decibels::decibelsToGain (-50.0f) * std::sqrt (3.0f) / 2.0f, 1.0e-4f);

    const auto quiet = qvn::test::makeTake (word, rate, 2, 1.0, 1.0, -300.0f);
    EXPECT_EQ (qvn::engine::levelBeforeWord (quiet, quiet.getNumSamples(), wordAt, rate), 0.0f);
    // Nothing lies before a word at the very start.
    EXPECT_EQ (qvn::engine::levelBeforeWord (noisy, noisy.getNumSamples(), 100, rate), 0.0f);
}

TEST (WordEnd, TheBodyEndsWhereTheWordFallsToItsBackground)
{
    // A 300 ms syllable falling away over 40 ms, then 1.5 s of whatever lies under it.
    qvn::test::WordShape shape;
    shape.syllables = { qvn::test::Syllable { 300.0 } };
    const auto word = qvn::test::makeWord (shape, rate);
    const int wordAt = (int) rate;

    struct Case
    {
        float noiseDbfs;
        double endMs; // after the word's start, at most 5 ms off
    };
    const Case cases[] = {
        // In silence the level falls below -20 dB of the loudest window 18 ms into the fall.
        { -300.0f, 300.0 + 18.4 + 20.0 },
        // A bed 20 dB under the word: twice its level is reached a little earlier.
        { -26.0f, 300.0 + 14.0 + 20.0 },
    };
    for (const auto& c : cases)
    {
        const auto take = qvn::test::makeTake (word, rate, 2, 1.0, 1.5, c.noiseDbfs);
        const float before = qvn::engine::levelBeforeWord (take, take.getNumSamples(), wordAt, rate);
        const int length = qvn::engine::findSegmentLength (take, take.getNumSamples(), wordAt, rate, 0.5, 1.2, before);
        EXPECT_NEAR (length / rate * 1000.0, c.endMs, 5.0) << "noise bed " << c.noiseDbfs << " dBFS";
    }
}

// A take's renderer searches capture after capture with the same work arrays: whatever the
// captures before left in them, each search finds what a search with fresh arrays finds.
TEST (WordSearch, WorkArraysReusedFromCaptureToCaptureChangeNothing)
{
    struct Capture
    {
        double leadIn, tail;
        float noiseDbfs;
        int syllables;
    };
    const Capture captures[] = { { 2.0, 3.0, -50.0f, 3 },
                                 { 0.3, 0.4, -300.0f, 1 },
                                 { 1.0, 1.5, -40.0f, 2 },
                                 { 0.05, 0.2, -60.0f, 1 },
                                 { 2.5, 2.0, -45.0f, 3 } };
    qvn::engine::SegmentWork reused;
    for (const auto& c : captures)
    {
        SCOPED_TRACE ("a capture of " + std::to_string (c.leadIn + c.tail) + " s and more");
        qvn::test::WordShape shape;
        shape.syllables.assign ((size_t) c.syllables, qvn::test::Syllable { 120.0 });
        const auto take =
            qvn::test::makeTake (qvn::test::makeWord (shape, rate), rate, 2, c.leadIn, c.tail, c.noiseDbfs);
        const int n = take.getNumSamples();

        const int onset = qvn::engine::findWordOnset (take, n, rate, 0.5);
        ASSERT_GE (onset, 0);
        EXPECT_EQ (qvn::engine::findWordOnset (take, n, rate, 0.5, reused), onset);
        const float before = qvn::engine::levelBeforeWord (take, n, onset, rate);
        EXPECT_EQ (qvn::engine::levelBeforeWord (take, n, onset, rate, reused), before);
        for (const double body : { 0.2, 1.2 })
            EXPECT_EQ (qvn::engine::findSegmentLength (take, n, onset, rate, 0.5, body, before, reused),
                       qvn::engine::findSegmentLength (take, n, onset, rate, 0.5, body, before))
                << "body " << body;
    }
}
} // namespace
