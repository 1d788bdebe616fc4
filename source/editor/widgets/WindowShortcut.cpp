/*
 * Keeps one key listener on the owner's current top-level component, moving it whenever follow()
 * finds a different one.
 */
#include "WindowShortcut.h"

namespace qvn
{
WindowShortcut::WindowShortcut (juce::Component& ownerToFollow, juce::KeyPress keyToTake, std::function<bool()> onKey)
    : owner (ownerToFollow),
      key (keyToTake),
      action (std::move (onKey))
{
}

WindowShortcut::~WindowShortcut()
{
    // The SafePointer reads as null once that component is deleted, so nothing is removed from a
    // dead window.
    if (listenedTo != nullptr)
        listenedTo->removeKeyListener (this);
}

void WindowShortcut::follow()
{
    auto* top = owner.getTopLevelComponent();
    if (top == listenedTo.getComponent())
        return;

    if (listenedTo != nullptr)
        listenedTo->removeKeyListener (this);
    listenedTo = top;
    top->addKeyListener (this);
}

bool WindowShortcut::keyPressed (const juce::KeyPress& pressed, juce::Component*)
{
    // The window outlives a hidden owner's turn on screen, so visibility is checked at each press.
    if (pressed != key || ! owner.isShowing())
        return false;
    return action();
}
} // namespace qvn
