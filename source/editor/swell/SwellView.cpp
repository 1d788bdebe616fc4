/*
 * Connects the swell display to the parameters and the engine. Mouse events are converted to
 * design coordinates, tested against a freshly computed layout and turned into parameter edits,
 * which run through `handles` while a drag lasts. Each refresh takes one status, feeds it to the
 * live waveform and compares a snapshot of what would be drawn with the last one. A difference
 * repaints the whole view; otherwise just the columns of newly recorded input are repainted.
 */
#include "SwellView.h"

#include "core/Parameters.h"
#include "core/Processor.h"
#include "editor/widgets/Accessibility.h"

namespace qvn
{
namespace ids = qvn::params::ids;
constexpr juce::uint32 recordingBlinkMs = 500; // the "REC" dot's half period

SwellView::SwellView (juce::AudioProcessorValueTreeState& parameters, const qvn::core::Processor& processor,
                      qvn::core::EngineAccess& engineAccess)
    : hostParameters (parameters),
      core (processor),
      engine (engineAccess)
{
}

SwellView::~SwellView() = default;

qvn::swell::Parameters SwellView::readParameters() const
{
    // The choices and the length as the engine gets them: in "Beat" sync the length is the note
    // value at the host's tempo, drawn at the length it plays.
    const auto settings = core.currentSettings();
    const auto& raw = core.parameterValues();
    using qvn::params::valueOf;
    // A field added to Parameters has to be filled here and compared in its operator== too, or two
    // snapshots that differ in it count as equal.
    qvn::swell::Parameters values;
    values.beatSync = (int) valueOf<ids::swellSync> (raw) == 1;
    values.swellNote = (int) valueOf<ids::swellNote> (raw);
    values.swellMs = (float) (1000.0 * settings.shape.swellSeconds);
    values.gapMs = valueOf<ids::gapMs> (raw);
    values.offsetMs = valueOf<ids::offsetMs> (raw);
    values.bodyMs = valueOf<ids::bodyMs> (raw);
    values.preDelayMs = valueOf<ids::preDelayMs> (raw);
    values.decaySec = valueOf<ids::decaySec> (raw);
    values.swellGainDb = valueOf<ids::swellGainDb> (raw);
    values.reverbTone = valueOf<ids::reverbTone> (raw);
    values.fadeShape = settings.shape.fade;
    values.mode = settings.mode;
    values.reverbType = settings.reverb.type;
    return values;
}

SwellView::Geom SwellView::computeGeom() const
{
    // Computed anew for each query, so a hit test or drag step sees the parameters as they are
    // now, including those the previous step just changed.
    return qvn::swell::computeGeom (designWidth(), designHeight(), readParameters(), shownStatus());
}

SwellView::Target SwellView::hitTest (juce::Point<float> position) const
{
    return qvn::swell::hitTest (computeGeom(), position);
}

void SwellView::setPlain (const char* id, float value)
{
    // The conversion to 0 … 1 snaps and clamps to the parameter's range, so the raw values from
    // dragEdits can be passed as they are. An id without a parameter is ignored.
    if (auto* parameter = hostParameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void SwellView::applyDrag (juce::Point<float> position)
{
    // The current start offset is passed along because dragging the body's end measures its length
    // from the onset plus that offset.
    const auto edits = qvn::swell::dragEdits (handles.draggedTarget(), computeGeom(), position,
                                              hostParameters.getRawParameterValue (ids::offsetMs)->load());

    // While a drag runs, each edit goes through its parameter's gesture; otherwise straight in.
    for (size_t i = 0; i < edits.size(); ++i)
        if (! handles.set (i, edits[i].plain))
            setPlain (edits[i].id, edits[i].plain);
}

void SwellView::mouseMove (const juce::MouseEvent& e)
{
    if (handles.hover (*this, hitTest (toDesign (e.position))))
        repaint();
}

void SwellView::mouseExit (const juce::MouseEvent&)
{
    if (handles.leave())
        repaint();
}

void SwellView::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown() || e.mods.isPopupMenu())
        return;

    const auto target = hitTest (toDesign (e.position));

    if (target == Target::reverbType)
    {
        auto* type = hostParameters.getParameter (ids::reverbType);
        // The range's end is the last type's index, so the count is one more. With an end of 5,
        // type 5 steps to 6 % 6 = 0, the first type again.
        const auto typeCount = (int) type->getNormalisableRange().end + 1;
        const auto next = ((int) hostParameters.getRawParameterValue (ids::reverbType)->load() + 1) % typeCount;
        // A click is a whole edit of its own, so it returns before any drag begins.
        qvn::setAsCompleteGesture (type, (float) next);
        repaint();
        return;
    }

    std::vector<juce::RangedAudioParameter*> edited;
    for (const auto* id : idsFor (target))
        edited.push_back (hostParameters.getParameter (id));
    // Has to come before applyDrag, which asks `handles` for the dragged target. The parameters go
    // in with the order of idsFor, and applyDrag later addresses them by that index.
    handles.beginDrag (target, edited);

    if (target != Target::none)
    {
        // The press itself already sets the values, so a handle caught off its centre moves to the
        // pointer at once.
        applyDrag (toDesign (e.position));
        repaint();
    }
}

void SwellView::mouseDrag (const juce::MouseEvent& e)
{
    if (! handles.isDragging())
        return;

    applyDrag (toDesign (e.position));
    repaint();
}

void SwellView::mouseUp (const juce::MouseEvent&)
{
    if (handles.endDrag())
        repaint();
}

SwellView::Shown SwellView::whatWouldShow (const qvn::engine::Status& status) const
{
    Shown now { readParameters(), status, false };
    // On for 500 ms and off for the next 500: at 1200 ms the quotient is 2 and the light is on, at
    // 1700 ms it is 3 and off. Each flip makes the snapshot differ, which repaints the view while
    // it records.
    now.lightOn = now.status.recording() && (millisecondClock() / recordingBlinkMs) % 2 == 0;
    // The view does not draw a preview's progress (the status line tells it): no repaint for it.
    now.status.previewPosition = -1;
    // Fields that change without changing the picture are set to fixed values in this copy, so the
    // comparison in refresh does not see them. Anything the view starts to draw from them must be
    // left as it is.
    now.status.previewLength = 0;
    // Nor a render's progress: the swell is redrawn when the new one is published.
    now.status.rendering = false;
    now.status.swellWaiting = false;
    // A recording's progress is drawn column by column as its input arrives (refresh).
    if (now.status.recording())
        now.status.captureProgress = 0;
    // The caller's status keeps its real progress, which the live waveform needs to notice a
    // capture that started over.
    return now;
}

void SwellView::showPhrase (std::optional<int> index)
{
    if (phrase != index)
    {
        phrase = index;
        // Without a snapshot the next refresh counts as changed, even if the new phrase has an
        // equal status.
        shown.reset();
        repaint();
    }
}

qvn::engine::Status SwellView::shownStatus() const
{
    const auto status = engine.status();
    // A chosen phrase counts only while the engine holds a take. If the engine has no status for
    // that phrase, its own status is shown instead.
    if (status.take && phrase.has_value())
        if (const auto ofPhrase = engine.phraseStatus (*phrase))
            return *ofPhrase;
    return status;
}

void SwellView::readShown (const std::function<void (const qvn::engine::WordView&)>& read)
{
    // Chooses between phrase and word by the same condition as shownStatus; keep the two in step.
    if (engine.status().take && phrase.has_value())
        engine.readPhrase (*phrase, read);
    else
        engine.readWord (read);
}

juce::Rectangle<int> SwellView::refresh()
{
    const auto status = shownStatus();
    // Runs before the comparison and on every refresh, because the early return below would
    // otherwise leave the waveform behind. Its result can be dropped there, since the full repaint
    // covers the new columns.
    const auto arrived = liveInput.follow (engine, status);
    if (const auto now = whatWouldShow (status); ! shown.has_value() || ! (*shown == now))
    {
        shown = now;
        repaint();
        return getLocalBounds();
    }

    // While it records, only the columns the new input reaches are drawn again.
    if (! arrived.any())
        return {};
    const auto geom = computeGeom();
    const auto page = qvn::swell::LiveWaveform::binsPerPage;
    // When the page moved on or began anew, the columns already drawn have shifted or gone, so the
    // whole word area is repainted instead of the range that arrived.
    const auto columns = arrived.wholePage ? qvn::swell::wordColumnsBounds (geom, 0, page, page)
                                           : qvn::swell::wordColumnsBounds (geom, arrived.first, arrived.last, page);
    // Scaled from design units to the component's own and rounded outwards, so a column that
    // covers part of a pixel is included.
    const auto area = (columns * getDesignScale()).getSmallestIntegerContainer().getIntersection (getLocalBounds());
    repaint (area);
    return area;
}

juce::RangedAudioParameter* SwellView::parameterAt (juce::Point<float> position) const
{
    const auto target = hitTest (toDesign (position));
    if (target == Target::reverbType)
        return hostParameters.getParameter (ids::reverbType);

    const auto edited = idsFor (target);
    // A handle that edits two parameters reports the first one: the level for the swell's corner,
    // the pre-delay for the tail's top.
    return edited.empty() ? nullptr : hostParameters.getParameter (edited.front());
}

juce::String SwellView::getTooltip()
{
    // Asked first, because hitTest finds no handle at a locked length and the tooltip would stay
    // empty.
    if (qvn::swell::onLockedLength (computeGeom(), mouseInDesign()))
        return "The length follows the note value in Beat sync: pick the note below, or switch to ms to drag it";

    switch (hitTest (mouseInDesign()))
    {
        case Target::volumeGap: return "Drag up and down for the swell's level, sideways for the gap before the word";
        case Target::length: return "Drag: how long the swell rises";
        case Target::start: return "Drag: where the part of the word that feeds the reverb starts";
        case Target::decay: return "Drag: how long the reverb rings";
        case Target::preDelayLevel: return "Drag sideways for the pre-delay, up and down for the level";
        case Target::body:
            return "Drag: how much of the word feeds the reverb, at most (it ends sooner where the word does)";
        case Target::reverbType: return "Click: the next reverb type";
        case Target::none: break;
    }
    return {};
}

std::unique_ptr<juce::AccessibilityHandler> SwellView::createAccessibilityHandler()
{
    return qvn::describedAs (
        *this, juce::AccessibilityRole::group,
        [this]
        {
            const auto p = readParameters();
            const auto status = shownStatus();
            // Spoken from the same parameters and status that the view draws, so in "Beat" sync
            // the length is the one that plays, in seconds.
            auto text = juce::String ("Swell ") + qvn::swell::lengthText (p.swellMs / 1000.0f) + ", gap "
                        + juce::String ((int) p.gapMs) + " ms, level " + juce::String (p.swellGainDb, 1) + " dB, "
                        + qvn::swell::typeName (p.reverbType);
            // A running recording is reported before any word, and the first state that applies
            // ends the text.
            if (status.recording())
                return text + "; recording";
            if (status.hasWord())
                return text + "; word at " + juce::String (status.toSeconds (status.wordOnset), 2) + " s";
            return text + "; nothing captured";
        });
}
} // namespace qvn
