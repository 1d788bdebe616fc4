// The window's value readouts and the values typed into them: units on every number, a sign on
// bipolar controls, and typed text with or without a unit.
#include "core/ValueText.h"

#include <gtest/gtest.h>

namespace
{
namespace ids = qvn::params::ids;
using qvn::params::definitionOf;

// Builds the expected text with U+2212, the true minus sign, given as its three UTF-8 bytes; a
// readout using the ASCII hyphen would not compare equal. fromUTF8 is needed because a plain char
// literal passed to juce::String is taken as ASCII.
juce::String minus (const char* rest)
{
    return juce::String::fromUTF8 ("\xe2\x88\x92") + rest;
}

// The rows are written by hand while the values come from the definitions, so a changed range or
// default fails here just as a changed format does.
TEST (ValueText, EveryKnobReadsWithItsUnitAtItsMinimumDefaultAndMaximum)
{
    struct Case
    {
        const char* id;
        juce::String atMinimum, atDefault, atMaximum;
    };
    // Bipolar rows carry a plus only above zero, and zero itself has no sign. Kilohertz keep three
    // significant digits: 2.00, then 10.0.
    const Case cases[] = {
        { ids::sensitivity, "0 %", "50 %", "100 %" },
        { ids::swellMs, "50 ms", "1500 ms", "12000 ms" },
        { ids::preDelayMs, "0 ms", "0 ms", "200 ms" },
        { ids::decaySec, "0.10 s", "2.00 s", "10.00 s" },
        { ids::reverbTone, minus ("100 %"), "0 %", "+100 %" },
        { ids::bodyMs, "50 ms", "1200 ms", "4000 ms" },
        { ids::lowCutHz, "20 Hz", "100 Hz", "500 Hz" },
        { ids::highCutHz, "2.00 kHz", "10.0 kHz", "20.0 kHz" },
        { ids::gapMs, minus ("500 ms"), "0 ms", "+200 ms" },
        { ids::offsetMs, minus ("400 ms"), "0 ms", "+400 ms" },
        { ids::swellGainDb, minus ("24.0 dB"), "0.0 dB", "+12.0 dB" },
    };
    for (const auto& c : cases)
    {
        const auto& d = definitionOf (c.id);
        SCOPED_TRACE (c.id);
        EXPECT_EQ (qvn::params::valueText (d, d.minimum), c.atMinimum);
        EXPECT_EQ (qvn::params::valueText (d, d.defaultValue), c.atDefault);
        EXPECT_EQ (qvn::params::valueText (d, d.maximum), c.atMaximum);
    }
}

TEST (ValueText, ValuesBetweenRoundAsShownAndNeverReadMinusZero)
{
    const auto& gain = definitionOf (ids::swellGainDb);
    EXPECT_EQ (qvn::params::valueText (gain, -3.04f), minus ("3.0 dB"));
    // One decimal turns -0.04 into zero, and the sign must go with it.
    EXPECT_EQ (qvn::params::valueText (gain, -0.04f), "0.0 dB");
    EXPECT_EQ (qvn::params::valueText (definitionOf (ids::highCutHz), 2345.0f), "2.35 kHz");
    EXPECT_EQ (qvn::params::valueText (definitionOf (ids::lowCutHz), 850.0f), "850 Hz");
    // A choice's value is its index, so 1.0 reads as the second name. Taking that name from the
    // definition keeps the test valid if the wording changes.
    EXPECT_EQ (qvn::params::valueText (definitionOf (ids::fadeShape), 1.0f),
               juce::String (definitionOf (ids::fadeShape).choices[1]));
}

TEST (ValueText, FrequenciesInHertzBelowAKilohertzAndInKilohertzAbove)
{
    // The rounded figure decides unit and decimals, not the raw one: 999.7 rounds to 1000 and so
    // moves to 1.00 kHz, and 9999 would round to 10.00 at two decimals, so it drops to 10.0, while
    // 9994 still fits as 9.99.
    const struct
    {
        float hz;
        const char* text;
    } readouts[] = { { 2500.0f, "2.50 kHz" }, { 12000.0f, "12.0 kHz" }, { 850.7f, "851 Hz" },
                     { 1000.0f, "1.00 kHz" }, { 999.7f, "1.00 kHz" },   { 9999.0f, "10.0 kHz" },
                     { 9994.0f, "9.99 kHz" }, { 20.0f, "20 Hz" } };

    for (const auto& c : readouts)
        EXPECT_EQ (qvn::params::frequencyText (c.hz), juce::String (c.text)) << c.hz;
}

TEST (ValueText, TypedEntriesWithOrWithoutAUnit)
{
    struct Case
    {
        const char* id;
        juce::String typed;
        float expected;
    };
    // A bare number is in the parameter's own unit; a typed unit converts to it, so "1.5 s" gives
    // 1500 for a length in ms and "1500 ms" gives 1.5 for a decay in seconds. Case and surrounding
    // spaces don't matter, and both the hyphen and U+2212 mean minus.
    const Case cases[] = {
        { ids::swellMs, "1500", 1500.0f },        { ids::swellMs, "1500ms", 1500.0f },
        { ids::swellMs, "1500 ms", 1500.0f },     { ids::swellMs, "1.5 s", 1500.0f },
        { ids::swellMs, " 2 S ", 2000.0f },       { ids::decaySec, "2.5", 2.5f },
        { ids::decaySec, "1500 ms", 1.5f },       { ids::decaySec, ".5s", 0.5f },
        { ids::swellGainDb, "-3", -3.0f },        { ids::swellGainDb, minus ("3 dB"), -3.0f },
        { ids::swellGainDb, "+6dB", 6.0f },       { ids::gapMs, minus ("40 ms"), -40.0f },
        { ids::highCutHz, "2k", 2000.0f },        { ids::highCutHz, "2.5 kHz", 2500.0f },
        { ids::highCutHz, "12000 Hz", 12000.0f }, { ids::sensitivity, "40 %", 40.0f },
        { ids::sensitivity, "40%", 40.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        const auto value = qvn::params::valueFromText (definitionOf (c.id), c.typed);
        // An empty result must end the test here, since the next line dereferences it.
        ASSERT_TRUE (value.has_value());
        EXPECT_FLOAT_EQ (*value, c.expected);
    }
}

TEST (ValueText, TextThatIsNotAValueOfTheParameterIsRefused)
{
    struct Case
    {
        const char* id;
        juce::String typed;
    };
    // Refusal is an empty optional, not a fallback number. The rows cover text without digits, a
    // second decimal point, a unit of another quantity and magnitudes no double can hold.
    const Case cases[] = {
        { ids::swellMs, "" },
        { ids::swellMs, "abc" },
        { ids::swellMs, "." },
        { ids::swellMs, "-" },
        { ids::swellMs, "1.2.3" },
        { ids::swellMs, "12 dB" },
        { ids::swellGainDb, "3 ms" },
        { ids::sensitivity, "40 Hz" },
        { ids::lowCutHz, "1e400" },
        { ids::lowCutHz, juce::String ("1") + juce::String::repeatedString ("0", 400) }, // beyond a double
        { ids::decaySec, "2 kHz" },
    };
    for (const auto& c : cases)
        EXPECT_FALSE (qvn::params::valueFromText (definitionOf (c.id), c.typed).has_value()) << c.typed;
}

TEST (ValueText, EveryReadoutReadsBackAsItsValue)
{
    // Walks the definitions themselves, so a continuous parameter added there is tested without a
    // new row.
    for (const auto& d : qvn::params::table)
    {
        if (d.kind != qvn::params::Kind::continuous)
            continue;
        // The midpoint adds a value away from the ends; for the swell gain it is (-24 + 12) / 2 =
        // -6, which also sends a minus sign through the parser.
        for (const auto value : { d.minimum, d.defaultValue, d.maximum, 0.5f * (d.minimum + d.maximum) })
        {
            // The allowed error scales with the value because the readout's step does: 0.10 s may
            // be off by 0.006, just over half its 0.01 step, and 11000 Hz, shown as 11.0 kHz, by
            // 66 Hz where rounding can take up to 50.
            const auto shown = qvn::params::valueText (d, value);
            const auto back = qvn::params::valueFromText (d, shown);
            ASSERT_TRUE (back.has_value()) << shown;
            // Within the readout's last digit.
            EXPECT_NEAR (*back, value, 0.006f * std::max (1.0f, std::abs (value))) << d.id << ": " << shown;
        }
    }
}
} // namespace
