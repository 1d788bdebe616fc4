// The product's promise, heard as a producer hears it: a word is captured on the timeline at the
// default settings, and the swell then played over the same stretch (in "Swell Only", with a
// silent input) must rise right into the word: no silent hole before the word, and no swell left
// sounding into it.
#include "core/Parameters.h"
#include "support/SpokenWords.h"
#include "support/SyntheticWords.h"
#include "support/TimelineHarness.h"

#include <gtest/gtest.h>

namespace
{
using qvn::test::TimelineHarness;

constexpr double rate = 48000.0;
constexpr std::int64_t trackStart = 480'000; // the take starts 10 s into the song
constexpr double leadInSeconds = 1.0;

struct Meeting
{
    double lastStretchDb = -200.0;  // the last 150 ms before the word against the loudest 50 ms
    double lastAudibleMs = -1.0e9;  // the swell's last audible sample against the word's first one
    double wordPositionMs = -1.0e9; // where the plug-in places the word, against its first sample
};

// Captures `take`, whose word really begins `onsetInTake` samples in, and measures how its swell
// meets the word.
Meeting captureAndMeasure (const juce::AudioBuffer<float>& take, int onsetInTake)
{
    TimelineHarness host (rate, 256);
    host.set (qvn::params::ids::mode, 1.0f); // "Swell Only"
    host.press (qvn::engine::Command::arm);
    host.play (take, trackStart, [&] (std::int64_t, int) { return host.status().recording(); });
    EXPECT_FALSE (host.status().recording()) << "the capture did not end by itself";
    if (! host.processUntil ([&] { return host.status().hasSwell(); }))
    {
        ADD_FAILURE() << "no swell";
        return {};
    }

    // Play the song from the start of the take to just after the word, with nothing coming in.
    const std::int64_t wordAt = trackStart + onsetInTake;
    const int length = (int) (wordAt - trackStart) + (int) (0.1 * rate);
    juce::AudioBuffer<float> silence (2, length);
    silence.clear();
    const auto out = host.record (silence, trackStart);
    const int word = (int) (wordAt - trackStart);
    const auto placed = host.status().captureStartTL + host.status().wordStart;

    const auto rms = [&] (int from, int n)
    {
        double sum = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = std::max (0, from); i < std::min (length, from + n); ++i)
                sum += (double) out.getSample (ch, i) * out.getSample (ch, i);
        return std::sqrt (sum / (2.0 * n));
    };
    const int window = (int) (0.05 * rate), hop = (int) (0.005 * rate);
    double loudest = 0.0;
    for (int i = 0; i + window <= word; i += hop)
        loudest = std::max (loudest, rms (i, window));

    Meeting m;
    m.wordPositionMs = (double) (placed - wordAt) / rate * 1000.0;
    if (loudest <= 0.0)
        return m;
    const int stretch = (int) (0.15 * rate);
    m.lastStretchDb = juce::Decibels::gainToDecibels (rms (word - stretch, stretch) / loudest, -200.0);

    // Audible: within 40 dB of the loudest 50 ms.
    const auto audible = (float) (loudest * 0.01);
    for (int i = length - 1; i >= 0; --i)
        if (std::abs (out.getSample (0, i)) > audible || std::abs (out.getSample (1, i)) > audible)
        {
            m.lastAudibleMs = (i + 1 - word) / rate * 1000.0;
            break;
        }
    return m;
}

// Expects the swell to rise into the word, and prints what was measured under `name`.
void expectRisesIntoTheWord (const Meeting& m, const juce::String& name)
{
    EXPECT_GE (m.lastStretchDb, -15.0) << "a hole before the word";
    EXPECT_GE (m.lastAudibleMs, -45.0) << "the swell stops short of the word";
    EXPECT_LE (m.lastAudibleMs, 5.0) << "the swell sounds into the word";
    std::cout << "    " << name << ": last 150 ms " << m.lastStretchDb << " dB, last audible " << m.lastAudibleMs
              << " ms, word placed " << m.wordPositionMs << " ms\n";
}

// A spoken word, at half scale, captured after the lead-in over a noise bed at `noiseDbfs`.
Meeting captureSpokenWord (juce::AudioBuffer<float> word, float noiseDbfs)
{
    word.applyGain (0.5f / word.getMagnitude (0, 0, word.getNumSamples()));
    const auto take = qvn::test::makeTake (word, rate, 2, leadInSeconds, 2.0, noiseDbfs);
    return captureAndMeasure (take, (int) (leadInSeconds * rate) + qvn::test::firstAudibleSample (word));
}

struct MadeUpCase
{
    const char* description;
    qvn::test::WordShape word;
    float noiseDbfs;
};

TEST (SwellMeetsWord, MadeUpWordsOfEveryShape)
{
    using qvn::test::Syllable;
    const std::vector<MadeUpCase> cases {
        { "short, hard attack", { 2.0, 0.0, 40.0, { Syllable { 200.0 } } }, -300.0f },
        { "short, hard attack, noise bed", { 2.0, 0.0, 40.0, { Syllable { 200.0 } } }, -50.0f },
        { "short, soft attack", { 60.0, 0.0, 40.0, { Syllable { 250.0 } } }, -300.0f },
        { "short, soft attack, noise bed", { 60.0, 0.0, 40.0, { Syllable { 250.0 } } }, -50.0f },
        { "hiss before the vowel", { 10.0, 90.0, 40.0, { Syllable { 250.0 } } }, -300.0f },
        { "hiss before the vowel, noise bed", { 10.0, 90.0, 40.0, { Syllable { 250.0 } } }, -50.0f },
        { "long decay", { 5.0, 0.0, 250.0, { Syllable { 300.0 } } }, -300.0f },
        { "two syllables", { 2.0, 0.0, 40.0, { Syllable { 200.0, 120.0 }, Syllable { 250.0 } } }, -300.0f },
        { "two syllables, soft, noise bed",
          { 40.0, 60.0, 40.0, { Syllable { 200.0, 120.0 }, Syllable { 250.0 } } },
          -50.0f },
        { "longer than the body", { 2.0, 0.0, 40.0, { Syllable { 1500.0 } } }, -300.0f },
        { "longer than the body, noise bed", { 30.0, 0.0, 40.0, { Syllable { 1500.0 } } }, -50.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto word = qvn::test::makeWord (c.word, rate);
        const auto take = qvn::test::makeTake (word, rate, 2, leadInSeconds, 2.0, c.noiseDbfs);
        expectRisesIntoTheWord (
            captureAndMeasure (take, (int) (leadInSeconds * rate) + qvn::test::firstAudibleSample (word)),
            c.description);
    }
}

TEST (SwellMeetsWord, SpokenWords)
{
    // Soft onsets (f, h, th, s, sh, w, v, z), hard ones (vowels, plosives), one to three syllables.
    const char* words[] = { "apple", "house",  "feather", "think",   "fish",     "shadow",   "sun",
                            "water", "vision", "zebra",   "hello",   "yes",      "capture",  "paper",
                            "go",    "key",    "window",  "morning", "tomorrow", "beautiful" };

    for (const char* text : words)
        for (const float noiseDbfs : { -300.0f, -50.0f })
        {
            SCOPED_TRACE (juce::String (text) + (noiseDbfs > -200.0f ? ", noise bed" : ""));
            const auto word = qvn::test::spokenWord (text, rate);
            ASSERT_GT (word.getNumSamples(), 0);
            expectRisesIntoTheWord (captureSpokenWord (word, noiseDbfs),
                                    juce::String (text) + (noiseDbfs > -200.0f ? " (noise)" : ""));
        }
}
// Made-up words that begin with a hiss, a stop's closure and its burst before the vowel, at hiss
// levels from an "s" down to a soft "f" or "th" and closures up to 90 ms; a hiss alone; and
// breaths, which are not the word: one 300 ms before a vowel, one just before a stop's burst.
TEST (SwellMeetsWord, MadeUpWordsThatBeginWithAHissBeforeAStop)
{
    using qvn::test::Syllable;
    struct Case
    {
        juce::String description;
        qvn::test::WordShape word;
        float noiseDbfs;
        double breathEndsMsBefore = -1.0; // a breath ends this long before the word; none below 0
    };
    std::vector<Case> cases;
    const auto cluster = [] (float hiss, double closureMs)
    {
        qvn::test::WordShape w { 5.0, 60.0, 40.0, { Syllable { 250.0 } } };
        w.fricativeLevel = hiss;
        w.closureMs = closureMs;
        w.burstMs = 10.0;
        return w;
    };
    // A noise bed under the softest hiss would be as loud as the hiss itself: it is heard only in quiet.
    for (const auto& [hiss, name] : { std::pair { 0.15f, "s" }, { 0.06f, "sh" }, { 0.03f, "f" } })
        for (const double closureMs : { 10.0, 30.0, 60.0, 90.0 })
            for (const float noise : { -300.0f, -50.0f })
                if (hiss > 0.03f || noise < -200.0f)
                    cases.push_back ({ juce::String (name) + " + stop, " + juce::String (closureMs) + " ms closure"
                                           + (noise > -200.0f ? ", noise bed" : ""),
                                       cluster (hiss, closureMs), noise });

    qvn::test::WordShape hissAlone { 5.0, 200.0, 40.0, {} };
    cases.push_back ({ "a hiss alone", hissAlone, -300.0f });
    cases.push_back ({ "a hiss alone, noise bed", hissAlone, -50.0f });

    const qvn::test::WordShape vowel { 5.0, 0.0, 40.0, { Syllable { 250.0 } } };
    qvn::test::WordShape stop { 5.0, 0.0, 40.0, { Syllable { 250.0 } } };
    stop.burstMs = 10.0;
    cases.push_back ({ "a breath 300 ms before a vowel", vowel, -300.0f, 300.0 });
    cases.push_back ({ "a breath 300 ms before a vowel, noise bed", vowel, -50.0f, 300.0 });
    for (const double gapMs : { 20.0, 60.0 })
        for (const float noise : { -300.0f, -50.0f })
            cases.push_back (
                { "a breath " + juce::String (gapMs) + " ms before a stop" + (noise > -200.0f ? ", noise bed" : ""),
                  stop, noise, gapMs });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto word = qvn::test::makeWord (c.word, rate);
        auto take = qvn::test::makeTake (word, rate, 2, leadInSeconds, 2.0, c.noiseDbfs);
        const int wordAt = (int) (leadInSeconds * rate) + qvn::test::firstAudibleSample (word);
        if (c.breathEndsMsBefore >= 0.0)
            qvn::test::addBreath (take, rate, wordAt - (int) (c.breathEndsMsBefore / 1000.0 * rate), 0.15, -30.0f);
        expectRisesIntoTheWord (captureAndMeasure (take, wordAt), c.description);
    }
}

// Words that begin with a hiss, then a stop's closure (a moment of silence), then the burst and
// the vowel: "star", "spring", German "Sport" (sh + p). The swell must rise into the hiss, where
// the word is first heard, not into the burst after it.
TEST (SwellMeetsWord, SpokenWordsThatBeginWithAHissBeforeAStop)
{
    using qvn::test::Speaker;
    struct Case
    {
        const char* text;
        Speaker speaker;
    };
    const Speaker english { "en", 175 }, slow { "en", 130 }, fast { "en", 220 }, american { "en-us", 175 },
        italian { "it", 175 }, german { "de", 175 }, spanish { "es", 175 };
    const std::vector<Case> cases {
        { "star", english },   { "spring", english }, { "sparkle", english }, { "stone", english },
        { "street", english }, { "stay", english },   { "school", english },  { "sky", english },
        { "spot", american },  { "stop", slow },      { "stop", fast },       { "scale", fast },
        { "speak", slow },     { "stella", italian }, { "spagna", italian },  { "scuola", italian },
        { "Sport", german },   { "Stein", german },   { "Spiel", german },    { "esto", spanish },
    };

    for (const auto& c : cases)
        for (const float noiseDbfs : { -300.0f, -50.0f })
        {
            const auto name = juce::String (c.text) + " (" + c.speaker.voice + ", "
                              + juce::String (c.speaker.wordsPerMinute) + " wpm"
                              + (noiseDbfs > -200.0f ? ", noise bed)" : ")");
            SCOPED_TRACE (name);
            const auto word = qvn::test::spokenWord (c.text, rate, c.speaker);
            ASSERT_GT (word.getNumSamples(), 0);
            expectRisesIntoTheWord (captureSpokenWord (word, noiseDbfs), name);
        }
}
} // namespace
