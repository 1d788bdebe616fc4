/*
 * Turns a drag on the button into a file drag out of the window, asking fileProvider for the file
 * once the drag begins.
 */
#include "DragExportButton.h"

DragExportButton::DragExportButton() : juce::TextButton ("Drag & Drop")
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void DragExportButton::mouseDrag (const juce::MouseEvent& e)
{
    juce::TextButton::mouseDrag (e);

    // Six pixels of travel separate a drag from a click, so a plain click never asks for a file.
    if (dragInProgress || ! fileProvider || ! isEnabled() || e.getDistanceFromDragStart() < 6)
        return;

    const auto file = fileProvider();
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return;

    // Blocks a second drag until the callback clears it; the button may be gone by then.
    dragInProgress = true;
    juce::DragAndDropContainer::performExternalDragDropOfFiles (
        { file.getFullPathName() }, false, this,
        [safeThis = juce::Component::SafePointer<DragExportButton> (this)]
        {
            if (auto* button = safeThis.getComponent())
            {
                button->dragInProgress = false;
                button->setState (juce::Button::buttonNormal);
            }
        });
}
