#pragma once

#include "ParameterLayout.h"
#include "core/Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#if HAS_CLAP_JUCE_EXTENSIONS
#include <clap-juce-extensions/clap-juce-extensions.h>
#endif

#include <map>

namespace qvn
{
#if HAS_CLAP_JUCE_EXTENSIONS
// Tells the CLAP wrapper's processor from the others: the wrapper marks the one it is creating (and
// finds the base by a cast, so it must be public).
using WrapperProperties = clap_juce_extensions::clap_properties;
#else
struct WrapperProperties
{
    static constexpr bool is_clap = false;
};
#endif

// The object the host drives: buses, the host's parameters, audio blocks, saved state and the
// window. Everything but the host's side of it is the core processor's.
class PluginProcessor final : public juce::AudioProcessor, public WrapperProperties
{
public:
    PluginProcessor();
    ~PluginProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    void setNonRealtime (bool isNonRealtime) noexcept override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    // The one host program's name.
    static constexpr const char* programName = "Default";

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    // The parameters and, when one exists, the last finished capture (see core/PluginState.h).
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The host's parameters, made from the parameter table.
    juce::AudioProcessorValueTreeState& parameters() noexcept { return apvts; }
    qvn::core::Processor& core() noexcept { return processor; }
    const qvn::core::Processor& core() const noexcept { return processor; }

    // Writes a preset of the current parameters with `values` set over them (the factory presets).
    void writeFactoryPreset (const juce::File& file, const std::map<juce::String, float>& values);

private:
    static qvn::params::RawValues rawValuesOf (juce::AudioProcessorValueTreeState& parameters);
    // Whether the host is shown values with their units (CLAP has no unit field).
    qvn::params::ValueTexts valueTexts() const noexcept;

    juce::AudioProcessorValueTreeState apvts;
    qvn::core::Processor processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
} // namespace qvn
