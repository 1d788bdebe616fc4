/*
 * Builds the host's parameter list from the definitions in `table`. createLayout() walks the table
 * in order and createParameter() turns each definition into the JUCE parameter type for its kind.
 * The choice of value texts affects continuous parameters alone, through floatAttributes().
 */
#include "ParameterLayout.h"

#include "core/ValueText.h"

namespace qvn::params
{
static juce::AudioParameterFloatAttributes floatAttributes (const Definition& definition, ValueTexts texts)
{
    // The text functions below hold a reference to the definition, so it must outlive the
    // parameter; createLayout() therefore passes the table's own entries and not copies.
    auto attributes = juce::AudioParameterFloatAttributes().withLabel (definition.label);
    if (texts == ValueTexts::withLabel)
        return attributes;
    // Text that is no value leaves the default: the host's call cannot say it failed.
    return attributes
        .withStringFromValueFunction ([&definition] (float value, int) { return valueText (definition, value); })
        .withValueFromStringFunction ([&definition] (const juce::String& text)
                                      { return valueFromText (definition, text).value_or (definition.defaultValue); });
}

static std::unique_ptr<juce::RangedAudioParameter> createParameter (const Definition& definition, ValueTexts texts)
{
    const juce::ParameterID parameterId { definition.id, versionHint };

    switch (definition.kind)
    {
        case Kind::continuous:
            return std::make_unique<juce::AudioParameterFloat> (
                parameterId, definition.name,
                juce::NormalisableRange<float> (definition.minimum, definition.maximum, definition.step,
                                                definition.skew),
                definition.defaultValue, floatAttributes (definition, texts));

        case Kind::choice:
        {
            // The default of a choice is an index stored as a float: 2.0 selects the third entry.
            juce::StringArray choices;
            for (int i = 0; i < definition.numChoices(); ++i)
                choices.add (juce::CharPointer_UTF8 (definition.choices[(size_t) i]));

            return std::make_unique<juce::AudioParameterChoice> (parameterId, definition.name, choices,
                                                                 (int) definition.defaultValue);
        }

        // A default above 0.5 means on, so 1.0 starts on and 0.0 off.
        case Kind::toggle:
            return std::make_unique<juce::AudioParameterBool> (parameterId, definition.name,
                                                               definition.defaultValue > 0.5f);
    }

    // Reached only by a kind the switch does not handle; the assertion stops debug builds there.
    jassertfalse;
    return nullptr;
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout (ValueTexts texts)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& definition : table)
        layout.add (createParameter (definition, texts));

    return layout;
}
} // namespace qvn::params
