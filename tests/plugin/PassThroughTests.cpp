/*
 * Sends one block of a known signal through the processor in each accepted channel layout and
 * compares every output sample exactly. The same function fills the input and predicts the output.
 */
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct ChannelCase
{
    const char* description;
    int inputs;
    int outputs;
};

// Adding 1 to the channel gives each its own frequency, so swapped channels differ; adding 1 to
// the index avoids a zero first sample.
float inputSample (int channel, int index)
{
    return 0.25f * std::sin (0.01f * (float) (index + 1) * (float) (channel + 1));
}

// Until a swell exists the plug-in passes its input through; output channels without an input
// of their own carry input channel 0.
TEST (PassThrough, OutputsCarryTheInputAndExtraChannelsAreCompleted)
{
    const std::vector<ChannelCase> cases {
        { "stereo -> stereo", 2, 2 },
        { "mono -> mono", 1, 1 },
        { "mono -> stereo", 1, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        qvn::PluginProcessor processor;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (c.inputs));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (c.outputs));
        ASSERT_TRUE (processor.setBusesLayout (layout));
        processor.prepareToPlay (48000.0, 64);

        // Processing is in place, so the buffer needs the larger channel count. Its 37 samples are
        // fewer than the 64 prepared for. Channels without an input start at 99, far above the
        // signal's 0.25 peak, so any left unwritten stand out.
        juce::AudioBuffer<float> buffer (std::max (c.inputs, c.outputs), 37);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, ch < c.inputs ? inputSample (ch, i) : 99.0f);

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        for (int ch = 0; ch < c.outputs; ++ch)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float expected = inputSample (ch < c.inputs ? ch : 0, i);
                ASSERT_EQ (buffer.getSample (ch, i), expected) << "channel " << ch << " sample " << i;
            }
        }
    }
}
} // namespace
