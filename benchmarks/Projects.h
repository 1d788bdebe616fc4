#pragma once

#include "core/PluginState.h"
#include "plugin/PluginProcessor.h"

#include <chrono>
#include <initializer_list>
#include <thread>
#include <utility>

// Projects the benchmarks open: a take of noise saved with the default parameters, and the blocks
// a host runs until its swell is rendered.
namespace qvn::bench
{
// `length` samples of noise at `level` (peak to peak) after `silentSamples` of silence.
inline juce::AudioBuffer<float> noiseTake (int channels, int length, int silentSamples, float level, int seed)
{
    juce::AudioBuffer<float> take (channels, length);
    juce::Random random (seed);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            take.setSample (ch, i, i < silentSamples ? 0.0f : level * (random.nextFloat() - 0.5f));
    return take;
}

// A saved project holding `take`, recorded at `rate` from `startTL`, with the parameters at their
// defaults but for `values` (plain values by parameter id).
inline juce::MemoryBlock projectWith (const juce::AudioBuffer<float>& take, double rate, std::int64_t startTL,
                                      std::initializer_list<std::pair<const char*, float>> values = {})
{
    qvn::PluginProcessor source;
    for (const auto& [id, value] : values)
    {
        auto* parameter = source.parameters().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    auto xml = source.parameters().copyState().createXml();
    qvn::state::appendCapture (*xml, take, take.getNumSamples(), rate, startTL);
    juce::MemoryBlock blob;
    qvn::state::writeBlob (*xml, blob);
    return blob;
}

// Runs silent blocks (as a host would, with the rebuild thread rendering meanwhile) until the
// engine publishes a swell, for at most about 4 s; true when it did.
inline bool blocksUntilSwell (qvn::PluginProcessor& processor, int blockSize)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < 20000 && ! processor.core().status().hasSwell(); ++i)
    {
        block.clear();
        processor.processBlock (block, midi);
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    return processor.core().status().hasSwell();
}
} // namespace qvn::bench
