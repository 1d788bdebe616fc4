/*
 * Brings the processor up as a host would, layout first and prepareToPlay last, then passes
 * parameters, blocks and state through its AudioProcessor interface until the destructor releases
 * it.
 */
#include "PluginHarness.h"

namespace qvn::test
{
// Timeline's constructor is given the processor's engine, so PluginParts must stay the first base:
// bases are built in declaration order.
PluginHarness::PluginHarness (double rate, int size, int numInputs, int numOutputs)
    : Timeline (processor.core().engine(), rate, size, numInputs, numOutputs)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numInputs));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numOutputs));
    processor.setBusesLayout (layout);
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (rate, size);
    engine.setClock (&ManualClock::read);
    processor.prepareToPlay (rate, size);
}

PluginHarness::~PluginHarness()
{
    processor.releaseResources();
}

void PluginHarness::set (const char* id, double plainValue)
{
    auto* parameter = processor.parameters().getParameter (id);
    // The host's side takes values from 0 to 1, so the plain value is first mapped through the
    // parameter's own range. `id` must name an existing parameter.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) plainValue));
}

void PluginHarness::processOneBlock (juce::AudioBuffer<float>& block)
{
    juce::MidiBuffer midi;
    const juce::ScopedLock lock (processor.getCallbackLock());
    processor.processBlock (block, midi);
}

juce::MemoryBlock PluginHarness::saveState()
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

void PluginHarness::restoreState (const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}
} // namespace qvn::test
