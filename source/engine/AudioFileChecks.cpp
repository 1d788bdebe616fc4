#include "AudioFileChecks.h"

#include <cstring>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
#include <sys/stat.h>
#endif

namespace qvn::engine
{
bool hasPlausibleFrames (const juce::AudioFormatReader& reader)
{
    // At least a byte per sample: JUCE's AIFF reader divides by the bytes in a frame, which it
    // rounds down (3-bit stereo gives 0, and a division by zero).
    return reader.numChannels >= 1 && reader.numChannels <= maxFileChannels && reader.bitsPerSample >= 8
           && reader.bitsPerSample <= maxFileBitsPerSample;
}

bool hasPlausibleChunks (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    char id[4] {};
    if (in.read (id, 4) != 4)
        return true;

    const bool riff = std::memcmp (id, "RIFF", 4) == 0;
    if (! riff && std::memcmp (id, "FORM", 4) != 0)
        return true; // neither WAV nor AIFF: nothing to check here

    in.readInt();
    if (in.read (id, 4) != 4)
        return true;

    const auto fileSize = in.getTotalLength();
    while (in.getPosition() + 8 <= fileSize)
    {
        in.read (id, 4);
        const auto size = (juce::int64) (juce::uint32) (riff ? in.readInt() : in.readIntBigEndian());
        const auto start = in.getPosition();

        // The sound data may be declared longer than a file cut short; nothing else may, since
        // JUCE's readers allocate and parse such chunks whole (a "bext" chunk claiming 4 GiB).
        const bool sound = std::memcmp (id, riff ? "data" : "SSND", 4) == 0;
        if (! sound && start + size > fileSize)
            return false;

        const bool marks = ! riff && std::memcmp (id, "MARK", 4) == 0;
        const bool comments = ! riff && std::memcmp (id, "COMT", 4) == 0;
        if (marks || comments)
        {
            // Each marker takes at least 8 bytes, each comment at least 10, after a 2-byte count.
            const auto count = (juce::int64) (juce::uint16) in.readShortBigEndian();
            if (2 + count * (marks ? 8 : 10) > size)
                return false;
        }

        if ((sound && start + size > fileSize) || ! in.setPosition (start + size + (size & 1)))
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
