#pragma once

#include "Parameters.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include "SafeXml.h"
#include "engine/CaptureCopies.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// The saved-state blob: a little-endian magic, the XML text's byte length, the XML on one line
// and a terminating zero byte. Hosts store it with the project. Besides the parameters, the XML
// may carry the last finished capture as a "CAPTURE" element, so a reopened project plays the
// same swell without recapturing.
namespace qvn::state
{
inline constexpr juce::uint32 blobMagic = 0x21324356; // "VC2!"
inline constexpr const char* captureTag = "CAPTURE";
// The editor's last width, on the root element; loaders that do not know it keep it as a harmless
// property of the parameter tree.
inline constexpr const char* editorWidthAttribute = "editorWidth";

void writeBlob (const juce::XmlElement& xml, juce::MemoryBlock& destData);

// The same bytes as appendEncodedCapture followed by writeBlob, without running the XML writer
// over the capture's data (megabytes of Base64, which needs no escaping).
void writeBlobWithCapture (juce::XmlElement& root, int channels, int length, double sampleRate, std::int64_t startTL,
                           const juce::String& data, juce::MemoryBlock& destData);

// The blob of `text` (an XML element on one line), each stand-in of `splices` in turn (an attribute's
// whole value, looked for from index `from` on, each after the one before) replaced by its data:
// megabytes of Base64 need no escaping and are not run through the XML writer. The data is either
// a text as it stands or bytes, written straight into the blob in JUCE's Base64 variant (exactly
// what juce::MemoryBlock::toBase64Encoding gives, without making that text first).
struct Splice
{
    struct Bytes
    {
        const void* data = nullptr;
        std::size_t size = 0;
    };

    juce::String standIn;
    const juce::String* text = nullptr; // a text, or
    std::optional<Bytes> bytes;         // bytes
};
void writeBlobSplicing (const juce::String& text, int from, const std::vector<Splice>& splices,
                        juce::MemoryBlock& destData);

// `bytes` in JUCE's Base64 variant, as juce::MemoryBlock::toBase64Encoding writes it: how many
// characters, and the characters written from `out` on (returns the end).
size_t base64Length (size_t numBytes) noexcept;
char* writeBase64 (const void* bytes, size_t numBytes, char* out) noexcept;

// The XML inside a blob, or nullptr when the blob is short, has the wrong magic, declares no
// text or does not parse.
std::unique_ptr<juce::XmlElement> readBlob (const void* data, int sizeInBytes);

// The attributes that hold a state's Base64 payloads: a word's samples, a take's excerpts, and
// the take's level overview.
inline constexpr const char* payloadData = "data";
inline constexpr const char* payloadLevels = "levels";

// The XML of a blob as readBlob reads it, but with its payloads left where they lie in the blob
// (parseUtf8XmlLeavingOut) rather than parsed into texts of their own: a project holding tens of
// megabytes of them is read without a copy of each in the heap, where the freed copies would stay
// resident below what the restored take keeps. The blob must outlive it.
class StateXml
{
public:
    // Nothing where readBlob gives nothing.
    static std::optional<StateXml> read (const void* data, int sizeInBytes);

    juce::XmlElement& root() noexcept { return *parsed.xml; }
    // The Base64 characters of payload attribute `name` of `element`, one of root()'s elements.
    std::string_view payload (const juce::XmlElement& element, const char* name) const;

private:
    XmlLeavingOut parsed;
};

// A finished capture as the saved state carries it: channels × length exactly, its rate (0 when
// the saved rate is missing or unusable) and its place on the timeline.
using engine::SavedCapture;

// Appends a "CAPTURE" element holding the first `length` samples of every channel of `samples`.
void appendCapture (juce::XmlElement& root, const juce::AudioBuffer<float>& samples, int length, double sampleRate,
                    std::int64_t startTL);

// The "data" text of a CAPTURE element: the first `length` frames of `samples`, interleaved
// little-endian floats in JUCE's Base64 variant.
juce::String encodeCaptureData (const juce::AudioBuffer<float>& samples, int length);

// Appends a CAPTURE element whose data is already encoded (an unchanged capture saved again).
void appendEncodedCapture (juce::XmlElement& root, int channels, int length, double sampleRate, std::int64_t startTL,
                           const juce::String& data);

// Leaves out of a parameter tree about to be saved in `where` the parameters not saved there at
// their values (params::isSaved).
void leaveOutUnsaved (juce::XmlElement& root, params::SavedIn where);

// Gives a project's parameter tree, for each parameter it may leave out (params::Saving), its
// default where it holds none: a project that does not hold it was saved with it at its default.
void addUnsavedDefaults (juce::ValueTree& tree);

// The parameter tree of a state or preset: for each parameter the root names (its first "PARAM"
// child with that "id", the tag's case ignored), a "PARAM" child with the id and its value made legal.
// Nothing else is kept: unknown attributes and elements would be saved again with every later
// save, and a hostile state could make each of those cost seconds. Linear in the children.
juce::ValueTree parametersOf (const juce::XmlElement& root);

// Louder than any recorded input (+30 dBFS): a capture holding more is refused.
inline constexpr float maxCaptureMagnitude = 31.62f;

// The capture in a "CAPTURE" element, or nothing when its channels, length or data are missing,
// zero, undecodable or inconsistent with each other, or when a sample is not finite or louder than
// maxCaptureMagnitude.
std::optional<SavedCapture> readCapture (const juce::XmlElement& element, const StateXml& state);

// How many bytes `text` holds in JUCE's own Base64 variant ("<bytes>.<characters>"), or nothing
// unless the text is well formed, its characters hold every declared byte, and there are at least
// `minimumBytes`. Checked before decoding, so a hostile byte count never reaches an allocation.
std::optional<std::size_t> base64VariantSize (std::string_view text, std::uint64_t minimumBytes);
// The `size` bytes (base64VariantSize's) of a well-formed `text`, into `out`: what
// juce::MemoryBlock::fromBase64Encoding decodes, without a text of its own.
void decodeBase64Variant (std::string_view text, void* out, std::size_t size) noexcept;
// Both, into a block of their own; nothing where base64VariantSize gives nothing.
std::optional<juce::MemoryBlock> decodeBase64Variant (std::string_view text, std::uint64_t minimumBytes);
} // namespace qvn::state
