#include "DragExportButton.h"

namespace qvn
{
DragExportButton::DragExportButton() : juce::TextButton ("Drag & Drop")
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void DragExportButton::mouseDown (const juce::MouseEvent& e)
{
    juce::TextButton::mouseDown (e);
    gestureExported = false;
}

void DragExportButton::mouseDrag (const juce::MouseEvent& e)
{
    juce::TextButton::mouseDrag (e);

    if (dragInProgress || gestureExported || ! fileProvider || ! isEnabled() || ! e.mods.isLeftButtonDown()
        || e.getDistanceFromDragStart() < 6)
        return;

    // One file per press, even when the system drag could not start or the file not be written.
    gestureExported = true;
    const auto file = fileProvider();
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return;

    // When the system refuses the drag, no end is ever reported: the next press may try again.
    dragInProgress = true;
    const bool started = juce::DragAndDropContainer::performExternalDragDropOfFiles (
        { file.getFullPathName() }, false, this,
        [safeThis = juce::Component::SafePointer<DragExportButton> (this)]
        {
            if (auto* button = safeThis.getComponent())
            {
                button->dragInProgress = false;
                button->setState (juce::Button::buttonNormal);
            }
        });
    if (! started)
        dragInProgress = false;
}
} // namespace qvn
