// The editor's 66 ms tick: it follows the capture engine (status line, button captions and enabled
// states), tells the host when the saved state changed, and keeps the views current. Views repaint
// only when what they show moved, so an idle window costs next to nothing.
#include "PluginEditor.h"

#include "Palette.h"
#include "core/CaptureStatus.h"
#include "core/PluginProcessor.h"
#include "core/SwellExport.h"

void QuorvaneAudioProcessorEditor::timerCallback()
{
    const auto status = qvn::engine::readStatus (processorRef.engine);

    // The saved state holds the capture: a finished or cleared one must reach the project.
    if (processorRef.engine.stateDirty.exchange (false))
        processorRef.updateHostDisplay (
            juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));

    captureButton.setButtonText (status.recording ? juce::String::fromUTF8 ("Stop \xe2\x96\xa0")
                                                  : juce::String ("Capture"));
    previewButton.setButtonText (status.previewing() ? juce::String::fromUTF8 ("Stop \xe2\x96\xa0")
                                                     : juce::String ("Preview"));
    previewButton.setEnabled (status.previewing() || (status.hasSwell() && status.hasCapture() && ! status.recording));
    resetButton.setEnabled (status.hasCapture() && ! status.recording);
    dragButton.setEnabled (status.hasSwell() && ! status.recording);

    presetBar.refreshModifiedMark();
    filterView->refresh();
    applySyncSwap (syncSelector->getSelectedIndex() == 1);
    swellView.refresh();

    statusLabel.setColour (juce::Label::textColourId, qvn::text);
    statusLabel.setText (qvn::captureStatusText (status, qvn::exporting::BarGrid::of (processorRef)),
                         juce::dontSendNotification);
}

juce::File QuorvaneAudioProcessorEditor::writeExportFile()
{
    return qvn::exporting::writeExportFile (processorRef, juce::File::getSpecialLocation (juce::File::tempDirectory));
}
