#include "support/WindowManagerAtoms.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// Every test runs with JUCE's message manager in place, as a host would provide it.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    qvn::test::internWindowManagerAtoms(); // before JUCE opens its own connection
    qvn::test::reportXErrorsAndGoOn();
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
