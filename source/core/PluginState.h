#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The saved-state blob: a little-endian magic, the XML text's byte length, the XML on one line
// and a terminating zero byte. Hosts store it with the project.
namespace qvn::state
{
inline constexpr juce::uint32 blobMagic = 0x21324356; // "VC2!"

void writeBlob (const juce::XmlElement& xml, juce::MemoryBlock& destData);

// The XML inside a blob, or nullptr when the blob is short, has the wrong magic, declares no
// text or does not parse.
std::unique_ptr<juce::XmlElement> readBlob (const void* data, int sizeInBytes);
} // namespace qvn::state
