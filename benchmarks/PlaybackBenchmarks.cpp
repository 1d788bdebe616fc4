// The audio thread while the swell plays: processBlock per sample against the bare loop it must
// at least do, out += swell * gain, over the same block.
#include "PlayingPlayHead.h"
#include "Projects.h"
#include "core/Parameters.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int swellSamples = 10 * 48000;

void fillSwell (juce::AudioBuffer<float>& swell)
{
    juce::Random random (3);
    for (int ch = 0; ch < swell.getNumChannels(); ++ch)
        for (int i = 0; i < swellSamples; ++i)
            swell.setSample (ch, i, random.nextFloat() - 0.5f);
}

void BM_BareSwellMix (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    juce::AudioBuffer<float> swell (2, swellSamples), block (2, blockSize);
    fillSwell (swell);
    block.clear();
    const float gain = 0.7f;
    int read = 0;
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            float* out = block.getWritePointer (ch);
            const float* in = swell.getReadPointer (ch, read);
            for (int i = 0; i < blockSize; ++i)
                out[i] += in[i] * gain;
        }
        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::ClobberMemory();
        read = (read + blockSize) % (swellSamples - blockSize);
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_BareSwellMix)->Arg (128)->Arg (512);

// A 10 s swell (a 10 s decay, so the reverb lasts that long) rendered from a restored project; the
// play-head loops over its window.
void BM_ProcessBlockPlayingSwell (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    qvn::PluginProcessor processor;
    qvn::bench::PlayingPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto project =
        qvn::bench::projectWith (qvn::bench::noiseTake (2, 3 * (int) sampleRate, (int) sampleRate, 0.3f, 3), sampleRate,
                                 20 * (std::int64_t) sampleRate,
                                 { { qvn::params::ids::swellMs, 10000.0f }, { qvn::params::ids::decaySec, 10.0f } });
    processor.setStateInformation (project.getData(), (int) project.getSize());
    if (! qvn::bench::blocksUntilSwell (processor, blockSize))
    {
        state.SkipWithError ("no swell was rendered");
        return;
    }
    const auto placement = processor.core().status().swellPlacement();
    const std::int64_t windowStart = placement.start;
    const std::int64_t windowLength = placement.end - placement.start;
    state.counters["swell_s"] = (double) windowLength / sampleRate;
    playHead.position = windowStart;

    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        processor.processBlock (block, midi);
        playHead.position += blockSize;
        if (playHead.position + blockSize > windowStart + windowLength)
            playHead.position = windowStart;
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_ProcessBlockPlayingSwell)->Arg (128)->Arg (512);
} // namespace
