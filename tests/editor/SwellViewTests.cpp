/*
 * Checks the swell display in three layers: the plain functions that turn parameters and an engine
 * status into positions, hits and drag edits, the reduction of audio to waveform columns, and the
 * whole view driven by a simulated mouse. The view tests share a fixture in which a fake engine
 * supplies captures and swells and a recorder notes what the host would see of each drag.
 * Parameters or engine state are set first, then the geometry is read, then the mouse moves or a
 * snapshot paints. A geometry is a copy of one moment, so it is read again after a change that
 * moves a handle. The last tests compare painted images with stored ones.
 */
#include "core/Parameters.h"
#include "editor/swell/SwellGeometry.h"
#include "editor/swell/SwellView.h"
#include "editor/swell/WaveformColumns.h"
#include "plugin/PluginProcessor.h"
#include "support/FakeEngine.h"
#include "support/GestureRecorder.h"
#include "support/Mouse.h"
#include "support/Snapshot.h"
#include "support/SpokenWords.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace ids = qvn::params::ids;
namespace swell = qvn::swell;
using Target = swell::Target;

// Sample counts in the tests are seconds times this rate, so 0.5 s is sample 24000.
constexpr double rate = 48000.0;

// The view's size in the window at the design scale: W = 592, H = 154, so midX = 312, the word
// area runs from 319 to 608, baseY = 164 and ampH = 144.
constexpr int viewW = 624, viewH = 182;

// A finished capture of `seconds` whose word was found at `onsetSeconds`.
qvn::engine::Status finishedCapture (double seconds, double onsetSeconds)
{
    // Captured length and progress are equal, which stands for a capture that has run to its end.
    // With 2.0 s and an onset at 0.5 s both are 96000 and the word starts at 24000. The word's end
    // keeps its default unless a test sets it.
    qvn::engine::Status status;
    status.sampleRate = rate;
    status.capturedLength = status.captureProgress = (int) std::lround (seconds * rate);
    status.wordOnset = status.wordStart = (int) std::lround (onsetSeconds * rate);
    return status;
}

// Only the width varies between the tests; the height stays at viewH. Without a status argument
// the geometry is the one for no captured word.
swell::Geom geomOf (float width, const swell::Parameters& p, const qvn::engine::Status& status = {})
{
    return swell::computeGeom (width, (float) viewH, p, status);
}

// The plot loses 16 px on each side, so a view up to 32 px wide has no plot left. The positions
// must then settle on fixed values instead of going negative or swapping sides.
TEST (SwellGeometry, ANarrowViewStillComputes)
{
    for (const float width : { 0.0f, 20.0f, 31.0f, 32.0f })
    {
        const auto g = geomOf (width, {});
        EXPECT_FLOAT_EQ (g.area.getWidth(), 0.0f);
        EXPECT_FLOAT_EQ (g.swellX0, 24.0f);
        EXPECT_FLOAT_EQ (g.swellX1, 24.0f);
        EXPECT_FLOAT_EQ (g.preX, 40.0f);
        EXPECT_FLOAT_EQ (g.tailStartX, 40.0f);

        // Turning a mouse position back into a parameter value divides by plot widths, which are
        // zero here. A missing guard would send an infinity or a NaN to the parameter, so each
        // edit has to be finite.
        for (const auto target :
             { Target::volumeGap, Target::length, Target::start, Target::decay, Target::preDelayLevel, Target::body })
            for (const auto& edit : swell::dragEdits (target, g, { 5.0f, 50.0f }, 0.0f))
                EXPECT_TRUE (std::isfinite (edit.plain)) << edit.id << " at width " << width;
    }
}

TEST (SwellGeometry, WithoutAWordTheBodySitsRightOfTheCentreLine)
{
    // With a plot W wide the body starts at the centre plus 0.2·W·offset/400. At width 624, W is
    // 592, so 200 ms gives 312 + 59.2 = 371.2. At width 200, W is 168 and 400 ms gives 100 + 33.6
    // = 133.6, still clear of the limit 30 px before the right edge.
    const struct
    {
        float width;
        float offsetMs;
        float wordX0;
    } cases[] = {
        { 624.0f, 0.0f, 312.0f },                                // at the centre line
        { 624.0f, 200.0f, 371.2f },                              // 0.2·W to the right per 400 ms
        { 624.0f, 400.0f, 430.4f }, { 624.0f, -250.0f, 312.0f }, // a negative offset stays at the centre
        { 92.0f, 0.0f, 46.0f },                                  // a plot 60 wide: still exactly at the centre
        { 92.0f, 400.0f, 46.0f },                                // never closer than 30 to the right edge (76)
        { 200.0f, 400.0f, 133.6f },
    };

    for (const auto& c : cases)
    {
        swell::Parameters p;
        p.offsetMs = c.offsetMs;
        EXPECT_NEAR (geomOf (c.width, p).wordX0, c.wordX0, 0.001f) << "width " << c.width << ", offset " << c.offsetMs;
    }
}

TEST (SwellGeometry, WithAWordTheWindowFollowsIt)
{
    // The window starts 0.12 s before the onset, but not before the capture does, and runs to the
    // capture's end or for 0.3 s if that is longer. The short capture shows both rules: 0.3 - 0.12
    // = 0.18 s, and the 0.27 s left over are widened to 0.3 s. An offset moves the word line
    // inside the window, not the window itself, and the line stops at the word area's left edge.
    const struct
    {
        const char* what;
        qvn::engine::Status status;
        float offsetMs;
        double viewStart;
        double viewLen;
        float wordX0;
    } cases[] = {
        // The onset 0.12 s after the window's left edge; the window runs to the capture's end.
        { "onset at 0.5 s", finishedCapture (2.0, 0.5), 0.0f, 0.38, 1.62, 319.0f + 289.0f * 0.12f / 1.62f },
        { "offset 100 ms", finishedCapture (2.0, 0.5), 100.0f, 0.38, 1.62, 319.0f + 289.0f * 0.22f / 1.62f },
        { "offset before the window", finishedCapture (2.0, 0.5), -400.0f, 0.38, 1.62, 319.0f },
        // Within the first 0.12 s: at the window's left edge, which is the capture's start.
        { "onset at 0.05 s", finishedCapture (2.0, 0.05), 0.0f, 0.0, 2.0, 319.0f + 289.0f * 0.05f / 2.0f },
        // At least 0.3 s are shown.
        { "a short capture", finishedCapture (0.45, 0.3), 0.0f, 0.18, 0.3, 319.0f + 289.0f * 0.12f / 0.3f },
    };

    for (const auto& c : cases)
    {
        swell::Parameters p;
        p.offsetMs = c.offsetMs;
        const auto g = geomOf ((float) viewW, p, c.status);
        EXPECT_TRUE (g.hasWord) << c.what;
        EXPECT_NEAR (g.viewStart, c.viewStart, 1e-6) << c.what;
        EXPECT_NEAR (g.viewLen, c.viewLen, 1e-6) << c.what;
        EXPECT_NEAR (g.wordX0, c.wordX0, 0.01f) << c.what;
    }

    // A length alone does not make a word: the onset of -1 is what switches the geometry to the
    // layout without one.
    auto noOnset = finishedCapture (2.0, 0.5);
    noOnset.wordOnset = -1;
    EXPECT_FALSE (geomOf ((float) viewW, {}, noOnset).hasWord) << "a capture without a word";
}

TEST (SwellGeometry, TheBodyLineShowsTheBodyTheSwellWasMadeFrom)
{
    // Onset 0.5 s into a 2 s capture: the window shows 0.38 … 2.0 s over 289 px from x 319.
    const auto xAt = [] (double seconds) { return 319.0f + 289.0f * (float) ((seconds - 0.38) / 1.62); };
    // The body lasts for the shorter of the "Body" setting and the time from the moved start to
    // the word's end. With the word ending at 0.8 s and the onset at 0.5 s, 1200 ms is cut to 0.3
    // s; moving the start by 100 ms leaves 0.8 - 0.6 = 0.2 s. A word end of -1 sets no limit.
    const struct
    {
        const char* what;
        float bodyMs, offsetMs;
        int wordEnd; // samples; -1 when "Body" ended the body
        double bodySec;
    } cases[] = {
        { "ended by Body", 1200.0f, 0.0f, -1, 1.2 },
        { "the word ended sooner", 1200.0f, 0.0f, (int) (0.8 * rate), 0.3 },
        { "Body now shorter than the word", 200.0f, 0.0f, (int) (0.8 * rate), 0.2 },
        { "the start moved later", 1200.0f, 100.0f, (int) (0.8 * rate), 0.2 },
    };
    for (const auto& c : cases)
    {
        auto status = finishedCapture (2.0, 0.5);
        status.wordEnd = c.wordEnd;
        swell::Parameters p;
        p.bodyMs = c.bodyMs;
        p.offsetMs = c.offsetMs;
        const auto g = geomOf ((float) viewW, p, status);
        EXPECT_NEAR (g.bodySec, c.bodySec, 1e-6) << c.what;
        // The line stands at onset plus offset plus body. For the first case that is 1.7 s, so x =
        // 319 + 289 · 1.32 / 1.62, about 554.5.
        EXPECT_NEAR (g.wordX1, xAt (0.5 + c.offsetMs / 1000.0 + c.bodySec), 0.01f) << c.what;
        // The caption names the length in use, not the setting: "BODY 0.30 s" where the word ended
        // sooner, although Body is at 1200 ms.
        EXPECT_EQ (swell::captionFor (Target::body, g, p).text, "BODY " + juce::String (c.bodySec, 2) + " s") << c.what;
    }
}

TEST (SwellGeometry, HitTestFindsEachHandle)
{
    const auto g = geomOf ((float) viewW, {});
    // Round handles are hit by distance, not by a square: 5 right and 5 down is about 7.1 away and
    // hits, 8 straight to the side still hits, and 6 by 6 is about 8.5 and misses. The start and
    // body lines can be taken along their height. The type label spans x 242 to 382, so grown by 4
    // it covers 238 up to, but not including, 386.
    const struct
    {
        juce::Point<float> at;
        Target target;
    } cases[] = {
        { { g.swellX1 + 5.0f, g.peakY + 5.0f }, Target::volumeGap },
        { { g.swellX0 - 8.0f, g.baseY }, Target::length },
        { { g.swellX0 - 6.0f, g.baseY + 6.0f }, Target::none }, // 8.5 away
        { { g.wordX0 + 6.0f, 130.0f }, Target::start },
        { { g.wordX0, g.topY - 4.0f }, Target::start },
        { { g.wordX1 - 6.0f, g.midY() + 0.34f * g.ampH }, Target::body },
        { { g.preX - 40.0f, g.baseY - g.tailAmp }, Target::none },
        { { g.tailStartX + 3.0f, g.baseY - 3.0f }, Target::decay },
        { { 242.0f - 4.0f, 8.0f }, Target::reverbType }, // the label grown by 4, corner included
        { { 242.0f + 144.0f, 19.0f }, Target::none },    // its right edge excluded
        { { 100.0f, 40.0f }, Target::none },
    };

    for (const auto& c : cases)
        EXPECT_EQ (swell::hitTest (g, c.at), c.target) << c.at.toString();

    // The pre-delay handle sits 2 left of the start line; at its own point it wins over nothing else.
    swell::Parameters longPreDelay;
    // The geometry is made anew with a long pre-delay, because the handle's position comes from
    // the parameter and the one above was made with the default.
    longPreDelay.preDelayMs = 200.0f;
    const auto pre = geomOf ((float) viewW, longPreDelay);
    EXPECT_EQ (swell::hitTest (pre, { pre.preX, pre.baseY - pre.tailAmp }), Target::preDelayLevel);
}

// While the length follows the beat it cannot be dragged, so the hit test must not offer the
// handle. A second query still recognises the spot, which lets the view explain the lock there.
// The two must not both answer yes for one point: a free handle is hit and gives no explanation.
TEST (SwellGeometry, InBeatSyncTheLengthHandleIsNoHandleButKnowsWhy)
{
    swell::Parameters beat;
    beat.beatSync = true;
    beat.swellNote = 3;
    const auto locked = geomOf ((float) viewW, beat);
    const auto free = geomOf ((float) viewW, {});
    EXPECT_EQ (locked.lengthLabel, "1/8") << "the note it follows";
    EXPECT_EQ (free.lengthLabel, "1.5 s");
    const juce::Point<float> atHandle { locked.swellX0 - 3.0f, locked.baseY };

    EXPECT_EQ (swell::hitTest (locked, atHandle), Target::none);
    EXPECT_TRUE (swell::onLockedLength (locked, atHandle));
    EXPECT_FALSE (swell::onLockedLength (locked, { locked.swellX0 - 20.0f, locked.baseY }));
    EXPECT_FALSE (swell::onLockedLength (free, { free.swellX0 - 3.0f, free.baseY })) << "a handle there: no excuse";
}

TEST (SwellGeometry, TicksLengthLabelAndCaptions)
{
    swell::Parameters p;
    p.swellMs = 500.0f;
    EXPECT_TRUE (swell::tickPositions (geomOf ((float) viewW, p)).empty()) << "a 0.5 s swell has no tick";

    // Ticks count back from the swell's end, so the list runs from right to left. Four seconds are
    // 20 px here: 160 - 20 = 140, then 120, then 100, and the tick that falls exactly on the
    // swell's start is kept.
    swell::Geom narrow; // a 12 s swell drawn 60 wide: 5 px per second, a tick every 4 s
    narrow.swellX0 = 100.0f;
    narrow.swellX1 = 160.0f;
    narrow.swellLenSec = 12.0f;
    EXPECT_EQ (swell::tickPositions (narrow), (std::vector<float> { 140.0f, 120.0f, 100.0f }));

    // One decimal is shown below ten seconds and none from ten on.
    EXPECT_EQ (swell::lengthText (9.9f), "9.9 s");
    EXPECT_EQ (swell::lengthText (10.0f), "10 s");
    EXPECT_EQ (swell::lengthText (2.5f), "2.5 s");

    // The start caption drops the fraction towards zero, so -12.7 reads -12 and not -13.
    p.offsetMs = -12.7f;
    p.bodyMs = 1234.0f;
    const auto g = geomOf ((float) viewW, p);
    EXPECT_EQ (swell::captionFor (Target::start, g, p).text, "START -12 ms");
    EXPECT_EQ (swell::captionFor (Target::body, g, p).text, "BODY 1.23 s");

    // Near the top the box hangs below its anchor; near the right edge it ends at the plot's edge.
    EXPECT_FLOAT_EQ (swell::captionBox (g, { 300.0f, 25.0f }, 60.0f).getY(), 35.0f);
    // With room above, the box's top lies 24 above the anchor, 100 - 24 = 76. At y 25 that would
    // put it at 1, so it goes 10 below instead.
    EXPECT_FLOAT_EQ (swell::captionBox (g, { 300.0f, 100.0f }, 60.0f).getY(), 76.0f);
    EXPECT_FLOAT_EQ (swell::captionBox (g, { 600.0f, 100.0f }, 60.0f).getRight(), g.right());
    EXPECT_FLOAT_EQ (swell::captionBox (g, { 10.0f, 100.0f }, 60.0f).getX(), g.area.getX());
    // A box wider than the plot cannot satisfy both edges. Keeping the left one leaves the start
    // of the text visible.
    EXPECT_FLOAT_EQ (swell::captionBox (g, { 10.0f, 100.0f }, 900.0f).getX(), g.area.getX()) << "left edge wins";
}

TEST (WaveformColumns, EachColumnIsTheLoudestChannelAverageScaledToTheLoudest)
{
    // JUCE leaves the samples of a new buffer undefined, so it is cleared before single samples
    // are placed.
    juce::AudioBuffer<float> capture (2, 64);
    capture.clear();
    capture.setSample (0, 5, 0.4f); // column 2 of 32 (2 samples each): (0.4 + 0.2) / 2
    capture.setSample (1, 5, -0.2f);
    capture.setSample (0, 40, -0.6f); // column 20: 0.6 / 2, the loudest
    capture.setSample (0, 63, 0.15f); // column 31

    std::vector<float> columns;
    // A width of 10 px is raised to the minimum of 32 columns, which makes 2 samples a column.
    // Sample 5 thus falls in column 5 / 2 = 2 and sample 63 in column 31.
    swell::computeColumns (capture, swell::ColumnSpan::of (64, 0.0, rate, 10.0f), columns);

    ASSERT_EQ (columns.size(), 32u);
    // Magnitudes are averaged, so the opposite sign in the second channel does not cancel the
    // first: column 2 is 0.3, the same as column 20. Both scale to 1, and column 31 becomes 0.075
    // / 0.3 = 0.25.
    EXPECT_FLOAT_EQ (columns[2], 1.0f);
    EXPECT_FLOAT_EQ (columns[20], 1.0f);
    EXPECT_FLOAT_EQ (columns[31], 0.25f);
    EXPECT_FLOAT_EQ (columns[0], 0.0f);

    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    swell::computeColumns (silence, swell::ColumnSpan::of (64, 0.0, rate, 10.0f), columns);
    // Without a floor under the divisor, silence would give 0 / 0. A NaN compares unequal to 0, so
    // the count would fall short of 32.
    EXPECT_EQ (std::count (columns.begin(), columns.end(), 0.0f), 32) << "an all-zero capture divides by the floor";
}

TEST (WaveformColumns, SpanShowsTheLastSecondsInOneColumnPerPixel)
{
    // A span holds its first sample, its length in samples and its column count. One second out of
    // 96000 samples starts at 96000 - 48000 = 48000. The column count follows the width but stays
    // within 32 to 4096, except that an empty capture gets no columns at all.
    const struct
    {
        int captured;
        double viewSeconds;
        float width;
        swell::ColumnSpan span;
    } cases[] = {
        { 96000, 1.0, 289.0f, { 48000, 48000, 289 } },
        { 96000, 4.0, 289.0f, { 0, 96000, 289 } },       // more than was captured
        { 96000, 0.0, 289.0f, { 0, 96000, 289 } },       // no window: all of it
        { 96000, 1.0, 10.0f, { 48000, 48000, 32 } },     // at least 32 columns
        { 96000, 1.0, 3000.0f, { 48000, 48000, 3000 } }, // a wide window on a dense screen
        { 96000, 1.0, 9000.0f, { 48000, 48000, 4096 } },
        { 0, 1.0, 289.0f, { 0, 0, 0 } },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (swell::ColumnSpan::of (c.captured, c.viewSeconds, rate, c.width) == c.span)
            << c.captured << " samples, " << c.viewSeconds << " s, " << c.width << " px";
}

// A view at the design size with everything it depends on. Tests change parameters through the
// processor and audio through the fake engine, and read results from the host recorder or the
// view's geometry.
struct SwellViewFixture : ::testing::Test
{
    // The order of these members matters: the view holds on to the processor's parameters and core
    // and to the engine, and the recorder and the mouse are built on the processor and the view.
    // Members are destroyed in reverse, so the users go before what they use.
    qvn::PluginProcessor processor;
    qvn::test::FakeEngine engine;
    qvn::SwellView view { processor.parameters(), processor.core(), engine };
    qvn::test::GestureRecorder host { processor };
    qvn::test::Mouse mouse { view };

    SwellViewFixture() { view.setSize (viewW, viewH); }

    void set (const char* id, float plain)
    {
        // Takes the value in its own unit, such as ms or dB, and converts it to the 0 to 1 range
        // that the host call expects. The host is notified, so a test that counts events
        // afterwards clears the recorder first.
        auto* parameter = processor.parameters().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    float plain (const char* id) { return processor.parameters().getRawParameterValue (id)->load(); }

    // A word: silence, then a tone that fades out, captured in stereo.
    void captureTone (double seconds, double onsetSeconds)
    {
        // The second channel is a quieter copy, so averaging the channels does not cancel the
        // tone. The decay takes it from 0.5 at the onset to about 0.07 a second later.
        juce::AudioBuffer<float> audio (2, (int) std::lround (seconds * rate));
        audio.clear();
        const auto onset = (int) std::lround (onsetSeconds * rate);
        for (int i = onset; i < audio.getNumSamples(); ++i)
        {
            const auto t = (float) (i - onset) / (float) rate;
            const auto v = 0.5f * std::exp (-2.0f * t) * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * t);
            audio.setSample (0, i, v);
            audio.setSample (1, i, 0.8f * v);
        }
        engine.showFinishedCapture (audio, rate, onset);
    }

    juce::Image snapshot (float scale = 1.0f) { return qvn::test::snapshotOf (view, scale); }
};

TEST_F (SwellViewFixture, LengthHandleDraggedToTheEnds)
{
    const auto g = view.computeGeom();
    // The second point lies far outside the view, which checks that the drag stops at the longest
    // swell instead of running past it.
    mouse.dragAlong ({ g.swellX0, g.baseY }, { { 100.0f, g.baseY }, { -200.0f, g.baseY } });
    EXPECT_FLOAT_EQ (host.lastValue (ids::swellMs), 12000.0f) << "0.58·W wide";
    EXPECT_TRUE (host.isOneGesturePerParameter());

    host.clear();
    // The first drag moved the handle, so its new position is needed to take hold of it again.
    const auto wide = view.computeGeom();
    mouse.dragAlong ({ wide.swellX0, wide.baseY }, { { wide.swellX1, wide.baseY } });
    // The length grows with the square of the width, so half the full width stands for a quarter
    // of 12000 ms, which is 3000 ms. Dragging onto the swell's end asks for no width at all and is
    // held at 0.06·W, where the square gives 128.4 ms.
    EXPECT_FLOAT_EQ (host.lastValue (ids::swellMs), 128.0f) << "0.06·W: 12000·(0.06/0.58)², on the 1 ms grid";
    EXPECT_EQ (host.changedParameters(), juce::StringArray { ids::swellMs });
    EXPECT_TRUE (host.isOneGesturePerParameter());
}

TEST_F (SwellViewFixture, LevelHandleFromTheBaseLineUp)
{
    // The height is an amplitude with 0 dB at 0.6 of ampH, so the gain is 20·log10(height / 0.6).
    // Half of that height gives about -6 dB and the full height 4.4 dB. Heights above the plot are
    // held at its top, and those near the base line, where the logarithm falls without limit, at
    // -20 dB.
    const struct
    {
        float heightAboveBase; // in ampH
        float db;
    } cases[] = {
        { 0.0f, -20.0f }, { 0.03f, -20.0f }, { 0.3f, -6.0f }, { 0.6f, 0.0f }, { 1.0f, 4.4f }, { 1.4f, 4.4f }
    };

    for (const auto& c : cases)
    {
        // Each case starts from the same gain. The recorder is cleared after the reset, so that
        // only the drag is judged.
        set (ids::swellGainDb, 0.0f);
        host.clear();
        const auto g = view.computeGeom();
        mouse.dragAlong ({ g.swellX1, g.peakY }, { { g.swellX1, g.baseY - c.heightAboveBase * g.ampH } });
        EXPECT_NEAR (plain (ids::swellGainDb), c.db, 0.051f) << c.heightAboveBase << " ampH above the base line";
        EXPECT_TRUE (host.isOneGesturePerParameter());
        EXPECT_EQ (host.gesturesOn (ids::gapMs), 0) << "the gap did not move";
    }
}

TEST_F (SwellViewFixture, VolumeGapHandleSetsBothInOneGestureEach)
{
    const auto g = view.computeGeom();
    // One drag moves on both axes: 17.76 px to the left is a tenth of 0.3·W and so 0.1 s of gap,
    // and 0.3 of ampH above the base line is -6 dB.
    mouse.dragAlong ({ g.swellX1, g.peakY },
                     { { g.swellX1 - 0.3f * g.area.getWidth() * 0.1f, g.baseY - 0.3f * g.ampH } });

    EXPECT_NEAR (plain (ids::gapMs), 100.0f, 0.5f) << "0.3·W per second of gap";
    EXPECT_NEAR (plain (ids::swellGainDb), -6.0f, 0.051f);
    EXPECT_EQ (host.changedParameters(), (juce::StringArray { ids::swellGainDb, ids::gapMs }));
    EXPECT_TRUE (host.isOneGesturePerParameter());
}

TEST_F (SwellViewFixture, StartAndBodyDragsWithoutAWord)
{
    auto g = view.computeGeom();
    // Without a word 0.2·W stands for 400 ms, so 0.1·W is 200 ms.
    mouse.dragAlong ({ g.wordX0, 130.0f }, { { g.midX + 0.1f * g.area.getWidth(), 130.0f } });
    EXPECT_FLOAT_EQ (plain (ids::offsetMs), 200.0f);

    g = view.computeGeom();
    // The body is measured from its own start, which the first drag moved, not from the centre. A
    // second takes 74 px here, an eighth of W, so 148 px are 2000 ms.
    mouse.dragAlong ({ g.wordX1, g.midY() }, { { g.wordX0 + 148.0f, g.midY() } });
    EXPECT_FLOAT_EQ (plain (ids::bodyMs), 2000.0f) << "a quarter of the word area per second";
    EXPECT_EQ (host.changedParameters(), (juce::StringArray { ids::offsetMs, ids::bodyMs }));
}

TEST_F (SwellViewFixture, StartAndBodyDragsWithAWordFollowTheCapture)
{
    captureTone (2.0, 0.5); // window 0.38 … 2.0 s over the word area 319 … 608
    auto g = view.computeGeom();
    const auto xAt = [&g] (double seconds) { return g.wordAreaX0 + (float) ((seconds - 0.38) / 1.62) * 289.0f; };

    // With a word the scale is the capture's own time axis: 0.75 s less the onset at 0.5 s is an
    // offset of 250 ms. The helper above refers to g, so g may be read again between the drags;
    // the word area stays where it is.
    mouse.dragAlong ({ g.wordX0, 130.0f }, { { xAt (0.75), 130.0f } });
    EXPECT_NEAR (plain (ids::offsetMs), 250.0f, 1.0f);

    g = view.computeGeom();
    mouse.dragAlong ({ g.wordX1, g.midY() }, { { xAt (1.5), g.midY() } });
    EXPECT_NEAR (plain (ids::bodyMs), 750.0f, 1.0f) << "from the body's start (0.75 s) to 1.5 s";
}

TEST_F (SwellViewFixture, SixClicksOnTheTypeLabelComeBackEachOneGesture)
{
    for (int click = 1; click <= 6; ++click)
    {
        host.clear();
        mouse.click ({ 280.0f, 19.0f });
        // The six types run in a circle: clicks one to five select 1 to 5, and the sixth returns
        // to 0.
        EXPECT_EQ (plain (ids::reverbType), (float) (click % 6));
        EXPECT_EQ (host.changedParameters(), juce::StringArray { ids::reverbType });
        EXPECT_TRUE (host.isOneGesturePerParameter());
    }
    // A click on the label must leave no drag behind, or later mouse movement would go on editing.
    EXPECT_EQ (view.getDragTarget(), Target::none);
}

TEST_F (SwellViewFixture, EmptySpaceAndTheRightButtonChangeNothing)
{
    const auto g = view.computeGeom();
    mouse.dragAlong ({ 100.0f, 40.0f }, { { 300.0f, 100.0f } });
    // The press is right on the length handle and the drag is a long one, so the button alone is
    // what keeps the value still.
    mouse.down ({ g.swellX0, g.baseY }, juce::ModifierKeys::rightButtonModifier);
    mouse.drag ({ 0.0f, g.baseY });
    mouse.up ({ 0.0f, g.baseY });
    mouse.click ({ g.swellX0, g.baseY }); // a click on a handle that leaves it where it is

    // No events at all are allowed, not merely no changed value: an empty gesture would also reach
    // the host.
    EXPECT_TRUE (host.events().empty());
}

TEST_F (SwellViewFixture, HoverSetsTheTargetAndThePointingHand)
{
    const auto g = view.computeGeom();
    mouse.move ({ g.tailStartX, g.baseY });
    EXPECT_EQ (view.getHoverTarget(), Target::decay);
    // Leaving the view has to clear the target, or the handle would stay lit with the mouse
    // elsewhere.
    mouse.exit ({ -1.0f, -1.0f });
    EXPECT_EQ (view.getHoverTarget(), Target::none);
}

TEST_F (SwellViewFixture, CachedColumnsEqualFreshOnesAfterEveryChange)
{
    // The reference result is computed straight from the engine's capture and the present
    // geometry, past the view's cache, so a cache that missed a change shows up as a difference.
    const auto fresh = [this]
    {
        const auto g = view.computeGeom();
        const auto span =
            swell::ColumnSpan::of (engine.shown.capturedLength, g.viewLen, rate, g.wordAreaX1 - g.wordAreaX0);
        std::vector<float> columns;
        swell::computeColumns (engine.capture, span, columns);
        return columns;
    };
    const auto& waveform = view.getWaveform();

    captureTone (2.0, 0.5);
    // Columns are made while painting, so each change needs a snapshot before the cached ones can
    // be compared.
    snapshot();
    EXPECT_EQ (waveform.last(), fresh()) << "the first capture";
    EXPECT_EQ (waveform.last().size(), 289u);

    const auto computed = waveform.computations();
    snapshot();
    snapshot();
    EXPECT_EQ (waveform.computations(), computed) << "nothing changed: nothing recomputed";

    captureTone (3.0, 1.2);
    snapshot();
    EXPECT_EQ (waveform.last(), fresh()) << "a new capture";

    // The audio and the column count stay the same here and only the shown window moves, so the
    // cache has to take the window into account too.
    engine.shown.wordOnset = (int) (0.9 * rate); // a render that found the word elsewhere
    snapshot();
    EXPECT_EQ (waveform.last(), fresh()) << "another window on the same capture";

    view.setSize (900, 260);
    snapshot();
    EXPECT_EQ (waveform.last(), fresh()) << "a resize";
    // At 900 wide the centre is at 450 and the word area runs from 457 to 884, which is 427
    // columns.
    EXPECT_EQ (waveform.last().size(), 427u);
    // Three changes since the count was taken, the new capture, the moved onset and the new size,
    // cost one computation each.
    EXPECT_EQ (waveform.computations(), computed + 3);

    // A window drawn at twice the pixels gets twice the columns: one per physical pixel, no comb.
    snapshot (2.0f);
    EXPECT_EQ (waveform.last().size(), 854u);
}

TEST_F (SwellViewFixture, TheRenderedSwellIsDrawnFromColumnsMadeOncePerSwell)
{
    captureTone (2.0, 0.5);
    // The swell is rendered before the geometry is read, since the geometry's rendered start is
    // used for the expected column count.
    engine.renderSwell (processor.core().currentSettings());
    const auto& columns = view.getSwellWaveform();
    const auto geom = view.computeGeom();

    snapshot();
    ASSERT_EQ (columns.computations(), 1);
    EXPECT_EQ (columns.last().size(), (size_t) std::lround (geom.swellX1 - geom.renderedX0));
    EXPECT_GT (columns.loudest(), 0.0f);
    snapshot();
    view.setDesignScale (1.0f);
    snapshot();
    EXPECT_EQ (columns.computations(), 1) << "repaints copy the layer; the columns stay";

    // The columns are those of the swell the engine published, over the swell's width.
    std::vector<float> fresh;
    swell::computeColumns (engine.swell,
                           swell::ColumnSpan::whole (engine.shown.swellLength, geom.swellX1 - geom.renderedX0), fresh);
    EXPECT_EQ (columns.last(), fresh);

    engine.renderSwell (processor.core().currentSettings()); // the same swell, published again
    snapshot();
    // A new publish is what makes the columns stale. Equal settings do not spare the work, because
    // the view goes by the publish and not by comparing audio.
    EXPECT_EQ (columns.computations(), 2) << "another publish: new columns";
}

// --- Snapshots ---------------------------------------------------------------------------------

juce::uint32 clockAt0()
{
    // The clock stands in for the view's millisecond clock, which drives the recording light. At 0
    // the light is on and at 500 it is off, so a snapshot does not depend on when it is taken.
    return 0;
}
juce::uint32 clockAt500()
{
    return 500;
}

TEST_F (SwellViewFixture, SnapshotEmpty)
{
    EXPECT_TRUE (qvn::test::matchesSnapshot (snapshot(), "swell_empty"));
}

// The input arriving while a capture runs: each tick redraws only the columns its new bins reach;
// a new capture, or a page that fills up, redraws the word area once.
TEST_F (SwellViewFixture, ARecordingDrawsItsInputAsItArrives)
{
    // A still clock: the recording light's blink would otherwise redraw everything whenever it turns.
    view.millisecondClock = clockAt0;
    const auto seconds = [] (double s) { return (int) std::lround (s * rate); };
    juce::AudioBuffer<float> input (2, seconds (5.0));
    for (int i = 0; i < input.getNumSamples(); ++i)
        input.setSample (i % 2, i, 0.3f * std::sin ((float) i * 0.01f));

    // Hands over the whole input from the start each time, as a growing recording would, and
    // returns the area the view asks to redraw. What is new is for the view to work out.
    const auto recordFor = [&] (double s)
    {
        juce::AudioBuffer<float> sofar (2, seconds (s));
        for (int ch = 0; ch < 2; ++ch)
            sofar.copyFrom (ch, 0, input, ch, 0, sofar.getNumSamples());
        engine.showLiveInput (sofar);
        engine.shown.captureProgress = sofar.getNumSamples();
        return view.refresh();
    };

    engine.showRecording (rate, 0, false);
    // The start of a recording changes the whole view. This refresh takes that up, so that the
    // next one reports only the columns of new input.
    view.refresh();
    snapshot();
    const auto geom = view.computeGeom();
    const auto columnsOf = [&] (int first, int last)
    {
        return qvn::swell::wordColumnsBounds (geom, first, last, qvn::swell::LiveWaveform::binsPerPage)
            .getSmallestIntegerContainer();
    };

    // There are 400 bins to the second: 0.5 s fills 200 and 0.6 s fills 240. A page holds 4 s, so
    // the 40 new bins are about 7 px of the 289.
    EXPECT_EQ (recordFor (0.5), columnsOf (0, 200)) << "the first half second";
    EXPECT_EQ (recordFor (0.6), columnsOf (200, 240)) << "a tick's worth: a few pixels wide";
    EXPECT_LT (columnsOf (200, 240).getWidth(), 12);
    EXPECT_TRUE (recordFor (0.6).isEmpty()) << "nothing new, nothing drawn";

    const auto wholePage = columnsOf (0, qvn::swell::LiveWaveform::binsPerPage);
    // 4.2 s no longer fit on a page of 4 s. The older columns move when the page does, so the
    // whole word area is stale and not just the new end.
    EXPECT_EQ (recordFor (4.2), wholePage) << "past the page: it moves on by half";

    engine.showRecording (rate, 0, false); // a new capture
    EXPECT_EQ (view.refresh(), view.getLocalBounds()) << "what the view shows changed: all of it";

    // What is drawn is the input: the live colour where the columns stand, none beyond.
    recordFor (1.0);
    const auto image = snapshot();
    const auto red = [&] (float x)
    {
        // Tests for a clearly reddish pixel at mid height instead of an exact colour, so that
        // blending at a column's edge matters less.
        const auto c = image.getPixelAt ((int) x, (int) geom.midY());
        return c.getRed() > c.getGreen() + 40;
    };
    const auto width = geom.wordAreaX1 - geom.wordAreaX0;
    // One second fills a quarter of the page: a tenth of the width lies inside it and half the
    // width beyond it.
    EXPECT_TRUE (red (geom.wordAreaX0 + 0.1f * width)) << "inside the first second of a 4 s page";
    EXPECT_FALSE (red (geom.wordAreaX0 + 0.5f * width)) << "where nothing was recorded yet";
}

TEST_F (SwellViewFixture, SnapshotRecordingWithTheDotOnAndOff)
{
    // A spoken word arriving, 1.3 s into the capture.
    const auto word = qvn::test::withSilenceAround (qvn::test::spokenWord ("morning", rate), 2, (int) (0.6 * rate), 0);
    engine.showRecording (rate, (int) (1.3 * rate), false);
    engine.showLiveInput (word);
    view.refresh();
    view.millisecondClock = clockAt0;
    // The first image is taken before the clock is changed; the light's state is the intended
    // difference between the two.
    const auto on = snapshot();
    view.millisecondClock = clockAt500;
    EXPECT_TRUE (qvn::test::matchesSnapshot (qvn::test::column ({ on, snapshot() }), "swell_recording_dot_on_off"));
}

// Adds a finished capture of a spoken word and a swell rendered for it, so that the snapshots show
// the word and the swell together.
struct SpokenWordView : SwellViewFixture
{
    void SetUp() override
    {
        const auto word = qvn::test::spokenWord ("morning", rate);
        // An empty word would make the snapshots meaningless. A fatal failure in SetUp also keeps
        // the test's body from running.
        ASSERT_GT (word.getNumSamples(), 0);
        // Room before the word for the whole 2.5 s swell.
        const auto lead = (int) (2.6 * rate);
        // The gap counts as well: 2.5 s of swell and 60 ms of gap need 2.56 s, which fits into the
        // 2.6 s of lead.
        const auto audio = qvn::test::withSilenceAround (word, 2, lead, (int) (0.35 * rate));
        // The word has a quiet beginning of its own, so the onset is the lead plus the place where
        // the sound really starts.
        engine.showFinishedCapture (audio, rate, lead + qvn::test::trueOnset (word));
        set (ids::bodyMs, 400.0f);
        set (ids::swellMs, 2500.0f);
        set (ids::gapMs, 60.0f);
        set (ids::preDelayMs, 40.0f);
        // Rendering reads the current settings, so it has to follow the parameter changes above.
        engine.renderSwell (processor.core().currentSettings());
    }
};

TEST_F (SpokenWordView, SnapshotSwellAndWordThenSwellOnly)
{
    // Taken before the mode changes, because the second image is painted only when the two are put
    // together.
    const auto swellAndWord = snapshot();
    set (ids::mode, 1.0f);
    EXPECT_TRUE (
        qvn::test::matchesSnapshot (qvn::test::column ({ swellAndWord, snapshot() }), "swell_spoken_word_modes"));
}

TEST_F (SpokenWordView, SnapshotAtScaleTwo)
{
    set (ids::reverbType, 5.0f);
    set (ids::reverbTone, -60.0f);
    EXPECT_TRUE (qvn::test::matchesSnapshot (snapshot (2.0f), "swell_spoken_word_scale2"));
}

TEST_F (SwellViewFixture, SnapshotTheThreeFadeShapes)
{
    // A long swell makes the curve wide enough for the three shapes to differ plainly in the
    // image.
    set (ids::swellMs, 6000.0f);
    set (ids::swellGainDb, 3.0f);
    set (ids::fadeShape, 0.0f);
    const auto linear = snapshot();
    set (ids::fadeShape, 1.0f);
    const auto exponential = snapshot();
    set (ids::fadeShape, 2.0f);
    EXPECT_TRUE (
        qvn::test::matchesSnapshot (qvn::test::column ({ linear, exponential, snapshot() }), "swell_fade_shapes"));
}

TEST_F (SwellViewFixture, SnapshotCaptionsNearTheTopAndTheRightEdge)
{
    set (ids::swellGainDb, 12.0f); // the peak at the top of the plot
    auto g = view.computeGeom();
    mouse.move ({ g.swellX1, g.peakY });
    // Confirms that the caption is up before the image is compared. A miss would otherwise show
    // only as a puzzling difference in the picture.
    ASSERT_EQ (view.getHoverTarget(), Target::volumeGap);
    const auto top = snapshot();

    set (ids::swellGainDb, 0.0f);
    // At 74 px a second, 4 s from the centre at 312 reach 608, the plot's right edge, so the
    // caption has to be pushed back inside.
    set (ids::bodyMs, 4000.0f); // the body's end near the right edge
    g = view.computeGeom();
    mouse.move ({ g.wordX1, g.midY() });
    ASSERT_EQ (view.getHoverTarget(), Target::body);
    EXPECT_TRUE (qvn::test::matchesSnapshot (qvn::test::column ({ top, snapshot() }), "swell_captions_top_right"));
}

TEST_F (SwellViewFixture, SnapshotAllZeroCapture)
{
    juce::AudioBuffer<float> zeros (2, (int) (1.5 * rate));
    zeros.clear();
    // The onset is given although the audio is silent, so the view takes the path for a word and
    // has to draw columns that are all zero.
    engine.showFinishedCapture (zeros, rate, (int) (0.4 * rate));
    EXPECT_TRUE (qvn::test::matchesSnapshot (snapshot(), "swell_all_zero_capture"));
}
} // namespace
