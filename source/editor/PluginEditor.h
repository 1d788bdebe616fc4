#pragma once

#include "DragExportButton.h"
#include "EditorLayout.h"
#include "FilterView.h"
#include "HostParameterMenu.h"
#include "Knob.h"
#include "LookAndFeel.h"
#include "PresetBar.h"
#include "SegmentSelector.h"
#include "SwellView.h"
#include "WindowShortcut.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

class QuorvaneAudioProcessor;

// The plug-in window: eight knobs, five segment selectors, the swell and filter views, Capture,
// Preview, Reset, the drag export, the status line, the preset bar and the About box, drawn through qvn::LookAndFeel
// and scaled as a whole from a 900 × 480 design.
class QuorvaneAudioProcessorEditor final : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit QuorvaneAudioProcessorEditor (QuorvaneAudioProcessor&);
    ~QuorvaneAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;

    // Builds and shows the About box; a new one replaces an open one.
    void openAboutDialog();

    // One tick of the 66 ms timer: the capture's status, the buttons, the sync swap and the views.
    void timerCallback() override;

    // What tests and the drag export need to reach.
    juce::TextButton& getCaptureButton() noexcept { return captureButton; }
    juce::TextButton& getPreviewButton() noexcept { return previewButton; }
    juce::TextButton& getResetButton() noexcept { return resetButton; }
    DragExportButton& getDragButton() noexcept { return dragButton; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    SwellView& getSwellView() noexcept { return swellView; }
    juce::Component* componentFor (qvn::layout::Slot slot) noexcept;
    juce::Rectangle<int> getLogoArea() const noexcept { return logoArea; }
    juce::AlertWindow* getAboutWindow() const noexcept { return aboutWindow.get(); }
    PresetBar& getPresetBar() noexcept { return presetBar; }

    // The editor's export for the drag button: the written file, or an empty juce::File.
    juce::File writeExportFile();

private:
    struct KnobSlot
    {
        qvn::Knob& knob;
        juce::Label& label;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& attachment;
        const char* caption;
        const char* parameterId;
        juce::Colour colour;
        const char* tooltip;
    };
    std::array<KnobSlot, 8> knobSlots();

    void setupKnob (qvn::Knob& knob, juce::Label& label, const juce::String& caption);
    bool isBeatSync() const noexcept;
    void applySyncSwap (bool beat);
    // Asks for a preview, or ends the one playing: the Preview button and its key.
    void togglePreview();
    void keepKeyboardForTheHost (juce::Component& component);
    void describeForScreenReaders();

    QuorvaneAudioProcessor& processorRef;
    qvn::LookAndFeel lnf;
    SwellView swellView;
    juce::Rectangle<int> leftPanel, rightPanel;
    juce::Label versionLabel;
    juce::TextButton captureButton { "Capture" };
    juce::TextButton previewButton { "Preview" };
    WindowShortcut previewKey { *this, juce::KeyPress ('p'), [this] { togglePreview(); } };
    juce::TextButton resetButton;
    juce::Label statusLabel;
    DragExportButton dragButton;
    juce::Rectangle<int> logoArea;
    std::unique_ptr<juce::AlertWindow> aboutWindow;
    qvn::Knob toneKnob, lengthKnob, preDelayKnob, decayKnob, gapKnob, startKnob, levelKnob, bodyKnob;
    juce::Label toneLabel, lengthLabel, preDelayLabel, decayLabel, gapLabel, startLabel, levelLabel, bodyLabel;
    std::unique_ptr<SegmentSelector> modeSelector, typeSelector, fadeSelector, syncSelector, noteSelector;
    std::unique_ptr<FilterView> filterView;
    juce::TooltipWindow tooltipWindow { this, 700 };
    qvn::HostParameterMenu hostMenu { *this };
    PresetBar presetBar;
    std::optional<bool> shownSync; // the sync the Length group last showed
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> toneAttachment, lengthAttachment,
        preDelayAttachment, decayAttachment, gapAttachment, startAttachment, levelAttachment, bodyAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneAudioProcessorEditor)
};
