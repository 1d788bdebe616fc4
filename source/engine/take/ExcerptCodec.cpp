#include "ExcerptCodec.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace qvn::engine
{
namespace
{
    constexpr int bits = 24;
    constexpr double fullScale = 8388608.0; // 2^23
    constexpr int maxCode = (1 << (bits - 1)) - 1, minCode = -(1 << (bits - 1));
    // FLAC wants a rate in its header; ours is the take's, saved beside the bytes, so any will do
    // (the engine runs at rates FLAC's header cannot hold).
    constexpr double nominalRate = 48000.0;
    // libFLAC's default: measured within 2 % of its smallest output for speech, at a third of the time.
    constexpr int compressionLevel = 5;
    // Frames per pass. The hash runs on across passes, so this size does not affect it.
    constexpr int chunk = 4096;

    struct Checksum
    {
        std::uint64_t value = 0xcbf29ce484222325ull; // FNV-1a 64

        void add (int code) noexcept
        {
            // Unsigned, so that a negative code shifts in zeros; its low three bytes hold the
            // whole 24-bit code (-1 adds ff, ff, ff).
            auto v = (std::uint32_t) code;
            for (int b = 0; b < 3; ++b, v >>= 8)
                value = (value ^ (v & 0xffu)) * 0x100000001b3ull;
        }
    };

    // A stream into a mapping known to be large enough (EncodedExcerpt::mostBytes), so that what
    // is encoded never passes through the heap; the FLAC writer seeks back to its header at the end.
    class MappedStream final : public juce::OutputStream
    {
    public:
        MappedStream (PageMapping& pagesToFill, std::size_t& endOfWritten) : pages (pagesToFill), end (endOfWritten) {}

        void flush() override {}
        juce::int64 getPosition() override { return (juce::int64) position; }
        bool setPosition (juce::int64 newPosition) override
        {
            if (newPosition < 0 || (std::uint64_t) newPosition > end)
                return false;
            position = (std::size_t) newPosition;
            return true;
        }
        bool write (const void* data, std::size_t bytes) override
        {
            if (bytes > pages.size() - position)
                return false;
            std::memcpy (static_cast<char*> (pages.data()) + position, data, bytes);
            position += bytes;
            end = std::max (end, position);
            return true;
        }

    private:
        PageMapping& pages;
        std::size_t& end;
        std::size_t position = 0;
    };

    // Counts the halvings that bring the peak under 1.0: 0.9 needs none, 1.0 needs one, 3.0 needs
    // two (1.5, then 0.75). A peak still too high at maxHeadroom is left to the encoder's clamp.
    int headroomFor (const juce::AudioBuffer<float>& samples, int length)
    {
        float peak = 0.0f;
        for (int ch = 0; ch < samples.getNumChannels(); ++ch)
            peak = std::max (peak, samples.getMagnitude (ch, 0, length));
        int headroom = 0;
        while (headroom < EncodedExcerpt::maxHeadroom && std::ldexp ((double) peak, -headroom) >= 1.0)
            ++headroom;
        return headroom;
    }
} // namespace

EncodedExcerpt encodeExcerpt (const juce::AudioBuffer<float>& samples, int length)
{
    EncodedExcerpt encoded;
    encoded.channels = samples.getNumChannels();
    encoded.length = std::clamp (length, 0, samples.getNumSamples());
    encoded.headroom = headroomFor (samples, encoded.length);
    if (encoded.length == 0 || encoded.channels == 0)
        return {};

    // Written into a mapping as large as it can be (only what is written is ever resident), then
    // kept in one of its own size.
    PageMapping stream ((size_t) EncodedExcerpt::mostBytes (encoded.channels, encoded.length));
    std::size_t written = 0;
    Checksum checksum;
    {
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (
            new MappedStream (stream, written), nominalRate, (unsigned) encoded.channels, bits, {}, compressionLevel));
        if (writer == nullptr)
            return {};

        const double scale = std::ldexp (fullScale, -encoded.headroom);
        std::vector<std::vector<int>> codes ((size_t) encoded.channels, std::vector<int> ((size_t) chunk));
        std::vector<const int*> pointers;
        for (auto& c : codes)
            pointers.push_back (c.data());
        for (int from = 0; from < encoded.length; from += chunk)
        {
            const int n = std::min (chunk, encoded.length - from);
            for (int i = 0; i < n; ++i)
                for (int ch = 0; ch < encoded.channels; ++ch)
                {
                    const auto code = (int) std::clamp<double> (
                        std::nearbyint ((double) samples.getSample (ch, from + i) * scale), minCode, maxCode);
                    checksum.add (code);
                    // The writer takes 32-bit samples and keeps their top 24 bits.
                    codes[(size_t) ch][(size_t) i] = (int) ((unsigned) code << (32 - bits));
                }
            if (! writer->write (pointers.data(), n))
                return {};
        }
    }
    encoded.bytes = std::make_shared<const MappedBytes> (stream.data(), written);
    encoded.checksum = checksum.value;
    return encoded;
}

bool decodeExcerpt (const EncodedExcerpt& excerpt, juce::AudioBuffer<float>& dest)
{
    // Into dest's own storage while it has room: a check or a render of many excerpts decodes
    // them all into one buffer rather than making and freeing one each.
    const auto refuse = [&dest]
    {
        dest.setSize (0, 0, false, false, true);
        return false;
    };
    if (excerpt.empty() || excerpt.channels <= 0 || excerpt.headroom < 0
        || excerpt.headroom > EncodedExcerpt::maxHeadroom)
        return refuse();

    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader (
        flac.createReaderFor (new juce::MemoryInputStream (excerpt.bytes->data(), excerpt.bytes->size(), false), true));
    if (reader == nullptr || (int) reader->numChannels != excerpt.channels || reader->bitsPerSample != (unsigned) bits
        || reader->lengthInSamples != excerpt.length)
        return refuse();

    if (dest.getNumChannels() != excerpt.channels || dest.getNumSamples() != excerpt.length)
        dest.setSize (excerpt.channels, excerpt.length, false, false, true);
    std::vector<std::vector<int>> codes ((size_t) excerpt.channels, std::vector<int> ((size_t) chunk));
    std::vector<int*> pointers;
    for (auto& c : codes)
        pointers.push_back (c.data());
    const float scale = (float) std::ldexp (1.0 / fullScale, excerpt.headroom);
    Checksum checksum;
    for (int from = 0; from < excerpt.length; from += chunk)
    {
        const int n = std::min (chunk, excerpt.length - from);
        if (! reader->read (pointers.data(), excerpt.channels, from, n, false))
            return refuse();
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < excerpt.channels; ++ch)
            {
                const int code = codes[(size_t) ch][(size_t) i] >> (32 - bits);
                checksum.add (code);
                dest.setSample (ch, from + i, (float) code * scale);
            }
    }
    if (checksum.value != excerpt.checksum)
        return refuse();
    return true;
}
} // namespace qvn::engine
