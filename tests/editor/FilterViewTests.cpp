/*
 * Checks the low and high cut filters in two layers: the free functions that compute levels, axis
 * positions, grid labels and slope steps, then the view that draws them and edits them by mouse.
 * The view tests share a fixture that holds a real processor, a view bound to its parameters, a
 * recorder of what the host is told, and a simulated mouse. A mouse action runs through the view
 * into the parameters, and the tests read the result back from the parameter and from the
 * recorder. The view has to be painted once before its areas can be hit, which the fixture does.
 */
#include "core/Parameters.h"
#include "editor/filter/FilterResponse.h"
#include "editor/filter/FilterView.h"
#include "plugin/PluginProcessor.h"
#include "support/GestureRecorder.h"
#include "support/Mouse.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace ids = qvn::params::ids;
namespace filter = qvn::filter;
using Target = qvn::FilterView::Target;

const filter::Range lowRange { 20.0f, 500.0f };
const filter::Range highRange { 2000.0f, 20000.0f };

// The high cut is switched off here, so its term adds nothing and a case's expected level is that
// of the low cut alone.
filter::Settings lowCutOnly (float hz, float slope)
{
    return { { true, hz, slope, lowRange }, { false, 10000.0f, 1.0f, highRange } };
}

TEST (FilterResponse, CombinedMagnitudeOfTheActiveCuts)
{
    const filter::Settings bothOff { { false, 100.0f, 1.0f, lowRange }, { false, 10000.0f, 1.0f, highRange } };
    const filter::Settings bothOn { { true, 100.0f, 1.0f, lowRange }, { true, 10000.0f, 2.0f, highRange } };

    // A slope value of 0, 1 or 2 stands for order n = 1, 2 or 3, and a low cut's power is 1 / (1 +
    // (cut-off / f)^2n). An octave below the cut-off with n = 1 this is 1 / (1 + 4), so 10·log10
    // (1/5) = -6.9897 dB. At the cut-off it is 1/2 for each order, hence the repeated -3.0103.
    const struct
    {
        const char* what;
        filter::Settings settings;
        float hz;
        float db;
    } cases[] = {
        { "12 dB low cut at its cut-off", lowCutOnly (100.0f, 1.0f), 100.0f, -3.0103f },
        { "12 dB low cut an octave below", lowCutOnly (100.0f, 1.0f), 50.0f, -12.3045f }, // 10·log10 (1/17)
        { "6 dB low cut an octave below", lowCutOnly (100.0f, 0.0f), 50.0f, -6.9897f },
        { "18 dB low cut an octave below", lowCutOnly (100.0f, 2.0f), 50.0f, -18.1291f }, // 10·log10 (1/65)
        { "low cut far above its cut-off", lowCutOnly (100.0f, 1.0f), 20000.0f, 0.0f },
        { "a cut-off beyond its range works at the range's end", lowCutOnly (5000.0f, 1.0f), 500.0f, -3.0103f },
        { "a slope beyond 18 dB counts as 18 dB", lowCutOnly (100.0f, 7.0f), 50.0f, -18.1291f },
        { "each term is floored at -80 dB", lowCutOnly (500.0f, 2.0f), 0.001f, -80.0f },
        { "both off", bothOff, 20.0f, 0.0f },
        { "both off", bothOff, 20000.0f, 0.0f },
        { "18 dB high cut at its cut-off, low cut far below", bothOn, 10000.0f, -3.0103f },
        { "both cuts add up", bothOn, 100.0f, -3.0103f },
    };

    // In the two cases with both cuts on, the tested frequency is a factor of 100 away from the
    // other cut-off, so that cut's share is far below the tolerance of 0.001 dB.
    for (const auto& c : cases)
        EXPECT_NEAR (filter::combinedDb (c.settings, c.hz), c.db, 0.001f) << c.what << " at " << c.hz << " Hz";
}

TEST (FilterResponse, LogFrequencyAxisAndLevelAxis)
{
    const juce::Rectangle<float> plot { 8.0f, 40.0f, 166.0f, 100.0f };
    // Three decades, 20 Hz to 20 kHz, span 166 pixels from x = 8. The middle is the geometric
    // mean, sqrt (20 * 20000) = 632.456 Hz, at 8 + 83 = 91. Frequencies outside the span land on
    // the nearer edge.
    const struct
    {
        float hz;
        float x;
    } axis[] = { { 20.0f, 8.0f }, { 632.456f, 91.0f }, { 20000.0f, 174.0f }, { 5.0f, 8.0f }, { 90000.0f, 174.0f } };

    for (const auto& c : axis)
        EXPECT_NEAR (filter::xForFrequency (plot, c.hz), c.x, 0.001f) << c.hz << " Hz";

    const struct
    {
        float x;
        float hz;
    } back[] = { { 8.0f, 20.0f }, { 91.0f, 632.456f }, { 174.0f, 20000.0f }, { -40.0f, 20.0f }, { 400.0f, 20000.0f } };

    // The tolerance grows with the frequency, because on a log axis a fixed error in x is a fixed
    // ratio in Hz.
    for (const auto& c : back)
        EXPECT_NEAR (filter::frequencyForX (plot, c.x), c.hz, c.hz * 1e-5f) << "x = " << c.x;

    // With no width there is no position to divide by, so the lowest frequency is the answer.
    EXPECT_FLOAT_EQ (filter::frequencyForX ({ 8.0f, 40.0f, 0.0f, 100.0f }, 50.0f), 20.0f) << "a plot of no width";

    EXPECT_FLOAT_EQ (filter::yForLevel (plot, 4.0f), 40.0f);
    // The level axis runs from +4 dB at the top to -30 dB at the bottom, 34 dB in all. So 0 dB
    // lies 4/34 of the height down, at about 51.8, and levels beyond either end are held at the
    // edge.
    EXPECT_FLOAT_EQ (filter::yForLevel (plot, 0.0f), 40.0f + 100.0f * 4.0f / 34.0f);
    EXPECT_FLOAT_EQ (filter::yForLevel (plot, -30.0f), 140.0f);
    EXPECT_FLOAT_EQ (filter::yForLevel (plot, -80.0f), 140.0f);
    EXPECT_FLOAT_EQ (filter::yForLevel (plot, 12.0f), 40.0f);
}

TEST (FilterResponse, GridLabelsStayInsideThePlotAndApart)
{
    const struct
    {
        juce::Rectangle<float> plot;
        // Zero means that the count is not checked; whatever labels come back must still pass the
        // tests for containment and overlap.
        size_t expectedLabels;
    } cases[] = {
        { { 8.0f, 43.0f, 166.0f, 103.0f }, 6 }, // the window's plot: every frequency and level
        { { 0.0f, 0.0f, 60.0f, 30.0f }, 0 },    // too small for all: whatever fits
        { { 0.0f, 0.0f, 0.0f, 0.0f }, 0 },
    };
    for (const auto& c : cases)
    {
        const auto labels = filter::gridLabels (c.plot);
        if (c.expectedLabels > 0)
        {
            EXPECT_EQ (labels.size(), c.expectedLabels) << c.plot.toString();
        }
        for (size_t i = 0; i < labels.size(); ++i)
        {
            EXPECT_TRUE (c.plot.contains (labels[i].bounds)) << labels[i].text;
            // Starting j below i compares each pair once and keeps a label from being compared
            // with itself.
            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE (labels[i].bounds.intersects (labels[j].bounds))
                    << labels[i].text << " / " << labels[j].text;
        }
    }

    const auto shown = filter::gridLabels ({ 8.0f, 43.0f, 166.0f, 103.0f });
    juce::StringArray texts;
    for (const auto& l : shown)
        texts.add (l.text);
    // The levels come first, from the top down, then the frequencies from left to right. The
    // literals are split after the escapes because a hex escape takes in the hex digits that
    // follow it, and would swallow the 12 and the 24.
    EXPECT_EQ (texts.joinIntoString (","), juce::String::fromUTF8 ("0 dB,\xe2\x88\x92"
                                                                   "12 dB,\xe2\x88\x92"
                                                                   "24 dB,100 Hz,1 kHz,10 kHz"));
}

TEST (FilterResponse, SlopeTexts)
{
    // A value is first held to 0..2 and then stepped, wrapping after the last: -1 counts as 0 and
    // goes to 1, while 5 counts as 2 and goes back to 0.
    const struct
    {
        float value;
        int next;
        const char* text;
    } slopes[] = {
        { 0.0f, 1, "6 dB" }, { 1.0f, 2, "12 dB" }, { 2.0f, 0, "18 dB" }, { -1.0f, 1, "6 dB" }, { 5.0f, 0, "18 dB" }
    };

    for (const auto& c : slopes)
    {
        EXPECT_EQ (filter::nextSlope (c.value), c.next) << c.value;
        EXPECT_EQ (filter::slopeText (c.value), juce::String (c.text)) << c.value;
    }
}

struct FilterViewFixture : ::testing::Test
{
    // The order of these members matters: the view and the recorder are built on the processor,
    // and the mouse on the view, so each must be declared after what it uses.
    qvn::PluginProcessor processor;
    qvn::FilterView view { processor.parameters() };
    qvn::test::GestureRecorder host { processor };
    qvn::test::Mouse mouse { view };

    FilterViewFixture()
    {
        view.setSize (182, 152);
        // Painting gives the view the areas that its hit test looks up. Clearing the recorder
        // afterwards lets each test start from an empty list of events.
        paintOnce();
        host.clear();
    }

    void paintOnce()
    {
        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        juce::Graphics g (image);
        view.paintEntireComponent (g, false);
    }

    void set (const char* id, float plain)
    {
        auto* parameter = processor.parameters().getParameter (id);
        // The host's interface takes values from 0 to 1, so the plain value, such as 180 Hz, is
        // converted through the parameter's own range first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    float plain (const char* id) { return processor.parameters().getRawParameterValue (id)->load(); }

    float xOf (float hz) { return filter::xForFrequency (view.getPlotArea(), hz); }
    juce::Point<float> inPlot (float x) { return { x, view.getPlotArea().getCentreY() }; }
};

TEST_F (FilterViewFixture, PlotSitsBelowTheTitleAndTheCellRow)
{
    EXPECT_EQ (view.getPlotArea(), juce::Rectangle<float> (8.0f, 43.0f, 166.0f, 103.0f));
    EXPECT_NEAR (xOf (632.456f), view.getPlotArea().getCentreX(), 0.01f);
}

TEST_F (FilterViewFixture, ClicksBeforeTheFirstPaintHitNothing)
{
    qvn::FilterView fresh { processor.parameters() };
    fresh.setSize (182, 152);
    // This view shares the fixture's parameters, so a change it made by mistake would show up in
    // the fixture's recorder.
    qvn::test::Mouse freshMouse { fresh };

    for (const auto point : { juce::Point<float> { 20.0f, 30.0f }, { 120.0f, 30.0f }, { 91.0f, 100.0f } })
    {
        EXPECT_EQ (fresh.hitTest (point), Target::none);
        freshMouse.dragAlong (point, { { 150.0f, 100.0f } });
    }

    EXPECT_TRUE (host.events().empty());
}

TEST_F (FilterViewFixture, HitTestFindsCellsAndTheHorizontallyNearerNode)
{
    const auto plot = view.getPlotArea();
    // The nodes stand at their defaults, 100 Hz and 10 kHz. Inside the plot only the horizontal
    // distance decides, so a point at the very top or bottom still finds a node.
    const struct
    {
        juce::Point<float> at;
        Target target;
    } cases[] = {
        { { 12.0f, 30.0f }, Target::lowToggle },
        { { 50.0f, 30.0f }, Target::lowSlope },
        { { 96.0f, 30.0f }, Target::highToggle },
        { { 140.0f, 30.0f }, Target::highSlope },
        { { xOf (100.0f) + 3.0f, plot.getY() + 1.0f }, Target::lowNode }, // far above the node
        { { xOf (10000.0f) - 3.0f, plot.getBottom() - 1.0f }, Target::highNode },
        { { plot.getX(), plot.getBottom() - 0.5f }, Target::lowNode },
        { { plot.getRight(), plot.getCentreY() }, Target::none }, // right edge excluded
        { { 91.0f, 2.0f }, Target::none },                        // the title
    };

    for (const auto& c : cases)
        EXPECT_EQ (view.hitTest (c.at), c.target) << c.at.toString();
}

TEST_F (FilterViewFixture, NodeDragIsOneGestureAndStaysInItsRange)
{
    const auto plot = view.getPlotArea();
    // The drag passes 300 Hz and ends 40 pixels right of the plot. That position reads as 20 kHz,
    // which the low cut's range then cuts to 500 Hz; both moves must fall within one gesture.
    mouse.dragAlong (inPlot (xOf (100.0f)), { inPlot (xOf (300.0f)), inPlot (plot.getRight() + 40.0f) });

    EXPECT_FLOAT_EQ (plain (ids::lowCutHz), 500.0f) << "not 20 kHz: the low cut's own range";
    EXPECT_EQ (host.changedParameters(), juce::StringArray { ids::lowCutHz });
    EXPECT_TRUE (host.isOneGesturePerParameter());

    host.clear();
    mouse.dragAlong (inPlot (xOf (10000.0f)), { inPlot (plot.getX() - 30.0f) });
    EXPECT_FLOAT_EQ (filter::frequencyForX (plot, plot.getX() - 30.0f), 20.0f);
    EXPECT_FLOAT_EQ (plain (ids::highCutHz), 2000.0f) << "20 Hz, then the high cut's range";
    EXPECT_TRUE (host.isOneGesturePerParameter());
}

TEST_F (FilterViewFixture, ClickInThePlotMovesTheNearerNodeToTheClick)
{
    // Nearer to the low node (100 Hz) than to the high one (10 kHz), at 200 Hz.
    mouse.click ({ xOf (200.0f), view.getPlotArea().getBottom() - 2.0f });

    EXPECT_NEAR (plain (ids::lowCutHz), 200.0f, 1.0f);
    EXPECT_FLOAT_EQ (plain (ids::highCutHz), 10000.0f);
    EXPECT_EQ (host.gesturesOn (ids::lowCutHz), 1);
    EXPECT_TRUE (host.isOneGesturePerParameter());
}

TEST_F (FilterViewFixture, ClickOnANodeThatDoesNotMoveItSendsNothing)
{
    // The press lands exactly on the node's own position, so there is no new value to send and not
    // even an empty gesture may reach the host.
    mouse.click (inPlot (xOf (100.0f)));
    EXPECT_FLOAT_EQ (plain (ids::lowCutHz), 100.0f);
    EXPECT_TRUE (host.events().empty());
}

TEST_F (FilterViewFixture, TogglesAndSlopeStepsAreOneGestureEach)
{
    // The rows build on each other, since the fixture's parameters keep their values between
    // clicks: the second click on the low toggle turns off what the first turned on.
    const struct
    {
        juce::Point<float> at;
        const char* id;
        float after;
    } clicks[] = {
        { { 12.0f, 30.0f }, ids::lowCutOn, 1.0f },
        { { 12.0f, 30.0f }, ids::lowCutOn, 0.0f },
        { { 96.0f, 30.0f }, ids::highCutOn, 1.0f },
        { { 140.0f, 30.0f }, ids::highCutSlope, 2.0f }, // from the default 12 dB: 18, 6, 12, 18
        { { 140.0f, 30.0f }, ids::highCutSlope, 0.0f },
        { { 140.0f, 30.0f }, ids::highCutSlope, 1.0f },
        { { 50.0f, 30.0f }, ids::lowCutSlope, 2.0f },
    };

    for (const auto& c : clicks)
    {
        host.clear();
        mouse.click (c.at);
        EXPECT_EQ (plain (c.id), c.after) << c.id;
        EXPECT_EQ (host.changedParameters(), juce::StringArray { c.id });
        EXPECT_TRUE (host.isOneGesturePerParameter()) << c.id;
    }
}

TEST_F (FilterViewFixture, HoverSetsTheTargetAndExitClearsIt)
{
    mouse.move (inPlot (xOf (10000.0f)));
    EXPECT_EQ (view.getHoverTarget(), Target::highNode);
    mouse.exit ({ -5.0f, -5.0f });
    EXPECT_EQ (view.getHoverTarget(), Target::none);
}

TEST_F (FilterViewFixture, SnapshotBothOff)
{
    EXPECT_TRUE (qvn::test::matchesSnapshot (qvn::test::snapshotOf (view), "filter_both_off"));
}

TEST_F (FilterViewFixture, SnapshotBothOnWithTheHighNodeHovered)
{
    set (ids::lowCutOn, 1.0f);
    set (ids::lowCutHz, 180.0f);
    set (ids::lowCutSlope, 2.0f);
    set (ids::highCutOn, 1.0f);
    set (ids::highCutHz, 6500.0f);
    set (ids::highCutSlope, 0.0f);
    mouse.move (inPlot (xOf (6500.0f)));
    mouse.move ({ 140.0f, 30.0f }); // over the high slope box: its outline lights
    // This picture has to be taken while the pointer is over the slope box. The pointer then goes
    // back to the node, so the other two pictures in the row show the node hovered.
    const auto slopeHover = qvn::test::snapshotOf (view);
    mouse.move (inPlot (xOf (6500.0f)));

    EXPECT_TRUE (qvn::test::matchesSnapshot (
        qvn::test::row ({ qvn::test::snapshotOf (view), slopeHover, qvn::test::snapshotOf (view, 2.0f) }),
        "filter_both_on_hovered"));
}
} // namespace
