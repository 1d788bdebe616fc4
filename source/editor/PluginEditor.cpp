#include "PluginEditor.h"

#include "BinaryData.h"
#include "Fonts.h"
#include "Palette.h"
#include "core/Parameters.h"
#include "core/PluginProcessor.h"
#include "core/SwellExport.h"

namespace
{
namespace ids = qvn::params::ids;
using qvn::layout::Slot;

juce::Image imageFromBinaryData (const void* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

juce::RangedAudioParameter& parameter (QuorvaneAudioProcessor& processor, const char* id)
{
    return *processor.apvts.getParameter (id);
}

float defaultOf (const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (p.getDefaultValue());
}
} // namespace

std::array<QuorvaneAudioProcessorEditor::KnobSlot, 8> QuorvaneAudioProcessorEditor::knobSlots()
{
    return { {
        { toneKnob, toneLabel, toneAttachment, "Tone", ids::reverbTone, qvn::knobTone,
          "Tone of the reverb: darker to the left, brighter to the right" },
        { lengthKnob, lengthLabel, lengthAttachment, "Length", ids::swellMs, qvn::knobLength,
          "How long the swell rises before the word" },
        { preDelayKnob, preDelayLabel, preDelayAttachment, "Pre-Delay", ids::preDelayMs, qvn::knobPre,
          "Time before the reverb starts to build" },
        { decayKnob, decayLabel, decayAttachment, "Decay", ids::decaySec, qvn::knobDecay,
          "How long the reverb rings: longer gives a fuller, slower swell" },
        { gapKnob, gapLabel, gapAttachment, "Gap", ids::gapMs, qvn::knobGap,
          "Space between the end of the swell and the word; negative overlaps them" },
        { startKnob, startLabel, startAttachment, "Start", ids::offsetMs, qvn::knobStart,
          "Moves the start of the part of the word that feeds the reverb" },
        { levelKnob, levelLabel, levelAttachment, "Level", ids::swellGainDb, qvn::knobLevel,
          "Loudness of the swell against the word" },
        { bodyKnob, bodyLabel, bodyAttachment, "Body", ids::srcMs, qvn::knobBody,
          "How much of the word feeds the reverb" },
    } };
}

QuorvaneAudioProcessorEditor::QuorvaneAudioProcessorEditor (QuorvaneAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processorRef (p),
      swellView (p),
      presetBar (
          *this, p.apvts, [&p] { return p.getPresetFolder(); }, p.shownPreset)
{
    // Read before anything resizes the window and so overwrites it.
    const auto savedWidth = p.editorWidth.load();

    setLookAndFeel (&lnf);
    addAndMakeVisible (swellView);

    versionLabel.setText (juce::String ("v") + QVN_VERSION, juce::dontSendNotification);
    versionLabel.setFont (qvn::makeFont (12.0f));
    versionLabel.setJustificationType (juce::Justification::bottomLeft);
    versionLabel.setColour (juce::Label::textColourId, qvn::textDim);
    addAndMakeVisible (versionLabel);

    captureButton.setColour (juce::TextButton::buttonColourId, qvn::recRed);
    captureButton.onClick = [this]
    {
        // A second click before the audio thread took the first replaces it.
        const bool recording = processorRef.engine.captureState.load() == 1;
        processorRef.engine.pendingCommand.exchange (recording ? CaptureReverseEngine::commandStop
                                                               : CaptureReverseEngine::commandArm);
    };
    addAndMakeVisible (captureButton);

    previewButton.onClick = [this] { togglePreview(); };
    addAndMakeVisible (previewButton);

    resetButton.setButtonText ("Reset");
    resetButton.onClick = [this] { processorRef.engine.pendingCommand.exchange (CaptureReverseEngine::commandClear); };
    addAndMakeVisible (resetButton);

    dragButton.fileProvider = [this] { return writeExportFile(); };
    // The files of earlier sessions' drags; those of this one stay while the host may still copy them.
    qvn::exporting::removeStaleExports (juce::File::getSpecialLocation (juce::File::tempDirectory),
                                        juce::Time::getCurrentTime());
    addAndMakeVisible (dragButton);

    for (auto& k : knobSlots())
        setupKnob (k.knob, k.label, k.caption);

    for (auto& k : knobSlots())
        k.attachment =
            std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (p.apvts, k.parameterId, k.knob);

    for (auto& k : knobSlots())
    {
        auto& param = parameter (p, k.parameterId);
        k.knob.setColour (juce::Slider::rotarySliderFillColourId, k.colour);
        k.knob.setColour (juce::Slider::textBoxTextColourId, k.colour.brighter (0.15f));
        k.knob.setDoubleClickReturnValue (true, defaultOf (param));
        k.knob.setTooltip (k.tooltip);
        hostMenu.attach (k.knob, &param);
    }

    modeSelector =
        std::make_unique<SegmentSelector> (parameter (p, ids::mode), juce::StringArray { "Swell + Word", "Swell Only" },
                                           qvn::accent, juce::String(), false);
    fadeSelector = std::make_unique<SegmentSelector> (parameter (p, ids::fadeShape),
                                                      juce::StringArray { "Linear", "Exp", "S-Curve" }, qvn::accent,
                                                      juce::String(), false);
    syncSelector = std::make_unique<SegmentSelector> (parameter (p, ids::swellSync), juce::StringArray { "ms", "Beat" },
                                                      qvn::accent, juce::String(), false);
    typeSelector = std::make_unique<SegmentSelector> (
        parameter (p, ids::reverbType), juce::StringArray { "Plate", "Room", "Hall", "Chamber", "Space", "Cathedral" },
        qvn::accent, juce::String(), false);
    addAndMakeVisible (*modeSelector);
    addAndMakeVisible (*fadeSelector);
    addAndMakeVisible (*syncSelector);
    addAndMakeVisible (*typeSelector);
    noteSelector = std::make_unique<SegmentSelector> (parameter (p, ids::swellNote),
                                                      juce::StringArray { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32" },
                                                      qvn::accent, juce::String(), true);
    addAndMakeVisible (*noteSelector);

    modeSelector->setTooltip ("Swell + Word plays the swell with your track; Swell Only replaces the track with it");
    fadeSelector->setTooltip ("How the swell rises: straight, slow then fast, or smooth at both ends");
    syncSelector->setTooltip ("Swell length in milliseconds, or in note values at the song's tempo");
    typeSelector->setTooltip ("The kind of space the swell comes from");
    noteSelector->setTooltip ("Swell length as a note value at the song's tempo");
    for (auto [selector, id] : { std::pair { modeSelector.get(), ids::mode },
                                 { fadeSelector.get(), ids::fadeShape },
                                 { syncSelector.get(), ids::swellSync },
                                 { typeSelector.get(), ids::reverbType },
                                 { noteSelector.get(), ids::swellNote } })
        hostMenu.attach (*selector, &parameter (p, id));

    filterView = std::make_unique<FilterView> (p);
    addAndMakeVisible (*filterView);
    hostMenu.attach (*filterView, [this] (juce::Point<float> at) { return filterView->parameterAt (at); });
    hostMenu.attach (swellView, [this] (juce::Point<float> at) { return swellView.parameterAt (at); });

    statusLabel.setJustificationType (juce::Justification::centred);
    statusLabel.setColour (juce::Label::textColourId, qvn::text);
    statusLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (statusLabel);

    for (auto* control :
         std::initializer_list<juce::Component*> { &presetBar.presetBox, &presetBar.saveButton, &presetBar.deleteButton,
                                                   &presetBar.previousButton, &presetBar.nextButton })
        addAndMakeVisible (*control);

    captureButton.setTooltip ("Arm a capture, then play or sing the word: the swell is built as soon as it ends");
    previewButton.setTooltip ("Hear the swell, and the word unless Swell Only, without playing the song (key: P)");
    resetButton.setTooltip ("Forget the captured word and its swell");
    dragButton.setTooltip ("Drag the swell (with the word, unless Swell Only) into your arrangement as a WAV file");

    describeForScreenReaders();

    // The project remembers the window's size.
    setResizable (true, true);
    setResizeLimits (qvn::layout::minWidth, qvn::layout::minHeight, qvn::layout::maxWidth, qvn::layout::maxHeight);
    getConstrainer()->setFixedAspectRatio (qvn::layout::aspectRatio);
    const auto width = juce::jlimit (qvn::layout::minWidth, qvn::layout::maxWidth,
                                     savedWidth > 0 ? savedWidth : qvn::layout::designWidth);
    setSize (width, juce::roundToInt (width / qvn::layout::aspectRatio));

    keepKeyboardForTheHost (*this); // last: the corner resizer is made by setResizable
    presetBar.listAndShowKeptPreset();
    timerCallback();
    startTimer (66);
}

QuorvaneAudioProcessorEditor::~QuorvaneAudioProcessorEditor()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

void QuorvaneAudioProcessorEditor::setupKnob (qvn::Knob& knob, juce::Label& label, const juce::String& caption)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 15);
    knob.setPopupDisplayEnabled (true, false, this, 2000);
    addAndMakeVisible (knob);

    label.setText (caption, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (qvn::makeFont (11.5f));
    label.setColour (juce::Label::textColourId, qvn::text);
    addAndMakeVisible (label);
}

void QuorvaneAudioProcessorEditor::keepKeyboardForTheHost (juce::Component& component)
{
    // The space bar and the host's other shortcuts must reach the host: no control keeps the
    // keyboard after a click. A knob's value box still takes it while its text is edited.
    component.setWantsKeyboardFocus (false);
    component.setMouseClickGrabsKeyboardFocus (false);
    for (auto* child : component.getChildren())
        keepKeyboardForTheHost (*child);
}

void QuorvaneAudioProcessorEditor::describeForScreenReaders()
{
    setTitle ("Quorvane");
    for (auto& k : knobSlots())
        k.knob.setTitle (k.caption);
    modeSelector->setTitle ("Mode");
    fadeSelector->setTitle ("Fade");
    syncSelector->setTitle ("Length unit");
    typeSelector->setTitle ("Reverb type");
    noteSelector->setTitle ("Length in notes");
    swellView.setTitle ("Swell display");
    filterView->setTitle ("Filter");
    statusLabel.setTitle ("Status");
    previewButton.setTitle ("Preview");
}

juce::Component* QuorvaneAudioProcessorEditor::componentFor (Slot slot) noexcept
{
    switch (slot)
    {
        case Slot::versionLabel: return &versionLabel;
        case Slot::decayLabel: return &decayLabel;
        case Slot::decayKnob: return &decayKnob;
        case Slot::toneLabel: return &toneLabel;
        case Slot::toneKnob: return &toneKnob;
        case Slot::preDelayLabel: return &preDelayLabel;
        case Slot::preDelayKnob: return &preDelayKnob;
        case Slot::levelLabel: return &levelLabel;
        case Slot::levelKnob: return &levelKnob;
        case Slot::fadeSelector: return fadeSelector.get();
        case Slot::modeSelector: return modeSelector.get();
        case Slot::swellView: return &swellView;
        case Slot::typeSelector: return typeSelector.get();
        case Slot::lengthLabel: return &lengthLabel;
        case Slot::lengthKnob: return &lengthKnob;
        case Slot::bodyLabel: return &bodyLabel;
        case Slot::bodyKnob: return &bodyKnob;
        case Slot::gapLabel: return &gapLabel;
        case Slot::gapKnob: return &gapKnob;
        case Slot::startLabel: return &startLabel;
        case Slot::startKnob: return &startKnob;
        case Slot::syncSelector: return syncSelector.get();
        case Slot::noteSelector: return noteSelector.get();
        case Slot::filterView: return filterView.get();
        case Slot::captureButton: return &captureButton;
        case Slot::previewButton: return &previewButton;
        case Slot::resetButton: return &resetButton;
        case Slot::dragButton: return &dragButton;
        case Slot::statusLabel: return &statusLabel;
        case Slot::presetBox: return &presetBar.presetBox;
        case Slot::saveButton: return &presetBar.saveButton;
        case Slot::deleteButton: return &presetBar.deleteButton;
        case Slot::previousPresetButton: return &presetBar.previousButton;
        case Slot::nextPresetButton: return &presetBar.nextButton;
        case Slot::leftPanel:
        case Slot::rightPanel:
        case Slot::title:
        case Slot::logo:
        case Slot::engineCaption:
        case Slot::fadeCaption:
        case Slot::modeCaption:
        case Slot::typeCaption:
        case Slot::lengthGroup:
        case Slot::lengthGroupDirty: break;
    }
    return nullptr;
}

void QuorvaneAudioProcessorEditor::resized()
{
    const auto s = qvn::layout::scaleFor (getWidth());
    const auto place = [this] (Slot slot) { return qvn::layout::bounds (slot, getWidth()); };

    versionLabel.setFont (qvn::makeFont (12.0f * s));
    statusLabel.setFont (qvn::makeFont (13.0f * s));
    for (auto& k : knobSlots())
    {
        k.label.setFont (qvn::makeFont (11.5f * s));
        k.knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, juce::roundToInt (80.0f * s),
                                juce::roundToInt (15.0f * s));
        keepKeyboardForTheHost (k.knob); // its value box was made anew
    }

    // The drawn views scale their insides with the window.
    swellView.setDesignScale (s);
    filterView->setDesignScale (s);
    for (auto* selector :
         { modeSelector.get(), typeSelector.get(), fadeSelector.get(), syncSelector.get(), noteSelector.get() })
        selector->setDesignScale (s);

    for (const auto& entry : qvn::layout::table())
        if (auto* component = componentFor (entry.slot))
            component->setBounds (place (entry.slot));

    leftPanel = place (Slot::leftPanel);
    rightPanel = place (Slot::rightPanel);

    applySyncSwap (isBeatSync());
    processorRef.editorWidth = getWidth();
}

bool QuorvaneAudioProcessorEditor::isBeatSync() const noexcept
{
    return processorRef.swellSync->load() > 0.5f;
}

void QuorvaneAudioProcessorEditor::applySyncSwap (bool beat)
{
    lengthKnob.setVisible (! beat);
    noteSelector->setVisible (beat);
    noteSelector->setEnabled (beat);

    // The outline of the Length group follows the sync: repaint it when that changes.
    if (shownSync != beat)
    {
        shownSync = beat;
        repaint (qvn::layout::bounds (Slot::lengthGroupDirty, getWidth()));
    }
}

void QuorvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto s = qvn::layout::scaleFor (getWidth());
    const auto place = [this] (Slot slot) { return qvn::layout::bounds (slot, getWidth()).toFloat(); };

    g.setGradientFill ({ qvn::bg, 0.0f, 0.0f, qvn::bgDark, 0.0f, h, false });
    g.fillRect (0.0f, 0.0f, w, h);

    for (const auto& panel : { leftPanel, rightPanel })
    {
        if (panel.getWidth() <= 0 || panel.getHeight() <= 0)
            continue;

        const auto r = panel.toFloat();
        g.setGradientFill ({ qvn::panel, 0.0f, r.getY(), qvn::panelDark, 0.0f, r.getBottom(), false });
        g.fillRoundedRectangle (r, 9.0f);
        g.setColour (qvn::stroke);
        g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, std::max (0.0f, r.getWidth() - 1.0f),
                                std::max (0.0f, r.getHeight() - 1.0f), 9.0f, 1.0f);
    }

    g.setColour (qvn::textDim);
    g.setFont (qvn::makeFont (11.0f * s, qvn::FontStyle::bold));
    g.drawText ("ENGINE", place (Slot::engineCaption), juce::Justification::centredLeft, false);
    g.setFont (qvn::makeFont (11.0f * s));
    g.drawText ("Fade", place (Slot::fadeCaption), juce::Justification::centredLeft, false);
    g.drawText ("Mode", place (Slot::modeCaption), juce::Justification::centredLeft, false);
    g.drawText ("Reverb Type", place (Slot::typeCaption), juce::Justification::centredLeft, false);

    // The Length group: its corners rounded with quadratic curves through each corner.
    {
        const auto group = place (Slot::lengthGroup);
        const auto r = std::min ({ 10.0f * s, group.getWidth() / 2.0f, group.getHeight() / 2.0f });
        const auto l = group.getX(), t = group.getY(), rt = group.getRight(), b = group.getBottom();
        juce::Path outline;
        outline.startNewSubPath (l + r, t);
        outline.lineTo (rt - r, t);
        outline.quadraticTo (rt, t, rt, t + r);
        outline.lineTo (rt, b - r);
        outline.quadraticTo (rt, b, rt - r, b);
        outline.lineTo (l + r, b);
        outline.quadraticTo (l, b, l, b - r);
        outline.lineTo (l, t + r);
        outline.quadraticTo (l, t, l + r, t);
        outline.closeSubPath();
        g.setColour (isBeatSync() ? qvn::accentHi.withAlpha ((juce::uint8) 0xb2)
                                  : qvn::stroke.withAlpha ((juce::uint8) 0x38));
        g.strokePath (outline, { 1.1f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
    }

    g.setOpacity (1.0f); // images are drawn with the current colour's opacity
    const auto title = imageFromBinaryData (BinaryData::title_quorvane_png, BinaryData::title_quorvane_pngSize);
    if (title.isValid())
        g.drawImage (title.getClippedImage ({ 0, 0, title.getWidth(), juce::roundToInt (title.getHeight() * 0.74) }),
                     place (Slot::title),
                     juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid
                         | juce::RectanglePlacement::onlyReduceInSize);

    const auto logo = imageFromBinaryData (BinaryData::zelvorn_light_png, BinaryData::zelvorn_light_pngSize);
    if (logo.isValid())
    {
        logoArea = qvn::layout::bounds (Slot::logo, getWidth());
        g.drawImage (logo, logoArea.toFloat(),
                     juce::RectanglePlacement::xRight | juce::RectanglePlacement::yBottom
                         | juce::RectanglePlacement::onlyReduceInSize);
    }
}

void QuorvaneAudioProcessorEditor::parentHierarchyChanged()
{
    previewKey.follow(); // the host's window, or the Standalone's, takes the keys
}

void QuorvaneAudioProcessorEditor::togglePreview()
{
    using Request = qvn::engine::SwellPreview::Request;
    const auto status = qvn::engine::readStatus (processorRef.engine);
    if (status.previewing())
        processorRef.engine.preview.request = Request::stop;
    else if (status.hasSwell() && ! status.recording)
        processorRef.engine.preview.request = Request::start;
}

void QuorvaneAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    if (logoArea.contains (e.getPosition()))
        openAboutDialog();
}
