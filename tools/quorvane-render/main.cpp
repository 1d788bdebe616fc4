// quorvane-render: the plug-in's swell from the command line, for a folder of takes or a machine
// without a display. Runs the real processor; see --help.
#include "OfflineSession.h"

#include "engine/AudioFileChecks.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include <sys/stat.h>

namespace
{
using namespace qvn::render;

struct Input
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    ExitCode code = exitOk;
    juce::String error;
};

// Why `file` cannot be an input, before anything opens it: opening a pipe waits for a writer, and
// a device never ends. Empty for a regular file (a link to one included).
juce::String whyNotAFile (const juce::File& file)
{
    struct stat info
    {
    };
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

Input readInput (const juce::File& file)
{
    Input result;
    if (const auto why = whyNotAFile (file); why.isNotEmpty())
    {
        result.code = exitInputMissing;
        result.error = why;
        return result;
    }

    auto stream = file.createInputStream();
    if (stream == nullptr)
    {
        result.code = exitInputMissing;
        result.error = "cannot read " + file.getFullPathName();
        return result;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // Tried by content, so a misnamed file still works and a non-audio ".wav" is refused.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr)
    {
        result.code = exitUnsupported;
        result.error = file.getFileName() + " is not in a format quorvane-render reads (WAV, AIFF, FLAC, Ogg Vorbis)";
        return result;
    }

    if (! qvn::engine::hasPlausibleFrames (*reader))
    {
        result.code = exitUnsupported;
        result.error = file.getFileName() + ": " + juce::String (reader->numChannels) + " channels of "
                       + juce::String (reader->bitsPerSample) + " bits is not a real audio file";
        return result;
    }

    // Longer than any capture plus a generous track; also keeps the buffer within int samples.
    const double maxSeconds = 30.0 * 60.0;
    if (reader->sampleRate < 8000.0 || reader->sampleRate > 384000.0 || reader->numChannels < 1
        || reader->lengthInSamples < 1 || (double) reader->lengthInSamples > maxSeconds * reader->sampleRate)
    {
        result.code = exitUnsupported;
        result.error = file.getFileName() + ": needs 8 to 384 kHz audio of at most 30 minutes";
        return result;
    }

    // Mono stays mono; the first two channels of anything wider are used.
    const int channels = std::min (2, (int) reader->numChannels);
    result.audio.setSize (channels, (int) reader->lengthInSamples);
    if (! reader->read (&result.audio, 0, (int) reader->lengthInSamples, 0, true, channels > 1))
    {
        result.code = exitInputMissing;
        result.error = "cannot read the audio in " + file.getFullPathName();
        return result;
    }

    result.sampleRate = reader->sampleRate;
    return result;
}

int fail (ExitCode code, const juce::String& message)
{
    std::cerr << "quorvane-render: " << message << std::endl;
    return code;
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = parseOptions (arguments);
    if (! parsed.options.has_value())
        return fail (exitUsage, parsed.error);

    const auto& options = *parsed.options;
    if (options.help)
    {
        std::cout << helpText();
        return exitOk;
    }

    const auto input = readInput (options.input);
    if (input.code != exitOk)
        return fail (input.code, input.error);

    juce::String lastStage;
    int lastPercent = -1;
    double stageStarted = 0.0;
    const auto endStage = [&]
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        std::cerr << " (" << juce::roundToInt (now - stageStarted) << " ms)\n";
        stageStarted = now;
    };
    const Progress progress = [&] (const juce::String& stage, double fraction)
    {
        if (options.quiet)
            return;
        const int percent = (int) (fraction * 100.0);
        if (stage != lastStage)
        {
            if (lastStage.isNotEmpty())
                endStage();
            else
                stageStarted = juce::Time::getMillisecondCounterHiRes();
            std::cerr << stage << "..." << std::flush;
        }
        else if (percent / 10 != lastPercent / 10)
            std::cerr << " " << percent << "%" << std::flush;
        lastStage = stage;
        lastPercent = percent;
    };

    const auto result = renderSwell (options, input.audio, input.sampleRate, progress);
    if (! options.quiet && lastStage.isNotEmpty())
        endStage();
    if (result.code != exitOk)
        return fail (result.code, result.error);

    std::cout << "Export (as dragged from the plug-in): " << result.exportFile.getFullPathName() << "\n"
              << "Track (" << juce::String (result.leadInSeconds, 2)
              << " s lead-in, then the input): " << result.trackFile.getFullPathName() << "\n"
              << result.status << std::endl;
    return exitOk;
}
