// The built Quorvane.clap, hosted through the CLAP ABI itself (tests/support/ClapHost): what a
// CLAP host finds, sets, plays and saves. One test per extension; the window's tests are in
// ClapWindowTests.cpp.
#include "core/Parameters.h"
#include "core/ValueText.h"
#include "support/ClapHost.h"
#include "support/HostedPlugin.h"
#include "support/RealtimeGuard.h"
#include "support/SpokenWords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
using qvn::test::ClapPlugin;
using qvn::test::ParamChange;
using qvn::test::Transport;
namespace params = qvn::params;

using Channels = std::vector<std::vector<float>>;

Channels noise (int channels, int frames, int seed)
{
    juce::Random random (seed);
    Channels audio ((size_t) channels, std::vector<float> ((size_t) frames));
    for (auto& channel : audio)
        for (auto& sample : channel)
            sample = 0.5f * (random.nextFloat() - 0.5f);
    return audio;
}

Channels silence (int channels, int frames)
{
    return Channels ((size_t) channels, std::vector<float> ((size_t) frames, 0.0f));
}

// The parameter's id as the CLAP gives it, found by its name.
clap_id idOf (const ClapPlugin& plugin, const char* parameterId)
{
    const auto& definition = params::definitionOf (parameterId);
    const auto infos = plugin.parameterInfos();
    const auto found = infos.find (juce::String (definition.name).toStdString());
    EXPECT_NE (found, infos.end()) << definition.name;
    return found == infos.end() ? CLAP_INVALID_ID : found->second.id;
}

// The parameter's value as the CLAP host holds it: its own value for a choice or a switch, 0 to 1
// for a continuous one.
double clapValue (const params::Definition& d, float plain)
{
    return d.kind == params::Kind::continuous ? params::rangeOf (d).convertTo0to1 (plain) : plain;
}

TEST (Clap, EntryFactoryAndDescriptor)
{
    ClapPlugin clap (QVN_CLAP_FILE);
    ASSERT_EQ (clap.error(), "");
    const auto* d = clap.descriptor();
    EXPECT_STREQ (d->id, "com.zelvorn.quorvane");
    EXPECT_STREQ (d->name, "Quorvane");
    EXPECT_STREQ (d->vendor, "ZELVORN");
    EXPECT_STREQ (d->version, "1.0.0");
    std::vector<std::string> features;
    for (const char* const* f = d->features; f != nullptr && *f != nullptr; ++f)
        features.emplace_back (*f);
    EXPECT_EQ (features, (std::vector<std::string> { "audio-effect", "reverb", "stereo", "mono" }));
}

TEST (Clap, OneStereoInputAndOneStereoOutput)
{
    ClapPlugin clap (QVN_CLAP_FILE);
    ASSERT_EQ (clap.error(), "");
    const auto* ports = clap.extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE (ports, nullptr);
    for (const bool input : { true, false })
    {
        SCOPED_TRACE (input ? "input" : "output");
        ASSERT_EQ (ports->count (clap.plugin(), input), 1u);
        clap_audio_port_info_t info {};
        ASSERT_TRUE (ports->get (clap.plugin(), 0, input, &info));
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        EXPECT_TRUE (info.flags & CLAP_AUDIO_PORT_IS_MAIN);
    }
    const auto* latency = clap.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY);
    ASSERT_NE (latency, nullptr);
    ASSERT_TRUE (clap.activate (48000.0, 1, 512));
    EXPECT_EQ (latency->get (clap.plugin()), 0u);
}

// Every parameter of the table, as the VST3 has it: its name, range, default and texts; choices
// stepped in their own values; an unknown id refused.
TEST (Clap, ParametersAreTheTablesWithTheirTextsBothWays)
{
    ClapPlugin clap (QVN_CLAP_FILE);
    ASSERT_EQ (clap.error(), "");
    const auto infos = clap.parameterInfos();
    ASSERT_EQ (infos.size(), params::numParameters);

    for (const auto& d : params::table)
    {
        SCOPED_TRACE (d.id);
        const auto found = infos.find (juce::String (d.name).toStdString());
        ASSERT_NE (found, infos.end());
        const auto& info = found->second;
        EXPECT_TRUE (info.flags & CLAP_PARAM_IS_AUTOMATABLE);
        const bool stepped = d.kind != params::Kind::continuous;
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, stepped);
        EXPECT_EQ (info.min_value, 0.0);
        EXPECT_EQ (info.max_value, d.kind == params::Kind::choice ? d.numChoices() - 1.0 : 1.0);
        EXPECT_NEAR (info.default_value, clapValue (d, d.defaultValue), 1.0e-6);
        EXPECT_NEAR (clap.value (info.id).value_or (-1.0), info.default_value, 1.0e-6) << "starts at its default";

        // The default's text is the window's, unit and all, and reads back as the default.
        const auto text = clap.text (info.id, info.default_value);
        ASSERT_TRUE (text.has_value());
        if (d.kind == params::Kind::continuous)
        {
            EXPECT_EQ (juce::String::fromUTF8 (text->c_str()), params::valueText (d, d.defaultValue));
        }
        const auto back = clap.valueOf (info.id, *text);
        ASSERT_TRUE (back.has_value());
        EXPECT_NEAR (*back, info.default_value, 1.0e-4);
    }

    // Every choice shows its names.
    const auto modeId = idOf (clap, params::ids::mode);
    const auto& mode = params::definitionOf (params::ids::mode);
    for (int i = 0; i < mode.numChoices(); ++i)
        EXPECT_EQ (clap.text (modeId, i).value_or (""), mode.choices[(size_t) i]);

    // Typed with or without a unit, in the other time unit, with the typographic minus.
    struct Typed
    {
        const char* parameter;
        const char* text;
        float plain;
    };
    const Typed typed[] = {
        { params::ids::swellMs, "1.5 s", 1500.0f },
        { params::ids::swellMs, "900", 900.0f },
        { params::ids::swellGainDb,
          "\xe2\x88\x92"
          "3 dB",
          -3.0f },
        { params::ids::swellGainDb, "-6", -6.0f },
        { params::ids::highCutHz, "2.5 kHz", 2500.0f },
        { params::ids::lowCutHz, "250 Hz", 250.0f },
    };
    for (const auto& t : typed)
    {
        SCOPED_TRACE (t.text);
        const auto& d = params::definitionOf (t.parameter);
        EXPECT_NEAR (clap.valueOf (idOf (clap, t.parameter), t.text).value_or (-1.0), clapValue (d, t.plain), 1.0e-4);
    }

    constexpr clap_id unknown = 0x7fff1234;
    EXPECT_FALSE (clap.value (unknown).has_value());
    EXPECT_FALSE (clap.text (unknown, 0.5).has_value());
    EXPECT_FALSE (clap.valueOf (unknown, "1").has_value());
}

// At every rate and several block sizes, with nothing captured, "Swell + Word" passes the input
// through exactly; activated again after a deactivation, it still does.
TEST (Clap, PassesTheInputThroughAtEveryRateAndBlockSize)
{
    ClapPlugin clap (QVN_CLAP_FILE);
    ASSERT_EQ (clap.error(), "");
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const uint32_t block : { 32u, 500u, 4096u })
            for (int activation = 0; activation < 2; ++activation)
            {
                SCOPED_TRACE (std::to_string (rate) + " Hz, " + std::to_string (block) + " samples, activation "
                              + std::to_string (activation + 1));
                ASSERT_TRUE (clap.activate (rate, 1, block));
                for (int b = 0; b < 8; ++b)
                {
                    const auto in = noise (2, (int) block, b + 1);
                    auto out = silence (2, (int) block);
                    EXPECT_EQ (
                        clap.process (in, out, block, {}, Transport { 10 * (int64_t) rate + (int64_t) b * block }),
                        CLAP_PROCESS_CONTINUE);
                    ASSERT_EQ (out, in);
                }
                clap.deactivate();
            }
}

// A parameter event takes effect in the block that carries it: "Swell Only" with nothing
// captured is silence, "Swell + Word" the input again.
TEST (Clap, ParameterEventsTakeEffectInTheirBlock)
{
    ClapPlugin clap (QVN_CLAP_FILE);
    ASSERT_EQ (clap.error(), "");
    const auto mode = idOf (clap, params::ids::mode);
    ASSERT_TRUE (clap.activate (48000.0, 1, 256));
    const auto in = noise (2, 256, 3);
    auto out = silence (2, 256);

    clap.process (in, out, 256, { ParamChange { mode, 1.0 } });
    EXPECT_EQ (out, silence (2, 256)) << "Swell Only, nothing captured";
    EXPECT_EQ (clap.value (mode).value_or (-1.0), 1.0);
    clap.process (in, out, 256, { ParamChange { mode, 0.0 } });
    EXPECT_EQ (out, in) << "Swell + Word";
}

// The project state is the other formats' blob: what the VST3 saves after a capture loads into the
// CLAP, whose swell is then sample for sample the VST3's over the same stretch of timeline, rising
// into the word; the CLAP saves it back as it came.
class ClapWithACapture : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;
    const double captureStart = 10.0;
    double wordAt = 0.0;
    juce::MemoryBlock vst3Blob; // the plug-in's own blob, as the VST3 saved it
    qvn::test::FakePlayHead playHead;
    qvn::test::Loaded vst3;

    void SetUp() override
    {
        const auto word = qvn::test::spokenWord ("capture", rate);
        ASSERT_GT (word.getNumSamples(), 0);
        const int lead = (int) (0.3 * rate);
        juce::AudioBuffer<float> captured (2, lead + word.getNumSamples() + (int) (0.5 * rate));
        captured.clear();
        for (int ch = 0; ch < 2; ++ch)
            captured.copyFrom (ch, lead, word, 0, 0, word.getNumSamples());
        wordAt = captureStart + (lead + qvn::test::trueOnset (word)) / rate;

        vst3 = qvn::test::loadVst3 (QVN_VST3_BUNDLE);
        ASSERT_NE (vst3.instance, nullptr);
        vst3.instance->setPlayHead (&playHead);
        vst3.instance->prepareToPlay (rate, blockSize);
        auto state = qvn::test::splitHostState (qvn::test::hostStateOf (*vst3.instance));
        auto xml = qvn::test::pluginXml (state);
        ASSERT_NE (xml, nullptr);
        qvn::test::appendCapture (*xml, captured, rate, (std::int64_t) (captureStart * rate));
        const auto withCapture = qvn::test::joinHostState (state, *xml);
        vst3.instance->setStateInformation (withCapture.getData(), (int) withCapture.getSize());
        vst3Blob = qvn::test::splitHostState (qvn::test::hostStateOf (*vst3.instance)).pluginBlob;
        ASSERT_GT (vst3Blob.getSize(), (size_t) captured.getNumSamples());
    }

    std::vector<uint8_t> blobBytes() const
    {
        const auto* bytes = static_cast<const uint8_t*> (vst3Blob.getData());
        return { bytes, bytes + vst3Blob.getSize() };
    }

    static bool anySound (const Channels& audio)
    {
        return std::any_of (audio.begin(), audio.end(),
                            [] (const std::vector<float>& channel) {
                                return std::any_of (channel.begin(), channel.end(), [] (float v) { return v != 0.0f; });
                            });
    }

    // Plays `blocks` blocks of silence from timeline position `from` on through `playBlock` until
    // a swell is heard (its render runs on its own thread) the same in two passes running, so that
    // no pass that met a hand-over counts: that pass.
    template <typename PlayBlock>
    static Channels playUntilHeard (int64_t from, int blocks, PlayBlock&& playBlock)
    {
        Channels heard, before;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (std::chrono::steady_clock::now() < until)
        {
            heard = silence (2, blocks * blockSize);
            for (int b = 0; b < blocks; ++b)
            {
                auto out = silence (2, blockSize);
                playBlock (from + (int64_t) b * blockSize, out);
                for (size_t ch = 0; ch < 2; ++ch)
                    std::copy (out[ch].begin(), out[ch].end(), heard[ch].begin() + b * blockSize);
            }
            if (anySound (heard) && heard == before)
                return heard;
            before = heard;
            juce::Thread::sleep (50);
        }
        ADD_FAILURE() << "no swell was heard the same in two passes running";
        return heard;
    }

    static Channels playUntilHeard (ClapPlugin& clap, int64_t from, int blocks)
    {
        return playUntilHeard (from, blocks,
                               [&] (int64_t at, Channels& out)
                               { clap.process (silence (2, blockSize), out, blockSize, {}, Transport { at }); });
    }
};

TEST_F (ClapWithACapture, TheVst3sStatePlaysTheSameSwellThroughTheClap)
{
    ClapPlugin clap (QVN_CLAP_FILE);
    ASSERT_EQ (clap.error(), "");
    ASSERT_TRUE (clap.activate (rate, 1, blockSize));
    ASSERT_TRUE (clap.loadState (blobBytes()));

    // From 2.5 s before the word to just after it, starting off the block grid.
    const int64_t from = (int64_t) ((wordAt - 2.5) * rate) + 77;
    const int blocks = (int) (2.7 * rate) / blockSize;
    const auto throughClap = playUntilHeard (clap, from, blocks);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const auto throughVst3 =
        playUntilHeard (from, blocks,
                        [&] (int64_t at, Channels& out)
                        {
                            block.clear();
                            playHead.timeInSamples = at;
                            vst3.instance->processBlock (block, midi);
                            for (size_t ch = 0; ch < 2; ++ch)
                                std::copy (block.getReadPointer ((int) ch), block.getReadPointer ((int) ch) + blockSize,
                                           out[ch].begin());
                        });
    ASSERT_TRUE (anySound (throughClap));

    // Sample for sample the VST3's swell: the first sample that differs, if one does.
    ASSERT_EQ (throughClap[0].size(), throughVst3[0].size());
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < throughClap[ch].size(); ++i)
            ASSERT_EQ (throughClap[ch][i], throughVst3[ch][i]) << "channel " << ch << ", sample " << i;

    // It rises into the word: its last sound within 20 ms of the word's place, loud before it.
    const auto& left = throughClap[0];
    const auto wordSample = (size_t) std::llround (wordAt * rate - (double) from);
    size_t last = 0;
    for (size_t i = 0; i < left.size(); ++i)
        if (std::abs (left[i]) > 1.0e-4f)
            last = i;
    EXPECT_NEAR ((double) last, (double) wordSample, 0.02 * rate);
    const auto loudest = *std::max_element (left.begin(), left.begin() + (long) wordSample,
                                            [] (float a, float b) { return std::abs (a) < std::abs (b); });
    EXPECT_GT (std::abs (loudest), 0.01f);

    // Saved again, the CLAP gives the blob it was given.
    const auto saved = clap.saveState();
    ASSERT_TRUE (saved.has_value());
    EXPECT_EQ (*saved, blobBytes());
}

// What a block that plays the swell costs the audio thread: no allocation, no lock.
TEST_F (ClapWithACapture, PlayingTheSwellNeitherAllocatesNorLocks)
{
    if (! qvn::test::RealtimeGuard::isCounting())
        GTEST_SKIP() << "the sanitizers' runtime owns malloc and the locks";
    ClapPlugin clap (QVN_CLAP_FILE);
    ASSERT_EQ (clap.error(), "");
    ASSERT_TRUE (clap.activate (rate, 1, blockSize));
    ASSERT_TRUE (clap.loadState (blobBytes()));
    const int64_t from = (int64_t) ((wordAt - 1.0) * rate);
    playUntilHeard (clap, from, (int) rate / blockSize);

    const auto in = silence (2, blockSize);
    auto out = silence (2, blockSize);
    for (int b = 0; b < 40; ++b)
    {
        const qvn::test::RealtimeGuard guard;
        clap.process (in, out, blockSize, {}, Transport { from + b * blockSize });
        EXPECT_EQ (guard.allocations(), 0) << "block " << b;
        EXPECT_EQ (guard.locks(), 0) << "block " << b;
    }
}

// The parameters a host set come back with the state, in a new instance; its saved bytes are the
// same, and a state loaded in small reads is the same state.
TEST (Clap, StateRoundTrip)
{
    std::vector<uint8_t> saved;
    {
        ClapPlugin clap (QVN_CLAP_FILE);
        ASSERT_EQ (clap.error(), "");
        ASSERT_TRUE (clap.activate (48000.0, 1, 256));
        const auto in = noise (2, 256, 5);
        auto out = silence (2, 256);
        clap.process (in, out, 256,
                      { ParamChange { idOf (clap, params::ids::reverbType), 3.0 },
                        ParamChange { idOf (clap, params::ids::swellMs), 0.25 } });
        saved = clap.saveState().value_or (std::vector<uint8_t> {});
        ASSERT_FALSE (saved.empty());
    }
    ClapPlugin reopened (QVN_CLAP_FILE);
    ASSERT_EQ (reopened.error(), "");
    ASSERT_TRUE (reopened.loadState (saved, 7));
    EXPECT_EQ (reopened.value (idOf (reopened, params::ids::reverbType)).value_or (-1.0), 3.0);
    EXPECT_NEAR (reopened.value (idOf (reopened, params::ids::swellMs)).value_or (-1.0), 0.25, 1.0e-3);
    EXPECT_EQ (reopened.saveState().value_or (std::vector<uint8_t> {}), saved);
}

// Destroyed while the swell of a state just loaded renders on its own thread: it stops cleanly.
TEST_F (ClapWithACapture, DestroyedWhileARenderRuns)
{
    for (int i = 0; i < 3; ++i)
    {
        ClapPlugin clap (QVN_CLAP_FILE);
        ASSERT_EQ (clap.error(), "");
        ASSERT_TRUE (clap.activate (rate, 1, blockSize));
        ASSERT_TRUE (clap.loadState (blobBytes()));
        auto out = silence (2, blockSize);
        clap.process (silence (2, blockSize), out, blockSize, {}, Transport { 0 });
    }
}
} // namespace
