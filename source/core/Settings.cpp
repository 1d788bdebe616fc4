/*
 * Converts raw parameter values into the settings struct the engine works with. The small
 * templates at the top fetch one parameter and bring it to one kind of value: a number, a choice,
 * a switch, seconds or a fraction. They all go through `plain`, so the range check applies to
 * whatever kind is asked for. swellSettings fills the struct field by field from them, and the
 * defaults take the same route, so both stay in step.
 */
#include "Settings.h"

#include "TempoSync.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace qvn::params
{
namespace
{
    // Each helper names its parameter as a template argument, so that its row in the table is
    // found while compiling, not in every audio block.

    // The parameter's value, finite and within its range. A host can send a NaN that the framework
    // passes straight into a parameter: the default stands in, so nothing downstream sees it.
    template <const char* const& id>
    float plain (const RawValues& values) noexcept
    {
        // The finite check has to come before the clamp: a NaN compares false with both limits and
        // would pass through it. An infinity also becomes the default, not the nearer limit. A
        // finite value is clamped, so with a range of 0 to 10 a value of 12 gives 10.
        const auto& definition = table[rowOf<id>()];
        const float v = valueOf<id> (values);
        if (! std::isfinite (v))
            return definition.defaultValue;
        return v < definition.minimum ? definition.minimum : (v > definition.maximum ? definition.maximum : v);
    }

    // Drops the fraction, so 2.0 gives 2 and 1.9 gives 1. The cast is well defined because `plain`
    // never returns a NaN or an infinity.
    template <const char* const& id>
    int index (const RawValues& values) noexcept
    {
        return (int) plain<id> (values);
    }

    template <const char* const& id>
    bool on (const RawValues& values) noexcept
    {
        return plain<id> (values) > 0.5f;
    }

    // For parameters held in milliseconds: 250 becomes 0.25.
    template <const char* const& idInMs>
    double seconds (const RawValues& values) noexcept
    {
        return plain<idInMs> (values) / 1000.0;
    }

    // For parameters held in percent: 50 becomes 0.5.
    template <const char* const& idInPercent>
    double fraction (const RawValues& values) noexcept
    {
        return plain<idInPercent> (values) / 100.0;
    }

    // The braces fill CutFilter by position, so switch, frequency and slope must keep the order of
    // its members.
    template <const char* const& onId, const char* const& frequencyId, const char* const& slopeId>
    engine::CutFilter cut (const RawValues& values) noexcept
    {
        return { on<onId> (values), (double) plain<frequencyId> (values), (engine::CutSlope) index<slopeId> (values) };
    }
} // namespace

engine::SwellSettings swellSettings (const RawValues& values, double tempo) noexcept
{
    engine::SwellSettings s;
    // The choice index is cast straight to the enum, here and for the fade shape and cut slopes.
    // The enumerators must therefore stay in the order of the parameter's choices.
    s.reverb.type = (engine::ReverbType) index<ids::reverbType> (values);
    s.reverb.preDelaySeconds = seconds<ids::preDelayMs> (values);
    s.reverb.decaySeconds = plain<ids::decaySec> (values);
    s.reverb.tone = fraction<ids::reverbTone> (values);

    // Passes on both the note and the millisecond value; swellSecondsFor picks by the sync choice,
    // and `tempo` matters for nothing else here.
    s.shape.swellSeconds = swellSecondsFor (index<ids::swellSync> (values), index<ids::swellNote> (values),
                                            plain<ids::swellMs> (values), tempo);
    s.shape.sensitivity = fraction<ids::sensitivity> (values);
    s.shape.bodySeconds = seconds<ids::bodyMs> (values);
    s.shape.offsetSeconds = seconds<ids::offsetMs> (values);
    s.shape.gapSeconds = seconds<ids::gapMs> (values);
    s.shape.fade = (engine::FadeShape) index<ids::fadeShape> (values);

    s.lowCut = cut<ids::lowCutOn, ids::lowCutHz, ids::lowCutSlope> (values);
    s.highCut = cut<ids::highCutOn, ids::highCutHz, ids::highCutSlope> (values);
    s.mode = index<ids::mode> (values) > 0 ? engine::Mode::swellOnly : engine::Mode::swellAndWord;
    // With this floor, -100 dB and below give a gain of exactly 0, and 0 dB gives 1.
    s.gain = juce::Decibels::decibelsToGain (plain<ids::swellGainDb> (values), -100.0f);
    s.captureMode = index<ids::captureMode> (values) > 0 ? engine::CaptureMode::take : engine::CaptureMode::word;
    s.takeLayout.fit = index<ids::takeFit> (values) > 0;
    // Taken from the parameter's lower limit in the table, not from its current value, so turning
    // the swell length knob does not change it.
    s.takeLayout.shortestSwellSeconds = definitionOf (ids::swellMs).minimum / 1000.0;
    return s;
}

engine::SwellSettings defaultSwellSettings (double tempo) noexcept
{
    // Must outlive the call below, which reads through the view that raw() returns.
    const ParameterValues defaults;
    return swellSettings (defaults.raw(), tempo);
}
} // namespace qvn::params
