/*
 * Builds the plug-in window and keeps its controls in step with the parameters and the engine. The
 * constructor creates or sets up each control, ties it to its parameter or action and files it
 * under a layout slot with place(); resized() then walks the layout table and gives the filed
 * components their bounds, so controls must be placed before the first sizing. Button clicks read
 * a fresh engine status, then post a command or go through the capture history. shownSync and
 * shownTakeLayout remember what was last displayed, so that repeated calls change the window only
 * when something differs.
 */
#include "PluginEditor.h"

#include "BinaryData.h"
#include "core/ExportFolder.h"
#include "core/Parameters.h"
#include "core/Processor.h"
#include "core/SwellExport.h"
#include "core/ValueText.h"
#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"

namespace qvn
{
namespace
{
    namespace ids = qvn::params::ids;
    using qvn::layout::Slot;

    // The image cache finds the decoded image by the address of `data`, so paint() can ask for it
    // on each call without decoding it again while it is cached.
    juce::Image imageFromBinaryData (const void* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size);
    }

    // getParameter() returns nullptr for an unknown id and the result is dereferenced at once:
    // `id` must name a parameter of this state.
    juce::RangedAudioParameter& parameter (juce::AudioProcessorValueTreeState& parameters, const char* id)
    {
        return *parameters.getParameter (id);
    }

    // Text sizes and the knobs' value boxes, in design units.
    constexpr float versionTextSize = 12.0f;
    constexpr float statusTextSize = 13.0f;
    constexpr float knobCaptionSize = 11.5f;
    // Only the width and height of these two boxes are used; the knob decides where its text box
    // goes.
    const juce::Rectangle<int> knobTextBox { 0, 0, 80, 15 };
    const juce::Rectangle<int> barTextBox { 0, 0, 52, 18 };
    constexpr int valuePopupMs = 2000; // how long a knob's value stays up after a change

    // getDefaultValue() is normalised to 0 … 1, while a slider's double-click value is in the
    // parameter's own units, hence the conversion.
    float defaultOf (const juce::RangedAudioParameter& p)
    {
        return p.convertFrom0to1 (p.getDefaultValue());
    }
} // namespace

PluginEditor::PluginEditor (juce::AudioProcessor& host, juce::AudioProcessorValueTreeState& parameterState,
                            qvn::core::Processor& processorCore, qvn::core::EngineAccess& engineAccess)
    : juce::AudioProcessorEditor (host),
      parameters (parameterState),
      core (processorCore),
      engine (engineAccess),
      swellView (parameterState, processorCore, engineAccess),
      takeStrip (engineAccess),
      presetBar (
          *this, parameterState, [] { return qvn::presets::Locations::forCurrentUser().presetFolder; },
          processorCore.shownPreset())
{
    auto& p = parameters;
    // Read before anything resizes the window and so overwrites it.
    const auto savedWidth = core.editorWidth();

    setLookAndFeel (&lnf);
    place (Slot::swellView, swellView);
    place (Slot::takeStrip, takeStrip);
    // The strip owns the choice of phrase and the swell view follows it; an empty selection is
    // passed on as well.
    takeStrip.onSelectionChange = [this] { swellView.showPhrase (takeStrip.selected()); };

    // The attachment passes the button's toggle state to the parameter, so a click has to flip
    // that state by itself.
    fitButton.setClickingTogglesState (true);
    fitButton.getProperties().set (qvn::theme::textShareProperty, 0.75);
    fitButton.setColour (juce::TextButton::buttonOnColourId, qvn::accent);
    fitButton.setTooltip ("Fit: a swell that would reach back into the phrase before is shortened to start after it");
    fitAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameters, ids::takeFit, fitButton);
    place (Slot::fitButton, fitButton);
    hostMenu.attach (fitButton, &parameter (parameters, ids::takeFit));

    versionLabel.setText (juce::String ("v") + QVN_VERSION, juce::dontSendNotification);
    versionLabel.setFont (makeFont (versionTextSize));
    versionLabel.setJustificationType (juce::Justification::bottomLeft);
    versionLabel.setColour (juce::Label::textColourId, qvn::textDim);
    place (Slot::versionLabel, versionLabel);

    captureButton.setColour (juce::TextButton::buttonColourId, qvn::recRed);
    // One button starts, cancels and stops a capture. Which of these a click means is decided from
    // the engine's status at that moment, not from the button's look.
    captureButton.onClick = [this]
    {
        // A second click before the audio thread took the first replaces it.
        const auto status = engine.status();
        if (! status.recording())
        {
            // The present word goes into the history before the engine is armed; the other way
            // round, the new capture could replace it before it was kept for Undo.
            core.captureHistory().keepCurrent (core);
            engine.post (qvn::engine::Command::arm);
            captureAsked = true;
        }
        else if (! status.take && ! status.wordDetected && core.captureHistory().capturingOverAWord (core))
        {
            undoCapture(); // stopped before any word: a cancel, and the word it replaced comes back
        }
        else
        {
            // Reached while recording when a take is in place, a word has already been detected,
            // or the capture did not begin over an earlier word.
            engine.post (qvn::engine::Command::stop);
        }
    };
    place (Slot::captureButton, captureButton);

    undoButton.onClick = [this] { undoCapture(); };
    place (Slot::undoButton, undoButton);

    previewButton.onClick = [this] { togglePreview(); };
    place (Slot::previewButton, previewButton);

    resetButton.setButtonText ("Reset");
    resetButton.onClick = [this]
    {
        // Kept before the clear is posted, in the same order as for Capture, so that Undo has a
        // word to return to.
        core.captureHistory().keepCurrent (core);
        engine.post (qvn::engine::Command::clear);
    };
    place (Slot::resetButton, resetButton);

    // The file is written when the button asks for it, not ahead of time, so a drag carries the
    // swell as it is then.
    dragButton.fileProvider = [this] { return writeExportFile(); };
    // The files of earlier sessions' drags; those of this one stay while the host may still copy them.
    if (const auto exports = qvn::exporting::privateExportFolder (qvn::exporting::FolderPlaces::ofThisUser());
        exports.found())
        qvn::exporting::removeStaleExports (exports.folder, juce::Time::getCurrentTime());
    place (Slot::dragButton, dragButton);

    for (const auto& row : controls::knobs())
        addKnob (row);
    for (const auto& row : controls::selectors())
        addSelector (row);

    // Made here, ahead of describeForScreenReaders() and the first resized(), which both
    // dereference it.
    filterView = std::make_unique<FilterView> (p);
    place (Slot::filterView, *filterView);
    // One view stands for several parameters, so the menu asks which one lies under the pointer
    // instead of being given a fixed parameter as for a knob.
    hostMenu.attach (*filterView, [this] (juce::Point<float> at) { return filterView->parameterAt (at); });
    hostMenu.attach (swellView, [this] (juce::Point<float> at) { return swellView.parameterAt (at); });

    statusLabel.setJustificationType (juce::Justification::centred);
    statusLabel.setColour (juce::Label::textColourId, qvn::text);
    // Clicks on the text go through to whatever lies beneath the label.
    statusLabel.setInterceptsMouseClicks (false, false);
    place (Slot::statusLabel, statusLabel);

    // The preset bar's controls belong to `presetBar` but become direct children of this window,
    // so they are laid out from the same table as the rest.
    place (Slot::presetBox, presetBar.presetBox);
    place (Slot::saveButton, presetBar.saveButton);
    place (Slot::deleteButton, presetBar.deleteButton);
    place (Slot::previousPresetButton, presetBar.previousButton);
    place (Slot::nextPresetButton, presetBar.nextButton);

    captureButton.setTooltip ("Arm a capture, then play or sing the word: the swell is built as soon as it ends");
    previewButton.setTooltip ("Hear the swell, and the word unless Swell Only, without playing the song (key: P)");
    resetButton.setTooltip ("Forget the captured word and its swell (Undo brings it back)");
    undoButton.setTooltip ("Bring back the word before the last Capture or Reset, with its swell (Ctrl+Z)");

    describeForScreenReaders();

    // The project remembers the window's size.
    setResizable (true, true);
    setResizeLimits (qvn::layout::minWidth, qvn::layout::minHeight, qvn::layout::maxWidth, qvn::layout::maxHeight);
    getConstrainer()->setFixedAspectRatio (qvn::layout::aspectRatio);
    // A stored width of 0 or less counts as none and gives the design width. A stored width
    // outside the limits is pulled to the nearer one. Only the width is kept between sessions, as
    // the height follows from the aspect ratio.
    const auto width = juce::jlimit (qvn::layout::minWidth, qvn::layout::maxWidth,
                                     savedWidth > 0 ? savedWidth : qvn::layout::designWidth);
    // This runs resized(), which looks up the length knob and the note selector without a null
    // check, so the knob and selector loops must have run by now.
    setSize (width, juce::roundToInt (width / qvn::layout::aspectRatio));

    keepKeyboardForTheHost (*this); // last: the corner resizer is made by setResizable
    // Comes after the preset controls are in place, and before the first tick below.
    presetBar.listAndShowKeptPreset();
    // One tick by hand, so the window opens with the current state instead of waiting for the
    // timer. At 66 ms it then runs about 15 times a second.
    timerCallback();
    startTimer (66);
}

PluginEditor::~PluginEditor()
{
    // No tick may arrive while the members it reads are being destroyed.
    stopTimer();
    // `lnf` is a member and is destroyed before the base component, which must not still point to
    // it by then.
    setLookAndFeel (nullptr);
}

// Files a non-owning pointer under the slot's index and makes the component a visible child. The
// component must outlive its use through the table. Placing a second one in the same slot takes
// over the entry, and the first then gets no bounds from resized().
void PluginEditor::place (Slot slot, juce::Component& component)
{
    components[(size_t) slot] = &component;
    addAndMakeVisible (component);
}

// The widget is held by unique_ptr, so its address stays the same while `knobs` grows. The slot
// table, the attachment and the text functions below all depend on that.
void PluginEditor::addKnob (const controls::KnobRow& row)
{
    auto& widget = *knobs.emplace_back (std::make_unique<KnobWidget> (row));
    auto& knob = widget.knob;
    auto& param = parameter (parameters, row.parameterId);
    const bool bar = row.style == controls::KnobStyle::bar;
    knob.setSliderStyle (bar ? juce::Slider::LinearHorizontal : juce::Slider::RotaryHorizontalVerticalDrag);
    // A provisional size at scale 1; resized() sets it again for the real window width.
    setValueBox (widget, 1.0f);
    // A bar shows its value beside it; a knob's value box sits below and may be covered.
    knob.setPopupDisplayEnabled (! bar, false, this, valuePopupMs);
    knob.setColour (juce::Slider::rotarySliderFillColourId, row.colour);
    knob.setColour (juce::Slider::textBoxTextColourId, row.colour.brighter (0.15f));
    knob.setTooltip (row.tooltip);
    const auto caption = juce::String (params::definitionOf (row.parameterId).name);
    knob.setTitle (caption);
    place (row.knob, knob);

    widget.label.setText (caption, juce::dontSendNotification);
    widget.label.setJustificationType (bar ? juce::Justification::centredLeft : juce::Justification::centred);
    widget.label.setFont (makeFont (knobCaptionSize));
    widget.label.setColour (juce::Label::textColourId, text);
    place (row.label, widget.label);

    // The attachment sets the knob's range from the parameter; the default comes after it.
    widget.attachment =
        std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, row.parameterId, knob);
    // In the parameter's own units, so it needs the range that the attachment has just set.
    knob.setDoubleClickReturnValue (true, defaultOf (param));

    // The readout and the value pop-up carry the unit; typed text may carry one or not.
    const auto& definition = params::definitionOf (row.parameterId);
    // The attachment installs text conversions of its own; assigning these afterwards replaces
    // them. Both lambdas hold references, so the definition and the knob must live as long as the
    // functions do.
    knob.textFromValueFunction = [&definition] (double value) { return params::valueText (definition, (float) value); };
    // Text that yields no value falls back to the knob's current value, so a typing mistake leaves
    // the setting alone.
    knob.valueFromTextFunction = [&definition, &knob] (const juce::String& typed)
    { return (double) params::valueFromText (definition, typed).value_or ((float) knob.getValue()); };
    // The attachment already set the value, with the earlier text conversion; this rewrites the
    // readout with the new one.
    knob.updateText();
    hostMenu.attach (knob, &param);
}

// Changing the text box style makes the slider build a new value box, which loses the keyboard
// settings given to the old one. A caller that runs this after the constructor's keyboard pass has
// to repeat keepKeyboardForTheHost(), as resized() does.
void PluginEditor::setValueBox (KnobWidget& widget, float scale)
{
    const bool bar = widget.row.style == controls::KnobStyle::bar;
    const auto box = layout::scaled (bar ? barTextBox : knobTextBox, scale);
    widget.knob.setTextBoxStyle (bar ? juce::Slider::TextBoxRight : juce::Slider::TextBoxBelow, false, box.getWidth(),
                                 box.getHeight());
}

// Unlike a knob, a selector gets the parameter itself, with the choices to show, so no attachment
// is made here. It too lives behind a unique_ptr, which keeps the slot table's pointer valid.
void PluginEditor::addSelector (const controls::SelectorRow& row)
{
    auto& param = parameter (parameters, row.parameterId);
    auto& selector = *selectors.emplace_back (std::make_unique<SegmentSelector> (
        param, params::shownChoices (params::definitionOf (row.parameterId)), accent, juce::String(), row.orientation));
    selector.setTooltip (row.tooltip);
    selector.setTitle (row.title);
    place (row.slot, selector);
    hostMenu.attach (selector, &param);
}

// The cast is unchecked: ask only for slots that addSelector() has filled. Any other kind of
// component, or an empty slot, would give an invalid reference.
SegmentSelector& PluginEditor::selectorAt (Slot slot) noexcept
{
    return *static_cast<SegmentSelector*> (components[(size_t) slot]);
}

// Works through the component tree as it stands at the call. Children added later are not covered
// and need another call.
void PluginEditor::keepKeyboardForTheHost (juce::Component& component)
{
    // The space bar and the host's other shortcuts must reach the host: no control keeps the
    // keyboard after a click. A knob's value box still takes it while its text is edited.
    component.setWantsKeyboardFocus (false);
    component.setMouseClickGrabsKeyboardFocus (false);
    for (auto* child : component.getChildren())
        keepKeyboardForTheHost (*child);
}

void PluginEditor::describeForScreenReaders()
{
    setTitle ("Quorvane");
    swellView.setTitle ("Swell display");
    filterView->setTitle ("Filter");
    statusLabel.setTitle ("Status");
    previewButton.setTitle ("Preview");
}

// nullptr means that nothing was placed in the slot. resized() skips such slots; applySyncSwap()
// relies on its two being filled.
juce::Component* PluginEditor::componentFor (Slot slot) noexcept
{
    return components[(size_t) slot];
}

// The table gives each placed component its normal bounds first. The sync swap and the take layout
// come after it because they adjust visibility and the swell view's bounds on top of that.
void PluginEditor::resized()
{
    const auto s = qvn::layout::scaleFor (getWidth());
    const auto place = [this] (Slot slot) { return qvn::layout::bounds (slot, getWidth()); };

    versionLabel.setFont (makeFont (versionTextSize * s));
    statusLabel.setFont (makeFont (statusTextSize * s));
    for (auto& widget : knobs)
    {
        // Sizes are design units times the scale: at a scale of 1.5 the 11.5 caption is drawn at
        // 17.25.
        widget->label.setFont (makeFont (knobCaptionSize * s));
        setValueBox (*widget, s);
        keepKeyboardForTheHost (widget->knob); // its value box was made anew
    }

    // The drawn views scale their insides with the window.
    swellView.setDesignScale (s);
    filterView->setDesignScale (s);
    for (auto& selector : selectors)
        selector->setDesignScale (s);

    for (const auto& entry : qvn::layout::table())
        if (auto* component = componentFor (entry.slot))
            component->setBounds (place (entry.slot));

    leftPanel = place (Slot::leftPanel);
    rightPanel = place (Slot::rightPanel);

    applySyncSwap (isBeatSync());
    takeStrip.setDesignScale (s);
    // The loop above has put the swell view back to its bounds without a take. Forgetting the
    // shown layout gets applyTakeLayout() past its early return, so the bounds for a take are set
    // again at the new size.
    shownTakeLayout.reset();
    applyTakeLayout (engine.status().take, parameters.getRawParameterValue (ids::captureMode)->load() > 0.5f);
    // Stored on each resize, so the next window of this project opens at this width.
    core.setEditorWidth (getWidth());
}

// The raw value is a float in the parameter's own units; a threshold halfway between 0 and 1
// avoids an exact comparison.
bool PluginEditor::isBeatSync() const noexcept
{
    return parameters.getRawParameterValue (ids::swellSync)->load() > 0.5f;
}

// The length knob and the note selector take turns: the knob shows when the sync is off, the
// selector when it is on.
void PluginEditor::applySyncSwap (bool beat)
{
    componentFor (Slot::lengthKnob)->setVisible (! beat);
    auto& noteSelector = selectorAt (Slot::noteSelector);
    noteSelector.setVisible (beat);
    noteSelector.setEnabled (beat);

    // The outline of the Length group follows the sync: repaint it when that changes.
    if (shownSync != beat)
    {
        // shownSync is empty until the first call, so that call repaints whatever the sync is.
        // Later ones repaint only on a change.
        shownSync = beat;
        repaint (qvn::layout::bounds (Slot::lengthGroupDirty, getWidth()));
    }
}

void PluginEditor::applyTakeLayout (bool take, bool takeMode)
{
    // Set before the early return, because the mode can change while the presence of a take does
    // not.
    fitButton.setVisible (take || takeMode);
    // An empty optional equals neither true nor false, so the first call, and the first after a
    // reset, goes on.
    if (shownTakeLayout == take)
        return;
    shownTakeLayout = take;
    takeStrip.setVisible (take);
    swellView.setBounds (qvn::layout::bounds (take ? Slot::takeSwellView : Slot::swellView, getWidth()));
    // Without a take the view is given no phrase, so a phrase picked earlier does not linger in
    // it.
    swellView.showPhrase (take ? takeStrip.selected() : std::nullopt);
}

void PluginEditor::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto s = qvn::layout::scaleFor (getWidth());
    const auto place = [this] (Slot slot) { return qvn::layout::bounds (slot, getWidth()).toFloat(); };

    g.setGradientFill ({ qvn::bg, 0.0f, 0.0f, qvn::bgDark, 0.0f, h, false });
    g.fillRect (0.0f, 0.0f, w, h);

    // Both panels are empty rectangles until resized() has run; empty ones are skipped.
    for (const auto& area : { leftPanel, rightPanel })
    {
        if (area.getWidth() <= 0 || area.getHeight() <= 0)
            continue;

        const auto r = area.toFloat();
        g.setGradientFill ({ qvn::panel, 0.0f, r.getY(), qvn::panelDark, 0.0f, r.getBottom(), false });
        g.fillRoundedRectangle (r, 9.0f);
        g.setColour (qvn::stroke);
        // The one-pixel line is centred on its path, so half a pixel of inset keeps it within the
        // panel and sharp: a panel from x = 10 with width 100 is outlined from 10.5 to 109.5.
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
        // Held to half the shorter side, so that opposite corners never overlap: at scale 1 a
        // group 12 high and wider than that gets a radius of 6, not 10.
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
        // The outline is stronger while the sync is on: alpha 0xb2 is about 70 %, 0x38 about 22 %.
        g.setColour (isBeatSync() ? qvn::accentHi.withAlpha ((juce::uint8) 0xb2)
                                  : qvn::stroke.withAlpha ((juce::uint8) 0x38));
        g.strokePath (outline, { 1.1f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
    }

    g.setOpacity (1.0f); // images are drawn with the current colour's opacity
    const auto title = imageFromBinaryData (BinaryData::title_quorvane_png, BinaryData::title_quorvane_pngSize);
    // Only the top 74 % of the title image is drawn: of 200 rows, the first 148. It is shrunk to
    // fit its slot but never enlarged.
    if (title.isValid())
        g.drawImage (title.getClippedImage ({ 0, 0, title.getWidth(), juce::roundToInt (title.getHeight() * 0.74) }),
                     place (Slot::title),
                     juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid
                         | juce::RectanglePlacement::onlyReduceInSize);

    const auto logo = imageFromBinaryData (BinaryData::zelvorn_light_png, BinaryData::zelvorn_light_pngSize);
    if (logo.isValid())
    {
        // Remembered for mouseDown(). Until the logo has been painted once the area is empty and
        // no click can hit it. It is the whole slot, which may be larger than the drawn image.
        logoArea = qvn::layout::bounds (Slot::logo, getWidth());
        g.drawImage (logo, logoArea.toFloat(),
                     juce::RectanglePlacement::xRight | juce::RectanglePlacement::yBottom
                         | juce::RectanglePlacement::onlyReduceInSize);
    }
}

void PluginEditor::parentHierarchyChanged()
{
    // The host's window, or the Standalone's, takes the keys.
    previewKey.follow();
    undoKey.follow();
    previousPhraseKey.follow();
    nextPhraseKey.follow();
}

// Shared by the Undo button, its key and the cancelling click on Capture. A capture that is armed
// but has heard no word yet does not block it, which is what lets that click work.
bool PluginEditor::undoCapture()
{
    const auto status = engine.status();
    auto& history = core.captureHistory();
    if ((status.recording() && status.wordDetected) || ! history.canUndo (core))
        return false; // a word is being captured (Stop first), or there is nothing to go back to
    // The callback lock is the one held around the audio callback, so the history can keep the two
    // apart while it changes the word.
    history.undo (core, processor.getCallbackLock());
    return true;
}

void PluginEditor::togglePreview()
{
    const auto status = engine.status();
    // Tested first, so that a second press ends the preview whatever else the engine is doing.
    if (status.previewing())
        engine.requestPreview (false);
    else if (status.take)
    {
        // With a take in place only the picked phrase can be played; with none picked, or while
        // recording, the press does nothing.
        if (const auto picked = takeStrip.selected(); picked.has_value() && ! status.recording())
            engine.previewPhrase (*picked);
    }
    else if (status.hasSwell() && ! status.recording())
        engine.requestPreview (true);
}

// A running preview counts as playable even while recording, because the same button must stay
// usable to stop it.
bool PluginEditor::canPreview (const qvn::engine::Status& status) const
{
    if (status.previewing())
        return true;
    if (status.recording())
        return false;
    if (! status.take)
        return status.hasSwell() && status.hasCapture();
    const auto picked = takeStrip.selected();
    const auto& phrases = takeStrip.phrases();
    // The index is checked against the current list before use, and the swell must have a length:
    // one that starts and ends at the same position has nothing to play.
    return picked.has_value() && *picked < (int) phrases.size()
           && phrases[(size_t) *picked].swellEndTL > phrases[(size_t) *picked].swellStartTL;
}

// Clicks on child components go to those components, so this sees only clicks on the window's own
// surface.
void PluginEditor::mouseDown (const juce::MouseEvent& e)
{
    if (logoArea.contains (e.getPosition()))
        openAboutDialog();
}
} // namespace qvn
