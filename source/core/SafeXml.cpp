#include "SafeXml.h"

#include <algorithm>
#include <cstring>
#include <functional>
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
    // `onAttribute`, when given, hears every attribute's name and its value's characters.
    using AttributeListener = std::function<void (std::string_view name, std::string_view value)>;
    bool hasSafeStructure (const char* text, size_t length, const AttributeListener& onAttribute = {})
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
                const std::string_view name (nameStart, (size_t) (p - nameStart));
                if (name.empty() || ! names.insert (name).second)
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
                if (onAttribute)
                    onAttribute (name, std::string_view (p + 1, (size_t) (closingQuote - p - 1)));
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

XmlLeavingOut parseUtf8XmlLeavingOut (const void* data, size_t numBytes,
                                      const std::function<bool (std::string_view name)>& isLeftOut)
{
    if (data == nullptr || numBytes > (size_t) std::numeric_limits<int>::max())
        return {};

    // What parseUtf8Xml refuses is refused here too: the same checks, on the text as given.
    const auto* text = static_cast<const char*> (data);
    size_t length = numBytes;
    if (length >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        text += 3;
        length -= 3;
    }
    if (! juce::CharPointer_UTF8::isValidString (text, (int) length))
        return {};
    length = strnlen (text, length);

    std::vector<std::string_view> leftOut;
    bool markup = false;
    const bool safe = hasSafeStructure (text, length,
                                        [&] (std::string_view name, std::string_view value)
                                        {
                                            if (! isLeftOut (name))
                                                return;
                                            leftOut.push_back (value);
                                            markup = markup || value.find_first_of ("&<") != std::string_view::npos;
                                        });
    if (! safe)
        return {};
    // A value with an entity is not the characters it is written with, one with a "<" may hide
    // what the parser refuses, and a document type may define entities out of any text: then the
    // parser reads all.
    const bool documentType = std::string_view (text, length).find ("<!DOCTYPE") != std::string_view::npos;
    const auto whole = [&] { return XmlLeavingOut { parseUtf8Xml (data, numBytes), {} }; };
    if (leftOut.empty() || markup || documentType)
        return whole();

    std::string reduced;
    size_t kept = length;
    for (const auto& value : leftOut)
        kept -= value.size();
    reduced.reserve ((size_t) (text - static_cast<const char*> (data)) + kept + 12 * leftOut.size());
    const char* from = static_cast<const char*> (data); // a byte-order mark too, as the parser skips it
    for (size_t k = 0; k < leftOut.size(); ++k)
    {
        reduced.append (from, (size_t) (leftOut[k].data() - from));
        reduced += "@" + std::to_string (k);
        from = leftOut[k].data() + leftOut[k].size();
    }
    reduced.append (from, (size_t) (text + length - from));
    // The parser must take the reduced text, and meet every stand-in in it, in order, as the value
    // of a name left out, and no other value of such a name: else it cut the malformed text into
    // tags otherwise than the scan did, and reads the whole text as it is.
    auto xml = parseUtf8Xml (reduced.data(), reduced.size());
    if (xml == nullptr)
        return whole();
    size_t next = 0;
    bool inOrder = true;
    std::function<void (const juce::XmlElement&)> check = [&] (const juce::XmlElement& element)
    {
        for (int i = 0; inOrder && i < element.getNumAttributes(); ++i)
        {
            const auto name = element.getAttributeName (i);
            if (isLeftOut (std::string_view (name.toRawUTF8(), name.getNumBytesAsUTF8())))
                inOrder = element.getAttributeValue (i) == "@" + juce::String ((juce::int64) next++);
        }
        for (const auto* child : element.getChildIterator())
            if (inOrder)
                check (*child);
    };
    check (*xml);
    if (! inOrder || next != leftOut.size())
        return whole();
    return { std::move (xml), std::move (leftOut) };
}

std::string_view valueLeftOut (const XmlLeavingOut& parsed, const juce::XmlElement& element, const char* name)
{
    const auto& value = element.getStringAttribute (name);
    const std::string_view written (value.toRawUTF8(), value.getNumBytesAsUTF8());
    if (parsed.leftOut.empty())
        return written;
    // Every value of a name left out is a stand-in: "@" and its index.
    if (written.size() < 2 || written[0] != '@' || written.size() > 12)
        return {};
    size_t k = 0;
    for (const char c : written.substr (1))
    {
        if (c < '0' || c > '9')
            return {};
        k = k * 10 + (size_t) (c - '0');
    }
    return k < parsed.leftOut.size() ? parsed.leftOut[k] : std::string_view {};
}
} // namespace qvn
