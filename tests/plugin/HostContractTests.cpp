/*
 * Pins down what a host sees when it queries the processor from outside: which bus layouts it
 * takes, its default buses, identity flags, programs, tempo defaults, latency and editor. Each
 * test constructs its own processor, so nothing set in one carries into another. No audio is
 * processed here; the deepest any test goes is a prepare and release cycle.
 */
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

struct LayoutCase
{
    const char* description;
    Set input;
    Set output;
    bool accepted;
};

TEST (HostContract, BusLayoutsAcceptedAndRejected)
{
    // Accepted are equal mono or stereo pairs, plus mono widened to stereo. Narrowing stereo to
    // mono, a disabled bus on either side and anything wider than stereo are refused.
    const std::vector<LayoutCase> cases {
        { "stereo -> stereo", Set::stereo(), Set::stereo(), true },
        { "mono -> mono", Set::mono(), Set::mono(), true },
        { "mono -> stereo", Set::mono(), Set::stereo(), true },
        { "stereo -> mono", Set::stereo(), Set::mono(), false },
        { "none -> stereo", Set::disabled(), Set::stereo(), false },
        { "none -> mono", Set::disabled(), Set::mono(), false },
        { "stereo -> none", Set::stereo(), Set::disabled(), false },
        { "LCR -> LCR", Set::createLCR(), Set::createLCR(), false },
        { "stereo -> quad", Set::stereo(), Set::quadraphonic(), false },
        { "mono -> 5.1", Set::mono(), Set::create5point1(), false },
        { "quad -> stereo", Set::quadraphonic(), Set::stereo(), false },
    };

    qvn::PluginProcessor processor;
    for (const auto& c : cases)
    {
        // The check asks about a layout without applying it, so one processor can serve every row.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted) << c.description;
    }
}

TEST (HostContract, DefaultBusesAreOneStereoInputAndOutput)
{
    qvn::PluginProcessor processor;
    // The counts are asserted because the lines below dereference bus 0 in each direction.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());
}

TEST (HostContract, IdentityMidiTailAndPrograms)
{
    qvn::PluginProcessor processor;
    EXPECT_EQ (processor.getName(), "Quorvane");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    // Both requests have to be ignored: the single program keeps its name, and index 3 lies
    // outside the one program there is.
    processor.changeProgramName (0, "Renamed");
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST (HostContract, HostTempoDefaultsBeforeTheFirstBlock)
{
    qvn::PluginProcessor processor;
    const auto tempo = processor.core().hostTempo();
    EXPECT_EQ (tempo.bpm, 120.0);
    EXPECT_EQ (tempo.numerator, 4);
    EXPECT_EQ (tempo.denominator, 4);
}

TEST (HostContract, LatencyStaysZeroThroughPrepareAndOfflineSwitches)
{
    // From the second step on, the sample rate and the offline flag both differ from the step
    // before, so latency tied to either would show.
    qvn::PluginProcessor processor;
    const std::vector<std::pair<double, bool>> steps {
        { 44100.0, false },
        { 48000.0, true },
        { 96000.0, false },
        { 48000.0, true },
    };

    for (const auto& [rate, offline] : steps)
    {
        processor.setNonRealtime (offline);
        // Latency is read before and after the prepare, since either the mode switch or the new
        // rate could report one.
        EXPECT_EQ (processor.getLatencySamples(), 0);
        EXPECT_EQ (processor.isNonRealtime(), offline);
        processor.prepareToPlay (rate, 512);
        EXPECT_EQ (processor.getLatencySamples(), 0) << rate;
        processor.releaseResources();
    }
}

TEST (HostContract, EditorOpensAndCloses)
{
    qvn::PluginProcessor processor;
    // The second round opens an editor after the first was destroyed at the end of the loop body.
    for (int i = 0; i < 2; ++i)
    {
        // The caller owns what createEditor returns.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (editor, nullptr);
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);
    }
}
} // namespace
