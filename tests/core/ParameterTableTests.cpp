/*
 * Holds the processor's parameters against a table of expected rows, then checks the ways other
 * code reaches them. The first test compares each parameter with its row by position, the second
 * looks for its child in the state tree, and the third compares the processor's raw-value pointers
 * with those the tree gives out for the same ids. The last sends values in as a host would and
 * reads back what was stored. Each test builds its own processor, so no values carry over.
 */
#include "core/PluginProcessor.h"
#include "support/ExpectedParameters.h"

#include <gtest/gtest.h>

namespace
{
using qvn::test::ExpectedParameter;

TEST (ParameterTable, ProcessorExposesTheTwentyParametersInOrder)
{
    QuorvaneAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    const auto& expected = qvn::test::expectedParameters();
    // The loop indexes the processor's list by the table's length, so a difference in size has to
    // end the test here.
    ASSERT_EQ ((size_t) parameters.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& row = expected[i];
        SCOPED_TRACE ("parameter " + std::to_string (i + 1) + " " + row.id);

        // Range, default conversion and version hint are read through this type; a parameter of
        // another kind ends the test before the null pointer is used.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID().toStdString(), row.id);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        // The 100 is the longest name asked for, ample room so that the name is not cut short
        // before it is compared.
        EXPECT_EQ (ranged->getName (100).toStdString(), row.name);
        EXPECT_EQ (ranged->getLabel().toStdString(), row.label);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.minimum);
        EXPECT_FLOAT_EQ (range.end, row.maximum);
        EXPECT_FLOAT_EQ (range.interval, row.step);
        EXPECT_FLOAT_EQ (range.skew, row.skew);
        EXPECT_FALSE (range.symmetricSkew);
        // The default travels through the normalised 0..1 form, so allow float rounding.
        const float tolerance = 1e-6f * std::max (1.0f, std::abs (row.defaultValue));
        EXPECT_NEAR (range.convertFrom0to1 (ranged->getDefaultValue()), row.defaultValue, tolerance);
        EXPECT_NEAR (processor.apvts.getRawParameterValue (row.id)->load(), row.defaultValue, tolerance);

        // The range checks above cannot tell the kinds apart, because toggles and choices have
        // numeric ranges too; the concrete class can.
        switch (row.kind)
        {
            case ExpectedParameter::Kind::continuous:
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (ranged), nullptr);
                break;
            case ExpectedParameter::Kind::toggle:
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (ranged), nullptr);
                break;
            case ExpectedParameter::Kind::choice:
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged);
                ASSERT_NE (choice, nullptr);
                std::vector<std::string> choices;
                for (const auto& c : choice->choices)
                    choices.push_back (c.toStdString());
                // Order counts as well as wording, since a choice is stored as its index: two
                // swapped entries would change what a saved value means.
                EXPECT_EQ (choices, row.choices);
                break;
            }
        }
    }
}

TEST (ParameterTable, TreeHoldsOneChildPerParameter)
{
    QuorvaneAudioProcessor processor;
    const auto state = processor.apvts.copyState();
    EXPECT_EQ (state.getType().toString(), "PARAMETERS");
    // The count and the lookup by id work together: the lookup finds a missing parameter, and the
    // count an additional one.
    ASSERT_EQ (state.getNumChildren(), 20);

    for (const auto& row : qvn::test::expectedParameters())
        EXPECT_TRUE (state.getChildWithProperty ("id", juce::String (row.id)).isValid()) << row.id;
}

// Each raw-value member must be bound to the parameter it is named after; a swapped pair
// would silently cross-wire two controls on the audio thread.
TEST (ParameterTable, RawValueMembersPointAtTheirOwnParameters)
{
    QuorvaneAudioProcessor processor;
    using Member = std::atomic<float>* const QuorvaneAudioProcessor::*;
    // Pairs each pointer member with the id it must serve. A member added to the processor is
    // checked only once it has a row here.
    const std::vector<std::pair<Member, const char*>> members {
        { &QuorvaneAudioProcessor::sensitivity, "sensitivity" },
        { &QuorvaneAudioProcessor::reverbType, "reverbType" },
        { &QuorvaneAudioProcessor::preDelayMs, "preDelayMs" },
        { &QuorvaneAudioProcessor::decaySec, "decaySec" },
        { &QuorvaneAudioProcessor::reverbTone, "reverbTone" },
        { &QuorvaneAudioProcessor::srcMs, "srcMs" },
        { &QuorvaneAudioProcessor::lowCutOn, "lowCutOn" },
        { &QuorvaneAudioProcessor::lowCutHz, "lowCutHz" },
        { &QuorvaneAudioProcessor::lowCutSlope, "lowCutSlope" },
        { &QuorvaneAudioProcessor::highCutOn, "highCutOn" },
        { &QuorvaneAudioProcessor::highCutHz, "highCutHz" },
        { &QuorvaneAudioProcessor::highCutSlope, "highCutSlope" },
        { &QuorvaneAudioProcessor::gapMs, "gapMs" },
        { &QuorvaneAudioProcessor::fadeShape, "fadeShape" },
        { &QuorvaneAudioProcessor::offsetMs, "offsetMs" },
        { &QuorvaneAudioProcessor::mode, "mode" },
        { &QuorvaneAudioProcessor::swellGainDb, "swellGainDb" },
        { &QuorvaneAudioProcessor::swellSync, "swellSync" },
        { &QuorvaneAudioProcessor::swellNote, "swellNote" },
        { &QuorvaneAudioProcessor::swellMs, "swellMs" },
    };

    for (const auto& [member, id] : members)
    {
        ASSERT_NE (processor.*member, nullptr) << id;
        // Compares addresses, not values: two parameters that happen to hold the same number would
        // hide a swapped pair.
        EXPECT_EQ (processor.*member, processor.apvts.getRawParameterValue (id)) << id;
    }
}

struct SnapCase
{
    const char* id;
    float requested;
    // The plain value after snapping, in the parameter's own unit.
    float expected;
};

// What a host or a knob can actually set: values land on the parameter's grid and inside its range.
TEST (ParameterTable, HostValuesSnapToTheGridAndRange)
{
    // The rows cover rounding and both limits. 2.344 goes to 2.34 and -12.6 to -13, so rounding is
    // to the nearest step and not towards zero. 0.05 and 1000 are raised to the minimum, 700 is
    // lowered to the maximum, and choice index 4 stays as it is.
    const std::vector<SnapCase> cases {
        { "decaySec", 2.344f, 2.34f },     { "decaySec", 0.05f, 0.1f },    { "swellGainDb", -3.26f, -3.3f },
        { "swellGainDb", 11.97f, 12.0f },  { "swellMs", 800.4f, 800.0f },  { "gapMs", -12.6f, -13.0f },
        { "highCutHz", 1000.0f, 2000.0f }, { "lowCutHz", 700.0f, 500.0f }, { "reverbType", 4.0f, 4.0f },
    };

    QuorvaneAudioProcessor processor;
    for (const auto& c : cases)
    {
        auto* parameter = processor.apvts.getParameter (c.id);
        ASSERT_NE (parameter, nullptr) << c.id;
        // Hosts speak in 0..1, so the request is converted first and then sent the way a host
        // change arrives. The result is read from the raw value, the same atomic the processor's
        // members point at.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (c.requested));
        EXPECT_NEAR (processor.apvts.getRawParameterValue (c.id)->load(), c.expected, 1e-4f)
            << c.id << " set to " << c.requested;
    }
}
} // namespace
