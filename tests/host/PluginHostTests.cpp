// Loads the built plug-in binaries through JUCE's own hosting classes and checks what a host sees.
#include "support/ExpectedParameters.h"
#include "support/FakePlayHead.h"
#include "support/HostedPlugin.h"
#include "support/SpokenWords.h"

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
using qvn::test::heardSwell;
using qvn::test::hostStateOf;
using qvn::test::joinHostState;
using qvn::test::load;
using qvn::test::Loaded;
using qvn::test::pluginXml;
using qvn::test::splitHostState;
using qvn::test::Vst3State;

Loaded loadVst3()
{
    return qvn::test::loadVst3 (QVN_VST3_BUNDLE);
}

Loaded loadLv2()
{
    return qvn::test::loadLv2 (QVN_LV2_FOLDER, QVN_LV2_URI);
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
        const auto match = std::find_if (parameters.begin(), parameters.end(),
                                         [&] (auto* p) { return p->getName (100).toStdString() == row.name; });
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
        EXPECT_EQ (instance.getProgramName (0), "Default");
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
    const auto writable =
        text.fromFirstOccurrenceOf ("patch:writable", false, false).upToFirstOccurrenceOf (";", false, false);

    juce::StringArray declared;
    declared.addTokens (writable.removeCharacters (" \t\r\n"), ",", "");
    declared.removeEmptyStrings();

    juce::StringArray expected;
    for (const auto& row : qvn::test::expectedParameters())
        expected.add ("plug:" + juce::String (row.id));

    EXPECT_EQ (declared, expected);
}

// --- A saved project with a capture, through the VST3 host's own state ---------------------------

// A project saved at 44.1 kHz with a captured word is opened in a 48 kHz session: the capture
// comes back through the host's own state, is rendered again, and the swell plays at the same
// place on the timeline.
TEST (PluginHost, Vst3ProjectWithACaptureReopensAtAnotherRate)
{
    const auto word = qvn::test::spokenWord ("capture", 44100.0);
    ASSERT_GT (word.getNumSamples(), 0);
    juce::AudioBuffer<float> captured (2, (int) (0.3 * 44100) + word.getNumSamples() + 22050);
    captured.clear();
    for (int ch = 0; ch < 2; ++ch)
        captured.copyFrom (ch, (int) (0.3 * 44100), word, 0, 0, word.getNumSamples());
    const double captureStart = 10.0; // seconds into the song
    const double wordAt = captureStart + 0.3 + qvn::test::trueOnset (word) / 44100.0;

    qvn::test::FakePlayHead playHead;

    auto saving = loadVst3();
    ASSERT_NE (saving.instance, nullptr);
    saving.instance->setPlayHead (&playHead);
    saving.instance->prepareToPlay (44100.0, 512);
    {
        auto state = splitHostState (hostStateOf (*saving.instance));
        auto xml = pluginXml (state);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getChildByName ("CAPTURE"), nullptr);
        qvn::test::appendCapture (*xml, captured, 44100.0, (std::int64_t) (captureStart * 44100.0));
        const auto withCapture = joinHostState (state, *xml);
        saving.instance->setStateInformation (withCapture.getData(), (int) withCapture.getSize());
    }
    const auto heardAt44 = heardSwell (*saving.instance, playHead, 44100.0, wordAt - 3.0, wordAt + 0.5);
    const auto project = hostStateOf (*saving.instance);
    saving.instance->releaseResources();

    // The project as the host saved it carries the capture, in the plug-in's own words.
    const auto savedXml = pluginXml (splitHostState (project));
    ASSERT_NE (savedXml, nullptr);
    const auto* savedCapture = savedXml->getChildByName ("CAPTURE");
    ASSERT_NE (savedCapture, nullptr);
    EXPECT_EQ (savedCapture->getIntAttribute ("length"), captured.getNumSamples());
    EXPECT_EQ (savedCapture->getStringAttribute ("sr"), "44100.0");

    auto opening = loadVst3();
    ASSERT_NE (opening.instance, nullptr);
    opening.instance->setPlayHead (&playHead);
    opening.instance->prepareToPlay (48000.0, 512);
    opening.instance->setStateInformation (project.getData(), (int) project.getSize());
    const auto heardAt48 = heardSwell (*opening.instance, playHead, 48000.0, wordAt - 3.0, wordAt + 0.5);

    // The swell ends just before the word (no gap by default) and lasts its default 1.5 s (its
    // first ms fade in from below the threshold), at both rates; the detector's 5 ms steps allow a
    // few ms between them.
    EXPECT_NEAR (heardAt44.getEnd(), wordAt, 0.1);
    EXPECT_LE (heardAt44.getEnd(), wordAt + 0.01);
    EXPECT_NEAR (heardAt48.getEnd(), heardAt44.getEnd(), 0.006);
    EXPECT_NEAR (heardAt48.getStart(), heardAt44.getStart(), 0.006);
    EXPECT_NEAR (heardAt48.getLength(), 1.5, 0.02);

    const auto reopened = pluginXml (splitHostState (hostStateOf (*opening.instance)));
    ASSERT_NE (reopened, nullptr);
    EXPECT_EQ (reopened->getChildByName ("CAPTURE")->getIntAttribute ("length"),
               (int) std::floor (captured.getNumSamples() * 48000.0 / 44100.0));
    opening.instance->releaseResources();
}
} // namespace
