#include "PluginEditor.h"
#include "core/PluginProcessor.h"

// The processor's window lives in the editor library: the processor asks it for one here.
juce::AudioProcessorEditor* QuorvaneAudioProcessor::createEditor()
{
    return new QuorvaneAudioProcessorEditor (*this);
}
