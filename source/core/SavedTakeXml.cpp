#include "SavedTakeXml.h"

#include "PluginState.h"

#include <cmath>

namespace qvn::state
{
namespace
{
    // Strict where JUCE's own conversion is lenient: a missing attribute reads as empty text and
    // is refused, as are a lone "-", a leading "+" and stray characters. Eighteen digits at most
    // stay below the 64-bit limit of about 9.2e18, so the conversion cannot overflow.
    std::optional<std::int64_t> wholeNumber (const juce::XmlElement& e, const char* name)
    {
        const auto text = e.getStringAttribute (name);
        const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;
        if (digits.isEmpty() || digits.length() > 18 || ! digits.containsOnly ("0123456789"))
            return std::nullopt;
        return (std::int64_t) text.getLargeIntValue();
    }

    std::optional<double> realNumber (const juce::XmlElement& e, const char* name)
    {
        const auto text = e.getStringAttribute (name);
        if (text.isEmpty() || ! text.containsOnly ("0123456789.-+eE"))
            return std::nullopt;
        // The character filter has already kept out "nan" and "inf" as words; this catches a
        // number too large for a double, such as "1e999".
        const double value = text.getDoubleValue();
        return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
    }

    // Padded to 16 digits because fromHex takes no other length: 0x1a2b becomes
    // "0000000000001a2b".
    juce::String hex (std::uint64_t value)
    {
        return juce::String::toHexString ((juce::int64) value).paddedLeft ('0', 16);
    }

    std::optional<std::uint64_t> fromHex (const juce::String& text)
    {
        if (text.length() != 16 || ! text.containsOnly ("0123456789abcdef"))
            return std::nullopt;
        return (std::uint64_t) text.getHexValue64();
    }
} // namespace

void writeBlobWithTake (juce::XmlElement& root, const engine::SavedTake& take, juce::MemoryBlock& destData)
{
    // Appended to the caller's tree only for as long as the text is made, and removed again below.
    auto* element = root.createNewChildElement (takeTag);
    element->setAttribute ("v", takeFormatVersion);
    element->setAttribute ("sr", take.sampleRate);
    element->setAttribute ("channels", take.channels);
    // 64-bit positions go in as text: setAttribute takes numbers only as int or double, and a
    // double is no longer exact past 2^53.
    element->setAttribute ("startTL", juce::String ((juce::int64) take.startTL));
    element->setAttribute ("length", juce::String ((juce::int64) take.length));

    // Every data attribute holds a stand-in of its own, replaced by its bytes' Base64 as the blob
    // is written: the texts are never made apart from the blob.
    std::vector<Splice> splices;
    const auto standInFor = [&] (const void* bytes, std::size_t size)
    {
        // Numbered by the splices made so far: the levels get QVN_DATA_0, the first phrase
        // QVN_DATA_1, so the list follows the order of the text.
        splices.push_back (
            { "QVN_DATA_" + juce::String ((int) splices.size()), nullptr, Splice::Bytes { bytes, size } });
        return splices.back().standIn;
    };

    element->setAttribute (payloadLevels, standInFor (take.levels.data(), take.levels.size()));

    for (const auto& p : take.phrases)
    {
        auto* phrase = element->createNewChildElement ("PHRASE");
        phrase->setAttribute ("onset", juce::String ((juce::int64) p.onset));
        phrase->setAttribute ("end", juce::String ((juce::int64) p.end));
        phrase->setAttribute ("peak", p.peakLevel);
        phrase->setAttribute ("from", juce::String ((juce::int64) p.excerptFrom));
        phrase->setAttribute ("length", p.excerpt.length);
        phrase->setAttribute ("headroom", p.excerpt.headroom);
        phrase->setAttribute ("sum", hex (p.excerpt.checksum));
        phrase->setAttribute ("on", p.on ? 1 : 0);
        const auto& bytes = p.excerpt.bytes;
        // A phrase without bytes still gets a splice, of size zero, so that its attribute is
        // written like the others.
        phrase->setAttribute (payloadData,
                              bytes != nullptr ? standInFor (bytes->data(), bytes->size()) : standInFor (nullptr, 0));
    }

    // The text must be made before the element is removed. TAKE was appended last, so the last
    // "<TAKE " is its tag, and the position passed on lies after all the parameters' text.
    const auto text = root.toString (juce::XmlElement::TextFormat().singleLine());
    root.removeChildElement (element, true);
    writeBlobSplicing (text, text.lastIndexOf ("<" + juce::String (takeTag) + " "), splices, destData);
}

TakeRead readTake (const juce::XmlElement& element, const StateXml& state)
{
    const auto refuse = [] (const juce::String& why) { return TakeRead { std::nullopt, why }; };
    // Checked first, so that a later format is reported as such and not as damage when its other
    // attributes differ.
    const auto version = wholeNumber (element, "v");
    if (! version.has_value() || *version < 1)
        return refuse ("it has no format version");
    if (*version > takeFormatVersion)
        return refuse ("it was saved by a later version of Quorvane");

    const auto rate = realNumber (element, "sr");
    const auto channels = wholeNumber (element, "channels");
    const auto startTL = wholeNumber (element, "startTL");
    const auto length = wholeNumber (element, "length");
    if (! rate || ! channels || ! startTL || ! length || *channels < 1 || *channels > 8)
        return refuse ("its rate, channels, place or length is missing or unreadable");

    engine::SavedTake take;
    take.sampleRate = *rate;
    take.channels = (int) *channels;
    take.startTL = *startTL;
    take.length = *length;

    // Counted before anything is read: a hostile take with a million phrases costs nothing.
    int count = 0;
    for (auto* phrase = element.getChildByName ("PHRASE"); phrase != nullptr;
         phrase = phrase->getNextElementWithTagName ("PHRASE"))
        if (++count > engine::maxTakePhrases)
            return refuse ("it has more than " + juce::String (engine::maxTakePhrases) + " phrases");

    // Without this attribute the levels stay empty and reading goes on; takeProblem judges the
    // result.
    if (element.hasAttribute (payloadLevels))
    {
        const auto levels = state.payload (element, payloadLevels);
        const auto size = base64VariantSize (levels, 0);
        if (! size.has_value())
            return refuse ("its level overview is damaged");
        take.levels.resize (*size);
        decodeBase64Variant (levels, take.levels.data(), *size);
    }

    for (const auto* child : element.getChildWithTagNameIterator ("PHRASE"))
    {
        // Counts the phrases already accepted, plus one: with two stored, a fault is reported for
        // "phrase 3".
        const auto which = "phrase " + juce::String ((int) take.phrases.size() + 1) + " ";
        const auto onset = wholeNumber (*child, "onset"), end = wholeNumber (*child, "end");
        const auto from = wholeNumber (*child, "from"), frames = wholeNumber (*child, "length");
        const auto headroom = wholeNumber (*child, "headroom");
        const auto peak = realNumber (*child, "peak");
        const auto sum = fromHex (child->getStringAttribute ("sum"));
        if (! onset || ! end || ! from || ! frames || ! headroom || ! peak || ! sum)
            return refuse (which + "is missing a value or holds an unreadable one");
        // The upper bound is 2^30 = 1073741824 frames, which fits an int, so the casts of the
        // length below lose nothing.
        if (*frames < 1 || *frames > (std::int64_t) 1 << 30)
            return refuse (which + "has an excerpt of the wrong length");

        // Decoded straight from the blob into the mapping the take keeps, once its size is known
        // to fit the excerpt.
        const auto data = state.payload (*child, payloadData);
        const auto size = base64VariantSize (data, 1);
        if (! size.has_value() || *size > engine::EncodedExcerpt::mostBytes ((int) *channels, (int) *frames))
            return refuse (which + "has a damaged excerpt");
        auto bytes = std::make_shared<engine::MappedBytes> (*size);
        decodeBase64Variant (data, bytes->data(), *size);

        engine::SavedPhrase phrase;
        phrase.onset = *onset;
        phrase.end = *end;
        phrase.peakLevel = (float) *peak;
        phrase.excerptFrom = *from;
        // The one value with a default: a phrase without "on" counts as switched on, where any
        // other missing value refuses the take.
        phrase.on = child->getIntAttribute ("on", 1) != 0;
        phrase.excerpt.bytes = std::move (bytes);
        // Not stored per phrase: every excerpt has the take's channel count, already held to 1 to
        // 8.
        phrase.excerpt.channels = take.channels;
        phrase.excerpt.length = (int) *frames;
        phrase.excerpt.headroom = (int) *headroom;
        phrase.excerpt.checksum = *sum;
        take.phrases.push_back (std::move (phrase));
    }

    // Runs last because it needs the whole take. Its text becomes the reason for refusal, and an
    // empty one means the take is accepted.
    if (auto problem = engine::takeProblem (take); problem.isNotEmpty())
        return refuse (problem);
    return { std::move (take), {} };
}
} // namespace qvn::state
