#include "engine/capture/WordDetector.h"

#include <gtest/gtest.h>

namespace
{
struct RateCase
{
    double sampleRate;
    int window, firstTest, quietNeeded, loudNeeded, tailAfterWord;
};

TEST (WordDetector, ConstantsPerSampleRate)
{
    // Default body 1.2 s: E = body + 50 ms + 300 ms, each term truncated on its own.
    const std::vector<RateCase> cases {
        { 44100.0, 220, 441, 2646, 661, 52920 + 2205 + 13230 },
        { 48000.0, 240, 480, 2880, 720, 74400 },
        { 96000.0, 480, 960, 5760, 1440, 148800 },
        { 8000.0, 40, 80, 480, 120, 9600 + 400 + 2400 },
        { 100.0, 1, 1, 6, 1, 120 + 5 + 30 },
    };

    for (const auto& c : cases)
    {
        const auto k = qvn::engine::WordDetector::makeConstants (c.sampleRate, 0.5, 1.2);
        EXPECT_EQ (k.window, c.window) << c.sampleRate;
        EXPECT_EQ (k.firstTest, c.firstTest) << c.sampleRate;
        EXPECT_EQ (k.quietNeeded, c.quietNeeded) << c.sampleRate;
        EXPECT_EQ (k.loudNeeded, c.loudNeeded) << c.sampleRate;
        EXPECT_EQ (k.tailAfterWord, c.tailAfterWord) << c.sampleRate;
        EXPECT_EQ (k.extensionLimit, (int) (2.0 * c.sampleRate)) << c.sampleRate;
    }
}

TEST (WordDetector, ThresholdsFollowSensitivity)
{
    const std::vector<std::tuple<double, double, double>> cases {
        { 0.0, 0.02, 12.0 },
        { 0.5, 0.0105, 7.25 },
        { 1.0, 0.001, 2.5 },
    };

    for (const auto& [sensitivity, floor, ratio] : cases)
    {
        const auto k = qvn::engine::WordDetector::makeConstants (48000.0, sensitivity, 1.2);
        EXPECT_NEAR (k.absoluteFloor, floor, 1e-12) << sensitivity;
        EXPECT_NEAR (k.floorRatio, ratio, 1e-12) << sensitivity;
    }
}

struct Run
{
    int detectedAt = -1;
    int endedAt = -1;
};

// Feeds `signal` sample by sample and reports where the word was found and the capture ended.
Run runDetector (const juce::AudioBuffer<float>& signal, double sampleRate, double sensitivity = 0.5)
{
    qvn::engine::WordDetector detector;
    detector.reset();
    detector.configure (qvn::engine::WordDetector::makeConstants (sampleRate, sensitivity, 1.2));

    Run run;
    for (int i = 0; i < signal.getNumSamples(); ++i)
    {
        bool found = false;
        const auto result = detector.process (signal, i, i + 1, found);
        if (found)
            run.detectedAt = i;
        if (result == qvn::engine::WordDetector::Result::endCapture)
        {
            run.endedAt = i;
            break;
        }
    }
    return run;
}

juce::AudioBuffer<float> levels (std::initializer_list<std::pair<int, float>> segments, int channels = 1)
{
    int total = 0;
    for (const auto& s : segments)
        total += s.first;

    juce::AudioBuffer<float> signal (channels, total);
    int position = 0;
    for (const auto& [length, level] : segments)
    {
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (signal.getWritePointer (ch, position), level, length);
        position += length;
    }
    return signal;
}

TEST (WordDetector, FindsTheFirstLoudRunAfterEnoughQuiet)
{
    // 48 kHz: the 5 ms level of a 0.5 step passes 0.0105 on its 6th sample; 720 loud samples later
    // the word is found.
    const auto signal = levels ({ { 10000, 0.0f }, { 200000, 0.5f } });
    const auto run = runDetector (signal, 48000.0);
    EXPECT_EQ (run.detectedAt, 10000 + 5 + 719);
    EXPECT_EQ (run.endedAt, run.detectedAt + 74400);
}

TEST (WordDetector, NeedsSixtyMillisecondsOfQuietFirst)
{
    // Loud from the start: the floor follows the loud level, so the later, louder word is the one.
    const auto signal = levels ({ { 2000, 0.05f }, { 4000, 0.05f }, { 100000, 0.9f } });
    const auto run = runDetector (signal, 48000.0);
    ASSERT_GE (run.detectedAt, 6000);
    EXPECT_LT (run.detectedAt, 6000 + 720 + 240);

    // Only 59 ms of quiet are counted (tests start at 10 ms) before a steady loud input: the
    // quiet total never reaches 60 ms, so no word is ever found.
    const auto tooShort = levels ({ { 480 + 2831, 0.0f }, { 50000, 0.5f } });
    EXPECT_EQ (runDetector (tooShort, 48000.0).detectedAt, -1);
}

TEST (WordDetector, NewPeaksExtendTheEndUpToTwoSeconds)
{
    // A level that keeps rising pushes the end out, but never past E + 2 s after detection.
    const int rise = 48000 * 5;
    juce::AudioBuffer<float> signal (1, 10000 + rise);
    signal.clear();
    for (int i = 0; i < rise; ++i)
        signal.setSample (0, 10000 + i, 0.1f + 0.8f * (float) i / (float) rise);

    const auto run = runDetector (signal, 48000.0);
    ASSERT_GT (run.detectedAt, 0);
    EXPECT_EQ (run.endedAt, run.detectedAt + 74400 + 96000);
}

TEST (WordDetector, SensitivityMovesTheThreshold)
{
    // A quiet word (0.005) over silence: heard at sensitivity 1 (floor 0.001), not at 0 (0.02).
    const auto signal = levels ({ { 10000, 0.0f }, { 20000, 0.005f } });
    EXPECT_GT (runDetector (signal, 48000.0, 1.0).detectedAt, 0);
    EXPECT_EQ (runDetector (signal, 48000.0, 0.0).detectedAt, -1);
}
} // namespace
