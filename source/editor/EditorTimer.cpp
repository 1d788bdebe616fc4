// The editor's 66 ms tick: it follows the capture engine (status line, button captions and enabled
// states), tells the host when the saved state changed, and keeps the views current. Views repaint
// only when what they show moved, so an idle window costs next to nothing.
#include "PluginEditor.h"

#include "core/CaptureStatus.h"
#include "core/ExportFolder.h"
#include "core/Parameters.h"
#include "core/Processor.h"
#include "core/SwellExport.h"
#include "editor/look/Palette.h"

namespace qvn
{
namespace
{
    const char* const dragTooltip =
        "Drag the swell (with the word, unless Swell Only) into your arrangement as a WAV file";

    // The bar grid as the host last reported it, at the rate of the capture being shown.
    qvn::exporting::BarGrid gridFor (const qvn::core::Processor& core, const qvn::engine::Status& status)
    {
        const auto tempo = core.hostTempo();
        return qvn::exporting::BarGrid::of (tempo.bpm, tempo.numerator, tempo.denominator, status.sampleRate);
    }
} // namespace

void PluginEditor::timerCallback()
{
    const auto status = engine.status();

    // The saved state holds the capture: a finished or cleared one must reach the project.
    if (engine.savedStateChanged())
        processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));

    captureButton.setButtonText (status.recording() ? juce::String::fromUTF8 ("Stop \xe2\x96\xa0")
                                                    : juce::String ("Capture"));
    previewButton.setButtonText (status.previewing() ? juce::String::fromUTF8 ("Stop \xe2\x96\xa0")
                                                     : juce::String ("Preview"));
    previewButton.setEnabled (canPreview (status));
    resetButton.setEnabled ((status.hasCapture() || status.take) && ! status.recording());
    undoButton.setEnabled (core.captureHistory().canUndo (core) && ! (status.recording() && status.wordDetected));
    const auto nothingToDrag = qvn::exporting::whyNothingToExport (status);
    dragButton.setEnabled (nothingToDrag.isEmpty());
    if (shownDragProblem != nothingToDrag)
    {
        shownDragProblem = nothingToDrag;
        dragButton.setTooltip (nothingToDrag.isEmpty() ? juce::String (dragTooltip) : nothingToDrag);
    }

    presetBar.refreshModifiedMark();
    filterView->refresh();
    applySyncSwap (selectorAt (layout::Slot::syncSelector).getSelectedIndex() == 1);
    takeStrip.refresh();
    applyTakeLayout (status.take, parameters.getRawParameterValue (params::ids::captureMode)->load() > 0.5f);
    swellView.refresh();

    const bool showProblem =
        exportProblem.isNotEmpty() && (juce::int32) (exportProblemUntilMs - juce::Time::getMillisecondCounter()) > 0;
    statusLabel.setColour (juce::Label::textColourId, showProblem ? qvn::recRed.brighter (0.4f) : qvn::text);
    // Asked only while it matters: a capture waits for its word, or was asked for and no audio
    // block has started it (there is no device to run one).
    if (status.recording())
        captureAsked = false;
    const bool waiting = (status.recording() && ! status.wordDetected) || captureAsked;
    const auto input = waiting && inputProblem != nullptr ? inputProblem() : InputProblem::none;
    if (input == InputProblem::none)
        captureAsked = false;
    statusLabel.setText (showProblem ? exportProblem : statusText (status, input), juce::dontSendNotification);
}

juce::String PluginEditor::statusText (const qvn::engine::Status& status, InputProblem input)
{
    if (! status.take)
        return qvn::captureStatusText (status, gridFor (core, status), input);
    std::optional<ShownPhrase> phrase;
    const auto& phrases = takeStrip.phrases();
    if (const auto picked = takeStrip.selected(); picked.has_value() && *picked < (int) phrases.size())
        phrase = ShownPhrase { *picked + 1, status.toSeconds ((double) phrases[(size_t) *picked].onsetTL) };
    return qvn::takeStatusText (status, phrase, input);
}

void PluginEditor::watchInput (std::function<InputProblem()> check)
{
    inputProblem = std::move (check);
}

juce::File PluginEditor::writeExportFile()
{
    constexpr juce::uint32 problemShownMs = 8000;
    const auto exports = qvn::exporting::privateExportFolder (qvn::exporting::FolderPlaces::ofThisUser());
    const auto written = exports.found() ? qvn::exporting::writeExportFile (engine, gridFor (core, engine.status()),
                                                                            exports.folder, qvn::files::Sync::none)
                                         : qvn::exporting::ExportedFile { {}, exports.error };
    exportProblem = written.error;
    exportProblemUntilMs = juce::Time::getMillisecondCounter() + problemShownMs;
    return written.file;
}
} // namespace qvn
