/*
 * Draws the filter panel and lets the mouse edit the two cuts. Painting also lays the panel out:
 * it stores the rectangles of the cells and the plot, and hit testing works on those, so the mouse
 * acts on what was last drawn. A press in the plot drags the nearer node's frequency through the
 * shared drag handles, while a press on a cell makes one complete change. Painting also records
 * the settings it used, and the periodic refresh compares the live ones with them to notice
 * changes made elsewhere.
 */
#include "FilterView.h"

#include "core/Parameters.h"
#include "core/ValueText.h"
#include "editor/look/Fonts.h"
#include "editor/look/LookAndFeel.h"
#include "editor/look/Palette.h"
#include "editor/widgets/Accessibility.h"

namespace qvn
{
namespace
{
    namespace ids = qvn::params::ids;

    juce::RangedAudioParameter* find (juce::AudioProcessorValueTreeState& parameters, const char* id)
    {
        return parameters.getParameter (id);
    }

    // Keeps only the two limits; the parameter's skew and step size play no part in the plot,
    // which has its own logarithmic axis.
    qvn::filter::Range rangeOf (const juce::RangedAudioParameter* parameter)
    {
        const auto& range = parameter->getNormalisableRange();
        return { range.start, range.end };
    }

    bool isOn (float value)
    {
        return value > 0.5f;
    }
} // namespace

// All three ids must exist, since the raw values are dereferenced here and the range is read
// through the frequency parameter. Members are initialised in the order the class declares them,
// so frequency has to be declared before range.
FilterView::CutParameters::CutParameters (juce::AudioProcessorValueTreeState& parameters, const char* onId,
                                          const char* frequencyId, const char* slopeId)
    : on (find (parameters, onId)),
      frequency (find (parameters, frequencyId)),
      slope (find (parameters, slopeId)),
      onValue (*parameters.getRawParameterValue (onId)),
      frequencyValue (*parameters.getRawParameterValue (frequencyId)),
      slopeValue (*parameters.getRawParameterValue (slopeId)),
      range (rangeOf (frequency))
{
}

qvn::filter::Cut FilterView::CutParameters::read() const
{
    return { isOn (onValue.load()), frequencyValue.load(), slopeValue.load(), range };
}

FilterView::FilterView (juce::AudioProcessorValueTreeState& p)
    : low (p, ids::lowCutOn, ids::lowCutHz, ids::lowCutSlope),
      high (p, ids::highCutOn, ids::highCutHz, ids::highCutSlope)
{
}

FilterView::~FilterView() = default;

qvn::filter::Settings FilterView::currentSettings() const
{
    return { low.read(), high.read() };
}

float FilterView::combinedDb (float hz) const
{
    return qvn::filter::combinedDb (currentSettings(), hz);
}

// The cells are tested before the plot, and their rectangles come from drawCell. A point in the
// narrow gap between a cell's toggle and its slope box belongs to neither.
FilterView::Target FilterView::hitTest (juce::Point<float> position) const
{
    if (lowCell.toggle.contains (position))
        return Target::lowToggle;
    if (highCell.toggle.contains (position))
        return Target::highToggle;
    if (lowCell.slope.contains (position))
        return Target::lowSlope;
    if (highCell.slope.contains (position))
        return Target::highSlope;

    if (plotArea.contains (position))
    {
        // Anywhere in the plot grabs the node that is nearer horizontally; the low one on a tie.
        const auto settings = currentSettings();
        // The distance is measured from the clamped cut-off, where drawNode puts the circle, not
        // from the raw parameter value. With nodes at x 40 and 160, a press at 90 is 50 from the
        // low one and 70 from the high one, so it takes the low one.
        const auto lowX = qvn::filter::xForFrequency (plotArea, settings.low.cutoff());
        const auto highX = qvn::filter::xForFrequency (plotArea, settings.high.cutoff());
        return std::abs (position.x - lowX) <= std::abs (position.x - highX) ? Target::lowNode : Target::highNode;
    }

    return Target::none;
}

void FilterView::mouseMove (const juce::MouseEvent& e)
{
    if (handles.hover (*this, hitTest (toDesign (e.position))))
        repaint();
}

void FilterView::mouseExit (const juce::MouseEvent&)
{
    if (handles.leave())
        repaint();
}

void FilterView::mouseDown (const juce::MouseEvent& e)
{
    // A right-click belongs to the host's parameter menu.
    if (e.mods.isPopupMenu())
        return;

    switch (const auto target = hitTest (toDesign (e.position)))
    {
        case Target::lowNode:
        case Target::highNode:
            // The drag must begin before dragNodeTo runs, which asks the handles which node is
            // held and writes to slot 0, the one parameter passed here. The node then jumps to the
            // pointer at once, without waiting for a movement.
            handles.beginDrag (target, { target == Target::lowNode ? low.frequency : high.frequency });
            dragNodeTo (toDesign (e.position).x);
            break;

        // A toggle writes the opposite of the current state as one finished gesture, so there is
        // nothing left for mouseUp to close.
        case Target::lowToggle: qvn::setAsCompleteGesture (low.on, isOn (low.onValue.load()) ? 0.0f : 1.0f); break;

        case Target::highToggle: qvn::setAsCompleteGesture (high.on, isOn (high.onValue.load()) ? 0.0f : 1.0f); break;

        case Target::lowSlope: cycleSlope (low.slope); break;
        case Target::highSlope: cycleSlope (high.slope); break;
        case Target::none: break;
    }

    repaint();
}

void FilterView::mouseDrag (const juce::MouseEvent& e)
{
    if (handles.isDragging())
        dragNodeTo (toDesign (e.position).x);
}

void FilterView::mouseUp (const juce::MouseEvent&)
{
    handles.endDrag(); // ends the gesture, if the drag changed anything
    repaint();
}

void FilterView::dragNodeTo (float x)
{
    // The held node decides the range, not the node nearest the pointer, so a drag carries on with
    // its own node even after crossing the other one.
    const auto& range = handles.draggedTarget() == Target::lowNode ? low.range : high.range;
    // Two limits apply in turn: frequencyForX keeps the result between 20 Hz and 20 kHz when the
    // pointer leaves the plot, then the cut's own range narrows it further. Halfway across the
    // plot is about 632 Hz before that second limit.
    handles.set (0, range.clamp (qvn::filter::frequencyForX (plotArea, x)));
    repaint();
}

void FilterView::cycleSlope (juce::RangedAudioParameter* slope)
{
    // getValue is on the 0 to 1 scale, while nextSlope expects the plain slope value, so it is
    // converted first. A plain value of 2 (18 dB) then wraps to 0 (6 dB).
    const auto current = slope->convertFrom0to1 (slope->getValue());
    qvn::setAsCompleteGesture (slope, (float) qvn::filter::nextSlope (current));
}

void FilterView::refresh()
{
    // Catches changes that did not come through this view, such as host automation. Hover and drag
    // state is not part of the settings, so the mouse handlers ask for their own repaints.
    if (painted != currentSettings())
        repaint();
}

// Uses the same hit test as the mouse, so any point in the plot answers with the frequency of the
// horizontally nearer node; points outside the plot and the cells give null.
juce::RangedAudioParameter* FilterView::parameterAt (juce::Point<float> position) const
{
    switch (hitTest (toDesign (position)))
    {
        case Target::lowNode: return low.frequency;
        case Target::highNode: return high.frequency;
        case Target::lowToggle: return low.on;
        case Target::highToggle: return high.on;
        case Target::lowSlope: return low.slope;
        case Target::highSlope: return high.slope;
        case Target::none: break;
    }
    return nullptr;
}

juce::String FilterView::getTooltip()
{
    switch (hitTest (mouseInDesign()))
    {
        case Target::lowNode: return "Drag: where the low cut starts";
        case Target::highNode: return "Drag: where the high cut starts";
        case Target::lowToggle: return "Low cut on or off: takes the rumble out of the swell";
        case Target::highToggle: return "High cut on or off: takes the hiss out of the swell";
        case Target::lowSlope:
        case Target::highSlope: return "Click: how steep the cut is (6, 12 or 18 dB per octave)";
        case Target::none: break;
    }
    return "Low and high cut of the swell";
}

std::unique_ptr<juce::AccessibilityHandler> FilterView::createAccessibilityHandler()
{
    return qvn::describedAs (*this, juce::AccessibilityRole::group,
                             [this]
                             {
                                 // Read each time the text is asked for, so it follows the
                                 // parameters. With both cuts off the result is "Low cut off; High
                                 // cut off".
                                 const auto settings = currentSettings();
                                 const auto describe = [] (const char* name, const qvn::filter::Cut& cut)
                                 {
                                     return juce::String (name) + " cut "
                                            + (cut.on ? qvn::params::frequencyText (cut.frequencyHz) + ", "
                                                            + qvn::filter::slopeText (cut.slope)
                                                      : juce::String ("off"));
                                 };
                                 return describe ("Low", settings.low) + "; " + describe ("High", settings.high);
                             });
}

void FilterView::paint (juce::Graphics& g)
{
    // One snapshot serves the whole paint, so the cells, curve, nodes and readout agree even if a
    // parameter changes meanwhile. Storing it in painted is what lets refresh stay quiet until
    // something differs.
    const auto settings = currentSettings();
    painted = settings;
    drawInDesignUnits (g);
    const auto w = designWidth();
    const auto h = designHeight();
    const auto iw = std::max (0.0f, w - 16.0f);
    const auto ih = std::max (0.0f, h - 12.0f);

    g.setGradientFill ({ qvn::filter::panelTop, 0.0f, 0.0f, qvn::filter::panelBottom, 0.0f, h, false });
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 8.0f);
    g.setColour (qvn::stroke);
    g.drawRoundedRectangle (qvn::theme::insetBounds (designBounds().getWidth(), designBounds().getHeight()), 8.0f,
                            1.0f);

    // Title, cell row and plot share the inner height from the top down.
    auto remaining = ih;
    // Hands out height from the top until none is left, so the order of the calls is the order of
    // priority. With h = 120 the inner height is 108: the title, gap, row and gap take 14 + 3 + 16
    // + 4, leaving 71 for the plot. With h = 40 there are 28: the title and gap leave 11 for the
    // row, and the plot gets 0.
    auto take = [&remaining] (float wanted)
    {
        const auto taken = std::min (wanted, remaining);
        remaining -= taken;
        return taken;
    };

    const auto titleHeight = take (14.0f);
    g.setColour (qvn::text);
    g.setFont (qvn::makeFont (11.0f, qvn::FontStyle::bold));
    g.drawText ("FILTER", juce::Rectangle<float> (8.0f, 6.0f, iw, titleHeight), juce::Justification::centred, false);

    const auto rowTop = 6.0f + titleHeight + take (3.0f);
    const auto rowHeight = take (16.0f);
    // With w = 200, iw is 184 and half is 92: the low cell runs from 9 to 99 and the high one from
    // 101 to 191, which leaves 2 between them.
    const auto half = std::min (iw, iw / 2.0f);
    drawCell (g, settings, { 9.0f, rowTop, std::max (0.0f, half - 2.0f), rowHeight }, true);
    drawCell (g, settings, { half + 9.0f, rowTop, std::max (0.0f, iw - half - 2.0f), rowHeight }, false);

    const auto plotTop = rowTop + rowHeight + take (4.0f);
    // Must be set before anything below is drawn, since the nodes and the readout read it as a
    // member, and hitTest and dragNodeTo use it between paints. The last gap has to be taken
    // first, or remaining would still include it.
    plotArea = { 8.0f, plotTop, iw, remaining };

    g.setColour (qvn::filter::plot);
    g.fillRoundedRectangle (plotArea, 5.0f);
    g.setColour (qvn::stroke.withAlpha ((juce::uint8) 0xcc));
    g.drawRoundedRectangle (plotArea.reduced (0.5f), 5.0f, 1.0f);

    g.setColour (qvn::filter::grid);
    if (plotArea.getWidth() > 0.0f)
        for (const auto db : qvn::filter::gridLevels)
        {
            // Truncated in the same way as in gridLabels, which keeps each label at a fixed
            // distance from its line.
            const auto y = std::trunc (qvn::filter::yForLevel (plotArea, db));
            // Leaves out a line that would fall on the bottom border; in a plot with no height it
            // leaves out all of them.
            if (y < plotArea.getBottom() - 2.0f)
                g.fillRect (plotArea.getX(), y, plotArea.getWidth(), 1.0f);
        }

    for (const auto hz : qvn::filter::gridFrequencies)
    {
        const auto x = std::trunc (qvn::filter::xForFrequency (plotArea, hz));
        if (x > plotArea.getX() + 2.0f && x < plotArea.getRight() - 2.0f && plotArea.getHeight() > 0.0f)
            g.fillRect (x, plotArea.getY(), 1.0f, plotArea.getHeight());
    }

    g.setColour (qvn::textDim);
    g.setFont (qvn::makeFont (qvn::filter::gridLabelSize));
    for (const auto& label : qvn::filter::gridLabels (plotArea))
        g.drawText (label.text, label.bounds, juce::Justification::centredLeft, false);

    juce::Path curve;
    // The 91 points are evenly spaced in x, so each step multiplies the frequency by the same
    // factor, 1000^(1/90), or about 1.08. The steepness of a cut is therefore sampled equally
    // finely at low and high frequencies.
    for (int i = 0; i <= 90; ++i)
    {
        const auto x = plotArea.getX() + plotArea.getWidth() * (float) i / 90.0f;
        const auto y = qvn::filter::yForLevel (
            plotArea, qvn::filter::combinedDb (settings, qvn::filter::frequencyForX (plotArea, x)));
        if (i == 0)
            curve.startNewSubPath (x, y);
        else
            curve.lineTo (x, y);
    }

    // The same path is stroked twice: a wide, translucent pass makes the glow, and the narrow
    // solid line must come second to lie on top of it.
    g.setColour (qvn::accent.withAlpha ((juce::uint8) 0x4c));
    g.strokePath (curve, { 4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt });
    g.setColour (qvn::accent);
    g.strokePath (curve, { 1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::butt });

    // The nodes come after the curve because their filled circles cover it; where the two overlap,
    // the high one is on top.
    drawNode (g, settings, true);
    drawNode (g, settings, false);
    drawReadout (g, settings);
}

void FilterView::drawCell (juce::Graphics& g, const qvn::filter::Settings& settings, juce::Rectangle<float> bounds,
                           bool isLow)
{
    const auto& cut = isLow ? settings.low : settings.high;
    const auto x = bounds.getX();
    const auto y = bounds.getY();
    const auto cw = bounds.getWidth();
    const auto ch = bounds.getHeight();
    const juce::Point<float> light { x + 5.8f, y + ch / 2.0f };

    g.setColour (cut.on ? qvn::accent : qvn::filter::lightOff);
    g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre (light));
    if (cut.on)
    {
        g.setColour (qvn::accent.withAlpha ((juce::uint8) 0x59));
        g.drawEllipse (juce::Rectangle<float> (11.6f, 11.6f).withCentre (light), 1.4f);
    }

    g.setColour (cut.on ? qvn::text : qvn::textDim);
    g.setFont (qvn::makeFont (10.0f, qvn::FontStyle::bold));
    // The toggle takes up to 27 of the width and the slope box gets the rest: a cell 90 wide has a
    // box 61 wide starting 28 in. In a narrower cell the box shrinks to nothing before the toggle
    // does.
    const auto labelW = std::min (cw, 27.0f);
    g.drawText (isLow ? "HP" : "LP", juce::Rectangle<float> (x + 11.0f, y, std::max (0.0f, labelW - 11.0f), ch),
                juce::Justification::centredLeft, false);

    const juce::Rectangle<float> slopeBox { x + labelW + 1.0f, y + 1.0f, std::max (0.0f, cw - labelW - 2.0f),
                                            std::max (0.0f, ch - 2.0f) };
    const bool slopeHovered = handles.hoveredTarget() == (isLow ? Target::lowSlope : Target::highSlope);

    g.setColour (qvn::filter::slopeBox);
    g.fillRoundedRectangle (slopeBox, 3.0f);
    // The box lights up under the pointer only while its cut is on, but a click steps the slope in
    // either case.
    g.setColour (cut.on && slopeHovered ? qvn::accent : qvn::stroke);
    g.drawRoundedRectangle (slopeBox.reduced (0.5f), 3.0f, 1.0f);
    g.setColour (cut.on ? qvn::text : qvn::textDim);
    g.drawText (qvn::filter::slopeText (cut.slope), slopeBox, juce::Justification::centred, false);

    auto& cell = isLow ? lowCell : highCell;
    // Stored for hitTest, which has no layout of its own. Any change to the rectangles drawn above
    // has to reach these two as well, or clicks would miss what is visible.
    cell = { { x, y, labelW, ch }, slopeBox };
}

void FilterView::drawNode (juce::Graphics& g, const qvn::filter::Settings& settings, bool isLow) const
{
    const auto target = isLow ? Target::lowNode : Target::highNode;
    const auto& cut = isLow ? settings.low : settings.high;
    const auto hz = cut.cutoff();
    // The node sits on the combined curve, not at a fixed -3 dB: the other cut can pull it lower,
    // and with both cuts off it lies at 0 dB.
    const juce::Point<float> centre { qvn::filter::xForFrequency (plotArea, hz),
                                      qvn::filter::yForLevel (plotArea, qvn::filter::combinedDb (settings, hz)) };
    const bool active = handles.isActive (target);
    const auto radius = active ? 6.0f : 5.0f;
    const auto circle = juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre);

    // Filled with the plot's colour so that the curve does not show through the ring.
    g.setColour (qvn::filter::plot);
    g.fillEllipse (circle);

    if (! cut.on)
        g.setColour (qvn::filter::nodeOff);
    else
        g.setColour (active ? qvn::accentHi : qvn::accent);
    g.drawEllipse (circle, 2.0f);
}

void FilterView::drawReadout (juce::Graphics& g, const qvn::filter::Settings& settings) const
{
    const auto target = handles.shownTarget();
    if (target != Target::lowNode && target != Target::highNode)
        return;

    const auto& cut = target == Target::lowNode ? settings.low : settings.high;
    const auto label = qvn::params::frequencyText (cut.frequencyHz);
    const auto font = qvn::makeFont (11.0f, qvn::FontStyle::bold);
    const auto tw = font.getStringWidthFloat (label);

    // Under the node, but never out of the plot: the left limit wins when the two cross.
    const auto nodeX = qvn::filter::xForFrequency (plotArea, cut.cutoff());
    // With a plot from 8 to 192 and a label 40 wide, the centre stays between 34 and 166. A node
    // at 180 gets its box centred on 166, spanning 141 to 191, just inside the right edge.
    const auto centreX =
        std::max (plotArea.getX() + tw / 2.0f + 6.0f, std::min (nodeX, plotArea.getRight() - tw / 2.0f - 6.0f));
    const juce::Rectangle<float> box { centreX - (tw + 10.0f) / 2.0f, plotArea.getBottom() - 17.5f, tw + 10.0f, 15.0f };

    g.setColour (qvn::filter::readoutBox);
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (qvn::accentHi);
    g.setFont (font);
    g.drawText (label, box, juce::Justification::centred, false);
}
} // namespace qvn
