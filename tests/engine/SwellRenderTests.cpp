// The render from snapshot to pending swell: the FFT convolution, the room before the word, the
// start offset, the body cut, the fade shapes, the tone stage and the cases that give no swell.
#include "engine/dsp/FftConvolver.h"
#include "engine/render/SwellSegment.h"
#include "support/RenderRig.h"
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

// A renderer with a private (empty) impulse-response folder, the capture it renders from and the
// settings it renders with.
class Render : public ::testing::Test
{
protected:
    qvn::test::RenderRig rig { rate };
    qvn::engine::SwellRenderer& renderer = rig.swellRenderer();
    qvn::engine::SwellSettings& settings = rig.settings;
    juce::AudioBuffer<float>& capture = rig.capture;
    int& captureLength = rig.captureLength;
    std::int64_t& captureStartTL = rig.captureStartTL;

    void render() { rig.render(); }
    const qvn::engine::RenderedSwell& result() { return rig.result(); }
    int responseLength() { return rig.impulseResponse().length(); }

    // Silence, then a 200 Hz tone of `amplitude` from `wordAt` for `seconds`; optionally a second
    // syllable after a pause.
    void captureTone (int total, int wordAt, double seconds, float amplitude = 0.5f, double pauseSeconds = 0.0,
                      double secondSeconds = 0.0)
    {
        capture.setSize (2, total);
        capture.clear();
        const int first = (int) (seconds * rate);
        const int pause = (int) (pauseSeconds * rate);
        const int second = (int) (secondSeconds * rate);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < total; ++i)
            {
                const int t = i - wordAt;
                const bool sounding = (t >= 0 && t < first) || (t >= first + pause && t < first + pause + second);
                capture.setSample (ch, i, sounding ? amplitude * (float) std::sin (twoPi * 200.0 * t / rate) : 0.0f);
            }
        captureLength = total;
    }

    // A one-sample impulse as the "file" response of Plate: the swell is then the segment itself.
    void useUnitImpulseResponse()
    {
        juce::AudioBuffer<float> unit (1, 1000);
        unit.clear();
        unit.setSample (0, 0, 1.0f);
        rig.impulseResponse().useFile (qvn::engine::ReverbType::plate, unit, 1000);
        settings.reverb.type = qvn::engine::ReverbType::plate;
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
        settings.shape.swellSeconds = c.swell;
        captureStartTL = c.captureStart;
        settings.shape.gapSeconds = c.gap;
        render();

        ASSERT_GE (result().wordOnset, 96000 - 240);
        ASSERT_LE (result().wordOnset, 96000 + 48);
        const std::int64_t start = result().wordStart;
        const std::int64_t room = start + c.captureStart - std::llround (c.gap * rate);
        const int segment = qvn::engine::findSegmentLength (
            capture, captureLength, (int) start, rate, settings.shape.sensitivity, settings.shape.bodySeconds, 0.0f);
        const std::int64_t convolved = segment + responseLength() - 1;
        const auto expected = std::min<std::int64_t> ({ std::llround (c.swell * rate), room, convolved });
        EXPECT_EQ (result().length, expected) << "swell " << c.swell << " start " << c.captureStart << " gap " << c.gap;
    }
}

TEST_F (Render, StartOffsetMovesTheSegment)
{
    captureTone (48000, 10000, 0.5);
    captureStartTL = 1'000'000;
    settings.shape.offsetSeconds = 0.0;
    render();
    const int onset = result().wordOnset;
    ASSERT_GT (onset, 9000);
    EXPECT_EQ (result().wordStart, onset);

    settings.shape.offsetSeconds = 0.1;
    render();
    EXPECT_EQ (result().wordStart, onset + 4800);

    settings.shape.offsetSeconds = -0.4; // would be before the capture began
    render();
    EXPECT_EQ (result().wordStart, 0);
    EXPECT_EQ (result().wordOnset, onset);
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
        const int length = qvn::engine::findSegmentLength (capture, c.captured, 4800, rate, 0.5, c.body, 0.0f);
        EXPECT_NEAR (length, c.expected * rate, c.tolerance * rate) << c.description;
    }
}

TEST_F (Render, FadeShapesReachFullLevelWhereTheyShould)
{
    useUnitImpulseResponse();
    captureTone (4 * 48000, 48000, 3.0);
    captureStartTL = 1'000'000;
    settings.shape.swellSeconds = 1.0;
    settings.shape.bodySeconds = 2.0;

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
        settings.shape.fade = (qvn::engine::FadeShape) c.shape;
        render();
        const int len = result().length;
        ASSERT_EQ (len, 48000);

        // With a unit response the swell is the end of the segment times the fade (gain 1 here).
        const int segmentEnd = result().wordStart + 2 * 48000;
        const auto fadeAt = [&] (int k)
        {
            // The nearest sample where the tone is not near a zero crossing.
            for (int j = k;; ++j)
            {
                const float dry = capture.getSample (0, segmentEnd - len + j);
                if (std::abs (dry) > 0.2f)
                    return std::pair<int, double> (j, result().samples.audio().getSample (0, j) / dry);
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
    captureStartTL = 1'000'000;
    const auto renderWithTone = [&] (double tone)
    {
        settings.reverb.tone = tone;
        render();
        std::vector<float> swell ((size_t) result().length);
        std::memcpy (swell.data(), result().samples.audio().getReadPointer (0), swell.size() * sizeof (float));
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
    render();
    EXPECT_EQ (result().wordOnset, -1);
    EXPECT_EQ (result().wordStart, -1);
    EXPECT_EQ (result().length, 0);

    // Empty snapshot.
    captureLength = 0;
    render();
    EXPECT_EQ (result().length, 0);

    // A word at the very start of the timeline leaves no room.
    captureTone (48000, 0, 0.5);
    captureStartTL = 0;
    render();
    EXPECT_GE (result().wordOnset, 0);
    EXPECT_EQ (result().length, 0);
}

TEST_F (Render, SwellPeakMatchesTheDrySegment)
{
    // A short word: the swell is mostly its reverberation, played backwards.
    captureTone (3 * 48000, 48000, 0.1, 0.3f);
    captureStartTL = 1'000'000;
    settings.shape.bodySeconds = 0.1;
    settings.reverb.decaySeconds = 2.0;
    settings.reverb.type = qvn::engine::ReverbType::hall;
    render();
    ASSERT_GT (result().length, 0);
    const float peak = result().samples.audio().getMagnitude (0, result().length);
    EXPECT_LE (peak, 0.3f * 1.0001f);
    EXPECT_GT (peak, 0.3f * 0.5f);
    // It rises: the last tenth is far louder than the first.
    const int tenth = result().length / 10;
    EXPECT_GT (result().samples.audio().getRMSLevel (0, result().length - tenth, tenth),
               4.0f * result().samples.audio().getRMSLevel (0, 0, tenth));
}

// A render keeps the synthetic response and the convolution while nothing they depend on changed.
// Whatever it keeps (or gives back between renders), the swell must be exactly the one a render
// from nothing gives.
TEST_F (Render, ARenderThatKeepsWhatItCanGivesTheSwellOfOneFromNothing)
{
    captureTone (3 * 48000, 96000, 1.0, 0.5f, 0.2, 0.3);
    captureStartTL = 480000;
    settings.shape.swellSeconds = 1.5;
    settings.reverb.decaySeconds = 1.2;

    struct Case
    {
        const char* description;
        std::function<void (qvn::engine::SwellSettings&)> change;
        std::optional<bool> keepsConvolution; // none: depends on whether the response's samples change
    };
    const std::vector<Case> cases {
        { "gap", [] (auto& s) { s.shape.gapSeconds = 0.12; }, true },
        { "fade shape", [] (auto& s) { s.shape.fade = qvn::engine::FadeShape::sCurve; }, true },
        { "low cut",
          [] (auto& s)
          {
              s.lowCut.enabled = true;
              s.lowCut.frequency = 300.0;
          },
          true },
        { "high cut",
          [] (auto& s)
          {
              s.highCut.enabled = true;
              s.highCut.slope = qvn::engine::CutSlope::db18;
          },
          true },
        { "longer swell", [] (auto& s) { s.shape.swellSeconds = 1.6; }, std::nullopt },
        { "decay", [] (auto& s) { s.reverb.decaySeconds = 2.5; }, false },
        { "pre-delay", [] (auto& s) { s.reverb.preDelaySeconds = 0.04; }, false },
        { "tone", [] (auto& s) { s.reverb.tone = 0.6; }, false },
        { "reverb type", [] (auto& s) { s.reverb.type = qvn::engine::ReverbType::chamber; }, false },
        { "body", [] (auto& s) { s.shape.bodySeconds = 0.4; }, false },
        { "start offset", [] (auto& s) { s.shape.offsetSeconds = 0.05; }, false },
        { "sensitivity", [] (auto& s) { s.shape.sensitivity = 0.8; }, std::nullopt },
        { "another capture", [this] (auto&) { captureTone (3 * 48000, 72000, 0.8, 0.4f); }, false },
        { "a file response", [this] (auto&) { useUnitImpulseResponse(); }, false },
    };

    const auto swellNow = [this]
    {
        juce::AudioBuffer<float> swell (2, result().length);
        for (int ch = 0; ch < 2; ++ch)
            swell.copyFrom (ch, 0, result().samples.audio(), ch, 0, result().length);
        return swell;
    };

    render();
    ASSERT_GT (result().length, 0);
    for (const auto& c : cases) // each change on top of the ones before
    {
        SCOPED_TRACE (c.description);
        const auto convolutionsBefore = renderer.convolutionCount();
        c.change (settings);
        render();
        ASSERT_GT (result().length, 0);
        if (c.keepsConvolution.has_value())
        {
            EXPECT_EQ (renderer.convolutionCount() == convolutionsBefore, *c.keepsConvolution);
        }
        const auto kept = swellNow();
        const int word = result().wordStart;

        renderer.forgetKeptWork();
        render();
        ASSERT_EQ (result().length, kept.getNumSamples());
        EXPECT_EQ (result().wordStart, word);
        qvn::test::expectSameSamples (result().samples.audio(), kept, 2, kept.getNumSamples());

        // With the response kept and what only a running render needs given back.
        renderer.releaseScratch();
        render();
        ASSERT_EQ (result().length, kept.getNumSamples());
        qvn::test::expectSameSamples (result().samples.audio(), kept, 2, kept.getNumSamples());
    }
}
} // namespace
