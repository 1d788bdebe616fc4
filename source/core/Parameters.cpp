/*
 * Turns rows of the parameter table into ranges, legal values and parameter trees. `legalValue`
 * builds on `rangeOf`, and `makeValuesLegal` applies it to each known child of a loaded tree,
 * editing that tree in place. `defaultTree` builds a fresh tree from the defaults.
 */
#include "Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qvn::params
{
juce::NormalisableRange<float> rangeOf (const Definition& definition)
{
    switch (definition.kind)
    {
        case Kind::continuous: return { definition.minimum, definition.maximum, definition.step, definition.skew };

        case Kind::choice:
        {
            // As the framework's choice parameter maps and snaps an index.
            juce::NormalisableRange<float> range {
                definition.minimum, definition.maximum,
                [] (float, float end, float v) { return juce::jlimit (0.0f, end, v * end); },
                [] (float, float end, float v) { return juce::jlimit (0.0f, 1.0f, v / end); },
                [] (float start, float end, float v) { return (float) juce::roundToInt (juce::jlimit (start, end, v)); }
            };
            // The lambdas already round to whole indices; this tells readers of the range the step
            // size.
            range.interval = 1.0f;
            return range;
        }

        case Kind::toggle: return { 0.0f, 1.0f, 1.0f };
    }
    return {};
}

juce::StringArray shownChoices (const Definition& definition)
{
    // The first short name decides for the whole list, so a row with short names needs one for
    // every choice.
    const auto& names = definition.shortChoices[0] != nullptr ? definition.shortChoices : definition.choices;
    juce::StringArray shown;
    for (int i = 0; i < definition.numChoices(); ++i)
        shown.add (names[(size_t) i]);
    return shown;
}

// A NaN passes through the clamp, so both tree readers drop non-finite values first. For a 0 to
// 100 range in steps of 1, 1e300 gives 100 and 50.4 gives 50.
float legalValue (const Definition& definition, double value) noexcept
{
    // Clamped in double first: a huge value must not overflow the cast to float.
    const auto range = rangeOf (definition);
    const auto clamped = (float) juce::jlimit ((double) range.start, (double) range.end, value);
    // Goes to 0..1 and back as a host's parameter does; the second snap removes rounding errors
    // from that trip.
    const auto normalised = range.convertTo0to1 (range.snapToLegalValue (clamped));
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
}

bool isSaved (const Definition& definition, float value, SavedIn where) noexcept
{
    switch (definition.saving)
    {
        case Saving::always: return true;
        case Saving::whenSet: return value != definition.defaultValue;
        // `captureMode` at 1 is written to a project but not to a preset; at its default of 0, to
        // neither.
        case Saving::whenSetNotInPresets: return where == SavedIn::project && value != definition.defaultValue;
    }
    return true;
}

juce::ValueTree defaultTree()
{
    // The host's parameter tree keeps its children in the order of their identifiers.
    std::array<const Definition*, numParameters> byId {};
    for (size_t i = 0; i < numParameters; ++i)
        byId[i] = &table[i];
    // Only pointers are sorted, so the table keeps its host order: `captureMode`, row 20 counted
    // from zero, becomes the first child.
    std::sort (byId.begin(), byId.end(),
               [] (const Definition* a, const Definition* b) { return std::strcmp (a->id, b->id) < 0; });

    juce::ValueTree tree (treeType);
    for (const auto* row : byId)
    {
        const auto& definition = *row;
        juce::ValueTree child (parameterTag);
        child.setProperty ("id", definition.id, nullptr);
        child.setProperty ("value", definition.defaultValue, nullptr);
        tree.appendChild (child, nullptr);
    }
    return tree;
}

void makeValuesLegal (juce::ValueTree& state)
{
    // `child` is a handle to shared data, so changes to it reach `state`.
    for (auto child : state)
    {
        const auto index = indexOf (child.getProperty ("id").toString().toRawUTF8());
        // Children with an unknown identifier stay untouched.
        if (index >= numParameters || ! child.hasProperty ("value"))
            continue;

        const double value = child.getProperty ("value");
        if (! std::isfinite (value))
        {
            child.removeProperty ("value", nullptr);
            continue;
        }

        // A `gapMs` of 900 is stored as 200, its maximum.
        child.setProperty ("value", legalValue (table[index], value), nullptr);
    }
}
} // namespace qvn::params
