#include "PluginProcessor.h"

// The plug-in wrappers' entry point: one processor per plug-in instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new qvn::PluginProcessor();
}
