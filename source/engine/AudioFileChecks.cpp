#include "AudioFileChecks.h"

#include <cstring>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
#include <sys/stat.h>
#endif

namespace qvn::engine
{
bool hasPlausibleFrames (const juce::AudioFormatReader& reader)
{
    return reader.numChannels >= 1 && reader.numChannels <= maxFileChannels && reader.bitsPerSample >= 1
           && reader.bitsPerSample <= maxFileBitsPerSample;
}

bool hasPlausibleAiffChunks (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    char id[4] {};
    if (in.read (id, 4) != 4 || std::memcmp (id, "FORM", 4) != 0)
        return true; // not AIFF: nothing to check here
    in.readIntBigEndian();
    if (in.read (id, 4) != 4 || (std::memcmp (id, "AIFF", 4) != 0 && std::memcmp (id, "AIFC", 4) != 0))
        return true;

    const auto fileSize = in.getTotalLength();
    while (in.getPosition() + 8 <= fileSize)
    {
        in.read (id, 4);
        const auto size = (juce::int64) (juce::uint32) in.readIntBigEndian();
        const auto start = in.getPosition();
        const bool marks = std::memcmp (id, "MARK", 4) == 0;
        const bool comments = std::memcmp (id, "COMT", 4) == 0;

        if (marks || comments)
        {
            // Each marker takes at least 8 bytes, each comment at least 10, after a 2-byte count.
            const auto count = (juce::int64) (juce::uint16) in.readShortBigEndian();
            if (start + size > fileSize || 2 + count * (marks ? 8 : 10) > size)
                return false;
        }

        if (! in.setPosition (start + size + (size & 1)))
            break;
    }
    return true;
}

bool isRegularFile (const juce::File& file)
{
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    struct stat info
    {
    };
    return stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#else
    return file.existsAsFile();
#endif
}
} // namespace qvn::engine
