#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The tests of the layers below the window: JUCE's message manager in place, as a host provides
// it, and no display.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
