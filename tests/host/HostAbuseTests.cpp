// What careless hosts do to the built plug-in, through JUCE's own VST3 and LV2 hosting: rates from
// 8 kHz to 384 kHz and an absurd one, odd and oversized blocks, re-preparing without a release, a
// a state set while audio runs on another thread, play-heads at the ends of the 64-bit range and
// parameters set to NaN and infinity. Nothing may crash, and the output must stay finite.
#include "support/FakePlayHead.h"
#include "support/HostedPlugin.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#ifndef QVN_VST3_BUNDLE
#error "QVN_VST3_BUNDLE must name the built VST3 bundle"
#endif

namespace
{
enum class Format
{
    vst3,
    lv2
};

qvn::test::Loaded loadPlugin (Format format)
{
    return format == Format::vst3 ? qvn::test::loadVst3 (QVN_VST3_BUNDLE)
                                  : qvn::test::loadLv2 (QVN_LV2_FOLDER, QVN_LV2_URI);
}

const char* nameOf (Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

// Plays `blocks` blocks of quiet noise from `position` and says whether every output sample was finite.
bool playsFinite (juce::AudioPluginInstance& instance, qvn::test::FakePlayHead& playHead, std::int64_t position,
                  int blockSize, int blocks)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (3);
    bool finite = true;

    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (ch, i, 0.1f * (random.nextFloat() - 0.5f));

        playHead.timeInSamples = position;
        instance.processBlock (block, midi);
        position = position > std::numeric_limits<std::int64_t>::max() - blockSize ? position : position + blockSize;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                finite = finite && std::isfinite (block.getSample (ch, i));
    }
    return finite;
}

class HostAbuse : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        plugin = loadPlugin (GetParam());
        ASSERT_NE (plugin.instance, nullptr);
        plugin.instance->setPlayHead (&playHead);
    }

    void TearDown() override
    {
        if (plugin.instance != nullptr)
            plugin.instance->releaseResources();
    }

    qvn::test::Loaded plugin;
    qvn::test::FakePlayHead playHead;
};

TEST_P (HostAbuse, EveryRateFromEightTo384KilohertzAndAnAbsurdOne)
{
    for (const double rate : { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 1.0e7 })
    {
        plugin.instance->prepareToPlay (rate, 512);
        EXPECT_TRUE (playsFinite (*plugin.instance, playHead, 0, 512, 20)) << nameOf (GetParam()) << " at " << rate;
        plugin.instance->releaseResources();
    }
}

TEST_P (HostAbuse, OddAndOversizedBlocksAndRepreparingWithoutARelease)
{
    plugin.instance->prepareToPlay (48000.0, 512);
    for (const int size : { 1, 7, 512, 3 })
        EXPECT_TRUE (playsFinite (*plugin.instance, playHead, 48000, size, 8))
            << nameOf (GetParam()) << ", blocks of " << size;

    // Larger than prepared: LV2 hosts may send them. (VST3 forbids it, and JUCE's own VST3 host
    // writes past its buffers when asked to, so only the LV2 plug-in gets them.)
    if (GetParam() == Format::lv2)
    {
        EXPECT_TRUE (playsFinite (*plugin.instance, playHead, 48000, 8192, 4)) << "LV2, blocks of 8192 after 512";
    }

    for (const int size : { 64, 4096, 1 })
    {
        plugin.instance->prepareToPlay (44100.0, size); // no release in between
        EXPECT_TRUE (playsFinite (*plugin.instance, playHead, 0, size, 8))
            << nameOf (GetParam()) << ", prepared for " << size;
    }
}

TEST_P (HostAbuse, StateSetWhileAudioRunsOnAnotherThread)
{
    plugin.instance->prepareToPlay (48000.0, 256);
    juce::MemoryBlock state;
    plugin.instance->getStateInformation (state);

    // The audio on its own thread; the state set again and again from this one, the message
    // thread, as hosts do (JUCE's VST3 host takes the message manager's lock to set a state).
    std::atomic<bool> finite { false }, done { false }; // audio thread writes; this thread reads
    std::atomic<int> restores { 0 };                    // this thread writes; the audio thread waits for the first
    std::thread audio (
        [&]
        {
            // Starts once the restores have, so the two always overlap, however the threads are scheduled.
            while (restores.load() == 0)
                std::this_thread::yield();
            finite = playsFinite (*plugin.instance, playHead, 0, 256, 400);
            done = true;
        });

    do
    {
        plugin.instance->setStateInformation (state.getData(), (int) state.getSize());
        ++restores;
        qvn::test::dispatchPendingMessages();
    } while (! done);
    audio.join();

    EXPECT_TRUE (finite.load()) << nameOf (GetParam());
    EXPECT_GT (restores, 0);
}

TEST_P (HostAbuse, PlayHeadsAtTheEndsOfTheRangeAndParametersThatAreNotFinite)
{
    plugin.instance->prepareToPlay (48000.0, 256);
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    for (const auto position : { lowest, lowest + 1000, highest - 2000, highest - 1 })
        EXPECT_TRUE (playsFinite (*plugin.instance, playHead, position, 256, 4))
            << nameOf (GetParam()) << " at " << position;

    for (const float value : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity() })
    {
        for (auto* parameter : plugin.instance->getParameters())
            parameter->setValue (value);
        EXPECT_TRUE (playsFinite (*plugin.instance, playHead, 96000, 256, 20))
            << nameOf (GetParam()) << " with " << value;
    }
}

INSTANTIATE_TEST_SUITE_P (BothFormats, HostAbuse, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& test) { return std::string (nameOf (test.param)); });
} // namespace
