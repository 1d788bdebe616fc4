#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <vector>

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
    exitNoWord = 4,       // no word (no phrase) was found in the input
    exitCannotWrite = 5,  // an output file could not be written
    exitNoSuchPhrase = 6  // --phrases names a phrase the take does not have
};

// Phrases chosen by their 1-based numbers, as "1,3,5-7" gives them.
struct PhraseRange
{
    int first = 1, last = 1;
};

struct Options
{
    juce::Array<juce::File> inputs;         // every input, in the order given
    juce::File input;                       // the one being rendered
    juce::File outputFolder;                // empty: each input's own folder
    std::map<juce::String, float> settings; // parameter identifier -> plain value (the last one given)
    juce::String preset;                    // a name in the preset folder, or a file
    double bpm = 120.0;
    int numerator = 4;
    int denominator = 4;
    bool quiet = false;
    bool help = false;

    // A swell before every phrase of the take, rather than one for its first word.
    bool everyPhrase = false;
    double minSilenceSeconds = 0.4;  // the quiet that separates phrases
    bool fit = false;                // swells start after the phrase before, or are left out
    bool listOnly = false;           // print the phrases, render nothing
    std::vector<PhraseRange> chosen; // empty: every phrase

    bool isChosen (int phraseNumber) const noexcept;
    // The output folder for `file`.
    juce::File folderFor (const juce::File& file) const;
};

struct ParseResult
{
    std::optional<Options> options; // nothing when `error` says why
    juce::String error;
};

ParseResult parseOptions (const juce::StringArray& arguments);

// The take with its swell or swells, as both modes name it in `folder`.
juce::File trackFileOf (const juce::File& input, const juce::File& folder);

juce::String helpText();
} // namespace qvn::render
