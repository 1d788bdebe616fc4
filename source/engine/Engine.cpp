// The engine's door: its lifecycle, its audio block in the fixed order of steps, what any thread
// may ask of it, and the copies a save, a restore and the window take.
#include "Engine.h"

#include "EngineParts.h"
#include "engine/support/BufferSizes.h"

#include <algorithm>

namespace qvn::engine
{
namespace
{
    // How far the take's worker may fall behind the audio thread before samples are lost.
    constexpr double takeTapeSeconds = 10.0;
    // The longest a bounce waits for a take's swells: the most phrases, converted and rendered.
    constexpr int offlineTakeWaitMs = 30000;
} // namespace

Engine::Engine() : parts (std::make_unique<Parts>()) {}

Engine::~Engine()
{
    parts->renderer.stopThread();
    parts->takeWorker.stop();
}

// --- Lifecycle ----------------------------------------------------------------------------------------

void Engine::prepare (double newSampleRate, int numChannels)
{
    auto& p = *parts;
    const BufferClaim::Waiting claim (p.bufferClaim); // an export may be copying
    p.renderer.stopThread();

    // The last capture must reach the kept copy before the buffers are resized or cleared.
    p.completeHandOffWaiting();
    p.makeKeptCopy();

    p.prepared = false;
    p.preview.stopNow();
    p.phrasePreview.clear(); // decoded at the rate that was

    // Buffers are sized from the rate: one outside what interfaces and hosts run at is refused
    // before anything is allocated, and the plug-in passes audio through unchanged.
    if (! (newSampleRate >= minSampleRate && newSampleRate <= maxSampleRate))
        return;

    p.sampleRate = newSampleRate;
    const int channels = std::max (1, numChannels);
    const int captureSamples = samplesFor (maxCaptureSeconds, newSampleRate);
    const int swellSamples = samplesFor (maxSwellSeconds, newSampleRate);

    p.recorder.prepare (channels, captureSamples, newSampleRate);
    p.player.prepare (newSampleRate, channels, swellSamples, p.settings.shape.gapSeconds);
    p.renderer.prepare (newSampleRate, channels, captureSamples, swellSamples);
    p.resultHeldByCrossfade = false;
    p.kept.prepare (channels, captureSamples);

    p.recorder.clear();
    p.player.forget();
    p.forgetProgress();
    p.pendingCommand = Command::none;
    p.handOffPending = false;

    p.renderer.impulseResponse().build (p.settings.reverb, p.settings.shape.swellSeconds);
    p.trigger.responseBuiltFrom (p.settings.reverb);

    p.renderer.startThread();
    // Neither side of the take's tape runs while it is prepared; what played is handed over again.
    p.takeWorker.stop();
    p.takePlayer.clear();
    p.takePlayer.prepare (newSampleRate);
    p.tape.prepare (channels, newSampleRate, takeTapeSeconds);
    p.endTake();
    p.takeWorker.start (newSampleRate, channels);
    p.prepared = true;

    if (p.kept.restoredIsPending())
    {
        p.installRestored();
        p.kept.releaseRestoredMemory();
    }
    else if (p.kept.has())
    {
        // Converted like a restore: at a new rate the word keeps its pitch and its time.
        if (auto ready = ReadyCapture::make (*p.installShape(), p.kept.samples(), p.kept.length(), p.kept.sampleRate(),
                                             p.kept.startTL()))
        {
            // install() takes the next generation; its hand-off keeps the original.
            p.conversionOfKept = p.kept.sampleRate() != newSampleRate ? p.generation.load() + 1 : -1;
            if (p.install (*ready))
                p.renderer.request();
        }
    }
}

void Engine::reset()
{
    auto& p = *parts;
    const BufferClaim::Waiting claim (p.bufferClaim);
    p.completeHandOffWaiting();
    p.makeKeptCopy();

    // No block runs: the samples are dropped too, so a released instance holds little memory.
    p.recorder.clear();
    p.recorder.dropSamples();
    p.player.forget();
    p.player.dropSamples();
    p.forgetProgress();
    p.renderer.clearSnapshot();
    p.pendingCommand = Command::none;
    p.handOffPending = false;
    p.endTake();
}

bool Engine::isPrepared() const noexcept
{
    return parts->prepared.load();
}

void Engine::setNonRealtime (bool isNonRealtime) noexcept
{
    parts->nonRealtime = isNonRealtime;
}

// --- Audio thread -------------------------------------------------------------------------------------

void Engine::setSettings (const SwellSettings& settings) noexcept
{
    auto& p = *parts;
    if (settings == p.settings)
        return;
    p.settings = settings;
    p.sharedSettings.store (settings);
}

void Engine::process (juce::AudioBuffer<float>& block, int numOutputChannels, const BlockTimeline& timeline) noexcept
{
    auto& p = *parts;
    if (! p.prepared.load (std::memory_order_relaxed))
        return;

    p.executeCommand();
    const bool insideWindow = p.player.meets (timeline.hasPosition, timeline.position, block.getNumSamples(),
                                              p.recorder.startTL(), p.settings.shape.gapSeconds);
    p.swapInRenderedSwell (insideWindow);

    if (p.takeRecording != Parts::TakeRecording::none && p.recordTake (block, timeline))
        return; // the input passes through while a take records

    if (p.recorder.isRecording())
    {
        if (p.recorder.record (block, timeline) == CaptureRecorder::Step::endedByItself)
            p.finishCapture (true);
        return;
    }

    if (p.takeInPlace.load (std::memory_order_relaxed))
    {
        // A bounce plays every phrase's swell: it waits for those still to come (never in real time).
        if (p.nonRealtime.load (std::memory_order_relaxed) && ! p.takeWorker.handed())
            p.takeWorker.waitUntilHanded (offlineTakeWaitMs);
        p.takePlayer.play (block, numOutputChannels, timeline, p.settings.mode, p.settings.gain);
        p.runPhrasePreview (block, numOutputChannels, timeline);
        return;
    }

    p.runRebuildTrigger();
    p.player.play (block, numOutputChannels, timeline, p.recorder.startTL(), p.settings.shape.gapSeconds,
                   p.settings.mode, p.settings.gain);
    p.settleCrossfade();
    p.runPreview (block, numOutputChannels, timeline.isPlaying && insideWindow);
}

// --- Any thread ---------------------------------------------------------------------------------------

void Engine::post (Command command) noexcept
{
    parts->pendingCommand.store (command);
}

void Engine::requestPreview (bool start) noexcept
{
    parts->preview.request = start ? SwellPreview::Request::start : SwellPreview::Request::stop;
}

Status Engine::status() const noexcept
{
    return parts->statusWith (parts->sharedSettings.load().shape.gapSeconds);
}

bool Engine::savedStateChanged() noexcept
{
    return parts->stateChanged.exchange (false);
}

int Engine::readLiveLevels (int first, float* dest, int count) const noexcept
{
    return parts->recorder.readLevels (first, dest, count);
}

bool Engine::isRendering() const noexcept
{
    return parts->renderer.isBusy();
}

SwellSettings Engine::settings() const noexcept
{
    return parts->sharedSettings.load();
}

// --- Copies -------------------------------------------------------------------------------------------

void Engine::readWord (const std::function<void (const WordView&)>& read)
{
    auto& p = *parts;
    const auto settings = p.sharedSettings.load();
    const BufferClaim::Waiting claim (p.bufferClaim);
    read (WordView { p.recorder.capture(), p.player.samples(), p.statusWith (settings.shape.gapSeconds), settings.mode,
                     settings.gain });
}

std::optional<CaptureCopy> Engine::copyCaptureToSave (const std::optional<CaptureIdentity>& alreadyHeld)
{
    auto& p = *parts;

    // The copy buffer is allocated and its pages touched before anything is claimed. A capture
    // that changed meanwhile is tried again.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        std::optional<CaptureIdentity> expected;
        {
            const BufferClaim::Waiting claim (p.bufferClaim);
            p.renderer.readSnapshot (
                [&] (const Snapshot& snapshot)
                {
                    const juce::AudioBuffer<float>* source = nullptr;
                    expected = p.identityToSave (snapshot, &source);
                });
        }
        if (! expected.has_value())
            return std::nullopt;
        if (alreadyHeld == expected)
            return CaptureCopy { *expected, {} };

        juce::AudioBuffer<float> copy (expected->channels, expected->length);
        for (int ch = 0; ch < copy.getNumChannels(); ++ch)
            juce::FloatVectorOperations::clear (copy.getWritePointer (ch), expected->length);

        bool copied = false;
        {
            const BufferClaim::Waiting claim (p.bufferClaim);
            p.renderer.readSnapshot (
                [&] (const Snapshot& snapshot)
                {
                    const juce::AudioBuffer<float>* source = nullptr;
                    const auto now = p.identityToSave (snapshot, &source);
                    if (now != expected || source == nullptr)
                        return;

                    // copyFrom writes silence where the source is flagged silent.
                    for (int ch = 0; ch < copy.getNumChannels(); ++ch)
                        copy.copyFrom (ch, 0, *source, ch, 0, expected->length);
                    copied = true;
                });
        }
        if (copied)
            return CaptureCopy { *expected, std::move (copy) };
    }

    return std::nullopt;
}

void Engine::restore (SavedCapture capture, const juce::CriticalSection& audioLock, const SwellSettings& settings)
{
    auto& p = *parts;

    // The conversion and the new buffers are made before anything is locked, for the shape the
    // engine has now (prepare holds the claim, so the shape cannot change while it is read).
    std::optional<InstallShape> shape;
    {
        const BufferClaim::Waiting claim (p.bufferClaim);
        shape = p.installShape();
    }
    std::optional<ReadyCapture> ready;
    if (shape.has_value())
        ready = ReadyCapture::make (*shape, capture.samples, capture.samples.getNumSamples(), capture.sampleRate,
                                    capture.startTL);

    // Claimed before the lock, so the audio thread is never held while an export finishes its copy.
    const BufferClaim::Waiting claim (p.bufferClaim);
    bool renderWanted = false;
    {
        const juce::ScopedLock lock (audioLock);

        // With the audio thread held off, the engine's settings can be brought up to date here
        // instead of at the next block.
        setSettings (settings);
        ++p.restoreVersion;
        p.endTake();
        p.leaveTake();

        // Under the lock only buffers are traded; the replaced ones are freed after it.
        if (ready.has_value() && p.installShape() == ready->shape)
        {
            renderWanted = p.install (*ready);
            p.kept.dropRestored();
        }
        else
        {
            // Not prepared yet (or no memory to convert now): installed by the next prepare, and
            // saved again as it came until then. A rate of 0 still means "the rate in use".
            p.kept.holdRestored (capture.samples, capture.sampleRate, capture.startTL);

            // Prepared again between the conversion and the lock: installed here, the rare slow way.
            if (p.prepared.load() && ready.has_value())
                p.installRestored();
        }
    }

    if (renderWanted)
        p.renderer.request();
    p.kept.releaseRestoredMemory(); // nothing waits to be installed
}

// --- For tests and offline sessions -------------------------------------------------------------------

void Engine::setClock (juce::uint32 (*clock)()) noexcept
{
    parts->millisecondClock = clock;
}

void Engine::setRenderStartedHook (std::function<void()> hook)
{
    parts->renderer.setRenderStartedHook (std::move (hook));
}

void Engine::setImpulseResponseFolder (const juce::File& folder)
{
    parts->renderer.impulseResponse().setFolder (folder);
}

int Engine::renderRequests() const noexcept
{
    return parts->renderer.requestCount();
}

int Engine::renderWakes() const noexcept
{
    return parts->renderer.wakeCount();
}
} // namespace qvn::engine
