#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

// Where the About box finds the two documents, and what it opens for each.
namespace qvn::about
{
inline constexpr const char* quickStart = "QuickStart.txt";
inline constexpr const char* manual = "Readme.txt";

// The folder holding the documents for a plug-in of `wrapper` type whose binary is `executable`:
// Contents/Resources of a VST3 or macOS bundle, Resources inside the LV2 bundle, and the user's
// data folder (~/.local/share/Quorvane) for the installed Standalone application and a CLAP (a
// .clap is a single file).
juce::File documentFolder (juce::AudioProcessor::WrapperType wrapper, const juce::File& executable);

// The document when it exists as a file; else nothing.
std::optional<juce::File> document (const juce::File& folder, const char* name);

// What the About box offers to open: each document of `folder` that exists, Quick Start first.
// The project has no public web page, so nothing leads to one.
struct Document
{
    juce::String label;
    juce::File file;
};
std::vector<Document> documents (const juce::File& folder);
} // namespace qvn::about
