// A take kept with the project: its excerpts in 24 bits, losslessly; a reopened take playing the
// same swells sample for sample, at the same rate and converted at another; a save of an unchanged
// take giving the same bytes; and a take state that breaks the rules changing nothing and saying why.
#include "core/Parameters.h"
#include "core/PluginState.h"
#include "core/SavedTakeXml.h"
#include "engine/take/ExcerptCodec.h"
#include "support/PhraseTakes.h"
#include "support/TakeSessions.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

namespace
{
using qvn::test::Syllable;
using qvn::test::TimelineHarness;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
// Ten seconds, counted in samples at 48 kHz. recordTake gets this number as it stands, while
// nextPass scales it to the rate of the harness it plays, so a take recorded here is found again
// at 44.1 or 96 kHz.
constexpr std::int64_t takeAt = 10 * 48000;

juce::AudioBuffer<float> threePhrases (double sampleRate)
{
    // The phrases begin 1.0, 2.5 and 4.4 seconds into the take. Their shapes differ, and the tests
    // below switch off or damage them by index, so the order matters.
    return qvn::test::wordsTake ({ { 2.0, 0.0, 40.0, { Syllable { 300.0 } }, 0.5f },
                                   { 8.0, 60.0, 60.0, { Syllable { 250.0 } }, 0.35f },
                                   { 1.0, 0.0, 120.0, { Syllable { 600.0 } }, 0.7f } },
                                 { 1.0, 2.5, 4.4 }, sampleRate, 6.0, -72.0f);
}

// The pass over the take, from a second before it to a second after.
juce::AudioBuffer<float> nextPass (TimelineHarness& h)
{
    const auto second = (std::int64_t) h.sampleRate;
    // Multiplying before dividing keeps the integer arithmetic exact: at 44100 Hz, 480000 * 44100
    // / 48000 is 441000, and the pass starts one second earlier, at 396900. Dividing first would
    // give 10 at 48 kHz multiples only by luck of the numbers, so a new takeAt should keep this
    // order.
    const auto from = takeAt * (std::int64_t) h.sampleRate / (std::int64_t) rate - second;
    return qvn::test::playSilence (h, from, (int) (8 * second));
}

// Compares bit patterns, not values: 0.0 and -0.0 count as different, and there is no tolerance.
// It suits only renders expected to come out identical.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // The sizes are compared first because the memcmp below reads a's sample count from both
    // buffers and would run past the end of a shorter b.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples())
            != 0)
            return false;
    return true;
}

bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && std::memcmp (a.getData(), b.getData(), a.getSize()) == 0;
}

// Records the three phrases at takeAt and hands over the harness that holds them. A failed
// recording is reported with EXPECT, since ASSERT cannot be used in a function that returns a
// value; the harness is returned even then, so the caller's own checks may fail after it.
std::unique_ptr<TimelineHarness> harnessWithTake (double sampleRate = rate)
{
    auto h = std::make_unique<TimelineHarness> (sampleRate, blockSize);
    auto take = threePhrases (sampleRate);
    EXPECT_TRUE (qvn::test::recordTake (*h, take, takeAt));
    return h;
}

TEST (ExcerptCodec, GivesBackTheSamplesIn24BitsEvenWhenHotAndRefusesDamage)
{
    struct Case
    {
        const char* description;
        int channels;
        int length;
        float peak;
        int headroom;
    };
    const Case cases[] = {
        { "speech level, stereo", 2, 48000, 0.5f, 0 },
        { "mono", 1, 20000, 0.9f, 0 },
        { "one sample", 2, 1, 0.25f, 0 },
        { "full scale: kept whole one step down", 2, 4800, 1.0f, 1 },
        { "+12 dBFS in a float host", 2, 48000, 4.0f, 3 },
    };
    // The fixed seed repeats the same noise on each run. The generator is shared by the cases, so
    // adding or reordering one changes the samples of those after it.
    std::mt19937 random (7);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        juce::AudioBuffer<float> samples (c.channels, c.length);
        std::uniform_real_distribution<float> noise (-c.peak, c.peak);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.length; ++i)
                samples.setSample (ch, i, noise (random));
        // The noise is random and may stay short of the peak, so one sample is set to it exactly.
        // That makes the expected headroom certain, even for the case of a single sample.
        samples.setSample (0, 0, c.peak);

        const auto encoded = qvn::engine::encodeExcerpt (samples, c.length);
        ASSERT_FALSE (encoded.empty());
        // With no headroom the largest positive 24-bit value is 8388607 / 8388608, just under 1.0,
        // so a sample at 1.0 needs one doubling of the range. A peak of 4.0 misses a headroom of 2
        // by the same single step and needs 3.
        EXPECT_EQ (encoded.headroom, c.headroom);
        juce::AudioBuffer<float> decoded;
        ASSERT_TRUE (qvn::engine::decodeExcerpt (encoded, decoded));
        ASSERT_EQ (decoded.getNumChannels(), c.channels);
        ASSERT_EQ (decoded.getNumSamples(), c.length);
        // The size of one 24-bit step after scaling: 2^-23 with no headroom, 2^-20 with a headroom
        // of 3.
        const double step = std::ldexp (1.0, encoded.headroom - 23);
        // The expected value is the sample rounded to the nearest step, ties to even in the
        // default rounding mode. Equality can be exact because a float holds a 24-bit integer
        // times a power of two without loss. A codec that truncated, or rounded ties differently,
        // would fail here.
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.length; ++i)
                ASSERT_EQ (decoded.getSample (ch, i),
                           (float) (std::nearbyint (samples.getSample (ch, i) / step) * step))
                    << "channel " << ch << ", sample " << i;

        // One byte changed in the middle, or the stream cut short: refused, never misread.
        for (const bool cut : { false, true })
        {
            auto damaged = encoded;
            const auto& whole = *encoded.bytes;
            auto bytes =
                std::make_shared<qvn::engine::MappedBytes> (whole.data(), cut ? whole.size() * 3 / 4 : whole.size());
            // XOR with a nonzero mask is sure to change the byte, here the third from the end. The
            // length stays right, so only the contents can give the damage away.
            if (! cut)
                bytes->data()[bytes->size() - 3] ^= 0x5a; // in the last frame
            damaged.bytes = bytes;
            EXPECT_FALSE (qvn::engine::decodeExcerpt (damaged, decoded)) << (cut ? "cut" : "a byte changed");
            // The buffer still held the good decode when the first damaged stream went in, so a
            // size of zero shows that a refusal empties the output instead of leaving old samples
            // there.
            EXPECT_EQ (decoded.getNumSamples(), 0);
        }
    }
}

TEST (TakeRecall, AReopenedTakePlaysTheSameSwellsSampleForSample)
{
    auto original = harnessWithTake();
    original->engine.setTakePhraseOn (1, false); // the producer switched the second phrase off
    ASSERT_TRUE (qvn::test::waitForTakeSwells (*original));
    const auto heard = nextPass (*original);
    // Guards the comparison further down: two silent passes would also be equal sample for sample.
    EXPECT_GT (heard.getMagnitude (0, heard.getNumSamples()), 0.01f);

    const auto saved = original->saveState();
    EXPECT_TRUE (sameBytes (saved, original->saveState())) << "an unchanged take saves the same bytes";

    TimelineHarness reopened (rate, blockSize);
    reopened.restoreState (saved);
    ASSERT_TRUE (qvn::test::waitForTakeSwells (reopened));
    const auto phrases = reopened.engine.takePhrases(), before = original->engine.takePhrases();
    ASSERT_EQ (phrases.size(), 3u);
    // Places must match exactly at the same rate, and the switch is part of what is kept: only the
    // phrase at index 1 comes back off.
    for (size_t k = 0; k < phrases.size(); ++k)
    {
        EXPECT_EQ (phrases[k].onsetTL, before[k].onsetTL);
        EXPECT_EQ (phrases[k].swellStartTL, before[k].swellStartTL);
        EXPECT_EQ (phrases[k].on, k != 1);
    }
    EXPECT_TRUE (sameSamples (nextPass (reopened), heard));
    EXPECT_TRUE (sameBytes (reopened.saveState(), saved)) << "saved again as it came";
}

TEST (TakeRecall, AtAnotherRateTheTakeIsConvertedFromWhatWasSaved)
{
    auto original = harnessWithTake();
    const auto saved = original->saveState();
    const auto before = original->engine.takePhrases();

    // Both rates start from the same 48 kHz blob, so neither conversion builds on the other.
    for (const double otherRate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (otherRate);
        TimelineHarness reopened (otherRate, blockSize);
        reopened.restoreState (saved);
        ASSERT_TRUE (qvn::test::waitForTakeSwells (reopened));
        const auto phrases = reopened.engine.takePhrases();
        ASSERT_EQ (phrases.size(), before.size());
        // At 44100 Hz the ratio is 0.91875, so a position of 528000 samples, 11 seconds, becomes
        // 485100. The onset may be one sample off, for rounding.
        const double ratio = otherRate / rate;
        for (size_t k = 0; k < phrases.size(); ++k)
        {
            // The phrase keeps its place in time, and its swell still ends just before it.
            EXPECT_NEAR ((double) phrases[k].onsetTL, (double) before[k].onsetTL * ratio, 1.0);
            // The gap from onset to swell end is compared in seconds, since the two sides count
            // samples at different rates; 10 ms of difference is allowed.
            EXPECT_NEAR ((double) (phrases[k].swellEndTL - phrases[k].onsetTL) / otherRate,
                         (double) (before[k].swellEndTL - before[k].onsetTL) / rate, 0.01);
        }
        const auto heard = nextPass (reopened);
        // Asks only that something sounds: the pass at 48 kHz has another number of samples, so
        // the two cannot be compared one by one.
        EXPECT_GT (heard.getMagnitude (0, heard.getNumSamples()), 0.01f);
        // What a save holds is the take as it was made, not this conversion of it.
        EXPECT_TRUE (sameBytes (reopened.saveState(), saved));
    }
}

// Where each phrase and its swell lie on the timeline.
std::vector<std::array<std::int64_t, 3>> placesOf (const TimelineHarness& h)
{
    std::vector<std::array<std::int64_t, 3>> places;
    for (const auto& phrase : h.engine.takePhrases())
        places.push_back ({ phrase.onsetTL, phrase.swellStartTL, phrase.swellEndTL });
    return places;
}

// Each phrase's swell as the window reads it.
std::vector<juce::AudioBuffer<float>> swellsOf (TimelineHarness& h)
{
    std::vector<juce::AudioBuffer<float>> swells;
    // A phrase that cannot be read is reported and adds nothing, so the list comes out shorter
    // than the phrases. Compare sizes before matching the results by index.
    for (int k = 0; k < (int) h.engine.takePhrases().size(); ++k)
        EXPECT_TRUE (
            h.engine.readPhrase (k, [&] (const qvn::engine::WordView& view) { swells.push_back (view.swell); }));
    return swells;
}

// A take kept through a prepare at another rate renders there what the project reopened at that
// rate renders: nothing its renders at the old rate learnt of its words is taken for the new
// excerpts'.
TEST (TakeRecall, KeptThroughAChangeOfRateItRendersWhatAReopenedTakeRendersThere)
{
    constexpr double otherRate = 44100.0;
    auto kept = harnessWithTake();
    // Saved before the change of rate, so the reference is built from the same take that the other
    // harness goes on holding.
    const auto saved = kept->saveState();
    TimelineHarness reopened (otherRate, blockSize);
    reopened.restoreState (saved);
    ASSERT_TRUE (qvn::test::waitForTakeSwells (reopened));
    const auto expected = placesOf (reopened);
    // An empty list must not become the target, as a take that lost its phrases would then match
    // it.
    ASSERT_EQ (expected.size(), 3u);

    kept->processor.prepare (otherRate, 2);
    // Both conditions are needed: a moment with no render under way says nothing about which rate
    // the swells belong to, while the places, counted in samples at the new rate, do.
    ASSERT_TRUE (kept->processUntil ([&] { return ! kept->status().takeRendering && placesOf (*kept) == expected; }))
        << "converted and rendered where the reopened take has its phrases and swells";
    const auto swells = swellsOf (*kept);
    const auto reference = swellsOf (reopened);
    ASSERT_EQ (swells.size(), reference.size());
    for (size_t k = 0; k < swells.size(); ++k)
        EXPECT_TRUE (sameSamples (swells[k], reference[k])) << "phrase " << k + 1;
}

// The saved take's XML, changed by `change`, as a blob.
juce::MemoryBlock changed (const juce::MemoryBlock& blob, const std::function<void (juce::XmlElement&)>& change)
{
    auto xml = qvn::state::readBlob (blob.getData(), (int) blob.getSize());
    // A pointer into xml, which keeps ownership. It is used unchecked, so the blob passed in must
    // hold a take.
    auto* take = xml->getChildByName (qvn::state::takeTag);
    change (*take);
    // Each blob made here also carries a gap of 150, whatever else is changed. It is the marker
    // that tells whether a state was taken: a refused one must leave the old gap in place.
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == qvn::params::ids::gapMs)
            param->setAttribute ("value", 150.0);
    juce::MemoryBlock out;
    qvn::state::writeBlob (*xml, out);
    return out;
}

TEST (TakeRecall, AHostileTakeChangesNothingAndSaysWhy)
{
    auto h = harnessWithTake();
    const auto saved = h->saveState();
    const auto phrasesBefore = h->engine.takePhrases();
    const auto gapBefore = h->parameters.get (qvn::params::ids::gapMs);

    // Picks a phrase by its position among the take's children, so it relies on the phrases being
    // saved there in order, from index 0.
    const auto phrase = [] (juce::XmlElement& take, int k) { return take.getChildElement (k); };
    struct Case
    {
        const char* description;
        std::function<void (juce::XmlElement&)> change;
        const char* why;
    };
    // Each case names the change made to the saved take and a piece of text the notice must
    // contain, so a refusal for another reason is caught where the wording differs.
    const Case cases[] = {
        { "more phrases than a take keeps",
          [] (juce::XmlElement& take)
          {
              // The copies come on top of the three phrases already there, which puts the count
              // three over the limit whatever its value.
              for (int k = 0; k < qvn::engine::maxTakePhrases; ++k)
                  take.addChildElement (new juce::XmlElement (*take.getChildElement (0)));
          },
          "phrases" },
        { "an excerpt longer than a capture reads",
          [&] (juce::XmlElement& take) { phrase (take, 0)->setAttribute ("length", 20 * 48000); }, "length" },
        { "phrases out of order",
          [&] (juce::XmlElement& take)
          { phrase (take, 1)->setAttribute ("onset", phrase (take, 0)->getStringAttribute ("onset")); },
          "order" },
        { "a phrase past the take's end", [] (juce::XmlElement& take) { take.setAttribute ("length", 1000); }, "" },
        { "excerpt bytes damaged",
          [&] (juce::XmlElement& take)
          {
              auto data = phrase (take, 2)->getStringAttribute ("data");
              const int at = data.length() / 2;
              // Swaps one character for a different Base64 letter. The text keeps its length and
              // its alphabet, so it still reads as Base64 and the damage lies in the bytes it
              // stands for.
              data = data.replaceSection (at, 1, data[at] == 'A' ? "B" : "A");
              phrase (take, 2)->setAttribute ("data", data);
          },
          "damaged" },
        { "a checksum that does not match",
          [&] (juce::XmlElement& take) { phrase (take, 0)->setAttribute ("sum", "0123456789abcdef"); }, "damaged" },
        { "data that is not Base64",
          [&] (juce::XmlElement& take) { phrase (take, 1)->setAttribute ("data", "12.!!!"); }, "damaged" },
        { "a number that is not one",
          [&] (juce::XmlElement& take) { phrase (take, 1)->setAttribute ("from", "12abc"); }, "unreadable" },
        { "a later format", [] (juce::XmlElement& take) { take.setAttribute ("v", 2); }, "later version" },
        { "nine channels", [] (juce::XmlElement& take) { take.setAttribute ("channels", 9); }, "channels" },
        { "a rate of zero", [] (juce::XmlElement& take) { take.setAttribute ("sr", 0); }, "rate" },
        { "a headroom past the codec's",
          [&] (juce::XmlElement& take) { phrase (take, 0)->setAttribute ("headroom", 40); }, "scale" },
    };
    // One harness goes through the whole list, while the blob is made afresh from the saved state
    // each time. A case that altered the take would therefore show in its own checks, and no
    // change carries over into the next blob.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // Read again for each case, because the count keeps growing on the shared harness; exactly
        // one notice is expected per refusal.
        const int noticesBefore = h->processor.stateNotices();
        h->restoreState (changed (saved, c.change));
        EXPECT_EQ (h->processor.stateNotices(), noticesBefore + 1);
        EXPECT_TRUE (h->processor.stateNotice().contains (c.why)) << h->processor.stateNotice();
        EXPECT_EQ (h->parameters.get (qvn::params::ids::gapMs), gapBefore) << "the parameters stay too";
        const auto phrases = h->engine.takePhrases();
        ASSERT_EQ (phrases.size(), phrasesBefore.size());
        for (size_t k = 0; k < phrases.size(); ++k)
            EXPECT_EQ (phrases[k].onsetTL, phrasesBefore[k].onsetTL);
    }

    // The same blob unchanged but for the parameter is taken.
    h->restoreState (changed (saved, [] (juce::XmlElement&) {}));
    // Shows that the marker does arrive with a valid take. Without this, the checks for an
    // unchanged gap would also pass if the parameter were never restored at all.
    EXPECT_EQ (h->parameters.get (qvn::params::ids::gapMs), 150.0f);
}
} // namespace
