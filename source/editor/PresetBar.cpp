/*
 * Runs the preset controls: choosing, stepping, saving and deleting presets, and marking settings
 * that differ from the one shown. The box's item ids, `entries` and `presetNames` share one order,
 * so an id minus firstPresetId is an index into both lists. Loading or saving takes a snapshot of
 * the parameters into presetValues, and the modified mark is the result of comparing it with the
 * present values. The shown name and snapshot are also copied to `kept`, from which
 * listAndShowKeptPreset() restores them.
 */
#include "PresetBar.h"

#include "core/PresetLibrary.h"
#include "editor/look/LookAndFeel.h"
#include "editor/look/Palette.h"

#include <algorithm>

namespace qvn
{
namespace
{
    // The dashes are spelled as UTF-8 bytes, so the text does not depend on the encoding the
    // compiler assumes for the source.
    const juce::String placeholderText = juce::String::fromUTF8 ("\xe2\x80\x94 Preset \xe2\x80\x94");
    const juce::String presetTooltip = "Choose a preset to load it";
    const juce::String modifiedTooltip = "The settings differ from this preset: Save keeps them";
} // namespace

ChevronButton::ChevronButton (Direction d) : juce::Button ({}), direction (d) {}

void ChevronButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    getLookAndFeel().drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId), highlighted, down);

    // The combo box's chevron, turned to point the way this button steps, scaled with the button.
    const auto s = (float) getHeight() / 24.0f;
    const auto centre = getLocalBounds().toFloat().getCentre();
    // The sign turns the arrow round. At a height of 24 the scale is 1: "next" has its tip 2.2 to
    // the right of the centre, "previous" 2.2 to the left.
    const auto reach = direction == Direction::next ? 2.2f * s : -2.2f * s;
    juce::Path chevron;
    chevron.startNewSubPath (centre.x - reach, centre.y - 4.0f * s);
    chevron.lineTo (centre.x + reach, centre.y);
    chevron.lineTo (centre.x - reach, centre.y + 4.0f * s);
    g.setColour (isEnabled() ? qvn::accentHi : qvn::textDim);
    g.strokePath (chevron, { 1.6f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
}

// The folder comes as a function and is asked for at each use, so a folder that changes while the
// window is open is picked up.
PresetBar::PresetBar (juce::Component& ownerToUse, juce::AudioProcessorValueTreeState& parametersToUse,
                      std::function<juce::File()> folder, qvn::presets::ShownPreset& keptPreset)
    : owner (ownerToUse),
      parameters (parametersToUse),
      presetFolder (std::move (folder)),
      kept (keptPreset)
{
    presetBox.setTextWhenNothingSelected (placeholderText);
    presetBox.onChange = [this] { presetChosen(); };
    presetBox.setTooltip (presetTooltip);
    presetBox.setTitle ("Preset");

    saveButton.setButtonText ("Save");
    saveButton.onClick = [this] { openSaveDialog(); };
    saveButton.setTooltip ("Save the settings as a preset");

    deleteButton.setButtonText ("Delete");
    deleteButton.onClick = [this] { confirmDelete(); };
    deleteButton.setTooltip ("Delete the chosen preset");

    previousButton.onClick = [this] { step (-1); };
    previousButton.setTooltip ("Previous preset");
    previousButton.setTitle ("Previous preset");

    nextButton.onClick = [this] { step (+1); };
    nextButton.setTooltip ("Next preset");
    nextButton.setTitle ("Next preset");
}

PresetBar::~PresetBar() = default;

// Rebuilds the box from the folder and leaves it on the placeholder, with no snapshot and `kept`
// emptied. A caller that wants a preset shown must select it again afterwards.
void PresetBar::refreshPresetList()
{
    // While this is set presetChosen() ignores changes of the box; it is restored however the
    // function is left.
    const juce::ScopedValueSetter<bool> refreshing (refreshingPresets, true);

    presetBox.clear (juce::dontSendNotification);
    presetBox.addItem (placeholderText, placeholderId);

    entries = qvn::presets::listPresets (presetFolder());
    presetNames.clear();
    for (const auto& entry : entries)
        presetNames.add (entry.name);

    // Ids follow the list's order: the third preset has the id firstPresetId + 2.
    for (int i = 0; i < presetNames.size(); ++i)
        presetBox.addItem (presetNames[i], firstPresetId + i);

    presetBox.addSeparator();
    presetBox.addItem ("Show folder", showFolderId);

    presetBox.setSelectedId (placeholderId, juce::dontSendNotification);
    presetValues.reset();
    rememberShownPreset();
    refreshModifiedMark();
}

void PresetBar::listAndShowKeptPreset()
{
    // A copy, because refreshPresetList() overwrites `kept` with the placeholder's state.
    const auto shown = kept;
    refreshPresetList();
    if (shown.name.isEmpty())
        return;

    // A preset whose file is no longer listed still shows its name, as free text with no entry
    // behind it; Delete then finds nothing to delete.
    if (const int index = presetNames.indexOf (shown.name); index >= 0)
        presetBox.setSelectedId (firstPresetId + index, juce::dontSendNotification);
    else
        presetBox.setText (shown.name, juce::dontSendNotification);
    // The stored snapshot, not the present values: settings changed since the preset was loaded
    // still show as modified.
    presetValues = shown.values;
    rememberShownPreset();
    refreshModifiedMark();
}

void PresetBar::presetChosen()
{
    const int id = presetBox.getSelectedId();
    // The box reports id 0 for free text, which matches no item and is ignored here.
    if (refreshingPresets || id < placeholderId)
        return;

    if (id == placeholderId)
    {
        // Loads nothing; there is no preset shown now for the settings to differ from.
        presetValues.reset();
        rememberShownPreset();
        refreshModifiedMark();
        return;
    }

    if (id == showFolderId)
    {
        const auto folder = presetFolder();
        folder.createDirectory();
        // This item is an action, not a preset, so the box returns to what it showed before,
        // without loading it again.
        showRememberedPreset();
        if (showFolder)
            showFolder (folder);
        return;
    }

    // The shared loader: an unreadable, foreign or hostile file changes nothing.
    const auto* entry = chosenEntry();
    if (const auto preset = entry != nullptr ? qvn::presets::readPreset (entry->file) : std::nullopt)
    {
        // replaceState() swaps the whole state, which is why the current one is handed over
        // together with the preset.
        parameters.replaceState (qvn::presets::overCurrent (*preset, parameters.copyState()));
        // Read back from the parameters, not taken from the file, so a value that a parameter
        // rounds on loading does not count as a modification.
        presetValues = parameterValues();
    }
    else
    {
        // With no snapshot there is nothing to compare with, so a preset that could not be read
        // never shows the modified mark.
        presetValues.reset();
    }
    rememberShownPreset();
    refreshModifiedMark();
}

void PresetBar::step (int direction)
{
    if (presetNames.isEmpty())
        return;

    const int count = presetNames.size();
    const int index = presetBox.getSelectedId() - firstPresetId;
    const bool onAPreset = index >= 0 && index < count;
    // Adding `count` before the second remainder keeps the index from going negative: of 5
    // presets, stepping back from 0 gives (-1 + 5) % 5 = 4, and forward from 4 gives 0. From the
    // placeholder or free text, "next" starts at the first preset and "previous" at the last.
    const int next = onAPreset ? ((index + direction) % count + count) % count : (direction > 0 ? 0 : count - 1);
    // The synchronous notification runs presetChosen(), which loads the preset before this
    // returns. If the only preset is already selected, the box sees no change and nothing is
    // loaded.
    presetBox.setSelectedId (firstPresetId + next, juce::sendNotificationSync);
}

void PresetBar::openSaveDialog()
{
    presetDialog =
        std::make_unique<juce::AlertWindow> ("Save preset", "Preset name:", juce::MessageBoxIconType::NoIcon, &owner);
    presetDialog->setLookAndFeel (&owner.getLookAndFeel());
    presetDialog->addTextEditor ("name", presetBox.getText());
    presetDialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    presetDialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The dialog stays owned here; with the window gone its answer does nothing, and so does the
    // answer of a dialog that a newer one replaced.
    presetDialog->enterModalState (true,
                                   juce::ModalCallbackFunction::create (
                                       [safeOwner = juce::Component::SafePointer<juce::Component> (&owner), this,
                                        dialog = presetDialog.get()] (int result)
                                       {
                                           if (safeOwner != nullptr && presetDialog.get() == dialog)
                                               saveDialogClosed (result);
                                       }),
                                   false);
}

void PresetBar::saveDialogClosed (int result)
{
    // The name is read before the reset below destroys the dialog that holds it.
    if (result == 1)
        save (presetDialog->getTextEditorContents ("name"));
    presetDialog.reset();
}

// Returns true only if the preset was written during this call. False also covers the case where
// the question about replacing is still open; its answer writes the file later.
bool PresetBar::save (const juce::String& typedName)
{
    const auto fileName = qvn::presets::presetFileName (typedName);
    if (fileName.isEmpty())
        return false;

    const auto file = qvn::presets::presetFile (presetFolder(), fileName);
    // exists() can be false for a link whose target is gone. The second test sends such a name to
    // the question too, instead of writing over it unasked.
    if (! file.exists() && ! file.isSymbolicLink())
        return writeAndShow (fileName);

    // A name already taken is replaced only once the producer says so.
    juce::AlertWindow::showOkCancelBox (
        juce::MessageBoxIconType::QuestionIcon, "Replace preset",
        juce::String::fromUTF8 ("\xc2\xbb") + fileName + juce::String::fromUTF8 ("\xc2\xab exists. Replace it?"),
        "Replace", "Cancel", &owner,
        juce::ModalCallbackFunction::create (
            [safeOwner = juce::Component::SafePointer<juce::Component> (&owner), this, fileName] (int result)
            {
                // The owner stands in for this object as well, so it is checked before `this` is
                // used.
                if (safeOwner != nullptr && result == 1)
                    writeAndShow (fileName);
            }));
    return false;
}

bool PresetBar::writeAndShow (const juce::String& fileName)
{
    const auto folder = presetFolder();
    folder.createDirectory();
    const auto file = qvn::presets::presetFile (folder, fileName);
    // On failure the list, the selection and the snapshot stay as they were, and the reason is
    // shown.
    if (const auto written = qvn::presets::writePreset (file, parameters.copyState(), {}); ! written.succeeded())
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Preset not saved",
                                                written.error, {}, &owner);
        return false;
    }

    refreshPresetList();
    // Selects the saved preset's entry without loading it (never the placeholder, even when named
    // like it): the box shows the name it was saved under.
    const auto saved = std::find_if (entries.begin(), entries.end(), [&] (const auto& e) { return e.file == file; });
    // Found by file, not by name; if the new listing lacks the file, the box still shows the name
    // as text.
    if (saved != entries.end())
        presetBox.setSelectedId (firstPresetId + (int) (saved - entries.begin()), juce::dontSendNotification);
    else
        presetBox.setText (fileName, juce::dontSendNotification);
    // What was just saved is the new baseline, so the modified mark goes off.
    presetValues = parameterValues();
    rememberShownPreset();
    refreshModifiedMark();
    return true;
}

// Points into `entries` and is valid only until the next refreshPresetList(), which replaces that
// list.
const qvn::presets::PresetEntry* PresetBar::chosenEntry() const
{
    const int index = presetBox.getSelectedId() - firstPresetId;
    return index >= 0 && index < (int) entries.size() ? &entries[(size_t) index] : nullptr;
}

void PresetBar::confirmDelete()
{
    const auto* entry = chosenEntry();
    if (entry == nullptr)
        return;

    // A copy, because the list may be rebuilt before the question is answered. The answer then
    // still concerns the preset that was named in it.
    const auto chosen = *entry;
    // The framework owns the confirmation: it outlives a closed window, whose answer then does nothing.
    juce::AlertWindow::showOkCancelBox (
        juce::MessageBoxIconType::QuestionIcon, "Delete preset",
        juce::String::fromUTF8 ("\xc2\xbb") + chosen.name + juce::String::fromUTF8 ("\xc2\xab ?"), "Delete", "Cancel",
        &owner,
        juce::ModalCallbackFunction::create (
            [safeOwner = juce::Component::SafePointer<juce::Component> (&owner), this, chosen] (int result)
            {
                if (safeOwner == nullptr || result != 1)
                    return;
                chosen.file.deleteFile();
                // The box goes back to the placeholder; the settings that came from the deleted
                // preset stay in force.
                refreshPresetList();
            }));
}

void PresetBar::rememberShownPreset()
{
    shownId = presetBox.getSelectedId();
    shownText = presetBox.getText();
    // The placeholder is kept as an empty name, which listAndShowKeptPreset() takes to mean that
    // no preset is shown.
    kept.name = shownId == placeholderId ? juce::String() : shownText;
    kept.values = presetValues;
}

void PresetBar::showRememberedPreset()
{
    // Id 0 means the box held free text, which can only be restored as text.
    if (shownId > 0)
        presetBox.setSelectedId (shownId, juce::dontSendNotification);
    else
        presetBox.setText (shownText, juce::dontSendNotification);
}

// Normalised values in the processor's parameter order; two snapshots are comparable because that
// order is the same for both.
std::vector<float> PresetBar::parameterValues() const
{
    std::vector<float> values;
    for (const auto* parameter : parameters.processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

void PresetBar::refreshModifiedMark()
{
    // The comparison is exact, so moving a control marks the preset, and bringing it back to the
    // very same value clears the mark.
    const bool modified = presetValues.has_value() && *presetValues != parameterValues();
    // Repeated calls without a change stop here and cost no repaint.
    if (modified == modifiedShown)
        return;

    modifiedShown = modified;
    presetBox.getProperties().set (qvn::theme::modifiedMarkProperty, modified);
    presetBox.setTooltip (modified ? modifiedTooltip : presetTooltip);
    presetBox.repaint();
}
} // namespace qvn
