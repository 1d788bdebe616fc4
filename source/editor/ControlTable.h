#pragma once

#include "EditorLayout.h"
#include "editor/widgets/SegmentSelector.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

// The window's knobs and selectors, one row each: what the window makes of a parameter. Where a
// control stands is the layout table's; its range, default and choices are the parameter table's.
namespace qvn::controls
{
enum class KnobStyle
{
    rotary, // a knob, its value below it
    bar     // a horizontal bar, its value to its right
};

struct KnobRow
{
    layout::Slot knob;
    layout::Slot label;      // the caption above the knob
    const char* parameterId; // its caption (and its name for screen readers) is the parameter's name
    juce::Colour colour;     // the value arc
    const char* tooltip;
    KnobStyle style = KnobStyle::rotary;
};

struct SelectorRow
{
    layout::Slot slot;
    const char* parameterId; // its segments are the parameter's choices
    const char* title;       // its name for screen readers
    const char* tooltip;
    segments::Orientation orientation;
};

inline constexpr int numKnobs = 9;
inline constexpr int numSelectors = 6;

const std::array<KnobRow, numKnobs>& knobs();
const std::array<SelectorRow, numSelectors>& selectors();
} // namespace qvn::controls
