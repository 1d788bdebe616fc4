/*
 * Turns mouse input on the swell drawing into parameter changes and decides when the drawing is
 * out of date. No layout is stored: each hit test and each drag step works out the geometry again
 * from the live parameters and the engine's status. A press picks a target and makes one gesture
 * slot for each parameter it edits; drags write through those slots, and the release clears them.
 * Mouse positions are converted to design units first, because the geometry is built in those
 * units.
 */
#include "SwellView.h"

#include "Accessibility.h"
#include "core/Parameters.h"
#include "core/PluginProcessor.h"
#include "core/TempoSync.h"

namespace ids = qvn::params::ids;

SwellView::SwellView (QuorvaneAudioProcessor& p) : processor (p) {}

SwellView::~SwellView() = default;

qvn::swell::Parameters SwellView::readParameters() const
{
    const auto& p = processor;
    qvn::swell::Parameters values;
    // Drawn at the length it plays: in "Beat" sync that is the note value at the host's tempo.
    values.beatSync = (int) p.swellSync->load() == 1;
    // swellSecondsFor answers in seconds and the struct holds milliseconds, hence the factor: 0.5
    // s becomes 500 ms.
    values.swellMs = (float) (1000.0
                              * qvn::swellSecondsFor ((int) p.swellSync->load(), (int) p.swellNote->load(),
                                                      p.swellMs->load(), p.hostBpm.load()));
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
    return qvn::swell::computeGeom (designWidth(), designHeight(), readParameters(),
                                    qvn::engine::readStatus (processor.engine));
}

SwellView::Target SwellView::hitTest (juce::Point<float> position) const
{
    return qvn::swell::hitTest (computeGeom(), position);
}

// Takes a value in the parameter's own units and converts it to the 0 to 1 scale the host works
// in. It opens no gesture of its own, and an id that has no parameter is ignored.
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
        // Edit i is written through gesture i, so dragEdits must give its edits in the order in
        // which idsFor lists the target's parameters. If the two orders differed, one parameter
        // would receive another's value.
        if (i < gestures.size())
            gestures[i].set (edits[i].plain);
        else
            setPlain (edits[i].id, edits[i].plain);
    }
}

void SwellView::mouseMove (const juce::MouseEvent& e)
{
    const auto target = hitTest (toDesign (e.position));
    // Mouse moves come in quick succession, so the view is repainted only when the pointer reaches
    // a different target.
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
    // On macOS a Ctrl-click is a left-button press that also counts as a popup-menu click, so the
    // left-button check alone would let it start a drag.
    if (! e.mods.isLeftButtonDown() || e.mods.isPopupMenu())
        return;

    const auto target = hitTest (toDesign (e.position));

    if (target == Target::ReverbType)
    {
        auto* type = processor.apvts.getParameter (ids::reverbType);
        // The range ends at the last type's index, so the count is one more. With an end of 3
        // there are 4 types, and type 3 steps on to (3 + 1) % 4 = 0.
        const auto typeCount = (int) type->getNormalisableRange().end + 1;
        const auto next = ((int) processor.reverbType->load() + 1) % typeCount;
        qvn::setAsCompleteGesture (type, (float) next);
        repaint();
        return;
    }

    dragTarget = target;
    // The slots must be emptied before the new target's are added, because applyDrag finds them by
    // index: a leftover slot 0 would take the new target's first edit.
    gestures.clear();
    for (const auto* id : idsFor (target))
        gestures.emplace_back (processor.apvts.getParameter (id));

    if (target != Target::None)
    {
        // The press already applies the position, so a click without any movement can change the
        // values too.
        applyDrag (toDesign (e.position));
        repaint();
    }
}

void SwellView::mouseDrag (const juce::MouseEvent& e)
{
    if (dragTarget == Target::None)
        return;

    applyDrag (toDesign (e.position));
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

SwellView::Shown SwellView::whatWouldShow() const
{
    Shown now { readParameters(), qvn::engine::readStatus (processor.engine), false };
    // The light follows the clock in half-second steps while recording: at 1200 ms, 1200 / 500 is
    // 2, which is even, so it is lit; at 1700 ms the result is 3, so it is dark.
    now.lightOn = now.status.recording && (millisecondClock() / 500) % 2 == 0;
    // The view does not draw a preview's progress (the status line tells it): no repaint for it.
    now.status.previewPosition = -1;
    now.status.previewLength = 0;
    return now;
}

void SwellView::refresh()
{
    // With nothing in shown yet there is nothing to compare against, so the first call asks for a
    // repaint.
    if (! shown.has_value() || ! (*shown == whatWouldShow()))
        repaint();
}

juce::RangedAudioParameter* SwellView::parameterAt (juce::Point<float> position) const
{
    const auto target = hitTest (toDesign (position));
    if (target == Target::ReverbType)
        return processor.apvts.getParameter (ids::reverbType);

    // A target that edits several parameters is represented by the first one idsFor lists; one
    // that edits none gives null.
    const auto edited = idsFor (target);
    return edited.empty() ? nullptr : processor.apvts.getParameter (edited.front());
}

juce::String SwellView::getTooltip()
{
    switch (hitTest (mouseInDesign()))
    {
        case Target::VolumeGap: return "Drag up and down for the swell's level, sideways for the gap before the word";
        case Target::Length: return "Drag: how long the swell rises";
        case Target::Start: return "Drag: where the part of the word that feeds the reverb starts";
        case Target::Decay: return "Drag: how long the reverb rings";
        case Target::PreDelayLevel: return "Drag sideways for the pre-delay, up and down for the level";
        case Target::Body:
            return "Drag: how much of the word feeds the reverb, at most (it ends sooner where the word does)";
        case Target::ReverbType: return "Click: the next reverb type";
        case Target::None: break;
    }
    return {};
}

std::unique_ptr<juce::AccessibilityHandler> SwellView::createAccessibilityHandler()
{
    return qvn::describedAs (
        *this, juce::AccessibilityRole::group,
        [this]
        {
            // Read inside the callback, so the description has the values of the moment it is
            // asked for, not those from when the handler was made.
            const auto p = readParameters();
            const auto status = qvn::engine::readStatus (processor.engine);
            auto text = juce::String ("Swell ") + qvn::swell::lengthText (p.swellMs / 1000.0f) + ", gap "
                        + juce::String ((int) p.gapMs) + " ms, level " + juce::String (p.swellGainDb, 1) + " dB, "
                        + qvn::swell::typeName (p.reverbType);
            // Recording is tested first, so a word that is already known is not announced until
            // recording has stopped.
            if (status.recording)
                return text + "; recording";
            if (status.hasWord())
                return text + "; word at " + juce::String (status.toSeconds (status.wordOnset), 2) + " s";
            return text + "; nothing captured";
        });
}
