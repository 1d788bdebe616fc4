#pragma once

#include <juce_core/juce_core.h>

namespace qvn::test
{
// A fresh folder in the temporary folder for one test, removed with all it holds when the test
// ends, however it ends.
struct ScratchFolder
{
    const juce::File folder = juce::File::createTempFile ("scratch");

    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }

    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;
};
} // namespace qvn::test
