/*
 * Listens to the mouse on attached controls and, on a popup-menu click, finds the control and its
 * parameter and asks the host for that parameter's menu.
 */
#include "HostParameterMenu.h"

namespace qvn
{
HostParameterMenu::~HostParameterMenu()
{
    // A component deleted earlier has turned its SafePointer null and is skipped.
    for (auto& target : targets)
        if (auto* component = target.component.getComponent())
            component->removeMouseListener (this);
}

void HostParameterMenu::attach (juce::Component& component, ParameterAt parameterAt)
{
    // True also brings presses on nested children, which is why mouseDown accepts descendants of
    // the component and converts the position to its coordinates.
    component.addMouseListener (this, true);
    targets.push_back ({ &component, std::move (parameterAt) });
}

void HostParameterMenu::attach (juce::Component& component, juce::AudioProcessorParameter* parameter)
{
    attach (component, [parameter] (juce::Point<float>) { return parameter; });
}

void HostParameterMenu::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;

    auto* context = owner.getHostContext();
    if (context == nullptr)
        return;

    for (const auto& target : targets)
    {
        auto* component = target.component.getComponent();
        if (component == nullptr || (e.eventComponent != component && ! component->isParentOf (e.eventComponent)))
            continue;

        if (auto* parameter = target.parameterAt (e.getEventRelativeTo (component).position))
            if (auto menu = context->getContextMenuForParameter (parameter))
                menu->showNativeMenu (owner.getMouseXYRelative());
        // The first attached match decides, even when it has no parameter or menu.
        return;
    }
}
} // namespace qvn
