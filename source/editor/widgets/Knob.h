#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qvn
{
// A rotary knob whose right-click belongs to the host's parameter menu: JUCE's slider would start a
// drag (and a host gesture) on any button.
class Knob final : public juce::Slider
{
public:
    void mouseDown (const juce::MouseEvent& e) override
    {
        if (! e.mods.isPopupMenu())
            juce::Slider::mouseDown (e);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (! e.mods.isPopupMenu())
            juce::Slider::mouseDrag (e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! e.mods.isPopupMenu())
            juce::Slider::mouseUp (e);
    }
};
} // namespace qvn
