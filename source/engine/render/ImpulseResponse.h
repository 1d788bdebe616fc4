#pragma once

#include "ReverbTypes.h"
#include "engine/SwellSettings.h"
#include "engine/support/SampleBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace qvn::engine
{
// The response a render convolves with: the user's file for the reverb type when there is one
// (cut to the swell and faded), else the synthetic network's, which is kept while nothing it is
// made from changes (it is most of a render's time).
//
// prepare runs on a host thread while no render runs; build and forget on the rebuild thread, or
// on a host thread while the rebuild thread is stopped.
class ImpulseResponse
{
public:
    ImpulseResponse();

    // Where the user's files are looked for. Between prepares.
    void setFolder (const juce::File& folder) { fileFolder = folder; }

    // Sizes the response for `sampleRate` (15 s at most) and reads the user's files again.
    void prepare (double sampleRate, int channels);

    // The response for these settings.
    void build (const ReverbSettings& reverb, double swellSeconds);

    // Forgets the kept response: the next build makes it from nothing.
    void forget() noexcept
    {
        builtSynthetic.reset();
        builtFromFile.reset();
    }

    // Shares the response `other` built (same rate and channels), so that renderers working
    // through one take's phrases build it once and hold it once. A build of another response
    // makes this one's samples its own again; `other` may build meanwhile.
    void shareBuiltFrom (const ImpulseResponse& other);
    // Holds what `other` holds, built from the same inputs, whether they share it or not.
    bool holdsTheSameAs (const ImpulseResponse& other) const noexcept
    {
        return (builtSynthetic.has_value() || builtFromFile.has_value()) && builtLength == other.builtLength
               && builtSynthetic == other.builtSynthetic && builtFromFile == other.builtFromFile;
    }
    bool sharesWith (const ImpulseResponse& other) const noexcept { return buffer == other.buffer; }

    // Changes whenever the samples may have: work made from the response can be kept while its
    // version stays the same.
    std::uint64_t version() const noexcept { return contentVersion; }

    const juce::AudioBuffer<float>& samples() const noexcept { return buffer->audio(); }
    int length() const noexcept { return builtLength; }
    int maxLength() const noexcept { return buffer->getNumSamples(); }

    // Any thread: a readable file of the user's stands in for this type.
    bool hasFile (ReverbType type) const noexcept { return fileFound[indexOf (type)].load(); }
    // Samples of that file at the engine's rate (what prepare read of it). Host threads.
    int fileLength (ReverbType type) const noexcept { return fileLengths[indexOf (type)]; }

    // A response read from a file, as prepare reads them (tests put their own in place this way).
    void useFile (ReverbType type, const juce::AudioBuffer<float>& samples, int length);

private:
    static size_t indexOf (ReverbType type) noexcept { return (size_t) clampReverbType ((int) type); }

    // Everything the synthetic response is made from.
    struct SyntheticInputs
    {
        int type = -1;
        double decay = 0.0, damping = 0.0, selectedTail = 0.0;
        int preDelaySamples = 0;
        double sampleRate = 0.0;
        int maxLength = 0, channels = 0;

        bool operator== (const SyntheticInputs& o) const noexcept
        {
            return type == o.type && decay == o.decay && damping == o.damping && selectedTail == o.selectedTail
                   && preDelaySamples == o.preDelaySamples && sampleRate == o.sampleRate && maxLength == o.maxLength
                   && channels == o.channels;
        }
    };
    SyntheticInputs syntheticInputs (const ReverbSettings& reverb, double swellSeconds) const noexcept;
    void runSynthetic (const SyntheticInputs& inputs);

    // Everything a response cut from a file is made from.
    struct FileInputs
    {
        int type = -1, preDelaySamples = 0, wantedSamples = 0;

        bool operator== (const FileInputs& o) const noexcept
        {
            return type == o.type && preDelaySamples == o.preDelaySamples && wantedSamples == o.wantedSamples;
        }
    };
    void cutFromFile (const FileInputs& inputs);
    void silenceUpTo (int samples) noexcept;
    // The samples, made this response's own first when it shares them: a build never writes
    // what another renderer reads.
    SampleBuffer& ownSamples();

    juce::File fileFolder;
    double sampleRate = 44100.0;
    // Shared only by shareBuiltFrom, between renders; a build unshares it first (ownSamples).
    std::shared_ptr<SampleBuffer> buffer;
    int builtLength = 0;
    std::optional<SyntheticInputs> builtSynthetic; // what `buffer` holds, when it is the network's
    std::optional<FileInputs> builtFromFile;       // or when it is cut from a file
    std::uint64_t contentVersion = 0;

    std::array<juce::AudioBuffer<float>, numReverbTypes> files;
    std::array<int, numReverbTypes> fileLengths {};
    std::array<std::atomic<bool>, numReverbTypes> fileFound {}; // prepare writes; any thread reads
};
} // namespace qvn::engine
