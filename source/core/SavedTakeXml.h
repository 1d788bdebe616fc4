#pragma once

#include "engine/TakeCopies.h"

#include <juce_core/juce_core.h>

#include <map>
#include <optional>

// A take in the saved state: a "TAKE" element beside the parameters, in place of a word's
// "CAPTURE". Per phrase its place, its switch and its excerpt (24-bit FLAC, as the engine keeps it,
// in JUCE's Base64 variant); the take's level overview the same way. Versioned: a take of a later
// format is refused rather than misread.
namespace qvn::state
{
inline constexpr const char* takeTag = "TAKE";
inline constexpr int takeFormatVersion = 1;

// The Base64 texts of the excerpts the last save wrote: an unchanged take is not encoded again.
// One saving thread at a time.
class TakeTexts
{
public:
    const juce::String& textOf (const engine::EncodedExcerpt& excerpt);
    // Forgets every text not asked for since the last call.
    void forgetUnused();

private:
    struct Entry
    {
        std::shared_ptr<const juce::MemoryBlock> bytes; // keeps the key's address from being reused
        juce::String text;
        bool used = true;
    };
    std::map<const juce::MemoryBlock*, Entry> texts;
};

// The blob (writeBlob's layout) of the parameter tree `root` with a TAKE element for `take`
// appended; the excerpts' texts are spliced in without running the XML writer over them.
void writeBlobWithTake (juce::XmlElement& root, const engine::SavedTake& take, TakeTexts& texts,
                        juce::MemoryBlock& destData);

// The take in a TAKE element, with every rule a take from outside must keep checked
// (engine::takeProblem, the excerpts decoded); otherwise why it was refused.
struct TakeRead
{
    std::optional<engine::SavedTake> take;
    juce::String problem;
};
TakeRead readTake (const juce::XmlElement& element);
} // namespace qvn::state
