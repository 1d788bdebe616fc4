#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qvn
{
// "Drag & Drop": a drag that moves 6 pixels or more writes the swell to a WAV file and hands it to
// the system's file drag, so it can be dropped into the arrangement. One file per drag gesture.
class DragExportButton final : public juce::TextButton
{
public:
    DragExportButton();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    // Writes the file to drag; an empty juce::File when there is nothing to export.
    std::function<juce::File()> fileProvider;

    bool isDragInProgress() const noexcept { return dragInProgress; }

private:
    bool dragInProgress = false;  // from the start of an external drag until the system reports its end
    bool gestureExported = false; // this press already wrote its file

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragExportButton)
};
} // namespace qvn
