// Loads the built plug-in binaries through JUCE's own hosting classes and checks what a host sees.
#include "support/ExpectedParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#ifndef QVN_VST3_BUNDLE
 #error "QVN_VST3_BUNDLE must name the built VST3 bundle"
#endif
#ifndef QVN_LV2_FOLDER
 #error "QVN_LV2_FOLDER must name the folder that holds the built LV2 bundle"
#endif
#ifndef QVN_LV2_URI
 #error "QVN_LV2_URI must give the plug-in's LV2 URI"
#endif

namespace
{
using Set = juce::AudioChannelSet;

struct Loaded
{
    std::unique_ptr<juce::AudioPluginFormat> format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

Loaded load (std::unique_ptr<juce::AudioPluginFormat> format, const juce::String& fileOrIdentifier)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format->findAllTypesForFile (types, fileOrIdentifier);
    if (types.size() != 1)
        ADD_FAILURE() << "expected one plug-in in " << fileOrIdentifier << ", found " << types.size();
    if (types.isEmpty())
        return { std::move (format), nullptr };

    EXPECT_EQ (types[0]->name, "Quorvane");
    EXPECT_EQ (types[0]->manufacturerName, "ZELVORN");
    EXPECT_FALSE (types[0]->isInstrument);

    juce::String error;
    auto instance = format->createInstanceFromDescription (*types[0], 48000.0, 512, error);
    EXPECT_NE (instance, nullptr) << error;
    return { std::move (format), std::move (instance) };
}

Loaded loadVst3()
{
    return load (std::make_unique<juce::VST3PluginFormat>(), QVN_VST3_BUNDLE);
}

Loaded loadLv2()
{
    auto format = std::make_unique<juce::LV2PluginFormat>();
    const auto found = format->searchPathsForPlugins (juce::FileSearchPath (QVN_LV2_FOLDER), true, false);
    EXPECT_TRUE (found.contains (QVN_LV2_URI)) << found.joinIntoString (", ");
    return load (std::move (format), QVN_LV2_URI);
}

// The host's controls, without the bypass switch that some wrappers add.
std::vector<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& instance)
{
    std::vector<juce::AudioProcessorParameter*> result;
    for (auto* parameter : instance.getParameters())
        if (parameter != instance.getBypassParameter())
            result.push_back (parameter);

    EXPECT_LE ((size_t) instance.getParameters().size(), result.size() + 1);
    return result;
}

// VST3 carries JUCE's normalised (skewed) values, and keeps the declared order.
void checkVst3Parameters (juce::AudioPluginInstance& instance)
{
    const auto& expected = qvn::test::expectedParameters();
    const auto parameters = ownParameters (instance);
    ASSERT_EQ (parameters.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& row = expected[i];
        SCOPED_TRACE (row.id);
        const juce::NormalisableRange<float> range (row.minimum, row.maximum, row.step, row.skew);
        EXPECT_EQ (parameters[i]->getName (100).toStdString(), row.name);
        EXPECT_NEAR (parameters[i]->getDefaultValue(), range.convertTo0to1 (row.defaultValue), 1e-4f);
        EXPECT_NEAR (parameters[i]->getValue(), range.convertTo0to1 (row.defaultValue), 1e-4f);
    }
}

// LV2 declares plain ranges; JUCE's LV2 host maps them linearly onto 0..1 and lists the
// controls sorted by URI, so here they are matched by name (the declared order is checked
// in the plug-in's own description, below).
void checkLv2Parameters (juce::AudioPluginInstance& instance)
{
    const auto parameters = ownParameters (instance);
    ASSERT_EQ (parameters.size(), qvn::test::expectedParameters().size());

    for (const auto& row : qvn::test::expectedParameters())
    {
        SCOPED_TRACE (row.id);
        const auto match = std::find_if (parameters.begin(), parameters.end(), [&] (auto* p)
                                         { return p->getName (100).toStdString() == row.name; });
        ASSERT_NE (match, parameters.end());
        const float linear = (row.defaultValue - row.minimum) / (row.maximum - row.minimum);
        EXPECT_NEAR ((*match)->getDefaultValue(), linear, 1e-4f);
        EXPECT_NEAR ((*match)->getValue(), linear, 1e-4f);
    }
}

void checkContract (juce::AudioPluginInstance& instance, int expectedPrograms)
{
    ASSERT_EQ (instance.getNumPrograms(), expectedPrograms);
    if (expectedPrograms > 0)
    {
        EXPECT_EQ (instance.getProgramName (0), juce::String());
    }
    EXPECT_FALSE (instance.acceptsMidi());
    EXPECT_FALSE (instance.producesMidi());
    EXPECT_EQ (instance.getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance.getTotalNumOutputChannels(), 2);

    instance.prepareToPlay (48000.0, 512);
    EXPECT_EQ (instance.getLatencySamples(), 0);
    EXPECT_EQ (instance.getTailLengthSeconds(), 0.0);

    // A block of noise goes through unchanged and finite.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
    const juce::AudioBuffer<float> input (buffer);

    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i));

    instance.releaseResources();
}

TEST (PluginHost, Vst3ShowsParametersProgramsAndLatency)
{
    auto loaded = loadVst3();
    ASSERT_NE (loaded.instance, nullptr);
    checkVst3Parameters (*loaded.instance);
    // JUCE's VST3 wrapper publishes a program list only for more than one program.
    checkContract (*loaded.instance, 0);
}

TEST (PluginHost, Vst3AcceptsTheSupportedLayoutsOnly)
{
    auto loaded = loadVst3();
    ASSERT_NE (loaded.instance, nullptr);

    const std::vector<std::tuple<const char*, Set, Set, bool>> cases {
        { "stereo -> stereo", Set::stereo(), Set::stereo(), true },
        { "mono -> mono", Set::mono(), Set::mono(), true },
        { "mono -> stereo", Set::mono(), Set::stereo(), true },
        { "stereo -> mono", Set::stereo(), Set::mono(), false },
        { "stereo -> quad", Set::stereo(), Set::quadraphonic(), false },
    };

    for (const auto& [description, input, output, accepted] : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (output);
        EXPECT_EQ (loaded.instance->checkBusesLayoutSupported (layout), accepted) << description;
    }
}

TEST (PluginHost, Lv2ShowsParametersProgramsAndLatency)
{
    auto loaded = loadLv2();
    ASSERT_NE (loaded.instance, nullptr);
    checkLv2Parameters (*loaded.instance);
    checkContract (*loaded.instance, 1);
}

TEST (PluginHost, Lv2DeclaresParametersInTableOrder)
{
    const auto description = juce::File (QVN_LV2_FOLDER).getChildFile ("Quorvane.lv2").getChildFile ("dsp.ttl");
    const auto text = description.loadFileAsString();
    const auto writable = text.fromFirstOccurrenceOf ("patch:writable", false, false).upToFirstOccurrenceOf (";", false, false);

    juce::StringArray declared;
    declared.addTokens (writable.removeCharacters (" \t\r\n"), ",", "");
    declared.removeEmptyStrings();

    juce::StringArray expected;
    for (const auto& row : qvn::test::expectedParameters())
        expected.add ("plug:" + juce::String (row.id));

    EXPECT_EQ (declared, expected);
}
} // namespace
