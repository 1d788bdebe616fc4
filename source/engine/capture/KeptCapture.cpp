// The kept capture (put back by every prepare, held by saves) and a restored one waiting for its
// install, with the conversion that readies either for the engine's rate and buffer shapes.
#include "KeptCapture.h"

#include "engine/support/BufferOps.h"

#include <cmath>
#include <new>

namespace qvn::engine
{
std::optional<ReadyCapture> ReadyCapture::make (const InstallShape& shape, const juce::AudioBuffer<float>& source,
                                                int sourceLength, double sourceRate, std::int64_t sourceStartTL)
{
    const int sourceChannels = source.getNumChannels();
    sourceLength = std::min (sourceLength, source.getNumSamples());
    if (sourceLength <= 0 || sourceChannels <= 0 || shape.captureSamples <= 0)
        return std::nullopt;

    // 0 means "the rate in use": no conversion.
    double ratio = 1.0;
    double newLength = sourceLength;
    if (sourceRate > 0.0 && shape.sampleRate > 0.0 && shape.sampleRate / sourceRate != 1.0)
    {
        ratio = shape.sampleRate / sourceRate;
        newLength = std::floor ((double) sourceLength * ratio);
    }

    ReadyCapture ready;
    ready.shape = shape;
    // Clamped as doubles: a saved rate far from any real one must not overflow the conversions.
    ready.length = (int) juce::jlimit (0.0, (double) shape.captureSamples, newLength);
    const double timelineLimit = 0x1p62;
    ready.startTL = std::llround (juce::jlimit (-timelineLimit, timelineLimit, ratio * (double) sourceStartTL));

    try
    {
        ready.capture.ensureSize (shape.channels, shape.captureSamples);
        ready.snapshot.ensureSize (shape.channels, shape.captureSamples);
        ready.silentSwell.ensureSize (shape.channels, shape.swellSamples);
    }
    catch (const std::bad_alloc&)
    {
        return std::nullopt;
    }

    // Every capture channel is filled: a mono capture feeds both channels of a stereo engine.
    const int n = ready.length;
    for (int ch = 0; ch < shape.channels; ++ch)
    {
        float* to = ready.capture.getWritePointer (ch);
        resampleLinear (source.getReadPointer (std::min (ch, sourceChannels - 1)), sourceLength, ratio, to, n);
        std::copy (to, to + n, ready.snapshot.getWritePointer (ch));
    }

    return ready;
}

void KeptCapture::prepare (int channels, int captureSamples)
{
    // A kept capture survives a prepare with the same channel count at any rate: the install that
    // follows converts it, so its word keeps its pitch and its place on the timeline.
    if (kept.getNumChannels() != channels)
    {
        kept.ensureSize (channels, captureSamples);
        valid = false;
        keptLength = 0;
    }
    else if (kept.getNumSamples() < captureSamples)
    {
        kept.resizeKeeping (channels, captureSamples, keptLength);
    }
}

void KeptCapture::keep (int length, std::int64_t startTL, double sampleRate, int generation,
                        bool stillOnlyInSnapshot) noexcept
{
    keptLength = length;
    keptStartTL = startTL;
    keptRate = sampleRate;
    keptGeneration = generation;
    valid = true;
    pendingCopy = stillOnlyInSnapshot;
}

void KeptCapture::makeCopy (const juce::AudioBuffer<float>& snapshot)
{
    if (! pendingCopy.exchange (false))
        return;

    const int n = std::min (keptLength, snapshot.getNumSamples());
    const int channels = snapshot.getNumChannels();
    if (kept.getNumSamples() < n || kept.getNumChannels() != channels)
        kept.ensureSize (channels, std::max (snapshot.getNumSamples(), n));

    for (int ch = 0; ch < channels; ++ch)
        std::copy (snapshot.getReadPointer (ch), snapshot.getReadPointer (ch) + n, kept.getWritePointer (ch));
}

void KeptCapture::forget() noexcept
{
    valid = false;
    keptLength = 0;
    pendingCopy = false;
}

void KeptCapture::holdRestored (juce::AudioBuffer<float>& samples, double sampleRate, std::int64_t startTL) noexcept
{
    std::swap (restored, samples);
    restoreLength = restored.getNumSamples();
    restoreRate = sampleRate;
    restoreStartTL = startTL;
    restorePending = true;
}

void KeptCapture::dropRestored() noexcept
{
    restorePending = false;
    restoreLength = 0;
}

void KeptCapture::releaseRestoredMemory()
{
    if (! restorePending)
        restored.setSize (1, 1);
}

std::optional<ReadyCapture> KeptCapture::readyRestored (const InstallShape& shape) const
{
    return ReadyCapture::make (shape, restored, restoreLength, restoreRate, restoreStartTL);
}
} // namespace qvn::engine
