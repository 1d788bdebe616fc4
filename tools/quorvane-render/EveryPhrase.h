#pragma once

#include "OfflineSession.h"
#include "RenderOptions.h"

#include <array>
#include <ostream>

// A swell before every phrase of a whole take: the phrases found as the take streams past, each
// phrase's swell rendered as a capture of it would make it, and the outputs written as they are
// mixed, so a take of an hour needs the memory a take of a minute does.
namespace qvn::render
{
struct PhrasesResult
{
    ExitCode code = exitOk;
    juce::String error; // why, when code is not exitOk
};

// The files --every-phrase writes for `input` into `folder`.
struct PhraseOutputs
{
    juce::File swells, track, table;

    std::array<juce::File, 3> all() const { return { swells, track, table }; }
};

PhraseOutputs outputFiles (const juce::File& input, const juce::File& folder);

// Renders `options.input`; what it found and wrote is printed to `out`.
PhrasesResult renderEveryPhrase (const Options& options, std::ostream& out, const Progress& progress);
} // namespace qvn::render
