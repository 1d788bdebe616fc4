#include "SwellView.h"

#include "core/Parameters.h"
#include "core/PluginProcessor.h"

namespace ids = qvn::params::ids;

SwellView::SwellView (QuorvaneAudioProcessor& p) : processor (p) {}

SwellView::~SwellView() = default;

qvn::swell::Parameters SwellView::readParameters() const
{
    const auto& p = processor;
    qvn::swell::Parameters values;
    values.swellMs = p.swellMs->load();
    values.gapMs = p.gapMs->load();
    values.offsetMs = p.offsetMs->load();
    values.srcMs = p.srcMs->load();
    values.preDelayMs = p.preDelayMs->load();
    values.decaySec = p.decaySec->load();
    values.swellGainDb = p.swellGainDb->load();
    values.reverbTone = p.reverbTone->load();
    values.fadeShape = (int) p.fadeShape->load();
    values.mode = (int) p.mode->load();
    values.reverbType = (int) p.reverbType->load();
    return values;
}

SwellView::Geom SwellView::computeGeom() const
{
    return qvn::swell::computeGeom ((float) getWidth(), (float) getHeight(), readParameters(),
                                    qvn::engine::readStatus (processor.engine));
}

SwellView::Target SwellView::hitTest (juce::Point<float> position) const
{
    return qvn::swell::hitTest (computeGeom(), position);
}

void SwellView::setPlain (const char* id, float value)
{
    if (auto* parameter = processor.apvts.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void SwellView::applyDrag (juce::Point<float> position)
{
    const auto edits = qvn::swell::dragEdits (dragTarget, computeGeom(), position, processor.offsetMs->load());

    // While a drag runs, each edit goes through its parameter's gesture; otherwise straight in.
    for (size_t i = 0; i < edits.size(); ++i)
    {
        if (i < gestures.size())
            gestures[i].set (edits[i].plain);
        else
            setPlain (edits[i].id, edits[i].plain);
    }
}

void SwellView::mouseMove (const juce::MouseEvent& e)
{
    const auto target = hitTest (e.position);
    if (target != hoverTarget)
    {
        hoverTarget = target;
        repaint();
    }

    setMouseCursor (target != Target::None ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void SwellView::mouseExit (const juce::MouseEvent&)
{
    if (hoverTarget != Target::None)
    {
        hoverTarget = Target::None;
        repaint();
    }
}

void SwellView::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;

    const auto target = hitTest (e.position);

    if (target == Target::ReverbType)
    {
        auto* type = processor.apvts.getParameter (ids::reverbType);
        const auto typeCount = (int) type->getNormalisableRange().end + 1;
        const auto next = ((int) processor.reverbType->load() + 1) % typeCount;
        qvn::setAsCompleteGesture (type, (float) next);
        repaint();
        return;
    }

    dragTarget = target;
    gestures.clear();
    for (const auto* id : idsFor (target))
        gestures.emplace_back (processor.apvts.getParameter (id));

    if (target != Target::None)
    {
        applyDrag (e.position);
        repaint();
    }
}

void SwellView::mouseDrag (const juce::MouseEvent& e)
{
    if (dragTarget == Target::None)
        return;

    applyDrag (e.position);
    repaint();
}

void SwellView::mouseUp (const juce::MouseEvent&)
{
    if (dragTarget == Target::None)
        return;

    gestures.clear(); // ends each gesture that changed its parameter
    dragTarget = Target::None;
    repaint();
}
