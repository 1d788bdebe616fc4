#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace qvn
{
// A right-click on a control opens the host's own menu for the parameter under the mouse
// (automation, MIDI learn, …), where the host offers one.
class HostParameterMenu final : private juce::MouseListener
{
public:
    using ParameterAt = std::function<juce::AudioProcessorParameter*(juce::Point<float>)>;

    explicit HostParameterMenu (juce::AudioProcessorEditor& editor) : owner (editor) {}
    ~HostParameterMenu() override;

    // `parameterAt` names the parameter under a point of `component` (its own coordinates), or nullptr.
    void attach (juce::Component& component, ParameterAt parameterAt);
    void attach (juce::Component& component, juce::AudioProcessorParameter* parameter);

private:
    void mouseDown (const juce::MouseEvent&) override;

    struct Target
    {
        juce::Component::SafePointer<juce::Component> component;
        ParameterAt parameterAt;
    };

    juce::AudioProcessorEditor& owner;
    std::vector<Target> targets;
};
} // namespace qvn
