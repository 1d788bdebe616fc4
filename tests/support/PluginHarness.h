#pragma once

#include "TimelineHarness.h"
#include "plugin/PluginProcessor.h"

namespace qvn::test
{
namespace detail
{
    struct PluginParts
    {
        qvn::PluginProcessor processor;
    };
} // namespace detail

// The plug-in as a host holds it: buses, its play-head, prepareToPlay, processBlock under the
// callback lock, and its parameters through the host's side.
class PluginHarness : public detail::PluginParts, public Timeline
{
public:
    PluginHarness (double sampleRate, int blockSize, int inputs = 2, int outputs = 2);
    ~PluginHarness() override;

    void set (const char* id, double plainValue) override;
    void processOneBlock (juce::AudioBuffer<float>& block) override;

    juce::MemoryBlock saveState();
    void restoreState (const juce::MemoryBlock& blob);
};
} // namespace qvn::test

namespace qvn::test
{
// Loads the preset in `file` into the processor's parameters as the preset bar does; false for a
// file that is not a preset.
inline bool loadPreset (const juce::File& file, qvn::PluginProcessor& processor)
{
    const auto preset = presets::readPreset (file);
    if (preset.has_value())
        processor.parameters().replaceState (presets::overCurrent (*preset, processor.parameters().copyState()));
    return preset.has_value();
}
} // namespace qvn::test
