#pragma once

#include "ParameterGesture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

namespace qvn
{
// The handle under the mouse and the handle being dragged, for a view whose shapes are handles
// (`Target` is its scoped enum of handles, with `none` for no handle). A move onto another handle
// asks for a repaint and shows the pointing hand; a press on one begins a host gesture for each
// parameter it edits, all ended when the drag ends, so each edit is one gesture per parameter.
template <typename Target>
class Handles
{
public:
    // The mouse is over `target`; true when that changed what the view must show.
    bool hover (juce::Component& view, Target target)
    {
        view.setMouseCursor (target != Target::none ? juce::MouseCursor::PointingHandCursor
                                                    : juce::MouseCursor::NormalCursor);
        return std::exchange (hovered, target) != target;
    }

    // The mouse left the view; true when a handle was lit.
    bool leave() { return std::exchange (hovered, Target::none) != Target::none; }

    // A drag of `target` begins; it edits `edited`, in that order (a null entry edits nothing).
    void beginDrag (Target target, const std::vector<juce::RangedAudioParameter*>& edited)
    {
        gestures.clear();
        dragged = target;
        for (auto* parameter : edited)
            gestures.emplace_back (parameter);
    }

    // Sets the `index`th edited parameter within the drag's gesture; false while no drag edits it.
    bool set (size_t index, float plainValue)
    {
        if (index >= gestures.size())
            return false;
        gestures[index].set (plainValue);
        return true;
    }

    // The drag ends, and with it each gesture that changed its parameter; false when none ran.
    bool endDrag()
    {
        gestures.clear();
        return std::exchange (dragged, Target::none) != Target::none;
    }

    Target hoveredTarget() const noexcept { return hovered; }
    Target draggedTarget() const noexcept { return dragged; }
    bool isDragging() const noexcept { return dragged != Target::none; }
    // Drawn lit: hovered or dragged.
    bool isActive (Target target) const noexcept { return dragged == target || hovered == target; }
    // The handle whose caption shows: the dragged one, else the hovered one.
    Target shownTarget() const noexcept { return dragged != Target::none ? dragged : hovered; }

private:
    Target hovered = Target::none;
    Target dragged = Target::none;
    std::vector<ParameterGesture> gestures;
};
} // namespace qvn
