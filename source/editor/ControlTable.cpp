/*
 * Holds the constant rows that tie each knob and selector to its layout slot, parameter id and
 * tooltip. Each function builds its table on the first call and returns a reference to that same
 * array afterwards, so a caller may hold on to a row. The rows carry no parameter values, only the
 * ids to look them up by.
 */
#include "ControlTable.h"

#include "core/Parameters.h"
#include "editor/look/Palette.h"

namespace qvn::controls
{
namespace ids = params::ids;
using layout::Slot;

const std::array<KnobRow, numKnobs>& knobs()
{
    // The array size is fixed by numKnobs, so a new row needs that count raised: too many rows
    // fail to compile, while too few leave rows at the end with null strings and slot 0, the
    // version label. A row that names no style is rotary; the sensitivity row asks for the bar.
    static const std::array<KnobRow, numKnobs> rows { {
        { Slot::toneKnob, Slot::toneLabel, ids::reverbTone, knobTone,
          "Tone of the reverb: darker to the left, brighter to the right" },
        { Slot::lengthKnob, Slot::lengthLabel, ids::swellMs, knobLength, "How long the swell rises before the word" },
        { Slot::preDelayKnob, Slot::preDelayLabel, ids::preDelayMs, knobPre, "Time before the reverb starts to build" },
        { Slot::decayKnob, Slot::decayLabel, ids::decaySec, knobDecay,
          "How long the reverb rings: longer gives a fuller, slower swell" },
        { Slot::gapKnob, Slot::gapLabel, ids::gapMs, knobGap,
          "Space between the end of the swell and the word; negative overlaps them" },
        { Slot::startKnob, Slot::startLabel, ids::offsetMs, knobStart,
          "Moves the start of the part of the word that feeds the reverb" },
        { Slot::levelKnob, Slot::levelLabel, ids::swellGainDb, knobLevel, "Loudness of the swell against the word" },
        { Slot::bodyKnob, Slot::bodyLabel, ids::bodyMs, knobBody, "How much of the word feeds the reverb" },
        { Slot::sensitivitySlider, Slot::sensitivityLabel, ids::sensitivity, accent,
          "How soft a sound may be and still start the word: raise it when a quiet word was missed, lower it "
          "when a breath or noise started the capture",
          KnobStyle::bar },
    } };
    return rows;
}

const std::array<SelectorRow, numSelectors>& selectors()
{
    using segments::Orientation;
    // numSelectors must match these rows in the same way. The note selector has the same rectangle
    // in the layout table as the Length knob, so the two cannot be shown together without
    // overlapping.
    static const std::array<SelectorRow, numSelectors> rows { {
        { Slot::modeSelector, ids::mode, "Mode",
          "Swell + Word plays the swell with your track; Swell Only replaces the track with it",
          Orientation::horizontal },
        { Slot::fadeSelector, ids::fadeShape, "Fade",
          "How the swell rises: straight, slow then fast, or smooth at both ends", Orientation::horizontal },
        { Slot::syncSelector, ids::swellSync, "Length unit",
          "Swell length in milliseconds, or in note values at the song's tempo", Orientation::horizontal },
        { Slot::typeSelector, ids::reverbType, "Reverb type", "The kind of space the swell comes from",
          Orientation::horizontal },
        { Slot::noteSelector, ids::swellNote, "Length in notes", "Swell length as a note value at the song's tempo",
          Orientation::grid },
        { Slot::captureModeSelector, ids::captureMode, "Capture Mode",
          "Word captures one word; Take records a whole pass until Stop, and a swell rises into every phrase. "
          "Chosen before Capture: what is loaded keeps playing as it is",
          Orientation::horizontal },
    } };
    return rows;
}
} // namespace qvn::controls
