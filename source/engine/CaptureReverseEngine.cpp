#include "CaptureReverseEngine.h"

#include "BufferOps.h"
#include "FftConvolver.h"
#include "ImpulseResponseFolder.h"
#include "SwellPlacement.h"

#include <cmath>

using qvn::engine::clearUnlessSilent;

namespace
{
int samplesFor (double seconds, double sampleRate)
{
    return std::max (1, (int) std::ceil (seconds * sampleRate));
}

// Resizes only when the shape differs; the contents end up cleared either way. A new buffer comes
// from calloc and is flagged silent without being written, so its pages stay the kernel's shared
// zero page until something is recorded or rendered into them: an instance holds memory in
// proportion to what it has captured, not the maxima of every buffer.
void ensureSize (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    if (buffer.getNumChannels() != numChannels || buffer.getNumSamples() != numSamples)
    {
        buffer.setSize (0, 0);
        buffer.clear(); // flags the empty buffer silent, so the allocation below is zeroed
        buffer.setSize (numChannels, numSamples, false, true, false);
        return;
    }

    buffer.clear();
}
} // namespace

CaptureReverseEngine::CaptureReverseEngine()
    : impulseResponseFolder (qvn::engine::impulseResponseFolder())
{
}

CaptureReverseEngine::~CaptureReverseEngine()
{
    stopRebuildThread();
}

void CaptureReverseEngine::prepare (double newSampleRate, int numChannels)
{
    stopRebuildThread();

    prepared = false;

    // Buffers are sized from the rate: one outside what interfaces and hosts run at is refused
    // before anything is allocated, and the plug-in passes audio through unchanged.
    if (! (newSampleRate >= minSampleRate && newSampleRate <= maxSampleRate))
        return;

    sampleRate = newSampleRate;
    const int channels = std::max (1, numChannels);

    gapCurrent = gapPrevious = gapSeconds.load();
    gapFadePos = gapFadeLen = swapFadePos = swapFadeLen = 0;
    swapCrossfading = false;

    const int captureSamples = samplesFor (30.0, sampleRate);
    const int swellSamples = samplesFor (13.0, sampleRate);
    irMaxLength = samplesFor (15.0, sampleRate);

    ensureSize (captureBuffer, channels, captureSamples);
    ensureSize (snapshotBuffer, channels, captureSamples);
    ensureSize (swellBuffer, channels, swellSamples);
    ensureSize (pendingSwellBuffer, channels, swellSamples);
    ensureSize (irBuffer, channels, irMaxLength);

    // A kept capture survives a prepare at the same or a lower rate with the same channel count.
    if (persistBuffer.getNumSamples() < captureSamples || persistBuffer.getNumChannels() != channels)
    {
        persistBuffer.setSize (channels, captureSamples, false, true, true);
        persistValid = false;
        persistLength = 0;
    }

    reset();

    forgetRenderCaches(); // the rate, the sizes or the files may have changed
    std::array<bool, numReverbTypes> available {};
    scanIRFilesInto (fileIRs, fileIRLengths, available);
    for (int t = 0; t < numReverbTypes; ++t)
        fileIRAvailable[(size_t) t] = available[(size_t) t];

    buildImpulseResponse();
    appliedReverbType = reverbTypeIndex.load();
    appliedPreDelay = preDelaySeconds.load();
    appliedDecay = decaySeconds.load();
    appliedTone = toneAmount.load();

    startRebuildThread();
    prepared = true;

    if (restorePending)
    {
        applyPendingRestore();
    }
    else if (persistValid && persistLength > 0 && captureBuffer.getNumSamples() > 0)
    {
        const int n = std::min (captureBuffer.getNumSamples(), persistLength);
        installCapture (persistBuffer.getNumChannels(), n, persistStartTL,
                        [this] (int channel, int index) { return persistBuffer.getSample (channel, index); });
    }
}

void CaptureReverseEngine::finishSwapCrossfade() noexcept
{
    if (! swapCrossfading)
        return;

    swapCrossfading = false;
    pendingSwellReady = false; // hands the old swell's buffer back to the rebuild thread
}

void CaptureReverseEngine::resetCaptureProgress() noexcept
{
    finishSwapCrossfade();
    captureWritePos = 0;
    captureStarted = false;
    detector.reset();
    wordDetected = false;
    captureProgress = 0;
    capturedLength = 0;
    wordStart = -1;
    swellLength = 0;
}

void CaptureReverseEngine::reset()
{
    clearUnlessSilent (captureBuffer);
    clearUnlessSilent (swellBuffer);
    resetCaptureProgress();
    captureStartTL = 0;
    snapshotLength = 0;
    captureState = 0;
    pendingCommand = commandNone;
}

void CaptureReverseEngine::snapshotCapture (int numSamples)
{
    const int n = std::max (0, std::min ({ numSamples, captureBuffer.getNumSamples(), snapshotBuffer.getNumSamples() }));
    const int channels = std::min (snapshotBuffer.getNumChannels(), captureBuffer.getNumChannels());

    // copyFrom writes silence where the capture is flagged silent.
    for (int ch = 0; ch < channels; ++ch)
        snapshotBuffer.copyFrom (ch, 0, captureBuffer, ch, 0, n);

    snapshotLength = n;
    snapshotGeneration = captureGeneration.load();
}

void CaptureReverseEngine::persistCurrentCapture()
{
    const int n = capturedLength.load();
    if (n < 1)
        return;

    const int channels = captureBuffer.getNumChannels();
    if (persistBuffer.getNumSamples() < n || persistBuffer.getNumChannels() != channels)
        persistBuffer.setSize (channels, std::max (captureBuffer.getNumSamples(), n), false, true, true);

    for (int ch = 0; ch < channels; ++ch)
        persistBuffer.copyFrom (ch, 0, captureBuffer, ch, 0, n);

    persistLength = n;
    persistStartTL = captureStartTL.load();
    persistGeneration = captureGeneration.load();
    persistValid = true;
}

template <typename SampleSource>
void CaptureReverseEngine::installCapture (int numChannelsInSource, int n, std::int64_t startTL, SampleSource&& sampleAt)
{
    ++captureGeneration;
    clearUnlessSilent (captureBuffer);
    clearUnlessSilent (swellBuffer);
    resetCaptureProgress();

    const int channels = std::min (numChannelsInSource, captureBuffer.getNumChannels());
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* destination = captureBuffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            destination[i] = sampleAt (ch, i);
    }

    captureWritePos = n;
    captureProgress = n;
    capturedLength = n;
    captureStartTL = startTL;
    captureStarted = true;
    captureState = 0;

    snapshotCapture (n);

    if (nonRealtime)
        buildSwellSyncNow();
    else
        requestRebuild();
}

void CaptureReverseEngine::applyPendingRestore()
{
    if (! restorePending)
        return;

    if (restoreLength <= 0 || captureBuffer.getNumSamples() == 0)
    {
        restorePending = false;
        return;
    }

    double ratio = 1.0;
    double newLength = restoreLength;
    if (restoreSampleRate > 0.0 && sampleRate > 0.0 && sampleRate / restoreSampleRate != 1.0)
    {
        ratio = sampleRate / restoreSampleRate;
        newLength = std::floor ((double) restoreLength * ratio);
    }

    // Clamped as doubles: a saved rate far from any real one must not overflow the conversions.
    const int n = (int) juce::jlimit (0.0, (double) captureBuffer.getNumSamples(), newLength);
    const double timelineLimit = 0x1p62;
    const auto startTL = std::llround (juce::jlimit (-timelineLimit, timelineLimit, ratio * (double) restoreStartTL));
    const int lastSource = restoreLength - 1;
    const int sourceChannels = restoreBuffer.getNumChannels();

    // Every capture channel is filled: a mono restore feeds both channels of a stereo engine.
    installCapture (captureBuffer.getNumChannels(), n, startTL,
                    [&] (int channel, int index)
                    {
                        const auto* source = restoreBuffer.getReadPointer (std::min (channel, sourceChannels - 1));
                        if (ratio == 1.0)
                            return source[index];

                        const double position = index / ratio;
                        const int i = (int) position;
                        const float f = (float) (position - i);
                        return (1.0f - f) * source[i] + f * source[std::min (i + 1, lastSource)];
                    });

    restorePending = false;
    restoreLength = 0;
    restoreBuffer.setSize (1, 1);
    persistCurrentCapture();
}

void CaptureReverseEngine::buildSwellSyncNow()
{
    // The rebuild thread may be rendering the capture this one replaces: it writes the back buffer
    // swapped below and the pending values, so it is stopped first and started again after.
    const bool threadWasRunning = rebuildThread.joinable();
    stopRebuildThread();
    doRebuild();
    std::swap (swellBuffer, pendingSwellBuffer);
    swellLength = pendingSwellLength;
    wordStart = pendingWordStart;
    wordOnset = pendingWordOnset;
    pendingSwellReady = false;

    if (threadWasRunning)
        startRebuildThread();
}

// --- Rebuild thread -----------------------------------------------------------------------------

void CaptureReverseEngine::requestRebuild()
{
    ++rebuildRequests;
    if (rebuildBusy.exchange (true))
    {
        rebuildAgain = true;
        return;
    }

    ++rebuildSignals;
    rebuildEvent.signal();
}

void CaptureReverseEngine::startRebuildThread()
{
    threadShouldExit = false;
    rebuildBusy = false;
    pendingSwellReady = false;
    rebuildAgain = false;
    // A stop that signalled a thread which had not reached its wait yet leaves the event set; the
    // new thread would otherwise start with a render nobody asked for.
    rebuildEvent.reset();
    rebuildThread = std::thread ([this] { rebuildLoop(); });
}

void CaptureReverseEngine::stopRebuildThread()
{
    if (! rebuildThread.joinable())
        return;

    threadShouldExit = true;
    pendingSwellReady = false;
    rebuildEvent.signal();
    rebuildThread.join();
}

void CaptureReverseEngine::rebuildLoop()
{
    while (! threadShouldExit)
    {
        rebuildEvent.wait();
        if (threadShouldExit)
            return;

        do
        {
            rebuildAgain = false;
            const int generation = snapshotGeneration.load();
            doRebuild();

            if (captureGeneration.load() == generation)
            {
                pendingSwellGeneration = generation;
                pendingSwellReady = true;

                // The audio thread owns the swap; wait until it has taken the swell.
                while (pendingSwellReady && ! threadShouldExit)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        } while (rebuildAgain && ! threadShouldExit);

        rebuildBusy = false;

        // A request that arrived during the last pass above is served by another round.
        if (rebuildAgain && ! threadShouldExit)
        {
            if (rebuildBusy.exchange (true))
            {
                rebuildAgain = true;
            }
            else
            {
                rebuildEvent.signal();
            }
        }
    }
}

// --- Publication on the audio thread ------------------------------------------------------------

bool CaptureReverseEngine::blockIsInsideSwellWindow (bool hasPosition, std::int64_t timelinePosition,
                                                      int numSamples) const noexcept
{
    const int length = swellLength.load();
    if (! hasPosition || length <= 0)
        return false;

    const auto swell = qvn::engine::placeSwell (captureStartTL.load(), wordStart.load(), length,
                                                qvn::engine::gapSamples (gapSeconds.load(), sampleRate));
    return swell.start < qvn::engine::saturatingAdd (timelinePosition, numSamples) && timelinePosition < swell.end;
}

void CaptureReverseEngine::swapInPendingSwell (bool blockWasInsideWindow)
{
    if (captureState.load() == 1 || swapCrossfading || ! pendingSwellReady.load())
        return;

    // The export may be copying the swell: the swap then waits for a later block.
    const qvn::engine::BufferClaim::Attempt claim (bufferClaim);
    if (! claim.succeeded())
        return;

    if (pendingSwellGeneration.load() == captureGeneration.load())
    {
        const int oldLength = swellLength.load();
        const int oldWordStart = wordStart.load();

        // Trades the two buffers' storage: no samples are copied and nothing is allocated.
        std::swap (swellBuffer, pendingSwellBuffer);
        swellLength = pendingSwellLength;
        wordStart = pendingWordStart;
        wordOnset = pendingWordOnset;

        if (blockWasInsideWindow)
        {
            swapFadePos = 0;
            swapFadeLen = std::max (1, (int) (sampleRate * 0.04));

            if (oldLength > 0)
            {
                // pendingSwellReady stays set until the crossfade ends (finishSwapCrossfade).
                swapCrossfading = true;
                crossfadeOldLength = oldLength;
                crossfadeOldWordStart = oldWordStart;
                return;
            }
        }
    }

    pendingSwellReady = false;
}
