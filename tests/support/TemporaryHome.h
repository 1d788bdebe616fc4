#pragma once

#include <juce_core/juce_core.h>

namespace qvn::test
{
// Points HOME (and so the documents folder, the preset folder under it) at a fresh temporary
// folder for the life of the object, and puts the old HOME back afterwards.
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

    juce::File documents() const { return folder.getChildFile ("Documents"); }
    juce::File presets() const { return documents().getChildFile ("ZELVORN/Quorvane/Presets"); }
    juce::File legacy() const { return documents().getChildFile ("QVN/Presets"); }

    // An empty preset folder marked as installed, so no factory preset is written into it.
    void withoutFactoryPresets() const;

private:
    juce::String previous;
    bool hadHome = false;
    const juce::File folder = juce::File::createTempFile ("home");
};
} // namespace qvn::test
