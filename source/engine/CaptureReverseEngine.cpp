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

CaptureReverseEngine::CaptureReverseEngine() : impulseResponseFolder (qvn::engine::impulseResponseFolder()) {}

CaptureReverseEngine::~CaptureReverseEngine()
{
    stopRebuildThread();
}

void CaptureReverseEngine::prepare (double newSampleRate, int numChannels)
{
    stopRebuildThread();

    // The last capture must reach the kept copy before the buffers are resized or cleared.
    completeHandOffWaiting();
    makeKeptCopy();

    prepared = false;
    preview.stopNow();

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
    ensureSize (recordingSnapshot, channels, captureSamples);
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
    else if (persistValid && persistLength > 0)
    {
        if (auto ready = makeReadyCapture (*installShape(), persistBuffer, persistLength, 0.0, persistStartTL))
            if (installReadyCapture (*ready))
                requestRebuild();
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
    preview.stopNow(); // the capture it plays is about to change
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
    completeHandOffWaiting();
    makeKeptCopy();

    clearUnlessSilent (captureBuffer);
    clearUnlessSilent (swellBuffer);
    resetCaptureProgress();
    captureStartTL = 0;
    snapshotLength = 0;
    captureState = 0;
    pendingCommand = commandNone;
    handOffPending = false;
}

void CaptureReverseEngine::snapshotCapture (int numSamples)
{
    const qvn::engine::BufferClaim::Waiting claim (snapshotClaim);
    const int n =
        std::max (0, std::min ({ numSamples, captureBuffer.getNumSamples(), snapshotBuffer.getNumSamples() }));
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

    copyIntoPersistBuffer (captureBuffer, n);
    keepCurrentCapture (n, false);
}

void CaptureReverseEngine::keepCurrentCapture (int length, bool stillOnlyInSnapshot)
{
    persistLength = length;
    persistStartTL = captureStartTL.load();
    persistGeneration = captureGeneration.load();
    persistValid = true;
    keptCopyPending = stillOnlyInSnapshot;
}

void CaptureReverseEngine::makeKeptCopy()
{
    if (keptCopyPending.exchange (false))
        copyIntoPersistBuffer (snapshotBuffer, std::min (persistLength, snapshotBuffer.getNumSamples()));
}

void CaptureReverseEngine::copyIntoPersistBuffer (const juce::AudioBuffer<float>& source, int n)
{
    const int channels = source.getNumChannels();
    if (persistBuffer.getNumSamples() < n || persistBuffer.getNumChannels() != channels)
        persistBuffer.setSize (channels, std::max (source.getNumSamples(), n), false, true, true);

    for (int ch = 0; ch < channels; ++ch)
        persistBuffer.copyFrom (ch, 0, source, ch, 0, n);
}

void CaptureReverseEngine::swapInRecordedSnapshot()
{
    handOffPending = false;
    const int n = capturedLength.load();
    if (n < 1)
    {
        // Nothing was recorded: no render, and the kept copy stays the previous capture's.
        snapshotLength = 0;
        snapshotGeneration = captureGeneration.load();
        return;
    }

    // Trades the two buffers' storage: no samples are copied and nothing is allocated.
    std::swap (snapshotBuffer, recordingSnapshot);
    snapshotLength = std::min (n, snapshotBuffer.getNumSamples());
    snapshotGeneration = captureGeneration.load();
    keepCurrentCapture (snapshotLength, true);
}

bool CaptureReverseEngine::tryHandOff()
{
    // A render or a save may be reading the snapshot: the hand-off then waits for a later block.
    const qvn::engine::BufferClaim::Attempt claim (snapshotClaim);
    if (! claim.succeeded())
        return false;

    swapInRecordedSnapshot();
    return true;
}

bool CaptureReverseEngine::completeHandOff()
{
    if (! handOffPending)
        return true;

    if (! tryHandOff())
        return false;

    requestRebuild();
    return true;
}

void CaptureReverseEngine::completeHandOffWaiting()
{
    if (! handOffPending)
        return;

    {
        const qvn::engine::BufferClaim::Waiting claim (snapshotClaim);
        swapInRecordedSnapshot();
    }
    if (rebuildThread.joinable())
        requestRebuild();
}

std::optional<CaptureReverseEngine::InstallShape> CaptureReverseEngine::installShape() const
{
    if (! prepared)
        return std::nullopt;

    return InstallShape { sampleRate, captureBuffer.getNumChannels(), captureBuffer.getNumSamples(),
                          swellBuffer.getNumSamples() };
}

std::optional<CaptureReverseEngine::ReadyCapture>
CaptureReverseEngine::makeReadyCapture (const InstallShape& shape, const juce::AudioBuffer<float>& source,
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
        ensureSize (ready.capture, shape.channels, shape.captureSamples);
        ensureSize (ready.snapshot, shape.channels, shape.captureSamples);
        ensureSize (ready.silentSwell, shape.channels, shape.swellSamples);
    }
    catch (const std::bad_alloc&)
    {
        return std::nullopt;
    }

    // Every capture channel is filled: a mono capture feeds both channels of a stereo engine.
    const int n = ready.length;
    const int lastSource = sourceLength - 1;
    for (int ch = 0; ch < shape.channels; ++ch)
    {
        const float* from = source.getReadPointer (std::min (ch, sourceChannels - 1));
        float* to = ready.capture.getWritePointer (ch);
        if (ratio == 1.0)
        {
            std::copy (from, from + n, to);
        }
        else
        {
            for (int index = 0; index < n; ++index)
            {
                const double position = index / ratio;
                const int i = (int) position;
                const float f = (float) (position - i);
                to[index] = (1.0f - f) * from[i] + f * from[std::min (i + 1, lastSource)];
            }
        }
        ready.snapshot.copyFrom (ch, 0, ready.capture, ch, 0, n);
    }

    return ready;
}

bool CaptureReverseEngine::installReadyCapture (ReadyCapture& ready)
{
    ++captureGeneration;
    resetCaptureProgress();

    std::swap (captureBuffer, ready.capture);
    std::swap (recordingSnapshot, ready.snapshot);
    std::swap (swellBuffer, ready.silentSwell);

    const int n = ready.length;
    captureWritePos = n;
    captureProgress = n;
    capturedLength = n;
    captureStartTL = ready.startTL;
    captureStarted = true;
    captureState = 0;
    handOffPending = true;

    if (nonRealtime)
    {
        buildSwellSyncNow();
        return false;
    }

    // When the snapshot is busy, the audio thread hands off at a later block and asks itself.
    return tryHandOff();
}

void CaptureReverseEngine::applyPendingRestore()
{
    if (! restorePending)
        return;

    const auto shape = installShape();
    if (restoreLength <= 0 || ! shape.has_value())
    {
        restorePending = restoreLength > 0;
        return;
    }

    auto ready = makeReadyCapture (*shape, restoreBuffer, restoreLength, restoreSampleRate, restoreStartTL);
    if (! ready.has_value())
        return; // kept, and saved again as it came, until there is memory for it

    if (installReadyCapture (*ready))
        requestRebuild();
    restorePending = false;
    restoreLength = 0;
    restoreBuffer.setSize (1, 1);
}

void CaptureReverseEngine::buildSwellSyncNow()
{
    // The rebuild thread may be rendering the capture this one replaces: it writes the back buffer
    // swapped below and the pending values, so it is stopped first and started again after.
    const bool threadWasRunning = rebuildThread.joinable();
    stopRebuildThread();
    completeHandOffWaiting(); // with the thread stopped, it asks for no render
    doRebuild();
    preview.stopNow();
    std::swap (swellBuffer, pendingSwellBuffer);
    swellLength = pendingSwellLength;
    wordStart = pendingWordStart;
    wordOnset = pendingWordOnset;
    wordEnd = pendingWordEnd;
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

    // A preview plays the published swell: it ends with its fade before the swell is replaced.
    if (preview.isPlaying() && pendingSwellGeneration.load() == captureGeneration.load())
    {
        preview.fadeOut();
        return;
    }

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
        wordEnd = pendingWordEnd;
        wordEnd = pendingWordEnd;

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
