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
    // element. Nothing this plug-in writes has one past the leading declaration. Searched in
    // place: a state can hold megabytes of text.
    const bool declared = juce::CharacterFunctions::compareUpTo (xml.getCharPointer().findEndOfWhitespace(),
                                                                 juce::CharPointer_ASCII ("<?xml"), 5) == 0;
    const int declarationEnd = declared ? xml.indexOf ("?>") : -1;
    if (xml.indexOf (declarationEnd < 0 ? 0 : declarationEnd + 2, "<?") >= 0)
        return nullptr;

    auto element = juce::parseXML (xml);
    if (element == nullptr || hasRepeatedAttribute (*element))
        return nullptr;

    return element;
}
} // namespace qvn
