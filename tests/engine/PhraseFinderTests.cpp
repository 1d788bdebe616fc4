// Phrases in made-up takes, streamed through the finder block by block: words in silence and over
// a noise bed, breaths and clicks between them, a word at the very start, words closer than the
// minimum silence, and an hour-long take generated as it streams.
#include "engine/take/PhraseFinder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using qvn::engine::Phrase;
using qvn::engine::PhraseFinder;
using qvn::engine::PhraseSearch;

constexpr double twoPi = 6.283185307179586;

// A take described by what sounds when.
struct Event
{
    enum class Kind
    {
        word,   // a 220 Hz vowel at 0.3: 10 ms attack, 30 ms release
        breath, // noise at 0.06 with a soft rise and fall: over the quiet threshold, 16 dB under a word
        click,  // 2 ms at 0.8
    };
    Kind kind;
    // Both are in seconds, with `at` counted from the start of the take. An event sounds from `at`
    // up to but not including `at + seconds`, and events that overlap add up.
    double at, seconds;
};

// The tests fill this by position, so the order of the fields matters: swapping two of the doubles
// would still compile and quietly change every take.
struct Take
{
    double rate = 48000.0;
    double seconds = 5.0;
    double noiseBed = 0.0; // amplitude of steady noise under everything
    std::vector<Event> events;

    // The noise state belongs to the caller and moves on with each call, so a take comes out the
    // same only when its samples are asked for once each, in order, from the same seed.
    float sampleAt (std::int64_t n, std::uint32_t& noise) const
    {
        const auto white = [&noise]
        {
            // Unsigned arithmetic wraps at 2^32, and dividing by 2^32 then maps the state to
            // roughly -1 to 1.
            noise = noise * 1664525u + 1013904223u;
            return (float) ((double) noise / 4294967296.0 * 2.0 - 1.0);
        };
        const double t = (double) n / rate;
        // A value is drawn even when the bed is zero, and a sounding breath draws a second one.
        // The draws therefore depend on the sample index alone, never on how the take is cut into
        // blocks.
        double v = noiseBed * white();
        for (const auto& e : events)
        {
            const double u = t - e.at;
            if (u < 0.0 || u >= e.seconds)
                continue;
            switch (e.kind)
            {
                case Event::Kind::word:
                {
                    // The smallest of full level, attack ramp and release ramp wins: 5 ms into a
                    // word gives 0.5, and so does 15 ms before its end. A word that outlasts the
                    // take never reaches its release.
                    const double envelope = std::min ({ 1.0, u / 0.01, (e.seconds - u) / 0.03 });
                    v += 0.3 * envelope * std::sin (twoPi * 220.0 * u);
                    break;
                }
                case Event::Kind::breath:
                    v += 0.06 * std::sin (juce::MathConstants<double>::pi * u / e.seconds) * white();
                    break;
                case Event::Kind::click: v += u < 0.002 ? 0.8 : 0.0; break;
            }
        }
        return (float) v;
    }
};

// Streams the take through a fresh one-channel finder and gathers the phrases in the order they
// are handed over. The noise seed is fixed, so equal takes give equal samples on every run.
std::vector<Phrase> phrasesOf (const Take& take, const PhraseSearch& search, int blockSize = 512)
{
    PhraseFinder finder (search, 1);
    std::vector<float> block ((size_t) blockSize);
    std::vector<Phrase> phrases;
    std::uint32_t noise = 12345u;
    const auto total = (std::int64_t) (take.seconds * take.rate);
    for (std::int64_t done = 0; done < total; done += blockSize)
    {
        // The last block may be short: 240000 samples in blocks of 512 leave 384 for the end.
        const int n = (int) std::min<std::int64_t> (blockSize, total - done);
        for (int i = 0; i < n; ++i)
            block[(size_t) i] = take.sampleAt (done + i, noise);
        const float* channels[] = { block.data() };
        finder.process (channels, n);
        // Emptied after every block and once more after finish(). The counts the tests expect hold
        // only if each phrase is handed over once.
        for (const auto& p : finder.takeFound())
            phrases.push_back (p);
    }
    // The finder is never told the take's length, so this is its only sign that no more samples
    // will come. It must follow the last block and precede the last collection.
    finder.finish();
    for (const auto& p : finder.takeFound())
        phrases.push_back (p);
    return phrases;
}

TEST (PhraseFinder, FindsEachPhraseAndNothingElse)
{
    using Kind = Event::Kind;
    struct Case
    {
        const char* name;
        Take take;
        std::vector<std::pair<double, double>> expected; // onset, end of each phrase in seconds
    };
    const Case cases[] = {
        { "three words in silence",
          { 48000.0, 5.0, 0.0, { { Kind::word, 0.5, 0.4 }, { Kind::word, 2.0, 0.6 }, { Kind::word, 3.5, 0.3 } } },
          { { 0.5, 0.9 }, { 2.0, 2.6 }, { 3.5, 3.8 } } },
        { "the same over a -50 dBFS noise bed",
          { 48000.0, 5.0, 0.003, { { Kind::word, 0.5, 0.4 }, { Kind::word, 2.0, 0.6 }, { Kind::word, 3.5, 0.3 } } },
          { { 0.5, 0.9 }, { 2.0, 2.6 }, { 3.5, 3.8 } } },
        { "a word at the very start", { 44100.0, 2.0, 0.0, { { Kind::word, 0.0, 0.5 } } }, { { 0.0, 0.5 } } },
        { "a breath and a click between words are not phrases",
          { 48000.0,
            5.0,
            0.0,
            { { Kind::word, 0.5, 0.4 },
              { Kind::breath, 1.6, 0.4 },
              { Kind::click, 2.6, 0.002 },
              { Kind::word, 3.5, 0.4 } } },
          { { 0.5, 0.9 }, { 3.5, 3.9 } } },
        { "words closer than the minimum silence are one phrase",
          { 48000.0, 5.0, 0.0, { { Kind::word, 0.5, 0.3 }, { Kind::word, 1.0, 0.3 }, { Kind::word, 2.5, 0.3 } } },
          { { 0.5, 1.3 }, { 2.5, 2.8 } } },
        { "a word still sounding when the take ends",
          { 48000.0, 2.0, 0.0, { { Kind::word, 1.0, 2.0 } } },
          { { 1.0, 2.0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto phrases = phrasesOf (c.take, { c.take.rate, 0.5, 0.4 });
        // This has to stop the test, because the loop below indexes both lists by the same k.
        ASSERT_EQ (phrases.size(), c.expected.size());
        for (size_t k = 0; k < phrases.size(); ++k)
        {
            SCOPED_TRACE ("phrase " + std::to_string (k));
            EXPECT_NEAR ((double) phrases[k].onset / c.take.rate, c.expected[k].first, 0.01);
            // The end gets a wider tolerance than the onset because a word fades over its last 30
            // ms and can drop under a threshold before its nominal end.
            EXPECT_NEAR ((double) phrases[k].end / c.take.rate, c.expected[k].second, 0.04);
            // A word swings to 0.3 and a breath to at most 0.06, so 0.1 lies between the two.
            EXPECT_GT (phrases[k].peakLevel, 0.1f);
        }
    }
}

TEST (PhraseFinder, TheMinimumSilenceDecidesWhatSeparatesPhrases)
{
    using Kind = Event::Kind;
    // The silences are 0.3 s (0.8 to 1.1) and 1.1 s (1.4 to 2.5); the three searches below put the
    // minimum under both, between them and over both.
    const Take take {
        48000.0, 4.0, 0.0, { { Kind::word, 0.5, 0.3 }, { Kind::word, 1.1, 0.3 }, { Kind::word, 2.5, 0.3 } }
    };
    EXPECT_EQ (phrasesOf (take, { take.rate, 0.5, 0.2 }).size(), 3u); // a 0.3 s gap is enough
    EXPECT_EQ (phrasesOf (take, { take.rate, 0.5, 0.4 }).size(), 2u); // it is not
    EXPECT_EQ (phrasesOf (take, { take.rate, 0.5, 1.5 }).size(), 1u); // neither is 1.1 s
}

TEST (PhraseFinder, TheSamePhrasesWhateverTheBlockSize)
{
    using Kind = Event::Kind;
    // The last word ends at 5.7 s, leaving 0.3 s of bed, less than the 0.4 s minimum silence, so
    // the take ends before that silence is complete.
    const Take take {
        48000.0,
        6.0,
        0.002,
        { { Kind::word, 0.0, 0.3 }, { Kind::word, 1.0, 0.4 }, { Kind::breath, 2.0, 0.3 }, { Kind::word, 4.2, 1.5 } }
    };
    const auto reference = phrasesOf (take, { take.rate, 0.5, 0.4 }, 512);
    ASSERT_EQ (reference.size(), 3u);
    // From one sample per call to 100000, about 2.1 s, where the first block holds two whole words
    // and one call has to cope with both.
    for (const int blockSize : { 1, 64, 4097, 100000 })
    {
        const auto phrases = phrasesOf (take, { take.rate, 0.5, 0.4 }, blockSize);
        ASSERT_EQ (phrases.size(), reference.size()) << blockSize;
        for (size_t k = 0; k < phrases.size(); ++k)
        {
            // Exact equality is fair here, since every block size feeds the finder identical
            // samples.
            EXPECT_EQ (phrases[k].onset, reference[k].onset) << blockSize;
            EXPECT_EQ (phrases[k].end, reference[k].end) << blockSize;
        }
    }
}

// An hour with a word every two minutes, generated block by block and never held whole.
TEST (PhraseFinder, AnHourLongSparseTake)
{
    Take take;
    take.rate = 16000.0;
    take.seconds = 3600.0;
    take.noiseBed = 0.001;
    // The last word starts at 3540 s, well inside the hour.
    for (int k = 0; k < 30; ++k)
        take.events.push_back ({ Event::Kind::word, 60.0 + 120.0 * k, 0.5 });

    const auto phrases = phrasesOf (take, { take.rate, 0.5, 0.4 }, 4096);
    ASSERT_EQ (phrases.size(), 30u);
    // The tolerance stays at 10 ms, or 160 samples, throughout, so an onset that drifted as the
    // 57.6 million samples went by would fail at the later words.
    for (size_t k = 0; k < phrases.size(); ++k)
        EXPECT_NEAR ((double) phrases[k].onset / take.rate, 60.0 + 120.0 * (double) k, 0.01) << "phrase " << k;
}
} // namespace
