/*
 * Converts parameter values to display text and typed text back to values. Both directions take
 * the parameter's unit from its label through unitOf: valueText picks the decimals and the suffix
 * by it, and valueFromText reads a number and a unit name, then asks factorFrom for the scale
 * between the two units. Text that cannot be read gives nullopt, and nothing here applies the
 * parameter's range.
 */
#include "ValueText.h"

#include <cmath>
#include <cstring>

namespace qvn::params
{
namespace
{
    const juce::String minusSign = juce::String::fromUTF8 ("\xe2\x88\x92"); // U+2212

    enum class Unit
    {
        none,
        milliseconds,
        seconds,
        decibels,
        percent,
        hertz,
        kilohertz
    };

    // The match is exact, upper and lower case included. A label not listed gives none, which
    // valueText shows as a bare number with two decimals. Kilohertz is never returned: it exists
    // for typed text.
    Unit unitOf (const Definition& definition)
    {
        const auto is = [&] (const char* label) { return std::strcmp (definition.label, label) == 0; };
        if (is ("ms"))
            return Unit::milliseconds;
        if (is ("s"))
            return Unit::seconds;
        if (is ("dB"))
            return Unit::decibels;
        if (is ("%"))
            return Unit::percent;
        if (is ("Hz"))
            return Unit::hertz;
        return Unit::none;
    }

    std::optional<Unit> unitNamed (const juce::String& name)
    {
        const auto n = name.toLowerCase();
        // A bare number has no unit name; factorFrom then takes it as already being in the
        // parameter's own unit.
        if (n.isEmpty())
            return Unit::none;
        if (n == "ms")
            return Unit::milliseconds;
        if (n == "s" || n == "sec")
            return Unit::seconds;
        if (n == "db")
            return Unit::decibels;
        if (n == "%")
            return Unit::percent;
        if (n == "hz")
            return Unit::hertz;
        if (n == "k" || n == "khz")
            return Unit::kilohertz;
        return std::nullopt;
    }

    // The factor that turns a number typed in `typed` into the parameter's `own` unit.
    std::optional<double> factorFrom (Unit typed, Unit own)
    {
        if (typed == Unit::none || typed == own)
            return 1.0;
        if (typed == Unit::seconds && own == Unit::milliseconds)
            return 1000.0;
        if (typed == Unit::milliseconds && own == Unit::seconds)
            return 0.001;
        if (typed == Unit::kilohertz && own == Unit::hertz)
            return 1000.0;
        // Pairs with no conversion are refused, so "3 dB" typed for a time gives nothing rather
        // than 3 ms.
        return std::nullopt;
    }
} // namespace

juce::String numberText (float value, int decimals, bool withPlus)
{
    const auto magnitude = juce::String (std::abs ((double) value), decimals);
    // Tests the rounded text, not the value: -0.04 at one decimal becomes "0.0" and so gets no
    // sign.
    const bool shownAsZero = magnitude.containsOnly ("0.");
    if (shownAsZero)
        return magnitude;
    if (value < 0.0f)
        return minusSign + magnitude;
    return withPlus ? "+" + magnitude : magnitude;
}

juce::String frequencyText (float hz)
{
    // The unit and the decimals follow the value as it will read, rounded: 999.7 reads "1.00 kHz".
    if (juce::roundToInt (hz) < 1000)
        return juce::String (juce::roundToInt (hz)) + " Hz";
    // From 9.995 on, two decimals would round up to "10.00": 9990 Hz reads "9.99 kHz" and 9996 Hz
    // reads "10.0 kHz".
    const auto khz = (double) hz / 1000.0;
    return juce::String (khz, khz < 9.995 ? 2 : 1) + " kHz";
}

juce::String valueText (const Definition& definition, float value)
{
    if (definition.kind != Kind::continuous)
    {
        const auto index = juce::roundToInt (value);
        if (definition.kind == Kind::toggle)
            return index != 0 ? "On" : "Off";
        // An index outside the choices gives empty text instead of reading past the list.
        return juce::isPositiveAndBelow (index, definition.numChoices())
                   ? juce::String (definition.choices[(size_t) index])
                   : juce::String();
    }

    const bool bipolar = definition.minimum < 0.0f && definition.maximum > 0.0f;
    switch (unitOf (definition))
    {
        case Unit::milliseconds: return numberText (value, 0, bipolar) + " ms";
        case Unit::seconds: return numberText (value, 2, bipolar) + " s";
        case Unit::decibels: return numberText (value, 1, bipolar) + " dB";
        case Unit::percent: return numberText (value, 0, bipolar) + " %";
        case Unit::hertz: return frequencyText (value);
        case Unit::kilohertz:
        case Unit::none: break;
    }
    return numberText (value, 2, bipolar);
}

std::optional<float> valueFromText (const Definition& definition, const juce::String& text)
{
    // With the typographic minus turned into the ASCII one, a negative readout can be typed back
    // in as it was shown.
    auto rest = text.trim().replace (minusSign, "-");

    // A sign, digits with at most one point, then the unit.
    int end = 0;
    if (rest[0] == '+' || rest[0] == '-')
        ++end;
    const int digitsStart = end;
    bool point = false;
    int digits = 0;
    for (; end < rest.length(); ++end)
    {
        const auto c = rest[end];
        if (c == '.' && ! point)
            point = true;
        else if (juce::CharacterFunctions::isDigit (c))
            ++digits;
        else
            break;
    }
    // A sign or a point alone has no digits. In "1.2.3" the scan stops at the second point, so
    // ".3" is taken as a unit name and refused below.
    if (digits == 0 || end == digitsStart)
        return std::nullopt;

    const auto number = rest.substring (0, end).getDoubleValue();
    const auto typed = unitNamed (rest.substring (end).trim());
    if (! typed.has_value())
        return std::nullopt;
    const auto factor = factorFrom (*typed, unitOf (definition));
    if (! factor.has_value())
        return std::nullopt;

    // For a parameter in Hz, "2.5k" gives 2.5 * 1000 = 2500. The bound below stops very long digit
    // strings before the conversion to float.
    const auto value = number * *factor;
    if (! std::isfinite (value) || std::abs (value) > 1.0e9)
        return std::nullopt;
    return (float) value;
}
} // namespace qvn::params
