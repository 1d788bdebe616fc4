/*
 * Compares the processor's host parameters with two references: a separately written list of
 * expected rows, and the core's own parameter table. The first tests fix identity, order, ranges
 * and the shape of the state tree. The later ones send values through the host parameters and
 * check that the core, the table's legalValue and the stored raw values agree on the result.
 */
#include "core/Settings.h"
#include "plugin/PluginProcessor.h"
#include "support/ExpectedParameters.h"

#include <gtest/gtest.h>

namespace
{
using qvn::test::ExpectedParameter;

TEST (ParameterTable, ProcessorExposesTheTwentyParametersInOrder)
{
    qvn::PluginProcessor processor;
    const auto& parameters = processor.getParameters();
    const auto& expected = qvn::test::expectedParameters();
    // Asserted because the loop indexes parameters by the expected list's size.
    ASSERT_EQ ((size_t) parameters.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& row = expected[i];
        SCOPED_TRACE ("parameter " + std::to_string (i + 1) + " " + row.id);

        // Order is part of the check: row i has to describe the host's parameter i, so a reordered
        // list fails even when every parameter is present.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID().toStdString(), row.id);
        EXPECT_EQ (ranged->getVersionHint(), 1);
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
        // getDefaultValue gives the 0..1 form and is converted back, while the raw value on the
        // next line is already in plain units. The tolerance grows with the default: 1e-6 up to a
        // magnitude of 1, then 2e-6 for a default of 2.
        EXPECT_NEAR (range.convertFrom0to1 (ranged->getDefaultValue()), row.defaultValue, tolerance);
        EXPECT_NEAR (processor.parameters().getRawParameterValue (row.id)->load(), row.defaultValue, tolerance);

        // The range alone cannot tell a toggle from a two-way choice, so the concrete parameter
        // class is checked too.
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
                EXPECT_EQ (choices, row.choices);
                break;
            }
        }
    }
}

TEST (ParameterTable, TreeHoldsOneChildPerParameter)
{
    qvn::PluginProcessor processor;
    const auto state = processor.parameters().copyState();
    EXPECT_EQ (state.getType().toString(), "PARAMETERS");
    // The count together with the lookup of each id rules out extra children as well as absent
    // ones.
    ASSERT_EQ ((size_t) state.getNumChildren(), qvn::test::expectedParameters().size());

    for (const auto& row : qvn::test::expectedParameters())
        EXPECT_TRUE (state.getChildWithProperty ("id", juce::String (row.id)).isValid()) << row.id;
}

// The core reads the host's parameters through one array of raw values; a swapped pair there would
// silently cross-wire two controls on the audio thread.
TEST (ParameterTable, TheCoreReadsEachHostParameterAsItself)
{
    qvn::PluginProcessor processor;
    qvn::params::ParameterValues expected;
    // The fraction of the range taken by a continuous parameter: 0.1 for the first row, 0.14 for
    // the second and so on. It also advances on toggles and choices, and stays below 1 for the
    // first 23 rows.
    float step = 0.1f;
    for (const auto& row : qvn::params::table)
    {
        // A value of its own for every parameter, away from its default.
        const float value = row.kind == qvn::params::Kind::continuous
                                ? row.minimum + (row.maximum - row.minimum) * step
                                : (row.defaultValue > row.minimum ? row.minimum : row.maximum);
        step += 0.04f;
        auto* parameter = processor.parameters().getParameter (row.id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        // Read back after the parameter has snapped the value, so the comparison uses what is
        // stored and not what was requested.
        expected.set (row.id, processor.parameters().getRawParameterValue (row.id)->load());
    }
    // 120.0 is the tempo the core reports before its first block; another figure here could make
    // tempo-dependent settings differ.
    EXPECT_TRUE (processor.core().currentSettings() == qvn::params::swellSettings (expected.raw(), 120.0));
}

// The table's idea of a legal value is the host parameter's own: presets and projects read without
// a host parameter at hand hold what the parameter would.
TEST (ParameterTable, LegalValuesAreWhatTheHostsParametersHold)
{
    qvn::PluginProcessor processor;
    for (const auto& row : qvn::params::table)
    {
        const auto* parameter = processor.parameters().getParameter (row.id);
        const double span = row.maximum - row.minimum;
        // One value below the range, both ends, points inside that may fall between steps, and one
        // far above. For decaySec, whose minimum is 0.1, the first is -0.9 and has to come out as
        // 0.1.
        for (const double value :
             { (double) row.minimum - 1.0, (double) row.minimum, row.minimum + 0.37 * span,
               row.minimum + 0.5 * span + 0.001, row.maximum - 0.01, (double) row.maximum, row.maximum + 1.0e6 })
        {
            const auto clamped = (float) juce::jlimit ((double) row.minimum, (double) row.maximum, value);
            // The equality is exact, so legalValue has to reproduce the float rounding of the trip
            // through the 0..1 form, not merely land on the nearest step.
            EXPECT_EQ (qvn::params::legalValue (row, value),
                       parameter->convertFrom0to1 (parameter->convertTo0to1 (clamped)))
                << row.id << " at " << value;
        }
    }
    // The loop above only converts values and sets none, so the processor still holds its defaults
    // here. The comparison covers types, properties and the order of children.
    EXPECT_TRUE (qvn::params::defaultTree().isEquivalentTo (processor.parameters().copyState()))
        << "the default tree is laid out as the host's";
}

// Both numbers are in the parameter's plain units, not the 0..1 form.
struct SnapCase
{
    const char* id;
    float requested;
    float expected;
};

// What a host or a knob can actually set: values land on the parameter's grid and inside its range.
TEST (ParameterTable, HostValuesSnapToTheGridAndRange)
{
    // -3.26 dB goes to the nearest tenth, -3.3, and -12.6 ms to the whole number -13. 1000 Hz is
    // raised to the high cut's minimum of 2000, and 700 Hz lowered to the low cut's maximum of
    // 500. A choice index already on the grid stays put.
    const std::vector<SnapCase> cases {
        { "decaySec", 2.344f, 2.34f },     { "decaySec", 0.05f, 0.1f },    { "swellGainDb", -3.26f, -3.3f },
        { "swellGainDb", 11.97f, 12.0f },  { "swellMs", 800.4f, 800.0f },  { "gapMs", -12.6f, -13.0f },
        { "highCutHz", 1000.0f, 2000.0f }, { "lowCutHz", 700.0f, 500.0f }, { "reverbType", 4.0f, 4.0f },
    };

    qvn::PluginProcessor processor;
    for (const auto& c : cases)
    {
        auto* parameter = processor.parameters().getParameter (c.id);
        ASSERT_NE (parameter, nullptr) << c.id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (c.requested));
        EXPECT_NEAR (processor.parameters().getRawParameterValue (c.id)->load(), c.expected, 1e-4f)
            << c.id << " set to " << c.requested;
    }
}
} // namespace
