#include "PluginState.h"

#include "Parameters.h"
#include "SafeXml.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace qvn::state
{
// Four bytes of magic and four of text length; the XML starts right after them.
static constexpr size_t headerSize = 8;

// The text's length is unknown until the XML has been written, so a zero holds its place and is
// overwritten afterwards.
void writeBlob (const juce::XmlElement& xml, juce::MemoryBlock& destData)
{
    destData.reset();
    {
        // The inner scope matters: the stream grows the block beyond what is written and trims it
        // to the written size only when destroyed, and the length below is taken from that size.
        juce::MemoryOutputStream out (destData, false);
        out.writeInt ((int) blobMagic);
        out.writeInt (0);
        xml.writeTo (out, juce::XmlElement::TextFormat().singleLine());
        out.writeByte (0);
    }

    // Neither the header nor the terminating zero counts: a block of 109 bytes declares 100 bytes
    // of text.
    const auto textLength = (juce::uint32) (destData.getSize() - headerSize - 1);
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian (textLength);
    destData.copyFrom (&littleEndian, (int) sizeof (juce::uint32), sizeof (juce::uint32));
}

// Digits of the count, the dot, then the bits divided by six and rounded up: 4 bytes give 1 + 1 +
// (32 + 5) / 6 = 8 characters. writeBlobSplicing sizes its block from this, so it must match what
// writeBase64 writes exactly.
size_t base64Length (size_t numBytes) noexcept
{
    return (size_t) juce::String ((juce::uint64) numBytes).length() + 1 + (numBytes * 8 + 5) / 6;
}

// The caller provides room for base64Length (numBytes) characters; no terminating zero is added.
// The bytes 1, 0, 0 become "3.A...": the lowest six bits hold 1, which is 'A', and the other three
// groups are 0, which is '.'.
char* writeBase64 (const void* bytes, size_t numBytes, char* out) noexcept
{
    // JUCE's variant: the byte count and a dot, then six bits at a time taken from the lowest bit
    // of the first byte up, each as a character of its own alphabet.
    static constexpr char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto count = juce::String ((juce::uint64) numBytes);
    std::memcpy (out, count.toRawUTF8(), count.getNumBytesAsUTF8());
    out += count.getNumBytesAsUTF8();
    *out++ = '.';

    const auto* in = static_cast<const juce::uint8*> (bytes);
    size_t i = 0;
    // Three bytes are 24 bits, exactly four characters, so whole groups need no state carried from
    // one to the next.
    for (; i + 3 <= numBytes; i += 3)
    {
        const auto v = (juce::uint32) in[i] | ((juce::uint32) in[i + 1] << 8) | ((juce::uint32) in[i + 2] << 16);
        *out++ = alphabet[v & 63];
        *out++ = alphabet[(v >> 6) & 63];
        *out++ = alphabet[(v >> 12) & 63];
        *out++ = alphabet[(v >> 18) & 63];
    }
    // One byte left over takes two characters and two take three, the unused high bits being zero.
    // This is the rounding up in base64Length; the variant has no padding characters.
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

void writeBlobSplicing (const juce::String& text, int from, const std::vector<Splice>& splices,
                        juce::MemoryBlock& destData)
{
    // The pieces first, then one block of the blob's exact size: a blob of many megabytes grown by
    // a stream is copied over and over.
    struct Piece
    {
        const char* text = nullptr;               // as it stands, or
        const juce::MemoryBlock* bytes = nullptr; // encoded as it is written
        // Bytes the piece takes up in the blob; for `bytes` that is the encoded size, not the size
        // of the block.
        size_t size = 0;
    };
    // The pieces point into these strings without owning them, so they have to live until the
    // copying below is done.
    std::vector<juce::String> between;
    between.reserve (splices.size() + 1);
    std::vector<Piece> pieces;
    // Each splice adds at most two pieces, the text before it and its data, and the tail adds one.
    pieces.reserve (2 * splices.size() + 1);
    const auto addText = [&pieces] (const juce::String& t) {
        pieces.push_back ({ t.toRawUTF8(), nullptr, t.getNumBytesAsUTF8() });
    };
    int done = 0;
    for (const auto& splice : splices)
    {
        const auto at = text.indexOf (from, "=\"" + splice.standIn + "\"") + 2;
        jassert (at >= 2);
        between.push_back (text.substring (done, at));
        addText (between.back());
        if (splice.bytes != nullptr)
            pieces.push_back ({ nullptr, splice.bytes, base64Length (splice.bytes->getSize()) });
        else if (splice.text != nullptr)
            addText (*splice.text);
        // Both continue at the closing quote, which thus opens the next stretch of text. A splice
        // with neither bytes nor text leaves an empty attribute value.
        done = from = at + splice.standIn.length();
    }
    between.push_back (text.substring (done));
    addText (between.back());

    size_t textLength = 0;
    for (const auto& piece : pieces)
        textLength += piece.size;
    // The new block is not zeroed, so the header, the pieces and the final zero must together fill
    // every byte of it.
    destData.setSize (headerSize + textLength + 1, false);
    auto* out = static_cast<char*> (destData.getData());
    const auto header = std::array<juce::uint32, 2> { juce::ByteOrder::swapIfBigEndian ((juce::uint32) blobMagic),
                                                      juce::ByteOrder::swapIfBigEndian ((juce::uint32) textLength) };
    std::memcpy (out, header.data(), headerSize);
    out += headerSize;
    for (const auto& piece : pieces)
    {
        if (piece.bytes != nullptr)
        {
            out = writeBase64 (piece.bytes->getData(), piece.bytes->getSize(), out);
            continue;
        }
        std::memcpy (out, piece.text, piece.size);
        out += piece.size;
    }
    *out = 0;
}

// `root` is changed only for the duration of the call: the capture element is appended, turned to
// text with the rest and removed again.
void writeBlobWithCapture (juce::XmlElement& root, int channels, int length, double sampleRate, std::int64_t startTL,
                           const juce::String& data, juce::MemoryBlock& destData)
{
    // The element is written with a stand-in for its data, which is spliced in afterwards: Base64
    // (JUCE's alphabet: letters, digits, '+' and '.') is written by the XML writer as it stands.
    static const juce::String standIn ("QVN_CAPTURE_DATA");
    appendEncodedCapture (root, channels, length, sampleRate, startTL, standIn);
    const auto text = root.toString (juce::XmlElement::TextFormat().singleLine());
    root.removeChildElement (root.getChildElement (root.getNumChildElements() - 1), true);
    writeBlobSplicing (text, text.lastIndexOf ("<" + juce::String (captureTag) + " "), { { standIn, &data, nullptr } },
                       destData);
}

std::unique_ptr<juce::XmlElement> readBlob (const void* data, int sizeInBytes)
{
    // A blob of only the header has no text to parse, hence "less than or equal".
    if (data == nullptr || sizeInBytes <= (int) headerSize)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != blobMagic)
        return nullptr;

    // The declared length is unsigned; a declared length past the end is read up to the end.
    const auto declaredLength = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (declaredLength == 0)
        return nullptr;

    // Cannot wrap below zero, because sizes up to the header's were turned away above. A blob of
    // 108 bytes that declares 500 has its 100 available bytes parsed.
    const auto available = (size_t) sizeInBytes - headerSize;
    return qvn::parseUtf8Xml (bytes + headerSize, std::min (declaredLength, available));
}

juce::String encodeCaptureData (const juce::AudioBuffer<float>& samples, int length)
{
    const int channels = samples.getNumChannels();
    // A length beyond the buffer is cut to what it holds and a negative one becomes 0, so the
    // loops never read past a channel.
    const int n = juce::jlimit (0, samples.getNumSamples(), length);

    // Frame-interleaved little-endian floats. A buffer flagged silent may hold stale memory, so
    // its frames stay the block's zeros.
    juce::MemoryBlock data ((size_t) n * (size_t) channels * sizeof (float), true);
    auto* out = static_cast<char*> (data.getData());
    const auto* const* source = samples.getArrayOfReadPointers();
    const int framesToWrite = samples.hasBeenCleared() ? 0 : n;
    // Frames outside, channels inside: two channels are stored as left 0, right 0, left 1, right
    // 1. readCapture walks its loops in the same order. Three stereo frames take 3 x 2 x 4 = 24
    // bytes.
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

void appendEncodedCapture (juce::XmlElement& root, int channels, int length, double sampleRate, std::int64_t startTL,
                           const juce::String& data)
{
    auto* capture = root.createNewChildElement (captureTag);
    capture->setAttribute ("channels", channels);
    capture->setAttribute ("length", length);
    capture->setAttribute ("sr", sampleRate);
    // Stored as text because a 64-bit position may not fit an int attribute and would lose
    // exactness as a double.
    capture->setAttribute ("startTL", juce::String ((juce::int64) startTL));
    capture->setAttribute ("data", data);
}

void appendCapture (juce::XmlElement& root, const juce::AudioBuffer<float>& samples, int length, double sampleRate,
                    std::int64_t startTL)
{
    // Clamped here as well so the "length" attribute states what was encoded; readCapture refuses
    // an element whose data is shorter than its length claims.
    const int n = juce::jlimit (0, samples.getNumSamples(), length);
    appendEncodedCapture (root, samples.getNumChannels(), n, sampleRate, startTL, encodeCaptureData (samples, n));
}

void leaveOutUnsaved (juce::XmlElement& root, params::SavedIn where)
{
    for (auto* child = root.getFirstChildElement(); child != nullptr;)
    {
        // Fetched before the removal, which deletes the child and its link to the next one.
        auto* next = child->getNextElement();
        // An index outside the table means an unknown id. The range check below comes before the
        // table is read, and such a child is left in place.
        const auto index = params::indexOf (child->getStringAttribute ("id").toRawUTF8());
        if (child->hasTagName (params::parameterTag) && index < params::numParameters
            && ! params::isSaved (params::table[index], (float) child->getDoubleAttribute ("value"), where))
            root.removeChildElement (child, true);
        child = next;
    }
}

void addUnsavedDefaults (juce::ValueTree& tree)
{
    // Parameters that are always saved are skipped: one missing from the tree stays missing here.
    // A value the tree already holds is not touched.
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

// Builds a fresh tree instead of cleaning the given one, so only what is copied explicitly gets
// through. A parameter the root does not name is absent from the result.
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
        // The first child with an id wins: of two "gapMs" entries with 20 and then 50, 20 is kept.
        // The `seen` array makes this test without searching the tree again.
        if (index >= params::numParameters || seen[index])
            continue;
        seen[index] = true;

        juce::ValueTree parameter (params::parameterTag);
        // The id is taken from the table, not from the input.
        parameter.setProperty ("id", params::table[index].id, nullptr);
        if (child->hasAttribute ("value"))
            parameter.setProperty ("value", child->getStringAttribute ("value"), nullptr);
        tree.appendChild (parameter, nullptr);
    }
    params::makeValuesLegal (tree);
    return tree;
}

std::optional<juce::MemoryBlock> decodeBase64Variant (const juce::String& text, std::uint64_t minimumBytes)
{
    const int dot = text.indexOfChar ('.');
    // Needs at least one digit before the dot and takes at most twelve, so the count fits easily
    // in 64 bits and the multiplication by 8 below cannot overflow.
    if (dot < 1 || dot > 12)
        return std::nullopt;

    const auto count = text.substring (0, dot);
    if (! count.containsOnly ("0123456789"))
        return std::nullopt;

    const auto declaredBytes = (std::uint64_t) count.getLargeIntValue();
    const auto characters = (std::uint64_t) (text.length() - dot - 1);
    // Compares bits with bits: 4 declared bytes need 32, so 6 characters (36 bits) pass and 5 (30
    // bits) do not.
    if (declaredBytes < minimumBytes || characters * 6 < declaredBytes * 8)
        return std::nullopt;

    static constexpr const char* alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    for (auto p = text.getCharPointer() + dot + 1; ! p.isEmpty(); ++p)
        if (std::strchr (alphabet, (int) *p) == nullptr)
            return std::nullopt;

    juce::MemoryBlock decoded;
    if (! decoded.fromBase64Encoding (text) || decoded.getSize() != declaredBytes)
        return std::nullopt;

    return decoded;
}

// All or nothing for the audio: a single sample out of range or NaN drops the whole capture. The
// rate and position are treated more leniently, falling back to 0 without refusing it.
std::optional<SavedCapture> readCapture (const juce::XmlElement& element)
{
    const int channels = element.getIntAttribute ("channels");
    const int length = element.getIntAttribute ("length");
    if (channels <= 0 || length <= 0)
        return std::nullopt;

    // In 64 bits: channels x length x 4 overflows 32 bits for hostile values.
    const auto neededBytes = (std::uint64_t) channels * (std::uint64_t) length * sizeof (float);
    const auto data = decodeBase64Variant (element.getStringAttribute ("data"), neededBytes);
    if (! data.has_value())
        return std::nullopt;

    SavedCapture capture;
    // Sized only after the data has proved to hold this many samples, so the channel and length
    // attributes alone cannot cause a large allocation.
    capture.samples.setSize (channels, length);
    auto* const* destination = capture.samples.getArrayOfWritePointers();
    const auto* in = static_cast<const char*> (data->getData());
    // Reads exactly channels x length floats; bytes beyond them are ignored, since the decoder
    // only asks for a minimum.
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
    // A missing, negative, infinite or NaN rate becomes 0, the value that marks it as unknown.
    capture.sampleRate = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 0.0;
    capture.startTL = element.getStringAttribute ("startTL", "0").getLargeIntValue();
    return capture;
}
} // namespace qvn::state
