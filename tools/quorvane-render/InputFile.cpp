/*
 * Opens a file for rendering, or gives an exit code and a message that say why it cannot be used.
 * The tests run from the outside in: what kind of thing the path names, whether it opens, whether
 * its content is a known format, then its frame layout, rate, channels and length. The first to
 * fail ends the call without a reader, so a result that holds a reader has passed them all.
 */
#include "InputFile.h"

#include "engine/AudioFileChecks.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace qvn::render
{
namespace
{
    // Why `file` cannot be an input, before anything opens it: opening a pipe waits for a writer,
    // and a device never ends. Empty for a regular file (a link to one included).
    juce::String whyNotAFile (const juce::File& file)
    {
        // The `struct` keyword is needed: the plain name `stat` means the function called below.
        struct stat info
        {
        };
        // Follows links, so a link is judged by its target and a broken one counts as missing.
        // ENOTDIR means that a parent in the path is itself a file, as in `take.wav/x`.
        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return errno == ENOENT || errno == ENOTDIR
                       ? "no such file: " + file.getFullPathName()
                       : "cannot read " + file.getFullPathName() + ": " + juce::String (std::strerror (errno));
        if (S_ISREG (info.st_mode))
            return {};
        const auto path = file.getFullPathName();
        if (S_ISDIR (info.st_mode))
            return path + " is a folder, not an audio file";
        if (S_ISFIFO (info.st_mode))
            return path + " is a pipe, not an audio file (write it to a file first)";
        if (S_ISCHR (info.st_mode) || S_ISBLK (info.st_mode))
            return path + " is a device, not an audio file";
        return path + " is not a regular file";
    }

    OpenedInput failed (ExitCode code, const juce::String& error)
    {
        OpenedInput result;
        result.code = code;
        result.error = error;
        return result;
    }
} // namespace

OpenedInput openInput (const juce::File& file, double maxSeconds)
{
    if (const auto why = whyNotAFile (file); why.isNotEmpty())
        return failed (exitInputMissing, why);

    // A regular file can still fail to open, for want of read permission for instance.
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return failed (exitInputMissing, "cannot read " + file.getFullPathName());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // Tried by content, so a misnamed file still works and a non-audio ".wav" is refused.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr)
        return failed (exitUnsupported,
                       file.getFileName() + " is not in a format quorvane-render reads (WAV, AIFF, FLAC, Ogg Vorbis)");

    if (! qvn::engine::hasPlausibleFrames (*reader))
        return failed (exitUnsupported, file.getFileName() + ": " + juce::String (reader->numChannels) + " channels of "
                                            + juce::String (reader->bitsPerSample) + " bits is not a real audio file");

    // At 48 kHz with a `maxSeconds` of 600 the limit is 28,800,000 samples, and exactly that many
    // still pass.
    if (reader->sampleRate < 8000.0 || reader->sampleRate > 384000.0 || reader->numChannels < 1
        || reader->lengthInSamples < 1 || (double) reader->lengthInSamples > maxSeconds * reader->sampleRate)
        return failed (exitUnsupported, file.getFileName() + ": needs 8 to 384 kHz audio of at most "
                                            + juce::String (juce::roundToInt (maxSeconds / 60.0)) + " minutes");

    OpenedInput result;
    result.reader = std::move (reader);
    return result;
}
} // namespace qvn::render
