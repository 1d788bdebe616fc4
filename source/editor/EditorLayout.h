#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where everything in the window goes: a table in design units (a 900 × 480 window), scaled as a
// whole by s = width / 900 with each number rounded on its own. The only place the window's
// geometry is written down.
namespace qvn::layout
{
inline constexpr int designWidth = 900;
inline constexpr int designHeight = 480;
inline constexpr int minWidth = 675, minHeight = 360;
inline constexpr int maxWidth = 1800, maxHeight = 960;
inline constexpr double aspectRatio = (double) designWidth / (double) designHeight;

enum class Slot
{
    versionLabel,
    presetBox,
    saveButton,
    deleteButton,
    previousPresetButton,
    nextPresetButton,
    leftPanel,
    rightPanel,
    decayLabel,
    decayKnob,
    toneLabel,
    toneKnob,
    preDelayLabel,
    preDelayKnob,
    levelLabel,
    levelKnob,
    fadeSelector,
    modeSelector,
    sensitivityLabel,
    sensitivitySlider,
    swellView,
    typeSelector,
    lengthLabel,
    lengthKnob,
    bodyLabel,
    bodyKnob,
    gapLabel,
    gapKnob,
    startLabel,
    startKnob,
    syncSelector,
    noteSelector,
    filterView,
    captureButton,
    undoButton,
    previewButton,
    resetButton,
    dragButton,
    statusLabel,
    captureModeSelector,
    takeStrip, // shown in place of the top of the swell view while a take is in place
    fitButton,
    // Painted, not components.
    title,
    logo,
    engineCaption,
    fadeCaption,
    modeCaption,
    typeCaption,
    lengthGroup,      // the outline around the Length knob and the sync selector
    lengthGroupDirty, // what the timer repaints so the outline follows the sync
    takeSwellView,    // where the swell view stands under the take strip
};
inline constexpr size_t numSlots = (size_t) Slot::takeSwellView + 1;

struct Entry
{
    Slot slot;
    juce::Rectangle<int> design;
};

// Every slot, in the order above.
const std::array<Entry, numSlots>& table();

juce::Rectangle<int> design (Slot slot);

// s for a window `width` wide.
float scaleFor (int width);

// A design rectangle at scale s: x, y, width and height each multiplied and rounded on their own
// (juce::roundToInt, so halves go to the even neighbour).
juce::Rectangle<int> scaled (juce::Rectangle<int> designRectangle, float s);

inline juce::Rectangle<int> bounds (Slot slot, int windowWidth)
{
    return scaled (design (slot), scaleFor (windowWidth));
}
} // namespace qvn::layout
