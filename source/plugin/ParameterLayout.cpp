#include "ParameterLayout.h"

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
} // namespace qvn::params
