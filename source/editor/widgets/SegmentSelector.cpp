/*
 * Draws labelled segments in a row or a two-column grid and turns clicks into values of one
 * parameter. Painting and hit-testing both work from the Layout that layout() builds in design
 * units, so they share one geometry. A click never writes the lit index itself: it sets the
 * parameter through the attachment, whose callback then updates selected and repaints, the same
 * path a change from the host takes.
 */
#include "SegmentSelector.h"

#include "Accessibility.h"
#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"

#include <cmath>

namespace qvn::segments
{
float titleHeight (bool hasTitle, float height)
{
    // Capped at the selector's height, so the height left for the segments cannot go negative.
    return hasTitle ? std::min (16.0f, height) : 0.0f;
}

juce::Rectangle<float> segmentBounds (const Layout& layout, int index)
{
    const auto n = (float) std::max (1, layout.count);
    const auto top = layout.titleHeight;
    const auto segmentsHeight = layout.height - layout.titleHeight;

    if (layout.orientation == Orientation::grid)
    {
        // Rounds up, so an odd count still gets a row for its last segment: 5 segments give (5 +
        // 1) / 2 = 3 rows.
        const auto rows = (float) ((std::max (1, layout.count) + gridColumns - 1) / gridColumns);
        const auto cellWidth = layout.width / (float) gridColumns;
        const auto cellHeight = segmentsHeight / rows;
        const auto column = index % gridColumns;
        const auto row = index / gridColumns;
        // The outer edges stay flush and the gap falls in the middle: at width 100 the columns
        // span 0 to 48 and 52 to 100.
        return { (float) column * cellWidth + (column > 0 ? 2.0f : 0.0f), top + (float) row * cellHeight + 2.0f,
                 std::max (0.0f, cellWidth - 2.0f), std::max (0.0f, cellHeight - 4.0f) };
    }

    const auto slot = layout.width / n;
    // Each slot is inset by 4 on both sides: at width 300 with 3 segments, the first spans 4 to 96
    // and the second starts at 104.
    return { (float) index * slot + 4.0f, top, std::max (0.0f, slot - 8.0f), std::max (0.0f, segmentsHeight) };
}

float labelSize (float segmentHeight)
{
    // A segment 16 high or more gets the full 12; one 10 high gets 7.5.
    return std::min (12.0f, 0.75f * segmentHeight);
}

int indexAt (const Layout& layout, juce::Point<float> position)
{
    // Must come first: with no slots, slotAt would divide by zero and clamp to an upper limit of
    // -1.
    if (layout.count <= 0)
        return -1;

    // Truncated towards zero, so a click just before the first slot still picks it.
    const auto slotAt = [] (float pos, float extent, int slots)
    {
        const auto slot = extent / (float) slots;
        return juce::jlimit (0, slots - 1, slot > 0.0f ? (int) (pos / slot) : 0);
    };

    if (layout.orientation == Orientation::grid)
    {
        const auto rows = (layout.count + gridColumns - 1) / gridColumns;
        // A click on the title strip gives a negative y here, which the clamp turns into the top
        // row.
        const auto row = slotAt (position.y - layout.titleHeight, layout.height - layout.titleHeight, rows);
        const auto column = slotAt (position.x, layout.width, gridColumns);
        // The empty cell after an odd count picks the last segment: with 5 segments, row 2 and
        // column 1 give 5, cut to 4.
        return std::min (layout.count - 1, row * gridColumns + column);
    }

    return slotAt (position.x, layout.width, layout.count);
}
} // namespace qvn::segments

namespace qvn
{
SegmentSelector::SegmentSelector (juce::RangedAudioParameter& p, juce::StringArray labelsToShow, juce::Colour litColour,
                                  juce::String titleText, segments::Orientation segmentOrientation)
    : parameter (p),
      labels (std::move (labelsToShow)),
      colour (litColour),
      title (std::move (titleText)),
      orientation (segmentOrientation),
      attachment (p,
                  [this] (float value)
                  {
                      // Halves away from zero (juce::roundToInt would take the even neighbour). Not
                      // clamped: a value outside the segments lights none of them.
                      selected = (int) std::lround (value);
                      // ParameterAttachment delivers this on the message thread, so repainting is
                      // allowed even when automation moves the value on the audio thread.
                      repaint();
                  })
{
    // Runs the callback above once, so selected starts from the parameter's present value instead
    // of 0.
    attachment.sendInitialUpdate();
}

SegmentSelector::~SegmentSelector() = default;

qvn::segments::Layout SegmentSelector::layout() const
{
    const auto h = designHeight();
    return { designWidth(), h, qvn::segments::titleHeight (title.isNotEmpty(), h), labels.size(), orientation };
}

void SegmentSelector::mouseDown (const juce::MouseEvent& e)
{
    // A right-click belongs to the host's parameter menu.
    if (e.mods.isPopupMenu())
        return;

    // The event is in component pixels and the layout in design units: at scale 2, x = 200 becomes
    // 100.
    const auto index = qvn::segments::indexAt (layout(), toDesign (e.position));
    if (index < 0)
        return;

    // A click on the lit segment changes nothing, so the host hears nothing.
    const auto normalised = parameter.convertTo0to1 ((float) index);
    if (juce::approximatelyEqual (normalised, parameter.getValue()))
        return;

    // The segment's index is itself the parameter's plain value.
    attachment.setValueAsCompleteGesture ((float) index);
}

void SegmentSelector::paint (juce::Graphics& g)
{
    drawInDesignUnits (g);
    const auto w = designWidth();
    const auto h = designHeight();

    if (title.isNotEmpty())
    {
        g.setColour (qvn::textDim);
        g.setFont (qvn::makeFont (11.0f));
        g.drawText (title, juce::Rectangle<float> (0.0f, 0.0f, w, std::min (14.0f, h)),
                    juce::Justification::centredLeft, true);
    }

    const auto geometry = layout();

    for (int i = 0; i < labels.size(); ++i)
    {
        const bool lit = i == selected;
        const auto bounds = qvn::segments::segmentBounds (geometry, i);

        g.setColour (lit ? colour : qvn::panelDark);
        g.fillRoundedRectangle (bounds, 5.0f);
        g.setColour (lit ? colour.brighter (0.25f) : qvn::stroke);
        g.drawRoundedRectangle (bounds.reduced (0.5f), 5.0f, 1.0f);
        g.setColour (lit ? juce::Colours::white : qvn::text);
        g.setFont (qvn::makeFont (qvn::segments::labelSize (bounds.getHeight())));
        g.drawText (labels[i], bounds, juce::Justification::centred, true);
    }
}

std::unique_ptr<juce::AccessibilityHandler> SegmentSelector::createAccessibilityHandler()
{
    // The range check is needed because selected is not clamped; a value outside the labels reads
    // as empty text.
    return qvn::describedAs (
        *this, juce::AccessibilityRole::group,
        [this] { return juce::isPositiveAndBelow (selected, labels.size()) ? labels[selected] : juce::String(); });
}
} // namespace qvn
