// libFuzzer harness for the user's impulse-response files. Whatever bytes lie in the folder under
// a response's name must be read, or refused, in bounded time; a response that is read is finite
// and within +30 dBFS. The first byte picks the file's extension (WAV, AIFF or AIF).
#include "engine/render/ImpulseResponseFolder.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
const juce::File& folder()
{
    static const juce::File scratch = []
    {
        auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("quorvane-ir-fuzz-" + juce::String (juce::Time::currentTimeMillis()));
        dir.createDirectory();
        return dir;
    }();
    return scratch;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    static const char* const extensions[] { ".wav", ".aiff", ".aif" };
    const auto file = folder().getChildFile (juce::String ("Plate") + extensions[data[0] % 3]);
    file.replaceWithData (data + 1, size - 1);

    juce::AudioBuffer<float> response;
    int length = 0;
    if (qvn::engine::loadImpulseResponseFile (file, 22050.0, 22050 * 15, response, length))
    {
        for (int ch = 0; ch < response.getNumChannels(); ++ch)
            for (int i = 0; i < length; ++i)
                if (! (std::abs (response.getSample (ch, i)) <= 31.62f))
                    std::abort(); // a response that should have been refused
    }

    file.deleteFile();
    return 0;
}
