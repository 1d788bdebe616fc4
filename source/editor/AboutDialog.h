#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Where the About box finds the two documents, and what it opens for each.
namespace qvn::about
{
inline constexpr const char* quickStart = "QuickStart.txt";
inline constexpr const char* manual = "Readme.txt";

// The folder holding the documents for a plug-in of `wrapper` type whose binary is `executable`:
// Contents/Resources of a VST3 or macOS bundle, Resources inside the LV2 bundle, and the user's
// data folder (~/.local/share/Quorvane) for the installed Standalone application.
juce::File documentFolder (juce::AudioProcessor::WrapperType wrapper, const juce::File& executable);

// The document when it exists as a file; else nothing, and the maker's web site is opened instead.
std::optional<juce::File> document (const juce::File& folder, const char* name);

juce::URL website();
} // namespace qvn::about
