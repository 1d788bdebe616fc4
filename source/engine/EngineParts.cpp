// What crosses from one part of the engine to another: the hand-off of a finished capture, the
// installs, the window's commands, the publication of a rendered swell, the settle trigger and the
// preview.
#include "EngineParts.h"

#include "SwellAndWord.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

namespace qvn::engine
{
namespace
{
    constexpr juce::uint32 armLockoutMs = 1500; // after a capture ended by itself
    constexpr double previewFadeSeconds = 0.01;
} // namespace

Status Engine::Parts::statusWith (double gapSeconds) const noexcept
{
    Status status;
    status.capture = recorder.captureState();
    status.wordDetected = recorder.wordDetected();
    status.captureProgress = recorder.progress();
    status.capturedLength = recorder.finishedLength();
    status.captureGeneration = generation.load();
    status.sampleRate = sampleRate.load();
    status.wordOnset = player.wordOnset();
    status.wordStart = player.wordStart();
    status.wordEnd = player.wordEnd();
    status.captureStartTL = recorder.startTL();
    status.swellLength = player.length();
    status.swellGeneration = player.generation();
    status.gapSeconds = gapSeconds;
    status.previewPosition = preview.position.load();
    status.previewLength = preview.length.load();
    status.rendering = renderer.isWorking();
    status.swellWaiting = renderer.hasResultFor (generation.load());

    status.take = takeInPlace.load();
    if (status.take)
    {
        if (takeRecordingNow.load())
            status.capture = CaptureState::recording;
        status.takePhrases = takeWorker.phraseCount();
        // The switched-on swells of the set handed over last (while the take records, those rendered
        // so far); until the audio thread has taken a set in, the take reads as rendering.
        status.takeSwells = takeWorker.swellCount();
        status.takeListening = takeWorker.isListening();
        status.takeRendering = takeWorker.isRendering() || ! takeWorker.handed() || takePlayer.hasOffer();
        status.takeFull = takeWorker.isFull();
        status.takeStartTL = takeWorker.startTL();
        status.takeVersion = takeWorker.version();
    }
    return status;
}

std::optional<InstallShape> Engine::Parts::installShape() const
{
    if (! prepared.load())
        return std::nullopt;
    return InstallShape { sampleRate.load(), recorder.numChannels(), recorder.maxLength(),
                          player.samples().getNumSamples() };
}

void Engine::Parts::settleCrossfade() noexcept
{
    if (resultHeldByCrossfade && ! player.isCrossfading())
    {
        resultHeldByCrossfade = false;
        renderer.releaseResult();
    }
}

void Engine::Parts::forgetProgress() noexcept
{
    preview.stopNow(); // the capture it plays is about to change
    player.endCrossfade();
    settleCrossfade();
    recorder.reset();
    player.forget();
}

void Engine::Parts::afterHandOff (int length) noexcept
{
    handOffPending = false;
    if (length > 0 && generation.load() != conversionOfKept)
        kept.keep (std::min (length, recorder.maxLength()), recorder.startTL(), sampleRate.load(), generation.load(),
                   true);
}

bool Engine::Parts::tryHandOff() noexcept
{
    const int length = recorder.finishedLength();
    if (! renderer.tryTakeCapture (recorder.recordedSamples(), length, generation.load(), recorder.startTL()))
        return false;
    afterHandOff (length);
    return true;
}

bool Engine::Parts::completeHandOff() noexcept
{
    if (! handOffPending)
        return true;
    if (! tryHandOff())
        return false;
    renderer.request();
    return true;
}

void Engine::Parts::completeHandOffWaiting()
{
    if (! handOffPending)
        return;

    const int length = recorder.finishedLength();
    renderer.takeCaptureWaiting (recorder.recordedSamples(), length, generation.load(), recorder.startTL());
    afterHandOff (length);
    if (renderer.isThreadRunning())
        renderer.request();
}

void Engine::Parts::handOff() noexcept
{
    handOffPending = true;
    completeHandOff();
    stateChanged = true;
}

void Engine::Parts::makeKeptCopy()
{
    if (kept.copyPending())
        renderer.readSnapshot ([this] (const Snapshot& snapshot) { kept.makeCopy (snapshot.samples.audio()); });
}

void Engine::Parts::leaveTake() noexcept
{
    if (! takeInPlace.load (std::memory_order_relaxed))
        return;
    takePlayer.forget();
    takeInPlace = false;
    takeWorker.forgetSoon();
    preview.stopNow(); // a phrase's preview is over with its take
}

bool Engine::Parts::install (ReadyCapture& ready)
{
    leaveTake();
    ++generation;
    forgetProgress();
    recorder.install (ready.capture, ready.snapshot, ready.length, ready.startTL);
    player.install (ready.silentSwell);
    handOffPending = true;

    if (nonRealtime.load())
    {
        renderAndPublishNow();
        return false;
    }

    // When the snapshot is busy, the audio thread hands off at a later block and asks itself.
    return tryHandOff();
}

void Engine::Parts::renderAndPublishNow()
{
    // The rebuild thread may be rendering the capture this one replaces: it writes the result
    // slot, so it is stopped first and started again after.
    const bool threadWasRunning = renderer.isThreadRunning();
    renderer.stopThread();
    player.endCrossfade();
    resultHeldByCrossfade = false;
    completeHandOffWaiting(); // with the thread stopped, it asks for no render
    renderer.renderNow();
    preview.stopNow();
    player.publish (renderer.result(), false);
    renderer.releaseResult();

    if (threadWasRunning)
        renderer.startThread();
}

void Engine::Parts::installRestored()
{
    if (! kept.restoredIsPending())
        return;

    const auto shape = installShape();
    if (! kept.hasRestored() || ! shape.has_value())
    {
        if (! kept.hasRestored())
            kept.dropRestored();
        return;
    }

    auto ready = kept.readyRestored (*shape);
    if (! ready.has_value())
        return; // kept, and saved again as it came, until there is memory for it

    if (install (*ready))
        renderer.request();
    kept.dropRestored();
}

void Engine::Parts::finishCapture (bool endedByItself) noexcept
{
    if (endedByItself)
        captureEndMs = millisecondClock();
    recorder.finish();
    handOff();
}

void Engine::Parts::arm() noexcept
{
    const auto endedAt = captureEndMs.load();
    if (endedAt != 0 && (juce::uint32) (millisecondClock() - endedAt) < armLockoutMs)
        return;

    ++generation;
    forgetProgress();
    leaveTake();
    preview.request = SwellPreview::Request::none; // a press from before the arm is not for the new word
    recorder.arm (
        WordDetector::makeConstants (sampleRate.load(), settings.shape.sensitivity, settings.shape.bodySeconds));
}

void Engine::Parts::armTake() noexcept
{
    // The take replaces the word: nothing of it is put back by a prepare or saved any more.
    ++generation; // a word render under way is for nothing now
    recorder.clear();
    player.forget();
    forgetProgress();
    kept.forget();
    preview.request = SwellPreview::Request::none;
    takePlayer.forget();
    takeInPlace = true;
    takeRecording = TakeRecording::waitingForPlay;
    takeRecordingNow = true;
}

bool Engine::Parts::recordTake (juce::AudioBuffer<float>& block, const BlockTimeline& timeline) noexcept
{
    // Jitter a host's position may carry is taken as contiguous, as a word's capture takes it.
    constexpr std::int64_t jitter = 16;
    const bool playing = timeline.hasPosition && timeline.isPlaying;
    if (takeRecording == TakeRecording::waitingForPlay)
    {
        if (! playing)
            return true; // it begins when the transport plays
        tape.beginTake();
        takeWorker.takeBegins (timeline.position);
        takeWorkerGaveOut = false;
        takeRecording = TakeRecording::running;
        takeNextPosition = timeline.position;
    }

    // The transport stopped, or the timeline jumped (a loop): the take ends with what it has.
    if (! playing || std::abs (timeline.position - takeNextPosition) > jitter)
    {
        endTake();
        return false;
    }
    const int numSamples = block.getNumSamples(), channels = block.getNumChannels();
    if (nonRealtime.load (std::memory_order_relaxed) && ! takeWorkerGaveOut && channels > 0 && tape.isOpen())
    {
        // Offline the pass may outrun the worker: it waits for room rather than lose samples. A
        // worker that makes no room for this long is not coming: the rest of the take is dropped
        // and counted, without waiting again.
        constexpr int longestStallMs = 10000;
        const auto* const* input = block.getArrayOfReadPointers();
        std::array<const float*, 32> from {}; // a host's channels past these repeat the last, as the tape does
        const int used = std::min (channels, (int) from.size());
        int done = 0;
        for (int stalledMs = 0; done < numSamples;)
        {
            for (int ch = 0; ch < used; ++ch)
                from[(size_t) ch] = input[ch] + done;
            const int written = tape.write (from.data(), used, numSamples - done, false);
            done += written;
            stalledMs = written > 0 ? 0 : stalledMs + 1;
            if (done < numSamples && stalledMs >= longestStallMs)
            {
                takeWorkerGaveOut = true;
                tape.write (from.data(), used, numSamples - done); // what fits, the rest counted
                break;
            }
            if (done < numSamples)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }
    else
    {
        tape.write (block.getArrayOfReadPointers(), channels, numSamples);
    }
    takeNextPosition = timeline.position + block.getNumSamples();
    return true;
}

void Engine::Parts::endTake() noexcept
{
    if (takeRecording == TakeRecording::running)
    {
        tape.endTake();
        stateChanged = true;
    }
    takeRecording = TakeRecording::none;
    takeRecordingNow = false;
}

void Engine::Parts::clear() noexcept
{
    ++generation;
    recorder.clear();
    player.forget();
    forgetProgress();
    kept.forget();
    stateChanged = true;
}

void Engine::Parts::executeCommand() noexcept
{
    // A finished capture not yet handed off comes first: a command could overwrite it.
    if (! completeHandOff())
        return;

    // A plain load first: the exchange is a locked instruction, and almost every block has no command.
    const auto command = pendingCommand.load (std::memory_order_relaxed);
    if (command == Command::none)
        return;

    // An arm or a clear rewrites what a preview plays: the preview ends with its fade first.
    if ((command == Command::arm || command == Command::clear) && preview.isPlaying())
    {
        preview.fadeOut();
        return;
    }

    // A command may rewrite the capture: while the export copies it, the command waits for a
    // later block, so the audio thread never waits for the export.
    const BufferClaim::Attempt claim (bufferClaim);
    if (! claim.succeeded())
        return;

    // A take's end must be heard whole before another take begins.
    if (command == Command::arm && settings.captureMode == CaptureMode::take && takeWorker.isListening())
        return;

    switch (pendingCommand.exchange (Command::none))
    {
        case Command::arm:
            if (takeRecording != TakeRecording::none)
                break;
            if (settings.captureMode == CaptureMode::take)
                armTake();
            else
                arm();
            break;
        case Command::stop:
            if (takeRecording != TakeRecording::none)
                endTake();
            else if (recorder.isRecording())
                finishCapture (false);
            break;
        case Command::clear:
            endTake();
            leaveTake();
            clear();
            break;
        case Command::none: break;
    }
}

void Engine::Parts::swapInRenderedSwell (bool blockInsideWindow) noexcept
{
    if (recorder.isRecording() || player.isCrossfading() || ! renderer.hasResult())
        return;

    // A preview plays the published swell: it ends with its fade before the swell is replaced.
    if (preview.isPlaying() && renderer.hasResultFor (generation.load()))
    {
        preview.fadeOut();
        return;
    }

    // The export may be copying the swell: the swap then waits for a later block.
    const BufferClaim::Attempt claim (bufferClaim);
    if (! claim.succeeded())
        return;

    if (renderer.hasResultFor (generation.load()) && player.publish (renderer.result(), blockInsideWindow))
    {
        resultHeldByCrossfade = true; // handed back when the crossfade ends
        return;
    }

    renderer.releaseResult();
}

void Engine::Parts::runRebuildTrigger() noexcept
{
    const auto decision = trigger.update (settings, [this] { return millisecondClock(); });
    const bool hasCapture = recorder.finishedLength() > 0;
    settingsSettling = decision == RebuildTrigger::Decision::settling && hasCapture;
    if (decision == RebuildTrigger::Decision::render && hasCapture)
        renderer.request();
}

bool Engine::Parts::swellIsBeingReplaced() const noexcept
{
    const bool freshSwellWaiting = renderer.hasResultFor (generation.load()) && ! player.isCrossfading();
    return settingsSettling || renderer.isWorking() || freshSwellWaiting || handOffPending;
}

void Engine::Parts::startPreview() noexcept
{
    if (recorder.isRecording())
        return;

    const auto status = statusWith (settings.shape.gapSeconds);
    if (const auto take = SwellAndWord::of (status, recorder.maxLength()))
        preview.start (*take, settings.mode == Mode::swellAndWord,
                       std::max (1, (int) (sampleRate.load() * previewFadeSeconds)));
}

void Engine::Parts::runPreview (juce::AudioBuffer<float>& block, int numOutputChannels,
                                bool timelinePlaysTheSwell) noexcept
{
    using Request = SwellPreview::Request;
    const bool giveWay = timelinePlaysTheSwell || nonRealtime.load();

    // A request is taken only once it can be acted on: a start waits for a fade-out to end,
    // and for a swell that is being rendered from moved controls, so the preview plays what
    // they say.
    auto request = preview.request.load (std::memory_order_relaxed);
    if (request == Request::stop)
    {
        if (preview.request.compare_exchange_strong (request, Request::none))
            preview.fadeOut();
    }
    else if (request == Request::start && ! preview.isFadingOut() && (giveWay || ! swellIsBeingReplaced()))
    {
        if (preview.request.compare_exchange_strong (request, Request::none) && ! preview.isPlaying() && ! giveWay)
            startPreview();
    }

    if (giveWay)
        preview.fadeOut();

    preview.play (block, std::min (numOutputChannels, block.getNumChannels()), recorder.capture(), player.samples(),
                  settings.gain);
}

void Engine::Parts::runPhrasePreview (juce::AudioBuffer<float>& block, int numOutputChannels,
                                      const BlockTimeline& timeline) noexcept
{
    using Request = SwellPreview::Request;
    // The swell is never heard twice: where the song plays over the phrase, its own swell is heard
    // (and a bounce never holds a preview).
    const auto givesWay = [&] (const PreviewedPhrase& phrase)
    {
        const bool songPlaysIt = timeline.hasPosition && timeline.isPlaying
                                 && timeline.position < phrase.mixStartTL + phrase.mix.length
                                 && timeline.position + block.getNumSamples() > phrase.mixStartTL;
        return songPlaysIt || nonRealtime.load();
    };

    auto request = preview.request.load (std::memory_order_relaxed);
    if (request == Request::stop)
    {
        if (preview.request.compare_exchange_strong (request, Request::none))
            preview.fadeOut();
    }
    else if (request == Request::start && preview.isPlaying() && ! preview.isFadingOut())
    {
        preview.request.compare_exchange_strong (request, Request::none); // already playing
    }
    else if (request == Request::start && ! preview.isPlaying())
    {
        // A start is taken with its phrase; while the phrase let go of last waits to be freed, it
        // waits a block.
        if (const auto* fresh = phrasePreview.takeOffered())
        {
            if (preview.request.compare_exchange_strong (request, Request::none) && ! givesWay (*fresh))
                preview.start (fresh->mix, settings.mode == Mode::swellAndWord,
                               std::max (1, (int) (sampleRate.load() * previewFadeSeconds)));
        }
        else if (! phrasePreview.hasOffer())
        {
            preview.request.compare_exchange_strong (request, Request::none); // nothing to play
        }
    }

    const auto* phrase = phrasePreview.inHand();
    if (phrase == nullptr)
        return;
    if (givesWay (*phrase))
        preview.fadeOut();
    preview.play (block, std::min (numOutputChannels, block.getNumChannels()), phrase->excerpt, *phrase->swell,
                  settings.gain);
}

std::optional<CaptureIdentity> Engine::Parts::identityToSave (const Snapshot& snapshot,
                                                              const juce::AudioBuffer<float>** source) const
{
    using Source = CaptureIdentity::Source;
    if (recorder.isRecording())
        return std::nullopt;

    const auto identity = [] (const juce::AudioBuffer<float>& buffer, Source from, int version, int length,
                              std::int64_t startTL, double rate)
    { return CaptureIdentity { from, version, length, buffer.getNumChannels(), startTL, rate }; };

    if (const int n = std::min (recorder.finishedLength(), recorder.maxLength()); n > 0)
    {
        *source = &recorder.capture();
        return identity (recorder.capture(), Source::capture, generation.load(), n, recorder.startTL(),
                         sampleRate.load());
    }

    // Saved again as it came: a rate of 0 still means "the rate in use" when it is installed.
    if (kept.hasRestored())
    {
        *source = &kept.restoredSamples();
        return identity (kept.restoredSamples(), Source::restored, restoreVersion, kept.restoredLength(),
                         kept.restoredStartTL(), kept.restoredSampleRate());
    }

    // A kept capture not copied yet still lies in the snapshot.
    if (kept.has())
    {
        *source = kept.copyPending() ? &snapshot.samples.audio() : &kept.samples();
        return identity (**source, Source::kept, kept.generation(), kept.length(), kept.startTL(), kept.sampleRate());
    }

    return std::nullopt;
}
} // namespace qvn::engine
