#include "PluginState.h"

namespace qvn::state
{
static constexpr size_t headerSize = 8;

void writeBlob (const juce::XmlElement& xml, juce::MemoryBlock& destData)
{
    destData.reset();
    {
        juce::MemoryOutputStream out (destData, false);
        out.writeInt ((int) blobMagic);
        out.writeInt (0);
        xml.writeTo (out, juce::XmlElement::TextFormat().singleLine());
        out.writeByte (0);
    }

    const auto textLength = (juce::uint32) (destData.getSize() - headerSize - 1);
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian (textLength);
    destData.copyFrom (&littleEndian, (int) sizeof (juce::uint32), sizeof (juce::uint32));
}

std::unique_ptr<juce::XmlElement> readBlob (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= (int) headerSize)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != blobMagic)
        return nullptr;

    // The declared length is unsigned; a declared length past the end is read up to the end.
    const auto declaredLength = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (declaredLength == 0)
        return nullptr;

    const auto available = (size_t) sizeInBytes - headerSize;
    const auto text = juce::String::fromUTF8 (bytes + headerSize, (int) std::min (declaredLength, available));
    return juce::parseXML (text);
}
} // namespace qvn::state
