#pragma once

#include "PluginState.h"
#include "engine/TakeCopies.h"

#include <juce_core/juce_core.h>

#include <optional>

// A take in the saved state: a "TAKE" element beside the parameters, in place of a word's
// "CAPTURE". Per phrase its place, its switch and its excerpt (24-bit FLAC, as the engine keeps it,
// in JUCE's Base64 variant); the take's level overview the same way. Versioned: a take of a later
// format is refused rather than misread.
namespace qvn::state
{
inline constexpr const char* takeTag = "TAKE";
inline constexpr int takeFormatVersion = 1;

// The blob (writeBlob's layout) of the parameter tree `root` with a TAKE element for `take`
// appended; the excerpts are written into the blob as Base64 without running the XML writer over
// them and without a text of their own: a save costs neither the time nor the memory of one.
void writeBlobWithTake (juce::XmlElement& root, const engine::SavedTake& take, juce::MemoryBlock& destData);

// The take in a TAKE element, with every rule a take from outside must keep checked
// (engine::takeProblem, the excerpts decoded); otherwise why it was refused.
struct TakeRead
{
    std::optional<engine::SavedTake> take;
    juce::String problem;
};
TakeRead readTake (const juce::XmlElement& element, const StateXml& state);
} // namespace qvn::state
