// The user's own impulse responses: the folder scan (in prepare) and the shaping of a file
// response to the current swell (at the start of every render).
#include "ImpulseResponse.h"

#include "ImpulseResponseFolder.h"
#include "ReverbTypes.h"
#include "engine/AudioFileChecks.h"
#include "engine/support/BufferSizes.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace qvn::engine
{
namespace
{
    juce::File firstCandidate (const juce::File& folder, const juce::String& baseName)
    {
        for (const char* extension : { ".wav", ".aiff", ".aif" })
        {
            const auto file = folder.getChildFile (baseName + extension);
            if (isRegularFile (file))
                return file;
        }
        return {};
    }

    std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formats, const juce::File& file)
    {
        for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        {
            auto* format = formats.getKnownFormat (i);
            if (! format->canHandleFile (file))
                continue;

            auto stream = file.createInputStream();
            if (stream == nullptr)
                continue;

            // The reader takes the stream over; when there is none, the stream stays ours to free.
            if (auto* reader = format->createReaderFor (stream.get(), false))
            {
                stream.release();
                std::unique_ptr<juce::AudioFormatReader> owned (reader);
                if (hasPlausibleFrames (*owned))
                    return owned;
            }
        }
        return nullptr;
    }
    // Finite, within +30 dBFS and not silent: anything else would make every swell of its type NaN,
    // absurdly loud or silent, so the built-in response serves instead.
    bool isUsableResponse (const juce::AudioBuffer<float>& samples)
    {
        constexpr float loudest = 31.62f;
        bool audible = false;
        for (int ch = 0; ch < samples.getNumChannels(); ++ch)
        {
            const float* x = samples.getReadPointer (ch);
            for (int i = 0; i < samples.getNumSamples(); ++i)
            {
                const float magnitude = std::abs (x[i]);
                if (! (magnitude <= loudest)) // NaN fails this too
                    return false;
                audible = audible || magnitude > 1.0e-6f;
            }
        }
        return audible;
    }
} // namespace

juce::File impulseResponseFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("QVN")
        .getChildFile ("IRs");
}

void registerImpulseResponseFormats (juce::AudioFormatManager& formats)
{
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
#if JUCE_USE_FLAC
    formats.registerFormat (new juce::FlacAudioFormat(), false);
#endif
#if JUCE_USE_OGGVORBIS
    formats.registerFormat (new juce::OggVorbisAudioFormat(), false);
#endif
#if JUCE_MAC || JUCE_IOS
    formats.registerFormat (new juce::CoreAudioFormat(), false);
#endif
}

bool loadImpulseResponseFile (const juce::File& file, double sampleRate, int maxLength,
                              juce::AudioBuffer<float>& destination, int& length)
{
    if (! isRegularFile (file) || ! hasPlausibleChunks (file))
        return false;

    juce::AudioFormatManager formats;
    registerImpulseResponseFormats (formats);

    const auto reader = openReader (formats, file);
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return false;

    const auto limit = (std::int64_t) (sampleRate * 6.0 * 4.0); // 24 s at the engine rate
    const int frames = (int) std::min<std::int64_t> (reader->lengthInSamples, limit);
    if (frames <= 0)
        return false;

    // Only the first two channels are ever used, so only they are read.
    const int channels = reader->numChannels >= 2 ? 2 : 1;
    juce::AudioBuffer<float> fileSamples (channels, frames);
    if (! reader->read (&fileSamples, 0, frames, 0, true, channels == 2) || ! isUsableResponse (fileSamples))
        return false;

    const double fileRate = reader->sampleRate > 0.0 ? reader->sampleRate : sampleRate;
    const double ratio = fileRate / sampleRate;
    const int n = (int) std::min<double> (std::floor (frames / ratio), (double) maxLength);
    if (n <= 0)
        return false;

    destination.setSize (channels, n, false, true, false);
    for (int ch = 0; ch < channels; ++ch)
    {
        if (std::abs (ratio - 1.0) < 1e-6)
        {
            destination.copyFrom (ch, 0, fileSamples, ch, 0, std::min (frames, n));
        }
        else
        {
            juce::LagrangeInterpolator interpolator; // fresh state for every channel
            interpolator.process (ratio, fileSamples.getReadPointer (ch), destination.getWritePointer (ch), n, frames,
                                  0);
        }
    }

    length = n;
    return true;
}

ImpulseResponse::ImpulseResponse() : fileFolder (impulseResponseFolder()), buffer (std::make_shared<SampleBuffer>()) {}

void ImpulseResponse::shareBuiltFrom (const ImpulseResponse& other)
{
    jassert (other.buffer->getNumChannels() == buffer->getNumChannels()
             && other.buffer->getNumSamples() == buffer->getNumSamples());
    buffer = other.buffer;
    builtLength = other.builtLength;
    builtSynthetic = other.builtSynthetic;
    builtFromFile = other.builtFromFile;
    ++contentVersion; // work kept from the samples this held is stale
}

void ImpulseResponse::prepare (double newSampleRate, int channels)
{
    sampleRate = newSampleRate;
    if (buffer.use_count() > 1)
        buffer = std::make_shared<SampleBuffer>();
    buffer->ensureSize (channels, samplesFor (maxResponseSeconds, sampleRate));
    builtLength = 0;
    forget(); // the rate, the sizes or the files may have changed
    ++contentVersion;

    fileFolder.createDirectory(); // a folder that cannot be made simply holds no files
    for (int t = 0; t < numReverbTypes; ++t)
    {
        fileFound[(size_t) t] = false;
        fileLengths[(size_t) t] = 0;

        const auto file = firstCandidate (fileFolder, reverbTypeNames[(size_t) t]);
        if (file == juce::File())
            continue;

        int length = 0;
        if (loadImpulseResponseFile (file, sampleRate, maxLength(), files[(size_t) t], length))
        {
            fileLengths[(size_t) t] = length;
            fileFound[(size_t) t] = true;
        }
    }
}

void ImpulseResponse::silenceUpTo (int samples) noexcept
{
    // A build writes every sample from the pre-delay to its length and nothing reads past that, so
    // only the pre-delay is zeroed: the pages a rebuild writes stay in place instead of being
    // dropped and faulted in again.
    for (int ch = 0; ch < buffer->getNumChannels(); ++ch)
        juce::FloatVectorOperations::clear (buffer->getWritePointer (ch), samples);
}

SampleBuffer& ImpulseResponse::ownSamples()
{
    // Shares are made only between renders, and a renderer that builds while it shares lets go of
    // its share before it writes a build of its own: a count of one means no one else reads them.
    if (buffer.use_count() > 1)
    {
        auto own = std::make_shared<SampleBuffer>();
        own->ensureSize (buffer->getNumChannels(), buffer->getNumSamples());
        buffer = std::move (own);
    }
    std::atomic_thread_fence (std::memory_order_acquire); // after the other's release of its share
    return *buffer;
}

void ImpulseResponse::useFile (ReverbType type, const juce::AudioBuffer<float>& samples, int length)
{
    files[indexOf (type)].makeCopyOf (samples);
    fileLengths[indexOf (type)] = std::min (length, samples.getNumSamples());
    fileFound[indexOf (type)] = true;
    builtFromFile.reset();
}

void ImpulseResponse::build (const ReverbSettings& reverb, double swellSeconds)
{
    const double sr = sampleRate;
    if (hasFile (reverb.type))
    {
        builtSynthetic.reset();
        const FileInputs inputs { (int) indexOf (reverb.type),
                                  std::max (0, (int) std::lround (reverb.preDelaySeconds * sr)),
                                  std::max (1, (int) std::lround (std::max (swellSeconds, reverb.decaySeconds) * sr)) };
        if (builtFromFile == inputs)
            return;
        ++contentVersion;
        cutFromFile (inputs);
        builtFromFile = inputs;
        return;
    }

    // The network is the costly part of a render: kept while nothing it depends on changed.
    builtFromFile.reset();
    const auto inputs = syntheticInputs (reverb, swellSeconds);
    if (builtSynthetic == inputs)
        return;
    ++contentVersion;
    runSynthetic (inputs);
    builtSynthetic = inputs;
}

void ImpulseResponse::cutFromFile (const FileInputs& inputs)
{
    const double sr = sampleRate;
    const auto& source = files[(size_t) inputs.type];
    const int sourceLength = fileLengths[(size_t) inputs.type];
    const int irMaxLength = maxLength();
    const int preDelaySamples = inputs.preDelaySamples;

    ownSamples();
    silenceUpTo (std::min (preDelaySamples + 1, irMaxLength));
    builtLength = (int) std::min<std::int64_t> (
        (std::int64_t) preDelaySamples + std::min (inputs.wantedSamples, sourceLength), irMaxLength);
    const int n = builtLength - preDelaySamples;
    if (n < 1 || source.getNumChannels() < 1)
    {
        builtLength = std::min (preDelaySamples + 1, irMaxLength);
        return;
    }

    // Cut to the longer of the swell and the decay, faded out linearly over its last 10 ms.
    const int fadeLength = std::min (n, std::max (1, (int) (sr * 0.01)));
    for (int ch = 0; ch < buffer->getNumChannels(); ++ch)
    {
        const float* in = source.getReadPointer (std::min (ch, source.getNumChannels() - 1));
        float* out = buffer->getWritePointer (ch) + preDelaySamples;
        for (int k = 0; k < n; ++k)
        {
            const int remaining = n - 1 - k;
            const float weight = remaining < fadeLength ? (float) remaining / (float) fadeLength : 1.0f;
            out[k] = in[k] * weight;
        }
    }
}
} // namespace qvn::engine
