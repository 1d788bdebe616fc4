// libFuzzer harness for the saved state. Whatever bytes a host hands back must not crash, leak or
// trip a sanitizer, and a restored state must save and restore again to the very same bytes.
#include "plugin/PluginProcessor.h"

#include "support/FakePlayHead.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
struct Session
{
    Session()
    {
        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (22050.0, 256);
        // A low rate keeps the 30 s buffers small; saved captures from 44.1 or 48 kHz are converted.
        processor.prepareToPlay (22050.0, 256);
    }

    ~Session() { processor.releaseResources(); }

    juce::ScopedJuceInitialiser_GUI juce;
    qvn::test::FakePlayHead playHead;
    qvn::PluginProcessor processor;
};

Session& session()
{
    static Session instance;
    return instance;
}

juce::MemoryBlock saved (qvn::PluginProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    auto& processor = session().processor;
    processor.setStateInformation (data, (int) size);

    // Play one block over whatever capture is now installed.
    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    juce::MidiBuffer midi;
    {
        const juce::ScopedLock lock (processor.getCallbackLock());
        processor.processBlock (block, midi);
    }

    const auto first = saved (processor);
    processor.setStateInformation (first.getData(), (int) first.getSize());
    const auto second = saved (processor);
    if (second != first)
    {
        // QVN_FUZZ_DUMP=<folder> keeps both saves for a look at what changed.
        if (const char* folder = std::getenv ("QVN_FUZZ_DUMP"))
        {
            juce::File (folder).getChildFile ("first").replaceWithData (first.getData(), first.getSize());
            juce::File (folder).getChildFile ("second").replaceWithData (second.getData(), second.getSize());
        }
        std::abort(); // a restored state did not survive a second save and restore
    }

    if (std::getenv ("QVN_FUZZ_SHOW_CAPTURE") != nullptr)
    {
        const auto status = processor.core().status();
        std::fprintf (stderr, "capture: %d samples at timeline %lld\n", status.capturedLength,
                      (long long) status.captureStartTL);
    }

    return 0;
}
