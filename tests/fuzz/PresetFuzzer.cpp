// libFuzzer harness for preset files. Whatever a preset file holds must load or be refused in
// bounded time, and after it every parameter holds a finite value inside its range.
#include "core/PresetLibrary.h"
#include "plugin/PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
struct Session
{
    juce::ScopedJuceInitialiser_GUI juce;
    qvn::PluginProcessor processor;
    juce::File file =
        juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile ("quorvane-preset-fuzz-" + juce::String (juce::Time::currentTimeMillis()) + ".xml");
};

Session& session()
{
    static Session instance;
    return instance;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto& s = session();
    s.file.replaceWithData (data, size);
    if (const auto preset = qvn::presets::readPreset (s.file))
        s.processor.parameters().replaceState (*preset);

    for (auto* parameter : s.processor.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto value = ranged->convertFrom0to1 (ranged->getValue());
        const auto& range = ranged->getNormalisableRange();
        if (! std::isfinite (value) || value < range.start || value > range.end)
            std::abort();
    }
    return 0;
}
