#pragma once

#include "LiveWaveform.h"
#include "SwellGeometry.h"
#include "WaveformColumns.h"
#include "editor/widgets/Handles.h"
#include "editor/widgets/LayerCache.h"
#include "editor/widgets/ScaledView.h"
#include "engine/Engine.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

namespace qvn::core
{
class EngineAccess;
class Processor;
} // namespace qvn::core

namespace qvn
{
// The main display: the captured word on the right, the swell rising into it from the left, the gap,
// the pre-delay and a schematic reverb tail. Every shape is a handle; a drag edits the parameters it
// stands for as one host gesture each, and a click on the type label steps the reverb type.
// It reads the engine once per paint, hit test and drag, so a shape and its handle always agree.
class SwellView final : public qvn::ScaledView, public juce::TooltipClient
{
public:
    using Target = qvn::swell::Target;
    using Geom = qvn::swell::Geom;

    SwellView (juce::AudioProcessorValueTreeState& parameters, const qvn::core::Processor& core,
               qvn::core::EngineAccess& engine);
    ~SwellView() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    juce::String getTooltip() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Repaints when what the view shows moved since the last paint: the parameters, the engine's
    // status, or the recording light's blink; while a capture runs, only the columns its new input
    // reaches. For the editor's timer. Returns the area asked to be repainted (empty: none).
    juce::Rectangle<int> refresh();

    // In a take, shows phrase `index` (from 0) as a word, with its swell and every handle; nothing
    // shows the engine's word. For the editor.
    void showPhrase (std::optional<int> index);
    std::optional<int> shownPhrase() const noexcept { return phrase; }

    // The parameter a handle at `position` (in the component's pixels) edits first; nullptr where there is none.
    juce::RangedAudioParameter* parameterAt (juce::Point<float> position) const;

    // Geometry, hit tests and drags work in design units (the view's size at the 900 × 480 design).
    Geom computeGeom() const;
    Target hitTest (juce::Point<float> position) const;
    static std::vector<const char*> idsFor (Target target) { return qvn::swell::idsFor (target); }

    // Sets the parameters of the handle being dragged from the mouse position.
    void applyDrag (juce::Point<float> position);

    // Sets a parameter to a plain value, snapped and clamped by the parameter; no gesture.
    void setPlain (const char* id, float value);

    Target getHoverTarget() const noexcept { return handles.hoveredTarget(); }
    Target getDragTarget() const noexcept { return handles.draggedTarget(); }

    // The clock the "REC" dot blinks by; replaceable so a test can draw it on and off.
    juce::uint32 (*millisecondClock)() = &juce::Time::getMillisecondCounter;

    // The waveform columns as the last paint drew them: the word's, and the swell's.
    const qvn::swell::WaveformColumns& getWaveform() const noexcept { return waveform; }
    const qvn::swell::WaveformColumns& getSwellWaveform() const noexcept { return swellWaveform; }

    // What the waveform layer was drawn from: when none of it changes, the layer is only copied.
    struct WaveformLayerKey
    {
        int generation = 0;
        qvn::swell::ColumnSpan span;
        float wordAreaX0 = 0, areaWidth = 0, midY = 0, ampH = 0; // where the columns stand
        float wordX0 = 0, wordX1 = 0;                            // the body, drawn darker
        bool swellOnly = false;

        bool operator== (const WaveformLayerKey& other) const noexcept;
    };

    // What the swell's waveform layer was drawn from.
    struct SwellLayerKey
    {
        int generation = 0; // the published swell's
        qvn::swell::ColumnSpan span;
        float x0 = 0, width = 0, midY = 0, ampH = 0;
        float height = 0; // the loudest column's height against the word's: the level, as heard

        bool operator== (const SwellLayerKey& other) const noexcept;
    };

private:
    // What the last whole repaint was asked for, so an unchanged picture is not painted again. Set
    // where the repaint is asked, not in paint: a paint of only new columns must not count as one.
    struct Shown
    {
        qvn::swell::Parameters parameters;
        qvn::engine::Status status;
        bool lightOn = false;

        bool operator== (const Shown& o) const noexcept
        {
            return parameters == o.parameters && status == o.status && lightOn == o.lightOn;
        }
    };
    Shown whatWouldShow (const qvn::engine::Status& status) const;

    qvn::swell::Parameters readParameters() const;
    // The engine's word, or the phrase shown, read once.
    qvn::engine::Status shownStatus() const;
    void readShown (const std::function<void (const qvn::engine::WordView&)>& read);
    void paintPanel (juce::Graphics&, const Geom&, const qvn::engine::Status&, bool lightOn);
    void paintBackground (juce::Graphics&, const Geom&) const;
    void paintTail (juce::Graphics&, const Geom&);
    void paintWord (juce::Graphics&, const Geom&, const qvn::engine::Status&);
    void paintWaveform (juce::Graphics&, const Geom&, const qvn::engine::Status&);
    void paintLiveInput (juce::Graphics&, const Geom&) const;
    void paintSwellWaveform (juce::Graphics&, const Geom&, const qvn::engine::Status&, const qvn::swell::Parameters&);
    void paintSwell (juce::Graphics&, const Geom&);
    void paintStartAndCaption (juce::Graphics&, const Geom&, const qvn::swell::Parameters&);

    juce::AudioProcessorValueTreeState& hostParameters;
    const qvn::core::Processor& core;
    qvn::core::EngineAccess& engine;
    Handles<Target> handles;
    qvn::swell::WaveformColumns waveform;
    qvn::swell::WaveformColumns swellWaveform;
    qvn::swell::LiveWaveform liveInput;
    std::optional<Shown> shown;
    std::optional<int> phrase;                             // the take's phrase shown
    qvn::LayerCache<juce::Rectangle<int>> backgroundLayer; // keyed by the view's size
    qvn::LayerCache<WaveformLayerKey> waveformLayer;
    qvn::LayerCache<SwellLayerKey> swellLayer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwellView)
};
} // namespace qvn
