/*
 * Folds a run of plain values into one host gesture: set() opens it lazily, end() or destruction
 * closes it, and begun keeps the two calls paired.
 */
#include "ParameterGesture.h"

namespace qvn
{
ParameterGesture::ParameterGesture (juce::RangedAudioParameter* parameterToEdit) noexcept : parameter (parameterToEdit)
{
}

// The source is left with no parameter and begun false, so its destructor cannot end the gesture
// this object now owns.
ParameterGesture::ParameterGesture (ParameterGesture&& other) noexcept
    : parameter (std::exchange (other.parameter, nullptr)),
      begun (std::exchange (other.begun, false))
{
}

ParameterGesture::~ParameterGesture()
{
    end();
}

void ParameterGesture::set (float plainValue)
{
    if (parameter == nullptr)
        return;

    const auto normalised = parameter->convertTo0to1 (plainValue);
    // Compared with the latest value, so dragging back to the start mid-gesture is still sent.
    if (juce::approximatelyEqual (normalised, parameter->getValue()))
        return;

    if (! begun)
    {
        parameter->beginChangeGesture();
        begun = true;
    }

    parameter->setValueNotifyingHost (normalised);
}

void ParameterGesture::end()
{
    if (parameter != nullptr && begun)
        parameter->endChangeGesture();

    begun = false;
}

void setAsCompleteGesture (juce::RangedAudioParameter* parameter, float plainValue)
{
    ParameterGesture gesture (parameter);
    gesture.set (plainValue);
}
} // namespace qvn
