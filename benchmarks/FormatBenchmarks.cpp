// One audio block of the built plug-in as a host runs it, playing a swell: the CLAP through the
// CLAP ABI (tests/support/ClapHost) against the VST3 through JUCE's VST3 host, for the same
// project, block size and stretch of timeline.
#include "PlayingPlayHead.h"
#include "Projects.h"
#include "core/Parameters.h"
#include "support/ClapHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr std::int64_t takeAt = 20 * 48000;

// A project with a 3 s take whose 10 s swell begins well inside the timeline.
juce::MemoryBlock swellProject()
{
    return qvn::bench::projectWith (qvn::bench::noiseTake (2, 3 * (int) sampleRate, (int) sampleRate, 0.3f, 3),
                                    sampleRate, takeAt,
                                    { { qvn::params::ids::swellMs, 10000.0f }, { qvn::params::ids::decaySec, 10.0f } });
}

// The 8 s before the take's noise: inside the swell.
constexpr std::int64_t windowStart = takeAt + 48000 - 9 * 48000;
constexpr std::int64_t windowLength = 8 * 48000;

bool audible (const float* samples, int n)
{
    return std::any_of (samples, samples + n, [] (float v) { return v != 0.0f; });
}

void BM_ClapBlockPlayingSwell (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    qvn::test::ClapPlugin clap (QVN_CLAP_FILE);
    const auto project = swellProject();
    const auto* bytes = static_cast<const uint8_t*> (project.getData());
    if (! clap.error().empty() || ! clap.activate (sampleRate, 1, (uint32_t) blockSize)
        || ! clap.loadState ({ bytes, bytes + project.getSize() }))
    {
        state.SkipWithError ("the CLAP did not load");
        return;
    }
    std::vector<std::vector<float>> in (2, std::vector<float> ((size_t) blockSize)), out = in;
    std::int64_t position = windowStart;
    bool heard = false;
    // The same position twice is a block played again, which the plug-in leaves alone: it moves on.
    for (int i = 0; i < 20000 && ! heard; ++i)
    {
        clap.process (in, out, (uint32_t) blockSize, {}, qvn::test::Transport { windowStart + (i % 2) * blockSize });
        heard = audible (out[0].data(), blockSize);
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    if (! heard)
    {
        state.SkipWithError ("no swell was heard");
        return;
    }
    for (auto _ : state)
    {
        clap.process (in, out, (uint32_t) blockSize, {}, qvn::test::Transport { position });
        position += blockSize;
        if (position + blockSize > windowStart + windowLength)
            position = windowStart;
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_ClapBlockPlayingSwell)->Arg (64)->Arg (512);

void BM_Vst3BlockPlayingSwell (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, QVN_VST3_BUNDLE);
    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> vst3;
    if (types.size() == 1)
        vst3 = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (vst3 == nullptr)
    {
        state.SkipWithError ("the VST3 did not load");
        return;
    }
    qvn::bench::PlayingPlayHead playHead;
    vst3->setPlayHead (&playHead);
    vst3->prepareToPlay (sampleRate, blockSize);
    // What JUCE's VST3 host keeps: the component's state (the plug-in's blob) in Base64.
    juce::XmlElement hostState ("VST3PluginState");
    hostState.createNewChildElement ("IComponent")->addTextElement (swellProject().toBase64Encoding());
    juce::MemoryBlock hostBlob;
    juce::AudioProcessor::copyXmlToBinary (hostState, hostBlob);
    vst3->setStateInformation (hostBlob.getData(), (int) hostBlob.getSize());

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    bool heard = false;
    for (int i = 0; i < 20000 && ! heard; ++i)
    {
        playHead.position = windowStart + (i % 2) * blockSize;
        block.clear();
        vst3->processBlock (block, midi);
        heard = audible (block.getReadPointer (0), blockSize);
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    if (! heard)
    {
        state.SkipWithError ("no swell was heard");
        return;
    }
    playHead.position = windowStart;
    for (auto _ : state)
    {
        block.clear();
        vst3->processBlock (block, midi);
        playHead.position += blockSize;
        if (playHead.position + blockSize > windowStart + windowLength)
            playHead.position = windowStart;
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
    vst3->releaseResources();
}
BENCHMARK (BM_Vst3BlockPlayingSwell)->Arg (64)->Arg (512);
} // namespace
