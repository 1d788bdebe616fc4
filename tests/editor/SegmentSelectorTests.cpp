/*
 * Checks a row or grid of segments that shows and sets one parameter, first as bare geometry and
 * then as a live widget. The geometry tests call the layout functions directly, with no component
 * or processor. The widget tests bind a selector to a real processor's parameter: clicks travel
 * from the mouse helper through the selector to the parameter, while a recorder listens for what
 * the host is told. Changes in the other direction reach the selector through the message queue,
 * so messages must be dispatched before the lit segment is read. The last test compares drawn
 * selectors with a named snapshot.
 */
#include "core/Parameters.h"
#include "editor/look/Palette.h"
#include "editor/widgets/SegmentSelector.h"
#include "plugin/PluginProcessor.h"
#include "support/GestureRecorder.h"
#include "support/MessagePump.h"
#include "support/Mouse.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
namespace ids = qvn::params::ids;
using qvn::segments::Layout;
using qvn::segments::Orientation;

// Position is meaning: the index of a label is the plain parameter value its segment sets, so
// "Swell Only" is 1 and "1/32" is 5.
const juce::StringArray modes { "Swell + Word", "Swell Only" };
const juce::StringArray notes { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32" };

struct SelectorFixture : ::testing::Test
{
    qvn::PluginProcessor processor;
    // Declared after the processor because it is built from it, and so destroyed before it.
    qvn::test::GestureRecorder host { processor };

    // Dereferenced without a check, so the id must name an existing parameter.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters().getParameter (id); }
    float plain (const char* id) { return processor.parameters().getRawParameterValue (id)->load(); }
};

TEST (SegmentGeometry, ClickPicksTheSlotItFallsInAndTheEndsOutside)
{
    // Two slots of 100 each: 99.9 still belongs to the first and exactly 100.0 to the second.
    // Positions beyond either end are clamped to the nearest slot, so a click at -50 gives 0 and
    // one at 450 gives 1.
    const Layout pair { 200.0f, 22.0f, 0.0f, 2, Orientation::horizontal };
    const struct
    {
        float x;
        int index;
    } cases[] = { { -50.0f, 0 }, { -0.5f, 0 },  { 0.0f, 0 },   { 3.0f, 0 },   { 99.0f, 0 },
                  { 99.9f, 0 },  { 100.0f, 1 }, { 199.0f, 1 }, { 200.0f, 1 }, { 450.0f, 1 } };

    for (const auto& c : cases)
        EXPECT_EQ (qvn::segments::indexAt (pair, { c.x, 11.0f }), c.index) << "x = " << c.x;

    // With no segments there is nothing to clamp to, so the answer is -1, which callers must not
    // use as an index.
    EXPECT_EQ (qvn::segments::indexAt ({ 200.0f, 22.0f, 0.0f, 0, Orientation::horizontal }, { 10.0f, 5.0f }), -1);
}

TEST (SegmentGeometry, AGridOfSixHasThreeRowsOfTwoThatClicksFind)
{
    // The note selector's design size: cells of 45 x 28, 4 apart.
    const Layout grid { 90.0f, 84.0f, 0.0f, 6, Orientation::grid };
    // Segments fill row by row. Segment 3 is column 1, row 1, so its bounds start at 47, 30 and
    // measure 43 x 24. The click one unit inside the cell, at 46, 29, falls outside those bounds
    // yet still finds it: clicks go by cell, so the gaps between segments respond too.
    for (int i = 0; i < 6; ++i)
    {
        const auto column = (float) (i % 2), row = (float) (i / 2);
        EXPECT_EQ (qvn::segments::segmentBounds (grid, i),
                   juce::Rectangle<float> (45.0f * column + 2.0f * column, 28.0f * row + 2.0f, 43.0f, 24.0f))
            << "segment " << i;
        EXPECT_EQ (qvn::segments::indexAt (grid, { 45.0f * column + 1.0f, 28.0f * row + 1.0f }), i);
    }

    // Each axis is clamped by itself: 500, 10 is column 1 of row 0, hence 1, and 10, 500 is column
    // 0 of row 2, hence 4.
    const struct
    {
        juce::Point<float> at;
        int index;
    } outside[] = {
        { { -3.0f, -3.0f }, 0 }, { { 500.0f, 10.0f }, 1 }, { { 10.0f, 500.0f }, 4 }, { { 500.0f, 500.0f }, 5 }
    };
    for (const auto& c : outside)
        EXPECT_EQ (qvn::segments::indexAt (grid, c.at), c.index) << c.at.toString();

    // An odd count leaves the last cell empty; a click there picks the last segment.
    EXPECT_EQ (qvn::segments::indexAt ({ 90.0f, 84.0f, 0.0f, 5, Orientation::grid }, { 80.0f, 80.0f }), 4);
}

TEST (SegmentGeometry, LabelsFitTheirSegmentsAtEverySizeOfTheWindow)
{
    // The window's selectors at their design sizes; the window scales them as a whole, so what fits
    // here fits at every size, and 11 design units are 8 pixels at the smallest window (0.75).
    const Layout selectors[] = { { 90.0f, 84.0f, 0.0f, 6, Orientation::grid },
                                 { 90.0f, 16.0f, 0.0f, 2, Orientation::horizontal },
                                 { 200.0f, 22.0f, 0.0f, 3, Orientation::horizontal },
                                 { 436.0f, 28.0f, 0.0f, 6, Orientation::horizontal } };
    for (const auto& layout : selectors)
        for (int i = 0; i < layout.count; ++i)
        {
            // The height of one segment, not of the layout: the 84 high grid has rows of 28, which
            // leave 24 after the gap. The label must be no taller than that and no smaller than
            // 11.
            const auto height = qvn::segments::segmentBounds (layout, i).getHeight();
            EXPECT_LE (qvn::segments::labelSize (height), height);
            EXPECT_GE (qvn::segments::labelSize (height), 11.0f) << "legible at 0.75: 8 pixels or more";
        }
}

// The title takes 16 units or the whole height if that is less. At 40 the segments keep 24; at 16
// and 10 nothing is left for them, and their height must be zero rather than negative. The click
// at y = 2 lies in the strip, but its x of 150 still picks the second slot.
TEST (SegmentGeometry, TitleStripPushesSegmentsDownWhileClicksStayMappedByX)
{
    const struct
    {
        float height;
        float top;
    } cases[] = { { 40.0f, 16.0f }, { 16.0f, 16.0f }, { 10.0f, 10.0f } };

    for (const auto& c : cases)
    {
        const Layout titled { 200.0f, c.height, qvn::segments::titleHeight (true, c.height), 2,
                              Orientation::horizontal };
        EXPECT_FLOAT_EQ (qvn::segments::segmentBounds (titled, 1).getY(), c.top) << "height " << c.height;
        EXPECT_FLOAT_EQ (qvn::segments::segmentBounds (titled, 1).getHeight(), c.height - c.top);
        EXPECT_EQ (qvn::segments::indexAt (titled, { 150.0f, 2.0f }), 1) << "a click in the title strip";
    }

    EXPECT_FLOAT_EQ (qvn::segments::titleHeight (false, 40.0f), 0.0f);
}

TEST_F (SelectorFixture, ClickOnAnotherSegmentIsOneCompleteGesture)
{
    qvn::SegmentSelector selector (parameter (ids::mode), modes, qvn::accent, {}, Orientation::horizontal);
    selector.setSize (200, 22);
    qvn::test::Mouse mouse (selector);

    // Exactly on the boundary, which belongs to the second segment.
    mouse.click ({ 100.0f, 11.0f });

    EXPECT_EQ (plain (ids::mode), 1.0f);
    EXPECT_EQ (selector.getSelectedIndex(), 1);
    EXPECT_EQ (host.changedParameters(), juce::StringArray { ids::mode });
    // Hosts record automation between the start and end of a gesture, so one click has to produce
    // just one such pair around its change.
    EXPECT_EQ (host.gesturesOn (ids::mode), 1);
    EXPECT_TRUE (host.isOneGesturePerParameter());
}

TEST_F (SelectorFixture, ClickOnTheLitSegmentSendsNothing)
{
    qvn::SegmentSelector selector (parameter (ids::mode), modes, qvn::accent, {}, Orientation::horizontal);
    selector.setSize (200, 22);
    qvn::test::Mouse mouse (selector);

    mouse.click ({ 40.0f, 11.0f });
    // Left of the selector, so it is clamped to the first segment, which is already lit. Neither
    // click may send even an empty gesture.
    mouse.click ({ -20.0f, 11.0f });

    EXPECT_TRUE (host.events().empty());
}

TEST_F (SelectorFixture, GridSelectorSetsTheNoteOfTheCellClicked)
{
    qvn::SegmentSelector selector (parameter (ids::swellNote), notes, qvn::accent, {}, Orientation::grid);
    selector.setSize (90, 84);
    qvn::test::Mouse mouse (selector);

    // x 70 is in column 1 (45 to 90) and y 75 in row 2 (56 to 84), so the index is 2 * 2 + 1 = 5,
    // the last note.
    mouse.click ({ 70.0f, 75.0f });

    EXPECT_EQ (plain (ids::swellNote), 5.0f);
    EXPECT_EQ (host.gesturesOn (ids::swellNote), 1);
}

TEST_F (SelectorFixture, AutomationFromAnotherThreadMovesTheLitSegmentRoundingHalvesUp)
{
    // Bound to a continuous parameter (the level, whose range holds 2.5 exactly), so that a value
    // between two segments can arrive.
    auto& level = parameter (ids::swellGainDb);
    qvn::SegmentSelector selector (level, notes, qvn::accent, {}, Orientation::horizontal);
    EXPECT_EQ (selector.getSelectedIndex(), 0) << "the default level of 0 dB";

    std::thread audio ([&level] { level.setValueNotifyingHost (level.convertTo0to1 (2.5f)); });
    // After the join the change is complete on the other thread, so the index still being 0 shows
    // that the selector waits for the message thread rather than updating from the caller's.
    audio.join();
    EXPECT_EQ (selector.getSelectedIndex(), 0) << "not before the message thread runs";
    qvn::test::dispatchPendingMessages();

    // 2.5 goes up to 3; rounding halves to even would give 2.
    EXPECT_EQ (selector.getSelectedIndex(), 3);
}

TEST_F (SelectorFixture, ValueOutsideTheSegmentsLightsNone)
{
    auto& type = parameter (ids::reverbType);
    // Set before the selector exists, so it takes the value up at construction and no messages
    // need to run. Value 4 has no segment among the two labels.
    type.setValueNotifyingHost (type.convertTo0to1 (4.0f));

    qvn::SegmentSelector selector (type, modes, qvn::accent, {}, Orientation::horizontal);
    selector.setSize (200, 22);
    const auto image = qvn::test::snapshotOf (selector);

    int lit = 0;
    // Counts pixels of exactly the accent colour, which a lit segment would contain.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            lit += image.getPixelAt (x, y) == qvn::accent ? 1 : 0;

    // The index is reported as it is, not clamped to the last segment, so code that uses it to
    // look up a label must check the range.
    EXPECT_EQ (selector.getSelectedIndex(), 4);
    EXPECT_EQ (lit, 0);
}

TEST_F (SelectorFixture, Snapshots)
{
    auto& fade = parameter (ids::fadeShape);
    // Lights the third segment, "S-Curve"; again set before the selector is built.
    fade.setValueNotifyingHost (fade.convertTo0to1 (2.0f));

    qvn::SegmentSelector pair (parameter (ids::mode), modes, qvn::accent, {}, Orientation::horizontal);
    qvn::SegmentSelector titled (fade, { "Linear", "Exp", "S-Curve" }, qvn::accent, "Fade", Orientation::horizontal);
    qvn::SegmentSelector column (parameter (ids::swellNote), notes, qvn::accent, {}, Orientation::grid);
    pair.setSize (200, 22);
    titled.setSize (200, 40);
    column.setSize (90, 84);

    // The pair is drawn a second time at scale 2 to cover high-resolution displays as well.
    const auto sheet =
        qvn::test::row ({ qvn::test::column ({ qvn::test::snapshotOf (pair), qvn::test::snapshotOf (titled) }),
                          qvn::test::snapshotOf (column), qvn::test::snapshotOf (pair, 2.0f) });
    EXPECT_TRUE (qvn::test::matchesSnapshot (sheet, "segment_selectors"));
}
} // namespace
