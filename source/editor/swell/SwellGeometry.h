#pragma once

#include "core/Parameters.h"
#include "engine/EngineStatus.h"
#include "engine/SwellSettings.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The swell view's model, apart from any component: where every shape lies for a view size, the
// parameters and the engine's status; which handle a point hits; and what a drag of a handle to a
// point sets. Plain functions, so tables can test them.
namespace qvn::swell
{
// The handles of the view.
enum class Target
{
    none,
    volumeGap,     // top-right corner of the swell
    length,        // its bottom-left corner
    start,         // the line at the start of the word's body
    decay,         // left end of the reverb tail
    preDelayLevel, // top of the tail at the pre-delay point
    body,          // the line at the end of the word's body
    reverbType     // the type label at the top; a click steps to the next type
};

// The parameters the view shows, as plain values; a default-made one holds the parameters' defaults.
struct Parameters
{
    // The length the swell plays: in "Beat" sync, the note at the host tempo.
    float swellMs = params::defaultValueOf (params::ids::swellMs);
    bool beatSync = false; // the length follows the tempo, so its handle does not edit it
    int swellNote = (int) params::defaultValueOf (params::ids::swellNote); // the note it follows then
    float gapMs = params::defaultValueOf (params::ids::gapMs);
    float offsetMs = params::defaultValueOf (params::ids::offsetMs);
    float bodyMs = params::defaultValueOf (params::ids::bodyMs);
    float preDelayMs = params::defaultValueOf (params::ids::preDelayMs);
    float decaySec = params::defaultValueOf (params::ids::decaySec);
    float swellGainDb = params::defaultValueOf (params::ids::swellGainDb);
    float reverbTone = params::defaultValueOf (params::ids::reverbTone); // −100 … 100
    engine::FadeShape fadeShape = (engine::FadeShape) params::defaultValueOf (params::ids::fadeShape);
    engine::Mode mode = (engine::Mode) params::defaultValueOf (params::ids::mode);
    engine::ReverbType reverbType = (engine::ReverbType) params::defaultValueOf (params::ids::reverbType);

    bool operator== (const Parameters& o) const noexcept
    {
        return swellMs == o.swellMs && beatSync == o.beatSync && gapMs == o.gapMs && offsetMs == o.offsetMs
               && bodyMs == o.bodyMs && preDelayMs == o.preDelayMs && decaySec == o.decaySec && swellNote == o.swellNote
               && swellGainDb == o.swellGainDb && reverbTone == o.reverbTone && fadeShape == o.fadeShape
               && mode == o.mode && reverbType == o.reverbType;
    }
};

struct Geom
{
    juce::Rectangle<float> area; // the plot
    float baseY = 0, topY = 0, ampH = 0;
    float swellX0 = 0, swellX1 = 0, peakY = 0;
    float wordX0 = 0, wordX1 = 0; // the word's body: the part of the capture that feeds the swell
    float swellW = 0;
    float renderedX0 = 0; // where the published swell starts, at its own length (swellX0 without one)
    float gapScale = 0;   // pixels per second of gap
    float midX = 0;
    float wordAreaX0 = 0, wordAreaX1 = 0; // where the capture's shown window is drawn
    double viewLen = 0, viewStart = 0;    // that window, in seconds of capture time
    bool hasCapture = false;
    bool hasWord = false; // a word was found in a finished capture: the window follows it
    double onsetSec = 0;  // the word's onset, when hasWord
    double bodySec = 0;   // the body's length: "Body", or less where the word ended it sooner
    float preX = 0;       // the pre-delay point, also the tail's right end
    float tailAmp = 0;
    float tailStartX = 0;
    float typeFactor = 1;
    float swellLenSec = 0;
    bool lengthLocked = false; // "Beat" sync: the length handle is not a handle
    juce::String lengthLabel;  // under the swell: its length, or in "Beat" sync its note ("1/4")
    engine::FadeShape fadeShape = engine::FadeShape::linear;
    engine::ReverbType reverbType = engine::ReverbType::plate;
    bool swellOnly = false;
    juce::Colour tailColour;
    juce::Rectangle<float> typeLabel;

    float midY() const noexcept { return (topY + baseY) / 2.0f; }
    float right() const noexcept { return area.getRight(); }
};

// "PLATE" … "CATHEDRAL": the type's name as the display shows it.
juce::String typeName (engine::ReverbType type);
// How far left the type's tail is drawn per second of decay, relative to a plate.
float typeFactor (engine::ReverbType type);

Geom computeGeom (float width, float height, const Parameters& parameters, const engine::Status& status);

Target hitTest (const Geom& geom, juce::Point<float> position);

// True at the length handle while "Beat" sync holds the length: no handle, but a reason to give.
bool onLockedLength (const Geom& geom, juce::Point<float> position);

// Half the height the waveforms' columns may reach either side of the middle line.
float columnReach (const Geom& geom);

// The strip a waveform's columns from `x0` to `x1` can reach, a unit wider on every side.
juce::Rectangle<float> columnsStrip (const Geom& geom, float x0, float x1);

// The strip where columns [first, last) of `count` across the word area are drawn: what a live
// recording repaints as its columns arrive.
juce::Rectangle<float> wordColumnsBounds (const Geom& geom, int first, int last, int count);

// The parameters a drag of `target` edits, in the order it sets them.
std::vector<const char*> idsFor (Target target);

struct Edit
{
    const char* id;
    float plain; // before the parameter snaps and clamps it
};

// What a drag of `target` to `position` sets; `offsetMs` is the start parameter's current value.
std::vector<Edit> dragEdits (Target target, const Geom& geom, juce::Point<float> position, float offsetMs);

// The fade shape's rise at t in 0 … 1.
float fadeCurve (engine::FadeShape fadeShape, float t);

// Where the second ticks under the swell fall, counted back from its end: every 1, 2 or 4 s,
// whichever keeps them apart.
std::vector<float> tickPositions (const Geom& geom);

// "2.5 s", "12 s".
juce::String lengthText (float seconds);

// The caption of a handle under the mouse or being dragged, and the point it hangs from.
struct Caption
{
    juce::String text;
    juce::Point<float> anchor;
};
Caption captionFor (Target target, const Geom& geom, const Parameters& parameters);

// The caption's box for a text `textWidth` wide: centred above the anchor, but inside the plot.
juce::Rectangle<float> captionBox (const Geom& geom, juce::Point<float> anchor, float textWidth);
} // namespace qvn::swell
