// What a careless host or a damaged file can send: NaN in the audio, in a saved capture and in the
// parameters, rates no interface runs at, and play-heads at the ends of the 64-bit range. Nothing
// may crash, and nothing that is not finite may reach a swell or the output.
#include "core/Parameters.h"
#include "core/PluginProcessor.h"
#include "core/PluginState.h"
#include "support/SpokenWords.h"
#include "support/TimelineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr double rate = 48000.0;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

bool allFinite (const juce::AudioBuffer<float>& buffer, int length)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < length; ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

juce::MemoryBlock stateWithCapture (const juce::AudioBuffer<float>& capture, float gapMs)
{
    QuorvaneAudioProcessor source;
    auto* gap = source.apvts.getParameter (qvn::params::ids::gapMs);
    gap->setValueNotifyingHost (gap->convertTo0to1 (gapMs));
    auto xml = source.apvts.copyState().createXml();
    qvn::state::appendCapture (*xml, capture, capture.getNumSamples(), rate, (std::int64_t) (10 * rate));
    juce::MemoryBlock blob;
    qvn::state::writeBlob (*xml, blob);
    return blob;
}

TEST (HostileInput, ANaNBurstInTheWordGivesAFiniteSwellLiveAndRestored)
{
    auto take = qvn::test::withSilenceAround (qvn::test::spokenWord ("morning", rate), 2, (int) (0.4 * rate),
                                              (int) (1.5 * rate));
    const auto burst = (int) (0.4 * rate) + 2000; // inside the word
    for (int ch = 0; ch < 2; ++ch)
        for (int i = burst; i < burst + 256; ++i)
            take.setSample (ch, i, nan);

    qvn::test::TimelineHarness host (rate, 256);
    host.press (CaptureReverseEngine::commandArm);
    host.play (take, (std::int64_t) (10 * rate));
    ASSERT_GT (host.engine.capturedLength.load(), 0);
    ASSERT_TRUE (host.processUntil ([&] { return host.engine.swellLength.load() > 0; }));
    EXPECT_TRUE (allFinite (host.engine.captureBuffer, host.engine.capturedLength.load()))
        << "NaN is recorded as silence";
    EXPECT_TRUE (allFinite (host.engine.swellBuffer, host.engine.swellLength.load()));

    juce::MemoryBlock project;
    host.processor.getStateInformation (project);

    qvn::test::TimelineHarness reopened (rate, 256);
    reopened.processor.setStateInformation (project.getData(), (int) project.getSize());
    ASSERT_TRUE (reopened.processUntil ([&] { return reopened.engine.swellLength.load() > 0; }));
    EXPECT_TRUE (allFinite (reopened.engine.swellBuffer, reopened.engine.swellLength.load()));
}

TEST (HostileInput, ARestoredCaptureThatIsNotFiniteOrTooLoudIsRefusedWhileItsParametersApply)
{
    const struct
    {
        const char* what;
        float sample;
    } cases[] = { { "NaN", nan },
                  { "infinity", std::numeric_limits<float>::infinity() },
                  { "1e30", 1.0e30f },
                  { "just past +30 dBFS", 31.7f } };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> capture (2, (int) rate);
        capture.clear();
        capture.setSample (1, 12000, c.sample);

        QuorvaneAudioProcessor processor;
        processor.prepareToPlay (rate, 256);
        const auto project = stateWithCapture (capture, 80.0f);
        processor.setStateInformation (project.getData(), (int) project.getSize());

        EXPECT_EQ (processor.engine.capturedLength.load(), 0) << c.what;
        EXPECT_EQ (processor.gapMs->load(), 80.0f) << c.what << ": the parameters still apply";
        processor.releaseResources();
    }
}

TEST (HostileInput, ParametersThatAreNotFiniteTakeTheirDefaultsOnTheAudioPath)
{
    qvn::test::TimelineHarness host (rate, 256);
    for (auto* raw : { host.processor.gapMs, host.processor.swellGainDb, host.processor.reverbType,
                       host.processor.swellMs, host.processor.swellNote })
        raw->store (nan);

    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    host.processOneBlock (block);

    EXPECT_EQ (host.engine.gapSeconds.load(), 0.0);
    EXPECT_EQ (host.engine.swellGainLinear.load(), 1.0f);
    EXPECT_EQ (host.engine.reverbTypeIndex.load(), 0);
    EXPECT_DOUBLE_EQ (host.engine.swellSeconds.load(), 1.5);
}

TEST (HostileInput, RatesOutsideTheSupportedRangeLeaveAudioUntouched)
{
    const struct
    {
        double rate;
        bool prepared;
    } cases[] = { { 4.9e-324, false },
                  { 7999.0, false },
                  { 8000.0, true },
                  { 768000.0, true },
                  { 7.2e7, false },
                  { 1.0e12, false },
                  { std::numeric_limits<double>::infinity(), false },
                  { std::numeric_limits<double>::quiet_NaN(), false } };

    for (const auto& c : cases)
    {
        QuorvaneAudioProcessor processor;
        processor.prepareToPlay (c.rate, 512);
        EXPECT_EQ (processor.engine.prepared, c.prepared) << c.rate;

        if (! c.prepared)
        {
            EXPECT_EQ (processor.engine.captureBuffer.getNumSamples(), 0) << "nothing sized from " << c.rate;

            juce::AudioBuffer<float> block (2, 512), input (2, 512);
            for (int i = 0; i < 512; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    input.setSample (ch, i, 0.25f * std::sin ((float) i * 0.1f + (float) ch));
            block.makeCopyOf (input);
            juce::MidiBuffer midi;
            processor.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (0, std::memcmp (block.getReadPointer (ch), input.getReadPointer (ch), 512 * sizeof (float)))
                    << "passed through at " << c.rate;
        }
        processor.releaseResources();
    }
}

TEST (HostileInput, PlayHeadsAtTheEndsOfTheRangeStayFinite)
{
    qvn::test::TimelineHarness host (rate, 256);
    const auto word = qvn::test::makeSilenceThenLevel (2, (int) (0.5 * rate), (int) (0.4 * rate), 0.3f);
    host.press (CaptureReverseEngine::commandArm);
    host.play (word, (std::int64_t) (5 * rate));
    ASSERT_TRUE (host.processUntil ([&] { return host.engine.swellLength.load() > 0; }));

    // One silent block with the play-head at `position`: is its output finite?
    const auto finiteAt = [&host] (std::int64_t position)
    {
        juce::AudioBuffer<float> block (2, 256);
        block.clear();
        host.playHead.timeInSamples = position;
        juce::MidiBuffer midi;
        host.processor.processBlock (block, midi);
        return allFinite (block, 256);
    };

    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    for (const auto position : { lowest, lowest + 100, (std::int64_t) -1, highest - 300, highest - 100 })
        EXPECT_TRUE (finiteAt (position)) << position;

    // A capture armed there, too.
    host.press (CaptureReverseEngine::commandArm);
    for (const auto position : { highest - 1000, lowest })
        EXPECT_TRUE (finiteAt (position)) << position;
}
} // namespace
