// The window in Take mode: the strip's geometry and hit tests, what it shows (snapshots at 900 and
// 2×), picking and switching phrases with the mouse and the arrow keys, the Capture Mode and Fit
// controls as host gestures, and the status line of a take.
#include "core/CaptureStatus.h"
#include "core/Parameters.h"
#include "editor/EditorLayout.h"
#include "editor/PluginEditor.h"
#include "editor/take/TakeStripGeometry.h"
#include "plugin/PluginProcessor.h"
#include "support/FakeEngine.h"
#include "support/GestureRecorder.h"
#include "support/Mouse.h"
#include "support/Snapshot.h"
#include "support/SpokenWords.h"

#include <gtest/gtest.h>

namespace
{
namespace ids = qvn::params::ids;
namespace strip = qvn::takestrip;
using qvn::engine::TakePhraseView;
using qvn::layout::Slot;

constexpr double rate = 48000.0;
constexpr std::int64_t second = 48000;

TakePhraseView phraseAt (double onsetSeconds, double endSeconds, double swellSeconds, bool on = true)
{
    const auto onset = (std::int64_t) (onsetSeconds * second);
    return { onset, (std::int64_t) (endSeconds * second), onset - (std::int64_t) (swellSeconds * second), onset, on };
}

TEST (TakeStripGeometry, TheSpanHoldsTheTakeAndEverySwell)
{
    const std::vector<TakePhraseView> none;
    EXPECT_EQ (strip::spanOf (100, 1000, none), (strip::Span { 100, 1100 }));
    EXPECT_EQ (strip::spanOf (100, 0, none), (strip::Span { 100, 101 })) << "never empty";
    // A swell that starts before the take widens it to the left; a phrase past its end to the right.
    const std::vector<TakePhraseView> phrases { phraseAt (0.5, 1.0, 1.5), phraseAt (3.0, 5.0, 1.0) };
    EXPECT_EQ (strip::spanOf (0, 4 * second, phrases), (strip::Span { -second, 5 * second + 1 }));
}

TEST (TakeStripGeometry, APointHitsABadgeThePhraseBeginningNearestOrNothing)
{
    const auto layout = strip::layoutFor (624.0f, 50.0f);
    const std::vector<TakePhraseView> phrases { phraseAt (1.0, 2.0, 1.5), phraseAt (2.6, 3.5, 1.5),
                                                phraseAt (6.0, 7.0, 1.0) };
    const strip::Span span { 0, 8 * second };
    const auto x = [&] (double seconds) { return strip::xOf ((std::int64_t) (seconds * second), span, layout.plot); };
    const float inPlot = layout.plot.getCentreY(), inBadges = layout.badges.getCentreY();
    using Kind = strip::Hit::Kind;
    const struct
    {
        const char* description;
        juce::Point<float> at;
        strip::Hit expected;
    } cases[] = {
        { "the first phrase's number", { x (1.0), inBadges }, { Kind::badge, 0 } },
        { "the third phrase's number", { x (6.0) + 4.0f, inBadges }, { Kind::badge, 2 } },
        { "inside the first phrase", { x (1.5), inPlot }, { Kind::phrase, 0 } },
        { "on the first phrase's swell", { x (0.2), inPlot }, { Kind::phrase, 0 } },
        // 2.4 s lies in the first phrase's stretch? No: it ends at 2.0; in the second's swell (1.1 … 3.5).
        { "the second phrase's swell", { x (2.4), inPlot }, { Kind::phrase, 1 } },
        // 1.8 s lies in both the first phrase (… 2.0) and the second's swell (1.1 …): the nearer onset.
        { "where two stretches overlap", { x (1.8), inPlot }, { Kind::phrase, 0 } },
        { "quiet between phrases", { x (4.5), inPlot }, {} },
        { "below the plot", { x (1.5), 49.5f }, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (strip::hitTest (c.at, phrases, span, layout), c.expected) << c.description;

    // Phrases too close for their numbers: no badge is hit, the phrase still is.
    const std::vector<TakePhraseView> crowded { phraseAt (1.0, 1.05, 0.0), phraseAt (1.08, 1.2, 0.0) };
    EXPECT_FALSE (strip::badgesFit (crowded, span, layout));
    EXPECT_EQ (strip::hitTest ({ x (1.0), inBadges }, crowded, span, layout), (strip::Hit { Kind::phrase, 0 }));
}

TEST (TakeStripGeometry, EachColumnShowsTheLoudestLevelUnderIt)
{
    // Ten level codes of 10 ms: silence, then full scale in the fifth, then -6 dB.
    std::vector<std::uint8_t> levels (10, 0);
    levels[4] = qvn::engine::levelCode (1.0f);
    levels[7] = qvn::engine::levelCode (0.5f);
    const strip::Span span { 1000, 1000 + (std::int64_t) (0.1 * rate) };
    const auto columns = strip::levelColumns (levels, 1000, rate, span, 5); // 20 ms each
    ASSERT_EQ (columns.size(), 5u);
    EXPECT_EQ (columns[0], 0.0f);
    EXPECT_FLOAT_EQ (columns[2], 1.0f);
    EXPECT_NEAR (columns[3], 0.5f, 0.03f);
    EXPECT_EQ (columns[4], 0.0f);
}

TEST (TakeStatusLine, SaysWhatTheTakeIsDoing)
{
    qvn::engine::Status s;
    s.take = true;
    s.sampleRate = rate;
    const auto recording = [&] (bool listening, int phrases, int swells)
    {
        auto r = s;
        r.capture = qvn::engine::CaptureState::recording;
        r.takeListening = listening;
        r.takePhrases = phrases;
        r.takeSwells = swells;
        return r;
    };
    auto played = s;
    played.takePhrases = 12;
    played.takeSwells = 11;
    auto rendering = played;
    rendering.takeRendering = true;
    auto full = played;
    full.takeFull = true;
    auto one = s;
    one.takePhrases = one.takeSwells = 1;

    const struct
    {
        qvn::engine::Status status;
        std::optional<qvn::ShownPhrase> phrase;
        const char* expected;
    } cases[] = {
        { recording (false, 0, 0), {}, "Take \xe2\x80\x94 armed: it records from where the transport plays" },
        { recording (true, 7, 5), {}, "Take \xe2\x80\x94 recording \xc2\xb7 7 phrases, 5 swells" },
        { played, qvn::ShownPhrase { 4, 83.4 }, "Take \xe2\x80\x94 12 phrases, 11 swells \xc2\xb7 phrase 4 @ 1:23.40" },
        { one, qvn::ShownPhrase { 1, 0.5 }, "Take \xe2\x80\x94 1 phrase, 1 swell \xc2\xb7 phrase 1 @ 0:00.50" },
        { rendering, qvn::ShownPhrase { 4, 83.4 },
          "Take \xe2\x80\x94 12 phrases, 11 swells \xc2\xb7 rendering\xe2\x80\xa6" },
        { full, {}, "Take \xe2\x80\x94 12 phrases, 11 swells \xc2\xb7 full: later phrases have no swell" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (qvn::takeStatusText (c.status, c.phrase), juce::String::fromUTF8 (c.expected));
    EXPECT_EQ (qvn::takeStatusText (recording (true, 0, 0), {}, qvn::InputProblem::muted),
               qvn::inputProblemText (qvn::InputProblem::muted));
    EXPECT_EQ (qvn::timelineClock (3725.456), "62:05.46");
}

// A window over a made-up take: five phrases of a spoken word, the fourth switched off.
struct TakeWindow : ::testing::Test
{
    qvn::PluginProcessor processor;
    qvn::test::FakeEngine engine;
    std::unique_ptr<qvn::PluginEditor> editor;
    static constexpr std::int64_t takeStartTL = 20 * second;

    TakeWindow()
    {
        const auto word = qvn::test::spokenWord ("morning", rate);
        const int lead = (int) (1.6 * rate);
        const auto audio = qvn::test::withSilenceAround (word, 2, lead, (int) (0.35 * rate));
        engine.showFinishedCapture (audio, rate, lead + qvn::test::trueOnset (word), (int) (1.5 * rate));
        engine.renderSwell (processor.core().currentSettings());
        const auto wordStatus = engine.shown;

        // The take: the word at five places, its levels every 10 ms.
        const double onsets[] { 1.9, 4.3, 6.2, 8.9, 11.0 };
        const auto takeLength = (std::int64_t) (13.0 * rate);
        std::vector<float> peaks ((size_t) (takeLength / 480), 0.0f);
        for (size_t k = 0; k < std::size (onsets); ++k)
        {
            const auto excerptFrom = takeStartTL + (std::int64_t) (onsets[k] * rate) - wordStatus.wordOnset;
            const auto swellStart = excerptFrom + wordStatus.swellPlacement().start - wordStatus.captureStartTL;
            engine.phrases.push_back ({ excerptFrom + wordStatus.wordOnset,
                                        excerptFrom + wordStatus.wordOnset + word.getNumSamples(), swellStart,
                                        swellStart + wordStatus.swellLength, k != 3 });
            auto status = wordStatus;
            status.take = true;
            status.captureStartTL = excerptFrom;
            status.captureGeneration = status.swellGeneration = -1 - (int) k;
            engine.phraseWords.push_back ({ audio, engine.swell, status });
            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                const auto bin = (size_t) ((excerptFrom - takeStartTL + i) / 480);
                if (bin < peaks.size())
                    peaks[bin] = std::max (peaks[bin], std::abs (audio.getSample (0, i)));
            }
        }
        for (const auto peak : peaks)
            engine.levels.push_back (qvn::engine::levelCode (peak));

        engine.capture.setSize (2, 0);
        engine.shown = {};
        engine.shown.sampleRate = rate;
        engine.shown.take = true;
        engine.shown.takePhrases = 5;
        engine.shown.takeSwells = 4;
        engine.shown.takeStartTL = takeStartTL;
        engine.shown.takeVersion = 1;
        editor = std::make_unique<qvn::PluginEditor> (processor, processor.parameters(), processor.core(), engine);
        editor->getSwellView().millisecondClock = qvn::test::clockWithTheLightOn;
        editor->timerCallback();
    }

    qvn::TakeStrip& takeStrip() { return editor->getTakeStrip(); }

    // The middle of phrase k's badge, in the strip's pixels.
    juce::Point<float> badgeOf (int k)
    {
        auto& s = takeStrip();
        const auto scale = s.getDesignScale();
        const auto layout = strip::layoutFor ((float) s.getWidth() / scale, (float) s.getHeight() / scale);
        const auto span = strip::spanOf (takeStartTL, (std::int64_t) engine.levels.size() * 480, engine.phrases);
        return strip::badgeAt (strip::xOf (engine.phrases[(size_t) k].onsetTL, span, layout.plot), layout).getCentre()
               * scale;
    }

    // The take while it records, heard for `seconds`, with `phrasesHeard` phrases found and rendered.
    void setRecording (double seconds, int phrasesHeard)
    {
        engine.shown.capture = qvn::engine::CaptureState::recording;
        engine.shown.takeListening = true;
        engine.shown.takePhrases = engine.shown.takeSwells = phrasesHeard;
        engine.phrases.resize ((size_t) phrasesHeard);
        engine.levels.resize ((size_t) (seconds * 100.0));
        ++engine.shown.takeVersion;
        editor->timerCallback();
    }
};

TEST_F (TakeWindow, ShowsTheStripOverThePhrasePicked)
{
    processor.parameters().getParameter (ids::captureMode)->setValueNotifyingHost (1.0f);
    editor->timerCallback();
    EXPECT_TRUE (takeStrip().isVisible());
    EXPECT_EQ (editor->getSwellView().getBounds(), qvn::layout::bounds (Slot::takeSwellView, 900));
    EXPECT_EQ (takeStrip().selected(), 0) << "a take heard whole shows its first phrase";
    EXPECT_EQ (editor->getSwellView().shownPhrase(), 0);
    EXPECT_EQ (editor->getStatusLabel().getText(),
               juce::String::fromUTF8 ("Take \xe2\x80\x94 5 phrases, 4 swells \xc2\xb7 phrase 1 @ 0:21.90"));
    for (const auto width : { 900, 1800 })
    {
        editor->setSize (width, width * 480 / 900);
        editor->timerCallback();
        EXPECT_TRUE (
            qvn::test::matchesSnapshot (qvn::test::snapshotOf (*editor), "window_take_" + juce::String (width)));
    }

    // Recording: the strip fills as the take is heard; the swell view has no phrase to show.
    setRecording (6.4, 2);
    for (const auto width : { 900, 1800 })
    {
        editor->setSize (width, width * 480 / 900);
        editor->timerCallback();
        EXPECT_TRUE (qvn::test::matchesSnapshot (qvn::test::snapshotOf (*editor),
                                                 "window_take_recording_" + juce::String (width)));
    }

    // A word in place again: the swell view takes the whole display back.
    engine.shown.take = false;
    editor->setSize (900, 480);
    editor->timerCallback();
    EXPECT_FALSE (takeStrip().isVisible());
    EXPECT_EQ (editor->getSwellView().getBounds(), qvn::layout::bounds (Slot::swellView, 900));
    EXPECT_EQ (editor->getSwellView().shownPhrase(), std::nullopt);
}

TEST_F (TakeWindow, AClickPicksAPhraseItsNumberSwitchesItAndTheArrowsStep)
{
    qvn::test::Mouse mouse (takeStrip());
    mouse.click (badgeOf (2) + juce::Point<float> (0.0f, 20.0f)); // in the plot under the third number
    EXPECT_EQ (takeStrip().selected(), 2);
    EXPECT_EQ (editor->getSwellView().shownPhrase(), 2);
    EXPECT_TRUE (engine.switched.empty()) << "picking switches nothing";

    mouse.click (badgeOf (3));
    EXPECT_EQ (takeStrip().selected(), 3);
    ASSERT_EQ (engine.switched.size(), 1u);
    EXPECT_EQ (engine.switched[0], std::make_pair (3, true)) << "the fourth was off: its number turns it on";

    // What the arrow keys do (the real keys are pressed in the hosted window's test); at the ends it stays.
    EXPECT_TRUE (takeStrip().step (1));
    EXPECT_EQ (takeStrip().selected(), 4);
    EXPECT_TRUE (takeStrip().step (1));
    EXPECT_EQ (takeStrip().selected(), 4);
    EXPECT_TRUE (takeStrip().step (-1));
    EXPECT_EQ (editor->getSwellView().shownPhrase(), 3);
    editor->timerCallback();
    EXPECT_TRUE (editor->getStatusLabel().getText().endsWith ("phrase 4 @ 0:28.90"));

    // Without a take the arrows are the host's.
    engine.shown.take = false;
    editor->timerCallback();
    EXPECT_FALSE (takeStrip().step (1));
}

TEST_F (TakeWindow, PreviewPlaysThePhrasePicked)
{
    auto& preview = editor->getPreviewButton();
    EXPECT_TRUE (preview.isEnabled());
    const auto middle = preview.getLocalBounds().getCentre().toFloat();
    qvn::test::Mouse (preview).click (middle);
    qvn::test::Mouse (takeStrip()).click (badgeOf (2) + juce::Point<float> (0.0f, 20.0f));
    editor->timerCallback();
    qvn::test::Mouse (preview).click (middle);
    EXPECT_EQ (engine.phrasesPreviewed, (std::vector<int> { 0, 2 }));

    // While a preview plays the button stops it; while a take records there is nothing to preview.
    engine.shown.previewPosition = 100;
    editor->timerCallback();
    qvn::test::Mouse (preview).click (middle);
    EXPECT_EQ (engine.previewRequests, (std::vector<bool> { false }));
    engine.shown.previewPosition = -1;
    setRecording (3.0, 1);
    EXPECT_FALSE (preview.isEnabled());
}

TEST_F (TakeWindow, CaptureModeAndFitAreOneHostGestureEach)
{
    qvn::test::GestureRecorder gestures (processor);
    auto* fit = editor->componentFor (Slot::fitButton);
    ASSERT_NE (fit, nullptr);
    EXPECT_TRUE (fit->isVisible()) << "shown while a take is in place";
    qvn::test::Mouse (*fit).click (fit->getLocalBounds().getCentre().toFloat());
    EXPECT_EQ (processor.parameters().getRawParameterValue (ids::takeFit)->load(), 1.0f);

    auto* mode = editor->componentFor (Slot::captureModeSelector);
    ASSERT_NE (mode, nullptr);
    const auto take = mode->getLocalBounds().toFloat().withTrimmedLeft ((float) mode->getWidth() / 2.0f).getCentre();
    qvn::test::Mouse (*mode).click (take);
    EXPECT_EQ (processor.parameters().getRawParameterValue (ids::captureMode)->load(), 1.0f);
    EXPECT_TRUE (gestures.isOneGesturePerParameter());
    EXPECT_EQ (gestures.gesturesOn (ids::takeFit), 1);
    EXPECT_EQ (gestures.gesturesOn (ids::captureMode), 1);

    gestures.clear();
    qvn::test::Mouse (*mode).click (take); // Take again: nothing changes, nothing is sent
    EXPECT_TRUE (gestures.events().empty());

    // In Word mode with a word in place the switch hides; in Take mode it shows before any take.
    engine.shown.take = false;
    editor->timerCallback();
    EXPECT_TRUE (fit->isVisible());
    qvn::test::Mouse (*mode).click ({ 4.0f, (float) mode->getHeight() / 2.0f });
    editor->timerCallback();
    EXPECT_FALSE (fit->isVisible());
}
} // namespace
