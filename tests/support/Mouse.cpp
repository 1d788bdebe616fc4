/*
 * Builds mouse events by hand and calls the component's own handlers, bypassing hit-testing and
 * mouse listeners. A press stores its position and buttons; the drags and release that follow read
 * them, so the press has to come first.
 */
#include "Mouse.h"

namespace qvn::test
{
juce::MouseEvent Mouse::event (juce::Point<float> position, juce::ModifierKeys modifiers, bool dragged) const
{
    const auto now = juce::Time::getCurrentTime();
    // The component is both event target and originator, so positions need no conversion. One
    // timestamp serves as event and press time, and the click count is fixed at 1.
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             modifiers,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             now,
             downPosition,
             now,
             1,
             dragged };
}

void Mouse::move (juce::Point<float> position)
{
    component.mouseMove (event (position, {}, false));
}
void Mouse::exit (juce::Point<float> position)
{
    component.mouseExit (event (position, {}, false));
}

void Mouse::down (juce::Point<float> position, juce::ModifierKeys buttons)
{
    // Stored before the event is built, because event() reads it as the press point.
    downPosition = position;
    held = buttons;
    component.mouseDown (event (position, buttons, false));
}

void Mouse::drag (juce::Point<float> position)
{
    component.mouseDrag (event (position, held, true));
}

void Mouse::up (juce::Point<float> position)
{
    // As JUCE reports it: the modifiers still name the button being released.
    component.mouseUp (event (position, held, position != downPosition));
    // Cleared once the handler has returned, since the release event is built from it.
    held = {};
}

void Mouse::click (juce::Point<float> position, juce::ModifierKeys buttons)
{
    down (position, buttons);
    up (position);
}

void Mouse::dragAlong (juce::Point<float> from, std::initializer_list<juce::Point<float>> through)
{
    down (from);
    // With no points to pass through, the release falls on `from` and the gesture is a plain
    // click.
    auto last = from;
    for (const auto point : through)
    {
        drag (point);
        last = point;
    }
    up (last);
}
} // namespace qvn::test
