#include "support/WindowManagerAtoms.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

int main (int argc, char** argv)
{
    qvn::test::internWindowManagerAtoms(); // the editor benchmarks open a window on a bare X server
    qvn::test::reportXErrorsAndGoOn();
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
