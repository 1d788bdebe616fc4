// quorvane-render: the plug-in's swell from the command line, for a folder of takes or a machine
// without a display. Runs the real processor; see --help.
#include "Console.h"
#include "EveryPhrase.h"
#include "OfflineSession.h"

#include "InputFile.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <iostream>

#include <sys/stat.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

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

// The whole input, for a render of its first word.
Input readInput (const juce::File& file)
{
    Input result;
    // Longer than any capture plus a generous track; also keeps the buffer within int samples.
    const auto opened = openInput (file, 30.0 * 60.0);
    if (opened.reader == nullptr)
    {
        result.code = opened.code;
        result.error = opened.error;
        return result;
    }

    auto& reader = *opened.reader;
    const int channels = opened.channels();
    result.audio.setSize (channels, (int) reader.lengthInSamples);
    if (! reader.read (&result.audio, 0, (int) reader.lengthInSamples, 0, true, channels > 1))
    {
        result.code = exitInputMissing;
        result.error = "cannot read the audio in " + file.getFullPathName();
        return result;
    }

    result.sampleRate = reader.sampleRate;
    return result;
}

struct Failure
{
    int code = exitOk;
    juce::String error;
};

Failure renderWordOf (const Options& options, const Progress& progress, std::ostream& out)
{
    const auto input = readInput (options.input);
    if (input.code != exitOk)
        return { input.code, input.error };

    const auto result = renderSwell (options, input.audio, input.sampleRate, progress);
    if (result.code != exitOk)
        return { result.code, result.error };

    out << "Export (as dragged from the plug-in): " << result.exportFile.getFullPathName() << "\n"
        << "Track (" << juce::String (result.leadInSeconds, 2)
        << " s lead-in, then the input): " << result.trackFile.getFullPathName() << "\n"
        << result.status << std::endl;
    return {};
}

Failure renderPhrasesOf (const Options& options, const Progress& progress, std::ostream& out)
{
    const auto result = renderEveryPhrase (options, out, progress);
    return { result.code, result.error };
}
// The files rendering `options.input` writes under names of its own (the export's name is new each
// time); none for a list.
juce::Array<juce::File> plannedOutputs (const Options& options)
{
    if (options.listOnly)
        return {};
    if (! options.everyPhrase)
        return { trackFileOf (options.input, options.outputFolder) };
    juce::Array<juce::File> files;
    for (const auto& f : outputFiles (options.input, options.outputFolder).all())
        files.add (f);
    return files;
}

// The same file, by name or, when both exist, by device and inode (a link or another path to it).
bool sameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
    struct stat first = {};
    struct stat second = {};
    return ::stat (a.getFullPathName().toRawUTF8(), &first) == 0
           && ::stat (b.getFullPathName().toRawUTF8(), &second) == 0 && first.st_dev == second.st_dev
           && first.st_ino == second.st_ino;
}

// Why these outputs must not be written: one would replace an input, or what an input before wrote.
juce::String clashOf (const juce::Array<juce::File>& outputs, const juce::Array<juce::File>& inputs,
                      const juce::Array<juce::File>& claimed)
{
    for (const auto& output : outputs)
    {
        if (std::any_of (inputs.begin(), inputs.end(),
                         [&] (const juce::File& input) { return sameFile (input, output); }))
            return output.getFileName() + " would overwrite an input: choose another --output folder";
        if (std::any_of (claimed.begin(), claimed.end(), [&] (const juce::File& c) { return sameFile (c, output); }))
            return output.getFullPathName() + " is written for an input before: give them different names or folders";
    }
    return {};
}

// One input, whatever goes wrong: a failure is reported and the next input still renders.
Failure renderOne (const Options& options, const Progress& progress, std::ostream& out)
{
    try
    {
        return options.everyPhrase ? renderPhrasesOf (options, progress, out) : renderWordOf (options, progress, out);
    }
    catch (const std::bad_alloc&)
    {
        return { exitCannotWrite, "not enough memory to render " + options.input.getFileName() };
    }
    catch (const std::exception& e)
    {
        return { exitCannotWrite, options.input.getFileName() + ": " + juce::String (e.what()) };
    }
}
} // namespace

int main (int argc, char* argv[])
{
#ifdef __GLIBC__
    // Renders make and free buffers of a few megabytes one after another, phrase after phrase: kept
    // in the heap instead of mapped and unmapped each time, their pages are not faulted in anew
    // for every phrase (a fifth of a long take's time on a virtual machine).
    constexpr int megabyte = 1024 * 1024;
    mallopt (M_MMAP_THRESHOLD, 64 * megabyte); // larger than any one work buffer
    mallopt (M_TRIM_THRESHOLD, 256 * megabyte);
#endif
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = parseOptions (arguments);
    if (! parsed.options.has_value())
    {
        Console (true).error (parsed.error);
        return exitUsage;
    }

    const auto& options = *parsed.options;
    if (options.help)
    {
        std::cout << helpText();
        return exitOk;
    }

    Console console (options.quiet);
    const Progress progress = [&] (const juce::String& stage, double fraction, const juce::String& detail)
    { console.progress (stage, fraction, detail); };

    // Every input in turn; one that fails is reported and the rest still render. The exit code is
    // the first failure's.
    int exitCode = exitOk;
    juce::Array<juce::File> claimed; // the outputs of the inputs before
    for (const auto& file : options.inputs)
    {
        auto one = options;
        one.input = file;
        one.outputFolder = options.folderFor (file);
        const auto outputs = plannedOutputs (one);
        Failure outcome;
        if (const auto clash = clashOf (outputs, options.inputs, claimed); clash.isNotEmpty())
            outcome = { exitCannotWrite, clash };
        else
            outcome = renderOne (one, progress, console.results());
        claimed.addArray (outputs);
        console.endStage();
        if (outcome.code != exitOk)
            console.error (outcome.error);
        if (exitCode == exitOk)
            exitCode = outcome.code;
    }
    return exitCode;
}
