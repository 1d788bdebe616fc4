// Real speech: the detector must find a spoken word near where it really begins.
#include "support/ScratchFolder.h"
#include "support/SpokenWords.h"
#include "support/TimelineHarness.h"

#include <gtest/gtest.h>

#include <thread>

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
// The word cache is filled by whichever test asks first, while tests in other threads and processes
// ask for the same word: every one of them must get it whole, and nothing half-made may stay.
TEST (SpokenWord, ManyAskingForOneNewWordAtOnceAllGetItWhole)
{
    const qvn::test::ScratchFolder cache;
    constexpr int askers = 8;
    std::vector<juce::AudioBuffer<float>> got (askers);
    std::atomic<int> ready { 0 };
    std::vector<std::thread> threads;
    for (int i = 0; i < askers; ++i)
        threads.emplace_back (
            [&, i]
            {
                // All ask at the same moment, into an empty cache.
                ++ready;
                while (ready.load() < askers)
                    std::this_thread::yield();
                got[(size_t) i] = qvn::test::spokenWord ("concurrently", 44100.0, {}, cache.folder);
            });
    for (auto& t : threads)
        t.join();

    const auto& first = got.front();
    ASSERT_GT (first.getNumSamples(), 22050) << "about a second of speech";
    for (int i = 1; i < askers; ++i)
    {
        ASSERT_EQ (got[(size_t) i].getNumSamples(), first.getNumSamples()) << "asker " << i;
        for (int k = 0; k < first.getNumSamples(); ++k)
            ASSERT_EQ (got[(size_t) i].getSample (0, k), first.getSample (0, k)) << "asker " << i << ", sample " << k;
    }
    const auto left = cache.folder.findChildFiles (juce::File::findFiles, false, "*");
    ASSERT_EQ (left.size(), 1) << "only the word itself stays in the cache";
    EXPECT_EQ (left[0].getFileName(), "concurrently_44100.wav");
}
} // namespace
