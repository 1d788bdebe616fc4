// Real speech: the detector must find a spoken word near where it really begins.
#include "support/SpokenWords.h"
#include "support/TimelineHarness.h"

#include <gtest/gtest.h>

namespace
{
using qvn::test::TimelineHarness;

struct SpeechCase
{
    const char* text;
    double leadInSeconds; // silence or noise before the word
    float noiseRms;       // steady background noise under everything (0: none)
};

// Plays `signal` through a capture with one-sample blocks and returns where the word was found.
int detectionIndex (const juce::AudioBuffer<float>& signal)
{
    TimelineHarness host (48000.0, 1);
    host.press (qvn::engine::Command::arm);
    int found = -1;
    host.play (signal, 0,
               [&] (std::int64_t position, int)
               {
                   if (found < 0 && host.status().wordDetected)
                       found = (int) position;
                   return host.status().recording();
               });
    return found;
}

TEST (SpokenWord, DetectedNearItsTrueOnset)
{
    // The detector needs 60 ms of quiet after the first 10 ms, so the shortest lead-in here is
    // 100 ms: a word sung the moment Capture is pressed is found only at a later syllable.
    const std::vector<SpeechCase> cases {
        { "capture", 0.1, 0.0f }, { "hello", 0.1, 0.0f },     { "hello", 1.0, 0.0f },
        { "yes", 0.5, 0.0f },     { "capture", 1.0, 0.005f }, { "morning", 1.0, 0.003f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + ", lead-in " + juce::String (c.leadInSeconds) + " s, noise "
                      + juce::String (c.noiseRms));
        const auto word = qvn::test::spokenWord (c.text, 48000.0);
        ASSERT_GT (word.getNumSamples(), 0);

        const int leadIn = (int) (c.leadInSeconds * 48000.0);
        juce::AudioBuffer<float> signal (2, leadIn + word.getNumSamples() + 48000);
        juce::Random random (42);
        for (int i = 0; i < signal.getNumSamples(); ++i)
        {
            const float noise = c.noiseRms * 1.7320508f * (2.0f * random.nextFloat() - 1.0f);
            const int w = i - leadIn;
            const float voice = (w >= 0 && w < word.getNumSamples()) ? word.getSample (0, w) : 0.0f;
            signal.setSample (0, i, voice + noise);
            signal.setSample (1, i, voice + noise);
        }

        const int onset = leadIn + qvn::test::trueOnset (word);
        const int found = detectionIndex (signal);
        ASSERT_GE (found, 0) << "no word found";

        // At least the 15 ms run above the threshold, and well inside the word's first syllable.
        const double lagMs = (found - onset) / 48.0;
        EXPECT_GE (lagMs, 0.0);
        EXPECT_LE (lagMs, 100.0);
        std::cout << "    " << c.text << ": onset " << onset << ", detected " << found << " (+" << lagMs << " ms)\n";
    }
}
} // namespace
