// From a spoken word to a heard swell, through processBlock only: capture on a simulated timeline,
// render on the rebuild thread, then play the same stretch of timeline back in both modes.
#include "core/Parameters.h"
#include "support/SpokenWords.h"
#include "support/TimelineHarness.h"

#include <gtest/gtest.h>

namespace
{
using qvn::test::TimelineHarness;

constexpr double rate = 48000.0;

TEST (SwellEndToEnd, SpokenWordRisesOutOfItsSwellInBothModes)
{
    const auto word = qvn::test::spokenWord ("capture", rate);
    ASSERT_GT (word.getNumSamples(), 0);
    const int leadIn = (int) (0.3 * rate);
    juce::AudioBuffer<float> signal (2, leadIn + word.getNumSamples() + (int) (1.5 * rate));
    signal.clear();
    for (int ch = 0; ch < 2; ++ch)
        signal.copyFrom (ch, leadIn, word, 0, 0, word.getNumSamples());

    TimelineHarness host (rate, 256);
    const std::int64_t trackStart = 480'000; // the word's clip starts 10 s into the song
    const float gapMs = 100.0f;
    host.set (qvn::params::ids::gapMs, gapMs);

    host.press (qvn::engine::Command::arm);
    host.play (signal, trackStart, [&] (std::int64_t, int) { return host.status().recording(); });
    ASSERT_FALSE (host.status().recording()) << "the capture did not end by itself";
    ASSERT_TRUE (host.processUntil ([&] { return host.status().hasSwell(); })) << "no swell was rendered";

    const auto wordOnTimeline = host.status().captureStartTL + host.status().wordStart;
    const auto trueOnset = trackStart + leadIn + qvn::test::trueOnset (word);
    EXPECT_NEAR ((double) (wordOnTimeline - trueOnset) / rate * 1000.0, 0.0, 100.0) << "ms from the real onset";

    const int length = host.status().swellLength;
    const auto swellEnd = wordOnTimeline - std::llround (gapMs / 1000.0 * rate);
    EXPECT_EQ (length, (int) std::lround (host.processor.currentSettings().shape.swellSeconds
                                          * rate)); // fits in the 10 s before the word

    for (const int mode : { 0, 1 })
    {
        SCOPED_TRACE (mode == 0 ? "Swell + Word" : "Swell Only");
        host.set (qvn::params::ids::mode, (float) mode);
        const std::int64_t from = swellEnd - length - 24000;
        juce::AudioBuffer<float> input (2, (int) (wordOnTimeline - from) + 4800);
        input.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                const auto inSignal = from + i - trackStart;
                if (inSignal >= 0 && inSignal < signal.getNumSamples())
                    input.setSample (ch, i, signal.getSample (ch, (int) inSignal));
            }

        const auto out = host.record (input, from);
        const auto swellAt = [&] (int ch, std::int64_t timeline)
        {
            const int i = (int) (timeline - from);
            return out.getSample (ch, i) - (mode == 0 ? input.getSample (ch, i) : 0.0f);
        };

        // Nothing but the input before the swell and in the gap after it.
        for (std::int64_t t = from; t < swellEnd - length; t += 7)
            ASSERT_EQ (swellAt (0, t), 0.0f) << "before the swell, timeline " << t;
        for (std::int64_t t = swellEnd; t < wordOnTimeline; ++t)
            ASSERT_EQ (swellAt (0, t), 0.0f) << "in the gap, timeline " << t;

        // The swell sounds right up to its end and rises into it.
        const auto rms = [&] (std::int64_t begin, int n)
        {
            double sum = 0.0;
            for (int k = 0; k < n; ++k)
                sum += (double) swellAt (0, begin + k) * swellAt (0, begin + k);
            return std::sqrt (sum / n);
        };
        const int quarter = length / 4;
        EXPECT_GT (rms (swellEnd - quarter, quarter), 2.0 * rms (swellEnd - length, quarter));
        EXPECT_GT (rms (swellEnd - 480, 480), 0.0);
        EXPECT_NE (swellAt (0, swellEnd - 1), 0.0f);
    }
}
} // namespace
