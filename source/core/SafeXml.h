#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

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

// The same XML, but with the value of every attribute that `isLeftOut` picks by its name left
// where it lies in `data`, not parsed into a text of its own: megabytes of a state's payloads are
// then read without a copy in the heap. Such a value reads as a stand-in that valueLeftOut turns
// back into its characters. When one of them holds an entity (its characters are then not its
// text), the text declares a document type (which may define entities), or none is picked,
// nothing is left out. `data` must outlive what is read from it.
struct XmlLeavingOut
{
    std::unique_ptr<juce::XmlElement> xml; // nullptr where parseUtf8Xml gives nullptr
    std::vector<std::string_view> leftOut;
};
XmlLeavingOut parseUtf8XmlLeavingOut (const void* data, size_t numBytes,
                                      const std::function<bool (std::string_view name)>& isLeftOut);

// The characters of attribute `name` of `element` (an element of `parsed`, `name` one it leaves
// out): where they lie in the data, or the attribute's own text when nothing was left out.
std::string_view valueLeftOut (const XmlLeavingOut& parsed, const juce::XmlElement& element, const char* name);
} // namespace qvn
