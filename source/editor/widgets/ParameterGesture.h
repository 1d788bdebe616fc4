#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qvn
{
// An edit of one parameter as the host should record it: one gesture, begun by the first value
// that differs from the parameter's current one, so a click that changes nothing sends nothing.
// Values are plain (in the parameter's unit); the parameter snaps and clamps them to its range.
class ParameterGesture
{
public:
    explicit ParameterGesture (juce::RangedAudioParameter* parameterToEdit) noexcept;
    ParameterGesture (ParameterGesture&&) noexcept;
    ParameterGesture& operator= (ParameterGesture&&) = delete;
    ~ParameterGesture();

    void set (float plainValue);

    // Ends the gesture if one was begun. Also done by the destructor.
    void end();

private:
    juce::RangedAudioParameter* parameter; // nullptr: nothing to edit
    bool begun = false;

    JUCE_DECLARE_NON_COPYABLE (ParameterGesture)
};

// One complete gesture setting `parameter` to `plainValue`; nothing when that is its value already.
void setAsCompleteGesture (juce::RangedAudioParameter* parameter, float plainValue);
} // namespace qvn
