// The render from snapshot to pending swell: the FFT convolution, the room before the word, the
// start offset, the body cut, the fade shapes, the tone stage and the cases that give no swell.
#include "engine/CaptureReverseEngine.h"
#include "engine/FftConvolver.h"
#include "engine/SwellSegment.h"
#include "support/SameSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;

TEST (FftConvolution, MatchesDirectConvolution)
{
    struct Case
    {
        int xLength, hLength;
    };
    const Case cases[] = { { 1, 1 }, { 5, 3 }, { 100, 37 }, { 1000, 513 }, { 4097, 17 }, { 3, 5000 } };
    juce::Random random (11);
    qvn::engine::FftConvolver convolver;
    qvn::engine::FftConvolver::Scratch scratch;

    for (const auto& c : cases)
    {
        std::vector<float> x ((size_t) c.xLength), h ((size_t) c.hLength);
        for (auto& v : x)
            v = random.nextFloat() * 2.0f - 1.0f;
        for (auto& v : h)
            v = random.nextFloat() * 2.0f - 1.0f;

        const int n = c.xLength + c.hLength - 1;
        std::vector<float> fast ((size_t) n);
        convolver.convolve (x.data(), c.xLength, h.data(), c.hLength, fast.data(), scratch);

        double worst = 0.0, scale = 0.0;
        for (int k = 0; k < n; ++k)
        {
            double direct = 0.0;
            for (int j = std::max (0, k - c.hLength + 1); j <= std::min (k, c.xLength - 1); ++j)
                direct += (double) x[(size_t) j] * h[(size_t) (k - j)];
            worst = std::max (worst, std::abs (direct - fast[(size_t) k]));
            scale = std::max (scale, std::abs (direct));
        }
        EXPECT_LT (worst, 1e-5 * std::max (1.0, scale) * std::log2 (n + 1.0)) << c.xLength << " x " << c.hLength;
    }
}

// A prepared engine with a private (empty) impulse-response folder and a capture in its snapshot.
class Render : public ::testing::Test
{
protected:
    juce::TemporaryFile folder;
    CaptureReverseEngine engine;

    void SetUp() override
    {
        engine.impulseResponseFolder = folder.getFile();
        engine.prepare (rate, 2);
    }

    void TearDown() override { folder.getFile().deleteRecursively(); }

    // Silence, then a 200 Hz tone of `amplitude` from `wordAt` for `seconds`; optionally a second
    // syllable after a pause.
    void captureTone (int total, int wordAt, double seconds, float amplitude = 0.5f, double pauseSeconds = 0.0,
                      double secondSeconds = 0.0)
    {
        engine.snapshotBuffer.clear();
        const int first = (int) (seconds * rate);
        const int pause = (int) (pauseSeconds * rate);
        const int second = (int) (secondSeconds * rate);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < total; ++i)
            {
                const int t = i - wordAt;
                const bool sounding = (t >= 0 && t < first) || (t >= first + pause && t < first + pause + second);
                engine.snapshotBuffer.setSample (
                    ch, i, sounding ? amplitude * (float) std::sin (twoPi * 200.0 * t / rate) : 0.0f);
            }
        engine.snapshotLength = total;
    }

    // A one-sample impulse as the "file" response of Plate: the swell is then the segment itself.
    void useUnitImpulseResponse()
    {
        engine.fileIRs[0].setSize (1, 1000);
        engine.fileIRs[0].clear();
        engine.fileIRs[0].setSample (0, 0, 1.0f);
        engine.fileIRLengths[0] = 1000;
        engine.fileIRAvailable[0] = true;
        engine.reverbTypeIndex = 0;
    }
};

TEST_F (Render, TheSwellFitsBeforeTheWordOnTheTimeline)
{
    captureTone (3 * 48000, 96000, 1.0);
    struct Case
    {
        double swell;
        std::int64_t captureStart;
        double gap;
    };
    const Case cases[] = {
        { 1.0, 0, 0.0 },          // room 96,000 does not limit a 48,000-sample swell
        { 3.0, 0, 0.0 },          // limited to the room before the word
        { 3.0, 1'000'000, 0.0 },  // far into the timeline: not limited
        { 3.0, 0, 0.2 },          // a gap takes 9,600 samples more
        { 3.0, 0, -0.1 },         // a negative gap gives 4,800 back
        { 12.0, 1'000'000, 0.0 }, // limited by the convolution: segment plus Plate's 3.5 s response
    };
    for (const auto& c : cases)
    {
        engine.swellSeconds = c.swell;
        engine.captureStartTL = c.captureStart;
        engine.gapSeconds = c.gap;
        engine.doRebuild();

        ASSERT_GE (engine.pendingWordOnset, 96000 - 240);
        ASSERT_LE (engine.pendingWordOnset, 96000 + 48);
        const std::int64_t start = engine.pendingWordStart;
        const std::int64_t room = start + c.captureStart - std::llround (c.gap * rate);
        const int segment = qvn::engine::findSegmentLength (engine.snapshotBuffer, engine.snapshotLength, (int) start,
                                                            rate, engine.sensitivityAmount, engine.bodySeconds, 0.0f);
        const std::int64_t convolved = segment + engine.irLength - 1;
        const auto expected = std::min<std::int64_t> ({ std::llround (c.swell * rate), room, convolved });
        EXPECT_EQ (engine.pendingSwellLength, expected)
            << "swell " << c.swell << " start " << c.captureStart << " gap " << c.gap;
    }
}

TEST_F (Render, StartOffsetMovesTheSegment)
{
    captureTone (48000, 10000, 0.5);
    engine.captureStartTL = 1'000'000;
    engine.offsetSeconds = 0.0;
    engine.doRebuild();
    const int onset = engine.pendingWordOnset;
    ASSERT_GT (onset, 9000);
    EXPECT_EQ (engine.pendingWordStart, onset);

    engine.offsetSeconds = 0.1;
    engine.doRebuild();
    EXPECT_EQ (engine.pendingWordStart, onset + 4800);

    engine.offsetSeconds = -0.4; // would be before the capture began
    engine.doRebuild();
    EXPECT_EQ (engine.pendingWordStart, 0);
    EXPECT_EQ (engine.pendingWordOnset, onset);
}

TEST_F (Render, BodyEndsAtTheNextSyllableOrWhereTheWordEnds)
{
    struct Case
    {
        const char* description;
        double first, pause, second; // seconds of tone, silence, tone, from sample 4800
        int captured;                // samples in the capture
        double body;                 // the longest body
        double expected;             // seconds
        double tolerance;
    };
    const Case cases[] = {
        // A 10 ms pause: cut where the second syllable rises.
        { "next syllable", 0.15, 0.01, 0.3, 5 * 48000, 4.0, 0.16, 0.005 },
        // A 150 ms pause: the word ended 20 ms after the first syllable.
        { "word ends before the next syllable", 0.15, 0.15, 0.3, 5 * 48000, 4.0, 0.17, 0.005 },
        { "word ends in silence", 0.5, 0.0, 0.0, 5 * 48000, 4.0, 0.52, 0.005 },
        { "sounds to the end of the body", 5.0, 0.0, 0.0, 6 * 48000, 4.0, 4.0, 0.0 },
        { "sounds to the end of the capture", 5.0, 0.0, 0.0, 48000, 4.0, 0.9, 0.0 },
        { "body shorter than the word", 0.5, 0.0, 0.0, 5 * 48000, 0.3, 0.3, 0.0 },
    };
    for (const auto& c : cases)
    {
        captureTone (std::max (c.captured, 6 * 48000), 4800, c.first, 0.5f, c.pause, c.second);
        const int length =
            qvn::engine::findSegmentLength (engine.snapshotBuffer, c.captured, 4800, rate, 0.5, c.body, 0.0f);
        EXPECT_NEAR (length, c.expected * rate, c.tolerance * rate) << c.description;
    }
}

TEST_F (Render, FadeShapesReachFullLevelWhereTheyShould)
{
    useUnitImpulseResponse();
    captureTone (4 * 48000, 48000, 3.0);
    engine.captureStartTL = 1'000'000;
    engine.swellSeconds = 1.0;
    engine.bodySeconds = 2.0;

    struct Case
    {
        int shape;
        int fullAt;
        double atHalfway;
    };
    const Case cases[] = {
        { 0, 8639, 0.5 },   // Linear over 18 %
        { 1, 21599, 0.25 }, // Exponential over 45 %: x squared
        { 2, 14399, 0.5 },  // S-curve over 30 %
    };
    for (const auto& c : cases)
    {
        engine.fadeShapeIndex = c.shape;
        engine.doRebuild();
        const int len = engine.pendingSwellLength;
        ASSERT_EQ (len, 48000);

        // With a unit response the swell is the end of the segment times the fade (gain 1 here).
        const int segmentEnd = engine.pendingWordStart + 2 * 48000;
        const auto fadeAt = [&] (int k)
        {
            // The nearest sample where the tone is not near a zero crossing.
            for (int j = k;; ++j)
            {
                const float dry = engine.snapshotBuffer.getSample (0, segmentEnd - len + j);
                if (std::abs (dry) > 0.2f)
                    return std::pair<int, double> (j, engine.pendingSwellBuffer.getSample (0, j) / dry);
            }
        };
        const int half = (c.fullAt + 1) / 2 - 1;
        const auto [halfIndex, halfGain] = fadeAt (half);
        const double x = (halfIndex + 1.0) / (c.fullAt + 1.0);
        const double expected = c.shape == 1 ? x * x : (c.shape == 2 ? (3 - 2 * x) * x * x : x);
        EXPECT_NEAR (halfGain, expected, 1e-4) << "shape " << c.shape;
        EXPECT_NEAR (c.atHalfway, expected, 0.02) << "shape " << c.shape;

        for (int k : { c.fullAt, c.fullAt + 1000, len - 10 })
        {
            const auto [index, gain] = fadeAt (k);
            EXPECT_NEAR (gain, 1.0, 1e-6) << "shape " << c.shape << " sample " << index;
        }
        const auto [beforeIndex, beforeGain] = fadeAt (c.fullAt - 1500);
        if (beforeIndex < c.fullAt)
        {
            EXPECT_LT (beforeGain, 0.999) << "shape " << c.shape;
        }
    }
}

TEST_F (Render, ToneStageOnlyAboveItsThreshold)
{
    // A file response, which unlike the synthetic one does not depend on the tone.
    useUnitImpulseResponse();
    captureTone (2 * 48000, 48000, 0.8);
    engine.captureStartTL = 1'000'000;
    const auto renderWithTone = [&] (double tone)
    {
        engine.toneAmount = tone;
        engine.doRebuild();
        std::vector<float> swell ((size_t) engine.pendingSwellLength);
        std::memcpy (swell.data(), engine.pendingSwellBuffer.getReadPointer (0), swell.size() * sizeof (float));
        return swell;
    };
    const auto flat = renderWithTone (0.0);
    ASSERT_FALSE (flat.empty());
    EXPECT_EQ (renderWithTone (0.00005), flat);
    EXPECT_NE (renderWithTone (0.001), flat);
}

TEST_F (Render, NoSwellWithoutAWordOrRoom)
{
    // Silence: no onset.
    captureTone (48000, 0, 0.0);
    engine.doRebuild();
    EXPECT_EQ (engine.pendingWordOnset, -1);
    EXPECT_EQ (engine.pendingWordStart, -1);
    EXPECT_EQ (engine.pendingSwellLength, 0);

    // Empty snapshot.
    engine.snapshotLength = 0;
    engine.doRebuild();
    EXPECT_EQ (engine.pendingSwellLength, 0);

    // A word at the very start of the timeline leaves no room.
    captureTone (48000, 0, 0.5);
    engine.captureStartTL = 0;
    engine.doRebuild();
    EXPECT_GE (engine.pendingWordOnset, 0);
    EXPECT_EQ (engine.pendingSwellLength, 0);
}

TEST_F (Render, SwellPeakMatchesTheDrySegment)
{
    // A short word: the swell is mostly its reverberation, played backwards.
    captureTone (3 * 48000, 48000, 0.1, 0.3f);
    engine.captureStartTL = 1'000'000;
    engine.bodySeconds = 0.1;
    engine.decaySeconds = 2.0;
    engine.reverbTypeIndex = 2;
    engine.doRebuild();
    ASSERT_GT (engine.pendingSwellLength, 0);
    const float peak = engine.pendingSwellBuffer.getMagnitude (0, engine.pendingSwellLength);
    EXPECT_LE (peak, 0.3f * 1.0001f);
    EXPECT_GT (peak, 0.3f * 0.5f);
    // It rises: the last tenth is far louder than the first.
    const int tenth = engine.pendingSwellLength / 10;
    EXPECT_GT (engine.pendingSwellBuffer.getRMSLevel (0, engine.pendingSwellLength - tenth, tenth),
               4.0f * engine.pendingSwellBuffer.getRMSLevel (0, 0, tenth));
}

// A render keeps the synthetic response and the convolution while nothing they depend on changed.
// Whatever it keeps, the swell must be exactly the one a render from nothing gives.
TEST_F (Render, ARenderThatKeepsWhatItCanGivesTheSwellOfOneFromNothing)
{
    captureTone (3 * 48000, 96000, 1.0, 0.5f, 0.2, 0.3);
    engine.captureStartTL = 480000;
    engine.swellSeconds = 1.5;
    engine.decaySeconds = 1.2;

    struct Case
    {
        const char* description;
        std::function<void (CaptureReverseEngine&)> change;
        std::optional<bool> keepsConvolution; // none: depends on whether the response's samples change
    };
    const std::vector<Case> cases {
        { "gap", [] (auto& e) { e.gapSeconds = 0.12; }, true },
        { "fade shape", [] (auto& e) { e.fadeShapeIndex = 2; }, true },
        { "low cut",
          [] (auto& e)
          {
              e.lowCutEnabled = true;
              e.lowCutFrequency = 300.0;
          },
          true },
        { "high cut",
          [] (auto& e)
          {
              e.highCutEnabled = true;
              e.highCutSlopeIndex = 3;
          },
          true },
        { "longer swell", [] (auto& e) { e.swellSeconds = 1.6; }, std::nullopt },
        { "decay", [] (auto& e) { e.decaySeconds = 2.5; }, false },
        { "pre-delay", [] (auto& e) { e.preDelaySeconds = 0.04; }, false },
        { "tone", [] (auto& e) { e.toneAmount = 0.6; }, false },
        { "reverb type", [] (auto& e) { e.reverbTypeIndex = 3; }, false },
        { "body", [] (auto& e) { e.bodySeconds = 0.4; }, false },
        { "start offset", [] (auto& e) { e.offsetSeconds = 0.05; }, false },
        { "another capture", [this] (auto&) { captureTone (3 * 48000, 72000, 0.8, 0.4f); }, false },
        { "a file response", [this] (auto&) { useUnitImpulseResponse(); }, false },
    };

    const auto swellNow = [this]
    {
        juce::AudioBuffer<float> swell (2, engine.pendingSwellLength);
        for (int ch = 0; ch < 2; ++ch)
            swell.copyFrom (ch, 0, engine.pendingSwellBuffer, ch, 0, engine.pendingSwellLength);
        return swell;
    };

    engine.doRebuild();
    ASSERT_GT (engine.pendingSwellLength, 0);
    for (const auto& c : cases) // each change on top of the ones before
    {
        SCOPED_TRACE (c.description);
        const auto keyBefore = engine.wetKey;
        c.change (engine);
        engine.doRebuild();
        ASSERT_GT (engine.pendingSwellLength, 0);
        if (c.keepsConvolution.has_value())
        {
            EXPECT_EQ (engine.wetKey == keyBefore, *c.keepsConvolution);
        }
        const auto kept = swellNow();
        const int word = engine.pendingWordStart;

        engine.forgetRenderCaches();
        engine.doRebuild();
        ASSERT_EQ (engine.pendingSwellLength, kept.getNumSamples());
        EXPECT_EQ (engine.pendingWordStart, word);
        qvn::test::expectSameSamples (engine.pendingSwellBuffer, kept, 2, kept.getNumSamples());
    }
}
} // namespace
