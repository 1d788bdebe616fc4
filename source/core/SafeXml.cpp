#include "SafeXml.h"

#include <limits>

namespace qvn
{
namespace
{
// XML forbids an attribute name twice in one element; JUCE reads both, and a value tree made
// from such an element keeps both values.
bool hasRepeatedAttribute (const juce::XmlElement& element)
{
    juce::StringArray names;
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        if (names.contains (element.getAttributeName (i)))
            return true;
        names.add (element.getAttributeName (i));
    }

    for (const auto* child : element.getChildIterator())
        if (hasRepeatedAttribute (*child))
            return true;

    return false;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseUtf8Xml (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes > (size_t) std::numeric_limits<int>::max())
        return nullptr;

    const auto* text = static_cast<const char*> (data);
    if (numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        text += 3;
        numBytes -= 3;
    }

    if (! juce::CharPointer_UTF8::isValidString (text, (int) numBytes))
        return nullptr;

    const auto xml = juce::String::fromUTF8 (text, (int) numBytes);

    // The parser also loops forever on a processing instruction followed by text inside an
    // element. Nothing this plug-in writes has one past the leading declaration.
    const auto body = xml.trimStart().startsWith ("<?xml") ? xml.fromFirstOccurrenceOf ("?>", false, false) : xml;
    if (body.contains ("<?"))
        return nullptr;

    auto element = juce::parseXML (xml);
    if (element == nullptr || hasRepeatedAttribute (*element))
        return nullptr;

    return element;
}
} // namespace qvn
