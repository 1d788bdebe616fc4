#pragma once

#include "core/PresetLibrary.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qvn
{
// A button drawn as the window's buttons are, with a chevron pointing the way it steps.
class ChevronButton final : public juce::Button
{
public:
    enum class Direction
    {
        previous,
        next
    };

    explicit ChevronButton (Direction);
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    const Direction direction;
};

// The preset bar at the top right of the window: the list of the preset folder (choosing an entry
// loads it), Save with its name dialog, Delete with its confirmation, arrows that step through the
// list, a "Show folder" entry, and a mark in the box while the settings differ from the preset last
// loaded or saved. Message thread only. The owner adds the controls, places them and calls
// refreshModifiedMark from its timer.
class PresetBar
{
public:
    // `kept` outlives the window (the processor holds it): a reopened window shows what it showed.
    PresetBar (juce::Component& owner, juce::AudioProcessorValueTreeState& parameters,
               std::function<juce::File()> presetFolder, qvn::presets::ShownPreset& kept);
    ~PresetBar();

    // Lists the folder again: the placeholder, then every preset file's name, sorted naturally.
    void refreshPresetList();

    // The window's first listing: the folder, then the preset the window showed when it was last
    // open, with the values it set (so the changed-settings mark survives), if it is still listed
    // or was a typed name.
    void listAndShowKeptPreset();

    // Shows or hides the mark that the settings differ from the preset shown. Cheap: compares the
    // parameters' values, and repaints only when the answer changes.
    void refreshModifiedMark();

    // Loads the preset after (+1) or before (-1) the one shown, wrapping round the list.
    void step (int direction);

    bool isModifiedMarkShown() const noexcept { return modifiedShown; }
    juce::AlertWindow* getSaveDialog() const noexcept { return presetDialog.get(); }
    const juce::StringArray& getPresetNames() const noexcept { return presetNames; }

    // Opens the preset folder in the file manager; replaceable so tests need not start one.
    std::function<void (const juce::File&)> showFolder = [] (const juce::File& folder) { folder.startAsProcess(); };

    static constexpr int placeholderId = 1;
    static constexpr int firstPresetId = 2;
    static constexpr int showFolderId = 1 << 30; // far past any preset's id

    juce::ComboBox presetBox;
    juce::TextButton saveButton, deleteButton;
    ChevronButton previousButton { ChevronButton::Direction::previous }, nextButton { ChevronButton::Direction::next };

private:
    void presetChosen();
    void openSaveDialog();
    void saveDialogClosed (int result);
    bool save (const juce::String& typedName);
    bool writeAndShow (const juce::String& fileName);
    void confirmDelete();
    // The listed preset the box has chosen, if it has chosen one.
    const qvn::presets::PresetEntry* chosenEntry() const;
    void rememberShownPreset();
    void showRememberedPreset();
    std::vector<float> parameterValues() const;

    juce::Component& owner;
    juce::AudioProcessorValueTreeState& parameters;
    const std::function<juce::File()> presetFolder;
    qvn::presets::ShownPreset& kept;

    // What the box lists; loads and deletes use these files, never the box's text.
    std::vector<qvn::presets::PresetEntry> entries;
    juce::StringArray presetNames;
    bool refreshingPresets = false;
    std::unique_ptr<juce::AlertWindow> presetDialog;

    // What the box showed before "Show folder" was chosen, to show it again.
    int shownId = placeholderId;
    juce::String shownText;

    // The parameters (normalised, in the processor's order) as the shown preset set them; none
    // when no preset was loaded or saved since the list was last shown.
    std::optional<std::vector<float>> presetValues;
    bool modifiedShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
} // namespace qvn
