#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>

// What the command line asks for, checked before any audio is touched.
namespace qvn::render
{
// Exit codes, also listed by --help.
enum ExitCode : int
{
    exitOk = 0,
    exitUsage = 1,        // unknown option, parameter or preset; a value out of its range
    exitInputMissing = 2, // no such file, or it cannot be read
    exitUnsupported = 3,  // not an audio format the tool reads
    exitNoWord = 4,       // no word was found in the input
    exitCannotWrite = 5   // an output file could not be written
};

struct Options
{
    juce::File input;
    juce::File outputFolder;                // the input's folder unless given
    std::map<juce::String, float> settings; // parameter identifier -> plain value (the last one given)
    juce::String preset;                    // a name in the preset folder, or a file
    double bpm = 120.0;
    int numerator = 4;
    int denominator = 4;
    bool quiet = false;
    bool help = false;
};

struct ParseResult
{
    std::optional<Options> options; // nothing when `error` says why
    juce::String error;
};

ParseResult parseOptions (const juce::StringArray& arguments);

juce::String helpText();
} // namespace qvn::render
