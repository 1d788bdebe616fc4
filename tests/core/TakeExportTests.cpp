// The take's drag-out: the switched-on swells alone, each at its place, in a file that starts on
// the bar line before the first swell and is mixed a chunk at a time; what the drag says when it
// has nothing to give; and the swells a real take hands to it.
#include "core/Parameters.h"
#include "core/TakeExport.h"
#include "support/FakeEngine.h"
#include "support/PhraseTakes.h"
#include "support/ScratchFolder.h"
#include "support/TakeSessions.h"
#include "support/TimelineHarness.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
using namespace qvn::exporting;
constexpr double rate = 48000.0;

// A swell of `length` samples whose sample i on channel ch is (i + 1) / length * (ch == 0 ? 1 : -1):
// every sample tells where it came from (held as a take holds its swells).
std::shared_ptr<const qvn::engine::CompactSwell> rampSwell (int channels, int length)
{
    juce::AudioBuffer<float> ramp (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            ramp.setSample (ch, i, (float) (i + 1) / (float) length * (ch == 0 ? 0.5f : -0.5f));
    return std::make_shared<const qvn::engine::CompactSwell> (ramp, 0, length);
}

juce::AudioBuffer<float> readBack (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, rate);
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

TEST (TakeExport, TheSwellsAloneEachAtItsPlaceFromTheBarBeforeTheFirst)
{
    // At 120 bpm in 4/4 a bar is 96000 samples. Three swells, the last two overlapping, the last
    // mono (it plays on both channels), at Level 0.5.
    const BarGrid grid { 120.0, 4, 4, rate };
    qvn::engine::TakeSwellsView view;
    view.gain = 0.5f;
    view.swells = { { 350400, rampSwell (2, 24000) },  // 7.3 s: bar 4, the file starts on bar 3
                    { 1000000, rampSwell (2, 70000) }, // far later, past a 64k chunk boundary
                    { 1050000, rampSwell (1, 30000) } };

    const auto plan = planTakeExport (view, rate, grid);
    ASSERT_TRUE (plan.has_value());
    EXPECT_EQ (plan->placement.bar, 3);
    EXPECT_EQ (plan->placement.startTL, 192000);
    EXPECT_EQ (plan->length, 1080000 - 192000) << "to the end of the last swell";

    const qvn::test::ScratchFolder scratch;
    const auto written = writeTakeExportFile (view, rate, grid, scratch.folder, qvn::files::Sync::none);
    ASSERT_TRUE (written.file.existsAsFile()) << written.error;
    EXPECT_TRUE (written.file.getFileName().startsWith ("Quorvane_Bar3_at_4p00s_"));
    EXPECT_TRUE (isExportFileName (written.file.getFileName()));

    // Every sample against a plain sum, within a 24-bit step.
    const auto file = readBack (written.file);
    ASSERT_EQ (file.getNumChannels(), 2);
    ASSERT_EQ (file.getNumSamples(), plan->length);
    int worst = -1;
    float worstError = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < file.getNumSamples(); ++i)
        {
            const auto at = plan->placement.startTL + i;
            float expected = 0.0f;
            for (const auto& swell : view.swells)
                if (at >= swell.startTL && at < swell.startTL + swell.samples->getNumSamples())
                    expected += view.gain
                                * swell.samples->sample (std::min (ch, swell.samples->getNumChannels() - 1),
                                                         (int) (at - swell.startTL));
            const auto error = std::abs (file.getSample (ch, i) - expected);
            if (error > worstError)
            {
                worstError = error;
                worst = i;
            }
        }
    EXPECT_LT (worstError, 1.0f / 4194304.0f) << "worst at file sample " << worst;
    EXPECT_EQ (file.getMagnitude (0, 350400 - 192000), 0.0f) << "silence from the bar line to the first swell";

    // A swell reaching back before the timeline's origin: the file starts at the origin, on bar 1.
    view.swells.front().startTL = -4000;
    const auto fromOrigin = planTakeExport (view, rate, grid);
    ASSERT_TRUE (fromOrigin.has_value());
    EXPECT_EQ (fromOrigin->placement.startTL, 0);
    EXPECT_EQ (fromOrigin->placement.bar, 1);
    view.swells = { { -30000, rampSwell (2, 24000) } };
    EXPECT_FALSE (planTakeExport (view, rate, grid).has_value()) << "nothing after the origin";
}

TEST (TakeExport, NothingToDragSaysWhy)
{
    struct Case
    {
        const char* description;
        std::function<void (qvn::engine::Status&)> set;
        const char* reasonStartsWith; // empty: a file is written
    };
    const std::vector<Case> cases {
        { "swells on", [] (auto&) {}, "" },
        { "recording", [] (auto& s) { s.capture = qvn::engine::CaptureState::recording; }, "A take is recording" },
        { "its end still heard", [] (auto& s) { s.takeListening = true; }, "A take is recording" },
        { "rendering", [] (auto& s) { s.takeRendering = true; }, "The swells are being rendered" },
        { "every swell off", [] (auto& s) { s.takeSwells = 0; },
          "Nothing to drag: every phrase's swell is switched off" },
        { "no phrase", [] (auto& s) { s.takeSwells = s.takePhrases = 0; }, "Nothing to drag: the take has no phrase" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        qvn::test::FakeEngine engine;
        engine.shown.sampleRate = rate;
        engine.shown.take = true;
        engine.shown.takePhrases = 3;
        engine.shown.takeSwells = 2;
        c.set (engine.shown);
        if (engine.shown.takeSwells > 0)
            engine.swellsOn.swells = { { 96000, rampSwell (2, 4800) } };
        const auto reason = whyNothingToExport (engine.status());
        EXPECT_TRUE (reason.startsWith (c.reasonStartsWith)) << reason;
        // Whatever it says, the export agrees: the drag's own path writes through the engine's door.
        const qvn::test::ScratchFolder scratch;
        const auto written = writeExportFile (engine, { 120.0, 4, 4, rate }, scratch.folder, qvn::files::Sync::none);
        EXPECT_EQ (written.file.existsAsFile(), c.reasonStartsWith[0] == 0);
    }
}

TEST (TakeExport, ARecordedTakeGivesItsSwellsButTheOnesSwitchedOff)
{
    qvn::test::TimelineHarness host (rate, 512);
    const std::vector<qvn::test::WordShape> shapes (3);
    const auto pass = qvn::test::wordsTake (shapes, { 1.0, 3.0, 5.0 }, rate, 7.0, -80.0f);
    ASSERT_TRUE (qvn::test::recordTake (host, pass, 480000));
    const auto phrases = host.engine.takePhrases();
    ASSERT_EQ (phrases.size(), 3u);
    EXPECT_EQ (host.engine.takeSwells().swells.size(), 3u);

    host.engine.setTakePhraseOn (1, false);
    ASSERT_TRUE (qvn::test::waitForTakeSwells (host));
    const auto on = host.engine.takeSwells();
    ASSERT_EQ (on.swells.size(), 2u);
    EXPECT_EQ (on.swells[0].startTL, phrases[0].swellStartTL);
    EXPECT_EQ (on.swells[1].startTL, phrases[2].swellStartTL);
    EXPECT_EQ (on.swells[1].samples->getNumSamples(), phrases[2].swellEndTL - phrases[2].swellStartTL);
    EXPECT_FLOAT_EQ (on.gain, 1.0f);
}
} // namespace
