#include "Parameters.h"

namespace qvn::params
{
const Spec* find (std::string_view id) noexcept
{
    for (const auto& spec : table)
        if (id == spec.id)
            return &spec;

    return nullptr;
}

static std::unique_ptr<juce::RangedAudioParameter> createParameter (const Spec& spec)
{
    const juce::ParameterID parameterId { spec.id, versionHint };

    switch (spec.kind)
    {
        case Kind::continuous:
            return std::make_unique<juce::AudioParameterFloat> (
                parameterId, spec.name,
                juce::NormalisableRange<float> (spec.minimum, spec.maximum, spec.step, spec.skew),
                spec.defaultValue,
                juce::AudioParameterFloatAttributes().withLabel (spec.label));

        case Kind::choice:
        {
            juce::StringArray choices;
            for (int i = 0; i < spec.numChoices(); ++i)
                choices.add (juce::CharPointer_UTF8 (spec.choices[(size_t) i]));

            return std::make_unique<juce::AudioParameterChoice> (parameterId, spec.name, choices,
                                                                 (int) spec.defaultValue);
        }

        case Kind::toggle:
            return std::make_unique<juce::AudioParameterBool> (parameterId, spec.name, spec.defaultValue > 0.5f);
    }

    jassertfalse;
    return nullptr;
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : table)
        layout.add (createParameter (spec));

    return layout;
}
} // namespace qvn::params
