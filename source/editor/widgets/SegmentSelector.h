#pragma once

#include "ScaledView.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Where a segment selector's segments lie and which one a click picks: plain functions, shared by
// painting and clicking.
namespace qvn::segments
{
enum class Orientation
{
    horizontal, // side by side
    grid        // two side by side per row, rows top to bottom: labels keep their size in a small square
};

inline constexpr int gridColumns = 2;

struct Layout
{
    float width = 0.0f;
    float height = 0.0f;
    float titleHeight = 0.0f; // the strip above the segments; 0 without a title
    int count = 0;
    Orientation orientation = Orientation::horizontal;
};

// Height of the title strip of a selector `height` high.
float titleHeight (bool hasTitle, float height);

// Segment `index`, 4 pixels apart from its neighbours.
juce::Rectangle<float> segmentBounds (const Layout& layout, int index);

// The text size of a label in a segment `segmentHeight` high: 12, less where that would not fit.
float labelSize (float segmentHeight);

// The segment a click at `position` (in the component) selects: its slot along the row, or its
// cell of the grid, clamped to the first and last segment. -1 only when there are no segments.
int indexAt (const Layout& layout, juce::Point<float> position);
} // namespace qvn::segments

namespace qvn
{
// A row (or column) of labelled buttons bound to one choice parameter: the segment whose index is
// the parameter's value is lit, and a click on another sets the parameter as one host gesture.
class SegmentSelector final : public qvn::ScaledView, public juce::SettableTooltipClient
{
public:
    SegmentSelector (juce::RangedAudioParameter& parameter, juce::StringArray labels, juce::Colour colour,
                     juce::String title, segments::Orientation orientation);
    ~SegmentSelector() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // The lit segment; one outside 0 … count − 1 lights none.
    int getSelectedIndex() const noexcept { return selected; }

private:
    qvn::segments::Layout layout() const;

    juce::RangedAudioParameter& parameter;
    const juce::StringArray labels;
    const juce::Colour colour;
    const juce::String title;
    const segments::Orientation orientation;
    int selected = 0;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentSelector)
};
} // namespace qvn
