#pragma once

#include "ControlTable.h"
#include "EditorLayout.h"
#include "PresetBar.h"
#include "core/CaptureStatus.h"
#include "editor/filter/FilterView.h"
#include "editor/look/LookAndFeel.h"
#include "editor/swell/SwellView.h"
#include "editor/take/TakeStrip.h"
#include "editor/widgets/DragExportButton.h"
#include "editor/widgets/HostParameterMenu.h"
#include "editor/widgets/Knob.h"
#include "editor/widgets/SegmentSelector.h"
#include "editor/widgets/WindowShortcut.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qvn::core
{
class EngineAccess;
class Processor;
} // namespace qvn::core

namespace qvn
{
// The plug-in window: eight knobs, five segment selectors, the swell and filter views, Capture,
// Preview, Reset, the drag export, the status line, the preset bar and the About box, drawn through qvn::LookAndFeel
// and scaled as a whole from a 900 × 480 design.
class PluginEditor final : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    // The window of the plug-in `host`, whose parameters are `parameters` and whose core is `core`;
    // it reads and drives the engine through `engine` (the core itself, but for window tests).
    PluginEditor (juce::AudioProcessor& host, juce::AudioProcessorValueTreeState& parameters,
                  qvn::core::Processor& core, qvn::core::EngineAccess& engine);
    ~PluginEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;

    // Builds and shows the About box; a new one replaces an open one.
    void openAboutDialog();

    // Where the host can tell why the input is silent (the Standalone application), the status
    // line asks `check` on every tick while a capture waits for its word, and says so.
    void watchInput (std::function<InputProblem()> check);

    // One tick of the 66 ms timer: the capture's status, the buttons, the sync swap and the views.
    void timerCallback() override;

    // What tests and the drag export need to reach.
    juce::TextButton& getCaptureButton() noexcept { return captureButton; }
    juce::TextButton& getPreviewButton() noexcept { return previewButton; }
    juce::TextButton& getResetButton() noexcept { return resetButton; }
    juce::TextButton& getUndoButton() noexcept { return undoButton; }
    DragExportButton& getDragButton() noexcept { return dragButton; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    SwellView& getSwellView() noexcept { return swellView; }
    TakeStrip& getTakeStrip() noexcept { return takeStrip; }
    juce::Component* componentFor (qvn::layout::Slot slot) noexcept;
    juce::Rectangle<int> getLogoArea() const noexcept { return logoArea; }
    juce::AlertWindow* getAboutWindow() const noexcept { return aboutWindow.get(); }
    PresetBar& getPresetBar() noexcept { return presetBar; }

    // The editor's export for the drag button: the written file, or an empty juce::File (and, when
    // it could not be written, why, on the status line for a while).
    juce::File writeExportFile();

private:
    // A knob made from its row of the knob table: the knob, its caption and its binding.
    struct KnobWidget
    {
        explicit KnobWidget (const controls::KnobRow& tableRow) : row (tableRow) {}

        const controls::KnobRow& row;
        Knob knob;
        juce::Label label;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    void addKnob (const controls::KnobRow& row);
    static void setValueBox (KnobWidget& widget, float scale);
    void addSelector (const controls::SelectorRow& row);
    void place (layout::Slot slot, juce::Component& component);
    SegmentSelector& selectorAt (layout::Slot slot) noexcept;
    bool isBeatSync() const noexcept;
    void applySyncSwap (bool beat);
    // Asks for a preview, or ends the one playing: the Preview button and its key.
    void togglePreview();
    // Preview has something to play (a word's swell, or the picked phrase's), or is playing.
    bool canPreview (const qvn::engine::Status& status) const;
    // Brings back the word before the last Capture or Reset; nothing while a word is being
    // captured. Returns whether it did.
    bool undoCapture();
    void keepKeyboardForTheHost (juce::Component& component);
    // While a take is in place its strip stands over a shorter swell view, which shows the phrase
    // picked; the Fit switch shows while a take is in place or Take mode is chosen.
    void applyTakeLayout (bool take, bool takeMode);
    // The status line's words for `status` (the take's, or the word's).
    juce::String statusText (const qvn::engine::Status& status, InputProblem input);
    void describeForScreenReaders();

    juce::AudioProcessorValueTreeState& parameters;
    qvn::core::Processor& core;
    qvn::core::EngineAccess& engine;
    qvn::LookAndFeel lnf;
    SwellView swellView;
    TakeStrip takeStrip;
    juce::TextButton fitButton { "Fit" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> fitAttachment;
    WindowShortcut previousPhraseKey { *this, juce::KeyPress (juce::KeyPress::leftKey),
                                       [this] { return takeStrip.step (-1); } };
    WindowShortcut nextPhraseKey { *this, juce::KeyPress (juce::KeyPress::rightKey),
                                   [this] { return takeStrip.step (1); } };
    std::optional<bool> shownTakeLayout; // whether the take strip was last shown
    juce::Rectangle<int> leftPanel, rightPanel;
    juce::Label versionLabel;
    juce::TextButton captureButton { "Capture" };
    juce::TextButton previewButton { "Preview" };
    WindowShortcut previewKey { *this, juce::KeyPress ('p'),
                                [this]
                                {
                                    togglePreview();
                                    return true;
                                } };
    juce::TextButton undoButton { "Undo" };
    WindowShortcut undoKey { *this, juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0),
                             [this] { return undoCapture(); } };
    juce::TextButton resetButton;
    juce::Label statusLabel;
    std::function<InputProblem()> inputProblem; // none: the host does not say
    bool captureAsked = false;                  // Capture was pressed and no capture has started since
    // Why the last drag export could not be written, and until when the status line says so.
    juce::String exportProblem;
    juce::uint32 exportProblemUntilMs = 0;
    DragExportButton dragButton;
    // Why the drag button is off, as its tooltip last said (empty: it is on); none before the first tick.
    std::optional<juce::String> shownDragProblem;
    juce::Rectangle<int> logoArea;
    std::unique_ptr<juce::AlertWindow> aboutWindow;
    std::vector<std::unique_ptr<KnobWidget>> knobs;
    std::vector<std::unique_ptr<SegmentSelector>> selectors;
    std::unique_ptr<FilterView> filterView;
    juce::TooltipWindow tooltipWindow { this, 700 };
    qvn::HostParameterMenu hostMenu { *this };
    PresetBar presetBar;
    std::optional<bool> shownSync; // the sync the Length group last showed
    // The component at each slot of the layout table; nullptr where the window paints the slot.
    std::array<juce::Component*, layout::numSlots> components {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
} // namespace qvn
