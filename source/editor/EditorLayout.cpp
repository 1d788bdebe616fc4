/*
 * Stores the window's rectangles in design units and converts them to pixels. A caller looks a
 * slot up with design, gets the scale from the window width with scaleFor, and passes both to
 * scaled; bounds in the header chains the three. Height plays no part in the scale, so the layout
 * fits only while the window keeps the 900:480 proportion.
 */
#include "EditorLayout.h"

namespace qvn::layout
{
const std::array<Entry, numSlots>& table()
{
    // Rows must stand in the order of the Slot enum, because design indexes by the slot's number
    // and does not look at the row's slot field: two swapped rows would swap two places in the
    // window. The take strip (y 52, height 50) and the take's swell view (y 106, height 128) leave
    // a gap of 4 and end at 234, where the full swell view ends too (52 + 182).
    static const std::array<Entry, numSlots> entries { {
        { Slot::versionLabel, { 132, 20, 60, 22 } },
        { Slot::presetBox, { 612, 10, 156, 24 } },
        { Slot::saveButton, { 772, 10, 48, 24 } },
        { Slot::deleteButton, { 824, 10, 56, 24 } },
        { Slot::previousPresetButton, { 564, 10, 22, 24 } },
        { Slot::nextPresetButton, { 588, 10, 22, 24 } },
        { Slot::leftPanel, { 12, 42, 236, 432 } },
        { Slot::rightPanel, { 250, 42, 638, 432 } },
        { Slot::decayLabel, { 22, 72, 94, 14 } },
        { Slot::decayKnob, { 22, 88, 94, 94 } },
        { Slot::toneLabel, { 126, 72, 94, 14 } },
        { Slot::toneKnob, { 126, 88, 94, 94 } },
        { Slot::preDelayLabel, { 22, 192, 94, 14 } },
        { Slot::preDelayKnob, { 22, 208, 94, 94 } },
        { Slot::levelLabel, { 126, 192, 94, 14 } },
        { Slot::levelKnob, { 126, 208, 94, 94 } },
        { Slot::fadeSelector, { 22, 344, 200, 22 } },
        { Slot::modeSelector, { 22, 400, 200, 22 } },
        { Slot::sensitivityLabel, { 22, 432, 200, 14 } },
        { Slot::sensitivitySlider, { 22, 448, 200, 18 } },
        { Slot::swellView, { 258, 52, 624, 182 } },
        { Slot::typeSelector, { 256, 250, 436, 28 } },
        { Slot::lengthLabel, { 256, 286, 90, 14 } },
        { Slot::lengthKnob, { 256, 302, 90, 84 } },
        { Slot::bodyLabel, { 360, 286, 90, 14 } },
        { Slot::bodyKnob, { 360, 302, 90, 84 } },
        { Slot::gapLabel, { 464, 286, 90, 14 } },
        { Slot::gapKnob, { 464, 302, 90, 84 } },
        { Slot::startLabel, { 568, 286, 90, 14 } },
        { Slot::startKnob, { 568, 302, 90, 84 } },
        { Slot::syncSelector, { 256, 388, 90, 16 } },
        { Slot::noteSelector, { 256, 302, 90, 84 } },
        { Slot::filterView, { 700, 240, 182, 152 } },
        { Slot::captureButton, { 350, 404, 184, 32 } },
        { Slot::undoButton, { 540, 404, 50, 32 } },
        { Slot::previewButton, { 596, 404, 84, 32 } },
        { Slot::resetButton, { 700, 404, 86, 32 } },
        { Slot::dragButton, { 792, 404, 90, 32 } },
        { Slot::statusLabel, { 256, 440, 626, 20 } },
        { Slot::captureModeSelector, { 256, 412, 88, 22 } },
        { Slot::takeStrip, { 258, 52, 624, 50 } },
        { Slot::fitButton, { 830, 54, 48, 14 } },
        { Slot::title, { 14, 4, 118, 40 } },
        { Slot::logo, { 686, 442, 176, 26 } },
        { Slot::engineCaption, { 24, 52, 120, 14 } },
        { Slot::fadeCaption, { 22, 330, 160, 12 } },
        { Slot::modeCaption, { 22, 386, 160, 12 } },
        { Slot::typeCaption, { 258, 238, 160, 11 } },
        { Slot::lengthGroup, { 250, 282, 102, 124 } },
        { Slot::lengthGroupDirty, { 110, 278, 246, 132 } },
        { Slot::takeSwellView, { 258, 106, 624, 128 } },
    } };
    return entries;
}

juce::Rectangle<int> design (Slot slot)
{
    return table()[(size_t) slot].design;
}

float scaleFor (int width)
{
    // A width of 675 gives 0.75, 900 gives 1 and 1800 gives 2.
    return (float) width / (float) designWidth;
}

juce::Rectangle<int> scaled (juce::Rectangle<int> r, float s)
{
    // At 0.75 the Decay caption { 22, 72, 94, 14 } becomes { 16, 54, 70, 10 }, since 16.5, 70.5
    // and 10.5 go to the even number. Its right edge is then 86, not the 87 that 116 * 0.75 gives,
    // so edges can land a pixel away from their scaled place.
    return { juce::roundToInt ((float) r.getX() * s), juce::roundToInt ((float) r.getY() * s),
             juce::roundToInt ((float) r.getWidth() * s), juce::roundToInt ((float) r.getHeight() * s) };
}
} // namespace qvn::layout
