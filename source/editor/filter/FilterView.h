#pragma once

#include "FilterResponse.h"
#include "editor/widgets/Handles.h"
#include "editor/widgets/ScaledView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <optional>

namespace qvn
{
// The two cut filters of the swell: a cell per filter (on/off light, slope box) above a plot of
// their combined response with one draggable node each, and a readout of the node under the mouse.
// It only edits the six filter parameters, each edit one host gesture.
class FilterView final : public qvn::ScaledView, public juce::TooltipClient
{
public:
    enum class Target
    {
        none,
        lowNode,
        highNode,
        lowToggle,
        highToggle,
        lowSlope,
        highSlope
    };

    explicit FilterView (juce::AudioProcessorValueTreeState& parameters);
    ~FilterView() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    juce::String getTooltip() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Repaints when the parameters moved since the last paint (automation, a preset); for the
    // editor's timer.
    void refresh();

    // The parameter a control at `position` (in the component's pixels) edits; nullptr where there is none.
    juce::RangedAudioParameter* parameterAt (juce::Point<float> position) const;

    // What the parameters say now.
    qvn::filter::Settings currentSettings() const;
    float combinedDb (float hz) const;

    // `position` in design units. Uses the areas of the last paint: before the first one, nothing is hit.
    Target hitTest (juce::Point<float> position) const;

    Target getHoverTarget() const noexcept { return handles.hoveredTarget(); }
    juce::Rectangle<float> getPlotArea() const noexcept { return plotArea; }

private:
    struct Cell
    {
        juce::Rectangle<float> toggle, slope;
    };

    void drawCell (juce::Graphics&, const qvn::filter::Settings&, juce::Rectangle<float> bounds, bool isLow);
    void drawNode (juce::Graphics&, const qvn::filter::Settings&, bool isLow) const;
    void drawReadout (juce::Graphics&, const qvn::filter::Settings&) const;
    void dragNodeTo (float x);
    void cycleSlope (juce::RangedAudioParameter* slope);

    // One cut's three parameters, found once: edited through the parameter, read through its value.
    struct CutParameters
    {
        CutParameters (juce::AudioProcessorValueTreeState& parameters, const char* onId, const char* frequencyId,
                       const char* slopeId);

        qvn::filter::Cut read() const;

        juce::RangedAudioParameter* const on;
        juce::RangedAudioParameter* const frequency;
        juce::RangedAudioParameter* const slope;
        const std::atomic<float>& onValue;
        const std::atomic<float>& frequencyValue;
        const std::atomic<float>& slopeValue;
        const qvn::filter::Range range;
    };

    const CutParameters low, high;

    // Written by paint, read by hit tests: empty until the first paint.
    juce::Rectangle<float> plotArea;
    Cell lowCell, highCell;

    std::optional<qvn::filter::Settings> painted; // what the last paint showed
    Handles<Target> handles;                      // a drag moves a node; the toggles and slope boxes are clicked

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterView)
};
} // namespace qvn
