#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <vector>

// What the host sees of parameter edits: gesture begins and ends and the values set, in order.
namespace qvn::test
{
class GestureRecorder final : private juce::AudioProcessorParameter::Listener
{
public:
    enum class Kind
    {
        begin,
        value,
        end
    };

    struct Event
    {
        Kind kind;
        juce::String id;
        float plain; // the value set, in the parameter's unit (value events only)
    };

    explicit GestureRecorder (juce::AudioProcessor& processor);
    ~GestureRecorder() override;

    const std::vector<Event>& events() const noexcept { return recorded; }
    void clear() { recorded.clear(); }

    // The parameters that received values, each once, in order of first change.
    juce::StringArray changedParameters() const;

    // How many gestures began on `id`.
    int gesturesOn (const juce::String& id) const;

    // The last value set on `id`; NaN when none was.
    float lastValue (const juce::String& id) const;

    // Whether every value of each parameter lies inside one begin … end, each parameter got exactly
    // one gesture, and every gesture that began also ended. Says what is wrong when not.
    ::testing::AssertionResult isOneGesturePerParameter() const;

private:
    void parameterValueChanged (int index, float newValue) override;
    void parameterGestureChanged (int index, bool gestureIsStarting) override;

    juce::AudioProcessor& processor;
    std::vector<Event> recorded;
};
} // namespace qvn::test
