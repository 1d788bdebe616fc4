// The one place where the parameters become the engine's settings: units, choices, the table's
// ranges, defaults for values that are not numbers, and the swell's length at the host tempo.
#include "core/Settings.h"
#include "engine/render/ReverbTypes.h"
#include "support/TimelineHarness.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
namespace ids = qvn::params::ids;
using qvn::engine::SwellSettings;

TEST (Settings, EveryParameterReachesTheEngineInItsUnit)
{
    qvn::params::ParameterValues values;
    struct Case
    {
        const char* id;
        float plain;
        std::function<double (const SwellSettings&)> read;
        double expected;
    };
    const Case cases[] = {
        { ids::sensitivity, 80.0f, [] (const auto& s) { return s.shape.sensitivity; }, 0.8 },
        { ids::bodyMs, 450.0f, [] (const auto& s) { return s.shape.bodySeconds; }, 0.45 },
        { ids::offsetMs, -120.0f, [] (const auto& s) { return s.shape.offsetSeconds; }, -0.12 },
        { ids::gapMs, 35.0f, [] (const auto& s) { return s.shape.gapSeconds; }, 0.035 },
        { ids::fadeShape, 2.0f, [] (const auto& s) { return (double) s.shape.fade; }, 2.0 },
        { ids::reverbType, 4.0f, [] (const auto& s) { return (double) s.reverb.type; }, 4.0 },
        { ids::preDelayMs, 70.0f, [] (const auto& s) { return s.reverb.preDelaySeconds; }, 0.07 },
        { ids::decaySec, 3.5f, [] (const auto& s) { return s.reverb.decaySeconds; }, 3.5 },
        { ids::reverbTone, -40.0f, [] (const auto& s) { return s.reverb.tone; }, -0.4 },
        { ids::lowCutOn, 1.0f, [] (const auto& s) { return s.lowCut.enabled ? 1.0 : 0.0; }, 1.0 },
        { ids::lowCutHz, 250.0f, [] (const auto& s) { return s.lowCut.frequency; }, 250.0 },
        { ids::lowCutSlope, 2.0f, [] (const auto& s) { return (double) s.lowCut.slope; }, 2.0 },
        { ids::highCutOn, 1.0f, [] (const auto& s) { return s.highCut.enabled ? 1.0 : 0.0; }, 1.0 },
        { ids::highCutHz, 6000.0f, [] (const auto& s) { return s.highCut.frequency; }, 6000.0 },
        { ids::highCutSlope, 0.0f, [] (const auto& s) { return (double) s.highCut.slope; }, 0.0 },
        { ids::mode, 1.0f, [] (const auto& s) { return (double) s.mode; }, 1.0 },
        { ids::swellGainDb, -6.0f, [] (const auto& s) { return s.gain; }, 0.501187 },
        { ids::swellMs, 800.0f, [] (const auto& s) { return s.shape.swellSeconds; }, 0.8 },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (values.set (c.id, c.plain)) << c.id;
        EXPECT_NEAR (c.read (qvn::params::swellSettings (values.raw(), 120.0)), c.expected, 1e-6) << c.id;
    }
}

// The user's impulse-response files are named after the type choices the window shows, type by
// type: a choice added or moved in the table must move the engine's file name with it.
TEST (Settings, EachReverbTypeReadsTheFileNamedAfterItsChoice)
{
    const auto& types = qvn::params::definitionOf (ids::reverbType);
    ASSERT_EQ (types.numChoices(), qvn::engine::numReverbTypes);
    for (size_t i = 0; i < (size_t) types.numChoices(); ++i)
        EXPECT_STREQ (qvn::engine::reverbTypeNames[i], types.choices[i]);
}

TEST (Settings, ValuesOutsideTheTableOrNotNumbersAreHeldToIt)
{
    // Raw values as a host may write them, past the parameter's own checks.
    std::array<std::atomic<float>, qvn::params::numParameters> raw;
    qvn::params::RawValues view {};
    for (size_t i = 0; i < raw.size(); ++i)
    {
        raw[i] = qvn::params::table[i].defaultValue;
        view[i] = &raw[i];
    }
    const auto at = [&] (const char* id) -> std::atomic<float>& { return raw[qvn::params::indexOf (id)]; };

    at (ids::decaySec) = 1.0e9f;
    at (ids::gapMs) = -1.0e9f;
    at (ids::highCutHz) = 500.0f; // below the table's 2000 Hz
    at (ids::reverbType) = 17.0f;
    at (ids::sensitivity) = std::numeric_limits<float>::quiet_NaN();
    at (ids::swellGainDb) = std::numeric_limits<float>::infinity();

    const auto s = qvn::params::swellSettings (view, 120.0);
    EXPECT_EQ (s.reverb.decaySeconds, 10.0);
    EXPECT_DOUBLE_EQ (s.shape.gapSeconds, -0.5);
    EXPECT_EQ (s.highCut.frequency, 2000.0);
    EXPECT_EQ (s.reverb.type, qvn::engine::ReverbType::cathedral);
    EXPECT_DOUBLE_EQ (s.shape.sensitivity, 0.5); // the default
    EXPECT_FLOAT_EQ (s.gain, 1.0f);              // the default, 0 dB
}

TEST (Settings, TheSwellFollowsTheNoteAtTheHostTempoInBeatSync)
{
    qvn::params::ParameterValues values;
    values.set (ids::swellSync, 1.0);
    values.set (ids::swellNote, 1.0); // a half note: two beats
    EXPECT_DOUBLE_EQ (qvn::params::swellSettings (values.raw(), 120.0).shape.swellSeconds, 1.0);
    EXPECT_DOUBLE_EQ (qvn::params::swellSettings (values.raw(), 60.0).shape.swellSeconds, 2.0);
    // Held to the "Length" range: a whole note at 10 bpm would be 24 s.
    values.set (ids::swellNote, 0.0);
    EXPECT_DOUBLE_EQ (qvn::params::swellSettings (values.raw(), 10.0).shape.swellSeconds, 12.0);
}
// The processor hands the engine the note at the tempo the host reports, block by block.
TEST (Settings, TheHostsTempoReachesTheEngineWithEveryBlock)
{
    struct Case
    {
        double bpm;
        int note;
        double seconds;
    };
    const Case cases[] = {
        { 120.0, 2, 0.5 },  // "1/4"
        { 120.0, 0, 2.0 },  // "1/1"
        { 15.0, 0, 12.0 },  // 16 s, held to the range
        { 300.0, 5, 0.05 }, // "1/32": 0.025 s, held to the range
    };
    qvn::test::TimelineHarness host (48000.0, 64);
    host.set (ids::swellSync, 1.0);
    for (const auto& c : cases)
    {
        host.playHead.bpm = c.bpm;
        host.set (ids::swellNote, c.note);
        juce::AudioBuffer<float> block (2, 64);
        block.clear();
        host.processOneBlock (block);
        EXPECT_DOUBLE_EQ (host.engine.settings().shape.swellSeconds, c.seconds) << c.bpm << " bpm, note " << c.note;
        EXPECT_DOUBLE_EQ (host.processor.hostTempo().bpm, c.bpm);
    }
}
} // namespace
