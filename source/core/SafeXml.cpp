#include "SafeXml.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_set>

namespace qvn
{
namespace
{
    // Deeper than anything this plug-in reads: a state or a preset is two levels deep. JUCE's parser
    // recurses once per level, so tens of thousands of levels overflow the stack.
    constexpr int maxDepth = 32;

    bool isNameEnd (char c)
    {
        return c == '=' || c == '>' || c == '/' || juce::CharacterFunctions::isWhitespace (c);
    }

    // One pass over the text: nesting within maxDepth, and no attribute named twice in one element
    // (XML forbids it; JUCE keeps both, and a value tree made from them keeps both values). Linear in
    // the text's length: a hostile file can hold hundreds of thousands of elements or attributes.
    // Comments, CDATA and the declaration are skipped; anything this scan cannot follow is refused.
    bool hasSafeStructure (const char* text, size_t length)
    {
        const auto* end = text + length;
        const auto skipPast = [end] (const char* from, const char* marker) -> const char*
        {
            const auto markerLength = std::strlen (marker);
            const auto* found = std::search (from, end, marker, marker + markerLength);
            return found == end ? nullptr : found + markerLength;
        };

        int depth = 0;
        std::unordered_set<std::string_view> names;

        for (const auto* p = text; p < end;)
        {
            if (*p != '<')
            {
                ++p;
                continue;
            }

            if (p + 1 < end && p[1] == '/')
            {
                depth = std::max (0, depth - 1);
                p += 2;
                continue;
            }

            if (p + 1 < end && (p[1] == '!' || p[1] == '?'))
            {
                const bool comment = end - p >= 4 && std::memcmp (p, "<!--", 4) == 0;
                const bool cdata = end - p >= 9 && std::memcmp (p, "<![CDATA[", 9) == 0;
                p = skipPast (p + 2, comment ? "-->" : (cdata ? "]]>" : ">"));
                if (p == nullptr)
                    return false;
                continue;
            }

            // A start tag: its name, then name="value" pairs up to ">" or "/>".
            ++p;
            while (p < end && ! isNameEnd (*p))
                ++p;

            names.clear();
            for (;;)
            {
                while (p < end && juce::CharacterFunctions::isWhitespace (*p))
                    ++p;
                if (p >= end)
                    return false;

                if (*p == '>' || *p == '/')
                {
                    const bool closesItself = *p == '/';
                    p = skipPast (p, ">");
                    if (p == nullptr)
                        return false;
                    if (! closesItself && ++depth > maxDepth)
                        return false;
                    break;
                }

                const auto* nameStart = p;
                while (p < end && ! isNameEnd (*p))
                    ++p;
                if (p == nameStart || ! names.emplace (nameStart, (size_t) (p - nameStart)).second)
                    return false;

                while (p < end && juce::CharacterFunctions::isWhitespace (*p))
                    ++p;
                if (p >= end || *p != '=')
                    return false;
                ++p;
                while (p < end && juce::CharacterFunctions::isWhitespace (*p))
                    ++p;
                if (p >= end || (*p != '"' && *p != '\''))
                    return false;

                const auto* closingQuote = std::find (p + 1, end, *p);
                if (closingQuote == end)
                    return false;
                p = closingQuote + 1;
            }
        }

        return true;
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

    if (! juce::CharPointer_UTF8::isValidString (text, (int) numBytes)
        || ! hasSafeStructure (text, strnlen (text, numBytes)))
        return nullptr;

    const auto xml = juce::String::fromUTF8 (text, (int) numBytes);

    // The parser also loops forever on a processing instruction followed by text inside an
    // element. Nothing this plug-in writes has one past the leading declaration. Searched in
    // place: a state can hold megabytes of text.
    const bool declared = juce::CharacterFunctions::compareUpTo (xml.getCharPointer().findEndOfWhitespace(),
                                                                 juce::CharPointer_ASCII ("<?xml"), 5)
                          == 0;
    const int declarationEnd = declared ? xml.indexOf ("?>") : -1;
    if (xml.indexOf (declarationEnd < 0 ? 0 : declarationEnd + 2, "<?") >= 0)
        return nullptr;

    auto element = juce::parseXML (xml);
    return element;
}
} // namespace qvn
