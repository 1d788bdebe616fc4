#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qvn
{
// One key that acts while the plug-in's window has the keyboard, and only then. The controls never
// take the keyboard (the space bar belongs to the host), so a key reaches the window's top-level
// component rather than the editor: the shortcut listens there. Every other key goes on as before.
class WindowShortcut final : private juce::KeyListener
{
public:
    // `action` returns whether it did something; when it did not, the key goes on to the host.
    WindowShortcut (juce::Component& owner, juce::KeyPress key, std::function<bool()> action);
    ~WindowShortcut() override;

    // Listens on the owner's current top-level component; call when the owner's parents change.
    void follow();

    bool keyPressed (const juce::KeyPress& pressed, juce::Component* originator) override;

private:
    juce::Component& owner;
    const juce::KeyPress key;
    const std::function<bool()> action;
    juce::Component::SafePointer<juce::Component> listenedTo;

    JUCE_DECLARE_NON_COPYABLE (WindowShortcut)
};
} // namespace qvn
