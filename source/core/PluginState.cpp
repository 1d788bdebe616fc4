/*
 * Packs an XML state tree into a binary blob and reads it back, with captured audio carried inside
 * as Base64 text. Writing goes from samples to interleaved bytes to Base64 to an attribute of a
 * capture element, and the finished text is framed by a magic number, a length and a closing zero.
 * Reading checks that frame first, then parses the text, either whole or with the large payload
 * values left out so they can be fetched separately. Payloads are checked in full before a decoder
 * writes any byte. Parameters take a separate path, where values are dropped, filled in or put in
 * order against the shared parameter table.
 */
#include "PluginState.h"

#include "Parameters.h"
#include "SafeXml.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace qvn::state
{
// Four bytes of magic, then four bytes of text length, both little-endian. The closing zero after
// the text is counted in neither this size nor the stored length.
static constexpr size_t headerSize = 8;

namespace
{
    // JUCE's Base64 variant: six bits a character from this alphabet.
    constexpr std::string_view base64Alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    // Real values run from 0 to 63 and '.' is 0, so a zero entry could not mark a foreign
    // character; 0xff lies outside the range.
    constexpr std::uint8_t notInAlphabet = 0xff;

    // Inverts the alphabet at compile time: '.' gives 0, 'A' gives 1, '+' gives 63. Entries are
    // indexed through an unsigned byte because char may be signed, and a negative index would read
    // outside the table.
    constexpr std::array<std::uint8_t, 256> base64Values()
    {
        std::array<std::uint8_t, 256> values {};
        for (auto& v : values)
            v = notInAlphabet;
        for (size_t i = 0; i < base64Alphabet.size(); ++i)
            values[(std::uint8_t) base64Alphabet[i]] = (std::uint8_t) i;
        return values;
    }
    constexpr auto base64Value = base64Values();
} // namespace

void writeBlob (const juce::XmlElement& xml, juce::MemoryBlock& destData)
{
    destData.reset();
    {
        // The inner scope matters: the stream allocates ahead, and its destructor trims destData
        // to the bytes written. Reading the size before that would give a wrong text length.
        juce::MemoryOutputStream out (destData, false);
        out.writeInt ((int) blobMagic);
        // Holds the place of the text length, which is known only once the XML has been written.
        out.writeInt (0);
        xml.writeTo (out, juce::XmlElement::TextFormat().singleLine());
        out.writeByte (0);
    }

    const auto textLength = (juce::uint32) (destData.getSize() - headerSize - 1);
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian (textLength);
    // Overwrites bytes 4 to 7, the length field. A blob of 109 bytes stores 100 there: 109 less
    // the 8 header bytes and the closing zero.
    destData.copyFrom (&littleEndian, (int) sizeof (juce::uint32), sizeof (juce::uint32));
}

// Must agree to the byte with what writeBase64 produces, since writeBlobSplicing sizes its block
// from it and the writer checks no bounds. For 4 bytes: one digit, one dot and (32 + 5) / 6 = 6
// characters, 8 in all.
size_t base64Length (size_t numBytes) noexcept
{
    return (size_t) juce::String ((juce::uint64) numBytes).length() + 1 + (numBytes * 8 + 5) / 6;
}

// The caller provides at least base64Length (numBytes) characters at out. Returns the position
// after the last character and writes no terminator, so calls can be chained.
char* writeBase64 (const void* bytes, size_t numBytes, char* out) noexcept
{
    // JUCE's variant: the byte count and a dot, then six bits at a time taken from the lowest bit
    // of the first byte up, each as a character of its own alphabet.
    const auto* alphabet = base64Alphabet.data();
    const auto count = juce::String ((juce::uint64) numBytes);
    std::memcpy (out, count.toRawUTF8(), count.getNumBytesAsUTF8());
    out += count.getNumBytesAsUTF8();
    *out++ = '.';

    const auto* in = static_cast<const juce::uint8*> (bytes);
    size_t i = 0;
    for (; i + 3 <= numBytes; i += 3)
    {
        // Bytes 1, 2, 3 give v = 0x030201, whose six-bit groups from the bottom are 1, 8, 48 and
        // 0, so the whole output is "3.AHv.".
        const auto v = (juce::uint32) in[i] | ((juce::uint32) in[i + 1] << 8) | ((juce::uint32) in[i + 2] << 16);
        *out++ = alphabet[v & 63];
        *out++ = alphabet[(v >> 6) & 63];
        *out++ = alphabet[(v >> 12) & 63];
        *out++ = alphabet[(v >> 18) & 63];
    }
    // One byte left over needs two characters and two bytes need three. No padding follows,
    // because the count in front already tells the reader where the data ends.
    if (const auto left = numBytes - i; left > 0)
    {
        auto v = (juce::uint32) in[i];
        if (left == 2)
            v |= (juce::uint32) in[i + 1] << 8;
        *out++ = alphabet[v & 63];
        *out++ = alphabet[(v >> 6) & 63];
        if (left == 2)
            *out++ = alphabet[(v >> 12) & 63];
    }
    return out;
}

// Replaces each marker, found as a complete quoted attribute value, with its splice's content. The
// splices must be listed in the order their markers occur in the text, as each search starts after
// the previous match.
void writeBlobSplicing (const juce::String& text, int from, const std::vector<Splice>& splices,
                        juce::MemoryBlock& destData)
{
    // The pieces first, then one block of the blob's exact size: a blob of many megabytes grown by
    // a stream is copied over and over.
    struct Piece
    {
        const char* text = nullptr;  // as it stands, or
        const void* bytes = nullptr; // encoded as it is written: `byteCount` of them
        size_t byteCount = 0, size = 0;
    };
    // Keeps the cut strings alive, because the pieces hold bare pointers into their text until the
    // final copy.
    std::vector<juce::String> between;
    between.reserve (splices.size() + 1);
    std::vector<Piece> pieces;
    pieces.reserve (2 * splices.size() + 1);
    const auto addText = [&pieces] (const juce::String& t) {
        pieces.push_back ({ t.toRawUTF8(), nullptr, 0, t.getNumBytesAsUTF8() });
    };
    int done = 0;
    for (const auto& splice : splices)
    {
        // The match starts at the equals sign, so adding 2 lands just inside the opening quote. In
        // <C d="M"/> with marker M the match is at 4 and the cut at 6; the next piece resumes at
        // 7, with the closing quote.
        const auto at = text.indexOf (from, "=\"" + splice.standIn + "\"") + 2;
        jassert (at >= 2);
        between.push_back (text.substring (done, at));
        addText (between.back());
        if (splice.bytes.has_value())
            pieces.push_back ({ nullptr, splice.bytes->data, splice.bytes->size, base64Length (splice.bytes->size) });
        else if (splice.text != nullptr)
            addText (*splice.text);
        done = from = at + splice.standIn.length();
    }
    between.push_back (text.substring (done));
    addText (between.back());

    size_t textLength = 0;
    for (const auto& piece : pieces)
        textLength += piece.size;
    // Positions in the text count characters, but piece sizes count UTF-8 bytes, so this total is
    // right for non-ASCII text too.
    destData.setSize (headerSize + textLength + 1, false);
    auto* out = static_cast<char*> (destData.getData());
    const auto header = std::array<juce::uint32, 2> { juce::ByteOrder::swapIfBigEndian ((juce::uint32) blobMagic),
                                                      juce::ByteOrder::swapIfBigEndian ((juce::uint32) textLength) };
    std::memcpy (out, header.data(), headerSize);
    out += headerSize;
    for (const auto& piece : pieces)
    {
        if (piece.text == nullptr)
        {
            out = writeBase64 (piece.bytes, piece.byteCount, out);
            continue;
        }
        std::memcpy (out, piece.text, piece.size);
        out += piece.size;
    }
    *out = 0;
}

// Adds a capture element to root only while the text is made, then deletes it, so root ends with
// the children it came with.
void writeBlobWithCapture (juce::XmlElement& root, int channels, int length, double sampleRate, std::int64_t startTL,
                           const juce::String& data, juce::MemoryBlock& destData)
{
    // The element is written with a stand-in for its data, which is spliced in afterwards: Base64
    // (JUCE's alphabet: letters, digits, '+' and '.') is written by the XML writer as it stands.
    static const juce::String standIn ("QVN_CAPTURE_DATA");
    appendEncodedCapture (root, channels, length, sampleRate, startTL, standIn);
    const auto text = root.toString (juce::XmlElement::TextFormat().singleLine());
    root.removeChildElement (root.getChildElement (root.getNumChildElements() - 1), true);
    // The capture was appended last, so searching from the last such tag keeps an equal value
    // earlier in the text from being mistaken for the marker.
    writeBlobSplicing (text, text.lastIndexOf ("<" + juce::String (captureTag) + " "),
                       { { standIn, &data, std::nullopt } }, destData);
}

namespace
{
    // The XML text of a blob, or nothing when the blob is short, has the wrong magic or declares none.
    std::optional<std::string_view> blobText (const void* data, int sizeInBytes)
    {
        // The signed comparison also turns away negative sizes. At least 9 bytes are needed, since
        // a header alone has no text.
        if (data == nullptr || sizeInBytes <= (int) headerSize)
            return std::nullopt;

        const auto* bytes = static_cast<const char*> (data);
        if (juce::ByteOrder::littleEndianInt (bytes) != blobMagic)
            return std::nullopt;

        // The declared length is unsigned; a declared length past the end is read up to the end.
        const auto declaredLength = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
        if (declaredLength == 0)
            return std::nullopt;

        const auto available = (size_t) sizeInBytes - headerSize;
        // The view points into the caller's data, which must outlive it. With 20 bytes given and
        // 100 declared, 12 are available and 12 are returned.
        return std::string_view (bytes + headerSize, std::min (declaredLength, available));
    }
} // namespace

// Parses everything, payloads included; a blob whose header is refused gives a null pointer.
std::unique_ptr<juce::XmlElement> readBlob (const void* data, int sizeInBytes)
{
    const auto text = blobText (data, sizeInBytes);
    return text.has_value() ? qvn::parseUtf8Xml (text->data(), text->size()) : nullptr;
}

std::optional<StateXml> StateXml::read (const void* data, int sizeInBytes)
{
    const auto text = blobText (data, sizeInBytes);
    if (! text.has_value())
        return std::nullopt;
    StateXml state;
    // The long Base64 values are kept out of the XML tree and are reached through payload instead.
    state.parsed = qvn::parseUtf8XmlLeavingOut (text->data(), text->size(),
                                                [] (std::string_view name)
                                                { return name == payloadData || name == payloadLevels; });
    if (state.parsed.xml == nullptr)
        return std::nullopt;
    return state;
}

std::string_view StateXml::payload (const juce::XmlElement& element, const char* name) const
{
    // Only these two names are left out by read, so only they can be asked for here. The check
    // runs in debug builds only.
    jassert (std::string_view (name) == payloadData || std::string_view (name) == payloadLevels);
    return qvn::valueLeftOut (parsed, element, name);
}

juce::String encodeCaptureData (const juce::AudioBuffer<float>& samples, int length)
{
    const int channels = samples.getNumChannels();
    // A negative length encodes no frames, and one beyond the buffer stops at its end.
    const int n = juce::jlimit (0, samples.getNumSamples(), length);

    // Frame-interleaved little-endian floats. A buffer flagged silent may hold stale memory, so
    // its frames stay the block's zeros.
    juce::MemoryBlock data ((size_t) n * (size_t) channels * sizeof (float), true);
    auto* out = static_cast<char*> (data.getData());
    const auto* const* source = samples.getArrayOfReadPointers();
    const int framesToWrite = samples.hasBeenCleared() ? 0 : n;
    // Frame by frame, channel by channel: stereo is stored as left 0, right 0, left 1, right 1.
    // readCapture walks the bytes in the same order, so the two loops must change together.
    for (int i = 0; i < framesToWrite; ++i)
        for (int ch = 0; ch < channels; ++ch)
        {
            juce::uint32 bits;
            std::memcpy (&bits, source[ch] + i, sizeof bits);
            bits = juce::ByteOrder::swapIfBigEndian (bits);
            std::memcpy (out, &bits, sizeof bits);
            out += sizeof bits;
        }
    return data.toBase64Encoding();
}

// Does not compare data with the extent given; readCapture refuses the element if data holds fewer
// than channels x length x 4 bytes.
void appendEncodedCapture (juce::XmlElement& root, int channels, int length, double sampleRate, std::int64_t startTL,
                           const juce::String& data)
{
    auto* capture = root.createNewChildElement (captureTag);
    capture->setAttribute ("channels", channels);
    capture->setAttribute ("length", length);
    capture->setAttribute ("sr", sampleRate);
    // Stored as text to keep all 64 bits. A 32-bit sample position would run out after about 12.4
    // hours at 48 kHz.
    capture->setAttribute ("startTL", juce::String ((juce::int64) startTL));
    capture->setAttribute (payloadData, data);
}

void appendCapture (juce::XmlElement& root, const juce::AudioBuffer<float>& samples, int length, double sampleRate,
                    std::int64_t startTL)
{
    // Clamped here too, so the length attribute matches the frames encoded: 1000 asked of a
    // 600-sample buffer is recorded as 600.
    const int n = juce::jlimit (0, samples.getNumSamples(), length);
    appendEncodedCapture (root, samples.getNumChannels(), n, sampleRate, startTL, encodeCaptureData (samples, n));
}

void leaveOutUnsaved (juce::XmlElement& root, params::SavedIn where)
{
    for (auto* child = root.getFirstChildElement(); child != nullptr;)
    {
        // Fetched before the child may be deleted, since a deleted element can no longer lead to
        // its sibling.
        auto* next = child->getNextElement();
        // An index of numParameters or more means no table entry, so such a child is kept; the
        // bound is tested before the table is read.
        const auto index = params::indexOf (child->getStringAttribute ("id").toRawUTF8());
        if (child->hasTagName (params::parameterTag) && index < params::numParameters
            && ! params::isSaved (params::table[index], (float) child->getDoubleAttribute ("value"), where))
            root.removeChildElement (child, true);
        child = next;
    }
}

// Adds a default entry for each parameter that is not always saved and is absent from the tree. An
// entry already there keeps its value.
void addUnsavedDefaults (juce::ValueTree& tree)
{
    for (const auto& definition : params::table)
        if (definition.saving != params::Saving::always
            && ! tree.getChildWithProperty ("id", juce::String (definition.id)).isValid())
        {
            juce::ValueTree parameter (params::parameterTag);
            parameter.setProperty ("id", definition.id, nullptr);
            parameter.setProperty ("value", definition.defaultValue, nullptr);
            tree.appendChild (parameter, nullptr);
        }
}

juce::ValueTree parametersOf (const juce::XmlElement& root)
{
    // In the order the root holds them, as a save wrote them: the same state saves the same bytes.
    std::array<bool, params::numParameters> seen {};
    juce::ValueTree tree (params::treeType);
    for (const auto* child : root.getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase (params::parameterTag))
            continue;
        const auto index = params::indexOf (child->getStringAttribute ("id").toRawUTF8());
        // Entries without a place in the table are skipped, and when an id occurs twice the first
        // one wins.
        if (index >= params::numParameters || seen[index])
            continue;
        seen[index] = true;

        juce::ValueTree parameter (params::parameterTag);
        parameter.setProperty ("id", params::table[index].id, nullptr);
        if (child->hasAttribute ("value"))
            parameter.setProperty ("value", child->getStringAttribute ("value"), nullptr);
        tree.appendChild (parameter, nullptr);
    }
    // Runs last because the values above are copied as unparsed text, or not at all when the
    // attribute is absent.
    params::makeValuesLegal (tree);
    return tree;
}

// Checks the whole text without decoding it and returns the declared byte count.
// decodeBase64Variant relies on this, as it makes no checks of its own.
std::optional<std::size_t> base64VariantSize (std::string_view text, std::uint64_t minimumBytes)
{
    const auto dot = text.find ('.');
    // The first dot ends the count, though dots may also occur as data after it. At most 12 digits
    // keeps the sum below far from overflowing 64 bits.
    if (dot == std::string_view::npos || dot < 1 || dot > 12)
        return std::nullopt;

    std::uint64_t declaredBytes = 0;
    for (const char c : text.substr (0, dot))
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        declaredBytes = declaredBytes * 10 + (std::uint64_t) (c - '0');
    }
    if (declaredBytes > (std::uint64_t) std::numeric_limits<int>::max()) // more than JUCE's own decoder reads
        return std::nullopt;

    const auto characters = text.substr (dot + 1);
    // There must be enough bits for the declared bytes: 4 bytes are 32 bits, so 5 characters (30
    // bits) fail and 6 pass. Surplus characters are accepted.
    if (declaredBytes < minimumBytes || (std::uint64_t) characters.size() * 6 < declaredBytes * 8)
        return std::nullopt;
    for (const char c : characters)
        if (base64Value[(std::uint8_t) c] == notInAlphabet)
            return std::nullopt;
    return (std::size_t) declaredBytes;
}

// Expects text that base64VariantSize has accepted, and room for size bytes at out. A character
// outside the alphabet would carry 0xff into the neighbouring bits.
void decodeBase64Variant (std::string_view text, void* out, std::size_t size) noexcept
{
    // Six bits a character, from the lowest bit of the first byte up, as writeBase64 writes them;
    // the bits of any character past the last byte are dropped.
    const auto characters = text.substr (text.find ('.') + 1);
    auto* bytes = static_cast<std::uint8_t*> (out);
    std::uint32_t bits = 0;
    int held = 0;
    std::size_t written = 0;
    for (size_t i = 0; i < characters.size() && written < size; ++i)
    {
        bits |= (std::uint32_t) base64Value[(std::uint8_t) characters[i]] << held;
        held += 6;
        // Fewer than 8 bits stay held between characters. For "AHv." the held count goes 6, 12
        // (byte 1 out, 4 left), 10 (byte 2 out, 2 left), 8 (byte 3 out).
        for (; held >= 8 && written < size; held -= 8, bits >>= 8)
            bytes[written++] = (std::uint8_t) (bits & 0xffu);
    }
}

std::optional<juce::MemoryBlock> decodeBase64Variant (std::string_view text, std::uint64_t minimumBytes)
{
    const auto size = base64VariantSize (text, minimumBytes);
    if (! size.has_value())
        return std::nullopt;
    juce::MemoryBlock decoded (*size);
    decodeBase64Variant (text, decoded.getData(), *size);
    return decoded;
}

std::optional<SavedCapture> readCapture (const juce::XmlElement& element, const StateXml& state)
{
    const int channels = element.getIntAttribute ("channels");
    const int length = element.getIntAttribute ("length");
    if (channels <= 0 || length <= 0)
        return std::nullopt;

    // In 64 bits: channels x length x 4 overflows 32 bits for hostile values.
    const auto neededBytes = (std::uint64_t) channels * (std::uint64_t) length * sizeof (float);
    const auto data = decodeBase64Variant (state.payload (element, payloadData), neededBytes);
    if (! data.has_value())
        return std::nullopt;

    SavedCapture capture;
    // Allocated only after the payload is known to hold that many bytes, so a large length with
    // little data costs no memory and the loop below cannot read past the end.
    capture.samples.setSize (channels, length);
    auto* const* destination = capture.samples.getArrayOfWritePointers();
    const auto* in = static_cast<const char*> (data->getData());
    for (int i = 0; i < length; ++i)
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto bits = juce::ByteOrder::littleEndianInt (in);
            float sample;
            std::memcpy (&sample, &bits, sizeof bits);
            // No input plays louder than +30 dBFS, and a NaN would make every swell NaN.
            if (! (std::abs (sample) <= maxCaptureMagnitude))
                return std::nullopt;
            destination[ch][i] = sample;
            in += sizeof bits;
        }

    const double sampleRate = element.getDoubleAttribute ("sr", 0.0);
    // A missing, non-finite or non-positive rate becomes 0 rather than failing the capture.
    capture.sampleRate = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 0.0;
    capture.startTL = element.getStringAttribute ("startTL", "0").getLargeIntValue();
    return capture;
}
} // namespace qvn::state
