#include "Parameters.h"

#include <cmath>

namespace qvn::params
{
static std::unique_ptr<juce::RangedAudioParameter> createParameter (const Definition& definition)
{
    const juce::ParameterID parameterId { definition.id, versionHint };

    switch (definition.kind)
    {
        case Kind::continuous:
            return std::make_unique<juce::AudioParameterFloat> (
                parameterId, definition.name,
                juce::NormalisableRange<float> (definition.minimum, definition.maximum, definition.step,
                                                definition.skew),
                definition.defaultValue, juce::AudioParameterFloatAttributes().withLabel (definition.label));

        case Kind::choice:
        {
            juce::StringArray choices;
            for (int i = 0; i < definition.numChoices(); ++i)
                choices.add (juce::CharPointer_UTF8 (definition.choices[(size_t) i]));

            return std::make_unique<juce::AudioParameterChoice> (parameterId, definition.name, choices,
                                                                 (int) definition.defaultValue);
        }

        case Kind::toggle:
            return std::make_unique<juce::AudioParameterBool> (parameterId, definition.name,
                                                               definition.defaultValue > 0.5f);
    }

    jassertfalse;
    return nullptr;
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& definition : table)
        layout.add (createParameter (definition));

    return layout;
}
void makeValuesLegal (juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters)
{
    for (auto child : state)
    {
        auto* parameter = parameters.getParameter (child.getProperty ("id").toString());
        if (parameter == nullptr || ! child.hasProperty ("value"))
            continue;

        const double value = child.getProperty ("value");
        if (! std::isfinite (value))
        {
            child.removeProperty ("value", nullptr);
            continue;
        }

        // Clamped in double first: a huge value must not overflow the cast to float.
        const auto& range = parameter->getNormalisableRange();
        const auto clamped = (float) juce::jlimit ((double) range.start, (double) range.end, value);
        child.setProperty ("value", parameter->convertFrom0to1 (parameter->convertTo0to1 (clamped)), nullptr);
    }
}
} // namespace qvn::params
