#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace qvn
{
// Parses XML from bytes that may be anything: a project state or a preset file from elsewhere.
// JUCE 7's parser can loop forever on malformed UTF-8 and on a processing instruction inside an
// element, so text that is not valid UTF-8, or has "<?" past the leading XML declaration, is
// refused before it reaches the parser. A leading UTF-8 byte-order mark is skipped. Reads up to
// the first zero byte. Returns nullptr for refused text or invalid XML, which includes an element
// naming an attribute twice and nesting deeper than 32 levels (JUCE's parser recurses per level).
// The checks before the parser take time linear in the text.
std::unique_ptr<juce::XmlElement> parseUtf8Xml (const void* data, size_t numBytes);
} // namespace qvn
