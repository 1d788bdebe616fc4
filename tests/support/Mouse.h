#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Real juce::MouseEvents delivered straight to one component's handlers, at points in its own
// coordinates, without a window or a mouse.
namespace qvn::test
{
class Mouse
{
public:
    explicit Mouse (juce::Component& target) : component (target) {}

    void move (juce::Point<float> position);
    void exit (juce::Point<float> position);
    void down (juce::Point<float> position, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);
    void drag (juce::Point<float> position);
    void up (juce::Point<float> position);

    // Down and up at one point.
    void click (juce::Point<float> position, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);

    // Down at `from`, drags through the points, up at the last one.
    void dragAlong (juce::Point<float> from, std::initializer_list<juce::Point<float>> through);

private:
    juce::MouseEvent event (juce::Point<float> position, juce::ModifierKeys modifiers, bool dragged) const;

    juce::Component& component;
    juce::Point<float> downPosition;
    juce::ModifierKeys held;
};
} // namespace qvn::test
