// The Standalone application gives the processor no play-head: it runs its own timeline, so a
// capture still has a place and a swell is rendered.
#include "core/PluginProcessor.h"
#include "support/SpokenWords.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480;

std::unique_ptr<QuorvaneAudioProcessor> makeProcessor (juce::AudioProcessor::WrapperType wrapper)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
    auto processor = std::make_unique<QuorvaneAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    processor->setRateAndBufferSizeDetails (rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
    return processor;
}

// Blocks of `signal` (mono, copied to both channels) with no play-head, as the Standalone sends them.
void play (QuorvaneAudioProcessor& processor, const juce::AudioBuffer<float>& signal)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int offset = 0; offset < signal.getNumSamples(); offset += blockSize)
    {
        const int n = std::min (blockSize, signal.getNumSamples() - offset);
        block.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, signal, 0, offset, n);
        processor.processBlock (block, midi);
    }
}

juce::AudioBuffer<float> wordAfterSilence()
{
    return qvn::test::withSilenceAround (qvn::test::spokenWord ("capture", rate), 1, (int) (0.6 * rate),
                                         (int) (1.5 * rate));
}

// Captures a word 2 s after the stream starts, with no play-head, and waits for its swell.
int swellAfterCapture (juce::AudioProcessor::WrapperType wrapper, std::int64_t& captureStart)
{
    auto processor = makeProcessor (wrapper);
    auto& engine = processor->engine;

    juce::AudioBuffer<float> quiet (1, (int) (0.5 * rate));
    quiet.clear();
    for (int i = 0; i < 4; ++i)
        play (*processor, quiet); // the application has run for a while before Capture is pressed

    engine.pendingCommand = CaptureReverseEngine::commandArm;
    play (*processor, wordAfterSilence());
    EXPECT_EQ (engine.captureState.load(), 0) << "the capture ended by itself";
    EXPECT_GT (engine.capturedLength.load(), 0);
    captureStart = engine.captureStartTL.load();

    for (int i = 0; i < 400 && engine.swellLength.load() == 0; ++i)
    {
        play (*processor, quiet);
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    const int length = engine.swellLength.load();
    processor->releaseResources();
    return length;
}

TEST (StandaloneTimeline, CaptureHasItsPlaceOnTheApplicationsOwnTimeline)
{
    std::int64_t start = -1;
    const int length = swellAfterCapture (juce::AudioProcessor::wrapperType_Standalone, start);

    EXPECT_EQ (start, (std::int64_t) (2.0 * rate)) << "where the capture began on the running timeline";
    EXPECT_EQ (length, (int) (1.5 * rate)) << "the whole default swell fits before the word";
}

TEST (StandaloneTimeline, WithoutItTheCaptureSitsAtZeroAndTheSwellIsCutShort)
{
    std::int64_t start = -1;
    const int length = swellAfterCapture (juce::AudioProcessor::wrapperType_VST3, start);

    EXPECT_EQ (start, 0);
    EXPECT_LT (length, (int) (1.5 * rate)) << "only the 0.6 s before the word have room";
}
} // namespace
