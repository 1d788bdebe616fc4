#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <initializer_list>

// Pictures of the window compared with reference PNGs in tests/editor/snapshots.
//
// A pixel differs when one of its channels is further than `channelTolerance` from the reference;
// a snapshot matches while no more than `differingFraction` of its pixels differ. On a mismatch the
// actual image and a difference image are written to the build's snapshot-output folder and named
// in the failure. QVN_UPDATE_SNAPSHOTS=1 writes the references anew instead of comparing.
namespace qvn::test
{
struct SnapshotTolerance
{
    int channelTolerance = 16;
    double differingFraction = 0.0001;
};

::testing::AssertionResult matchesSnapshot (const juce::Image& actual, const juce::String& name,
                                            SnapshotTolerance tolerance = {});

// The component drawn headless with its children at `scale`, as JUCE's software renderer does.
juce::Image snapshotOf (juce::Component& component, float scale = 1.0f);

// Images side by side (a row) on a neutral background, so one reference shows several states.
juce::Image row (std::initializer_list<juce::Image> images, int gap = 8);

// Rows stacked top to bottom.
juce::Image column (std::initializer_list<juce::Image> images, int gap = 8);

// A clock stopped where the blinking "REC" light is on, so a picture of a recording window is the
// same whenever it is taken.
inline juce::uint32 clockWithTheLightOn()
{
    return 0;
}
} // namespace qvn::test
