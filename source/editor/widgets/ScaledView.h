#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qvn
{
// A view laid out and drawn at its size in the 900 × 480 design and scaled with the window as a
// whole, so its lines, handles and text keep their proportions at any window size. Geometry works
// in design units; mouse positions are brought into them.
class ScaledView : public juce::Component
{
public:
    // The window's scale s (its width / 900).
    void setDesignScale (float newScale)
    {
        if (newScale > 0.0f && newScale != scale)
        {
            scale = newScale;
            repaint();
        }
    }

    float getDesignScale() const noexcept { return scale; }

protected:
    float designWidth() const noexcept { return (float) getWidth() / scale; }
    float designHeight() const noexcept { return (float) getHeight() / scale; }
    juce::Rectangle<int> designBounds() const noexcept
    {
        return { juce::roundToInt (designWidth()), juce::roundToInt (designHeight()) };
    }
    juce::Point<float> toDesign (juce::Point<float> position) const noexcept { return position / scale; }
    juce::Point<float> mouseInDesign() const { return toDesign (getMouseXYRelative().toFloat()); }
    void drawInDesignUnits (juce::Graphics& g) const { g.addTransform (juce::AffineTransform::scale (scale)); }

private:
    float scale = 1.0f;
};
} // namespace qvn
