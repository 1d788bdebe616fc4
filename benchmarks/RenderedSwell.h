#pragma once

#include "core/PluginProcessor.h"

#include <chrono>
#include <thread>

namespace qvn::bench
{
// Runs silent blocks (as a host would, with the rebuild thread rendering meanwhile) until the
// engine publishes a swell, for at most about 4 s; true when it did.
inline bool blocksUntilSwell (QuorvaneAudioProcessor& processor, int blockSize)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < 20000 && processor.engine.swellLength.load() == 0; ++i)
    {
        block.clear();
        processor.processBlock (block, midi);
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    return processor.engine.swellLength.load() > 0;
}
} // namespace qvn::bench
