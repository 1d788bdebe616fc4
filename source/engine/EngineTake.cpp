// The take in place of a word, as the window, a save, a restore and an undo see it.
#include "EngineParts.h"

#include "take/ExcerptCodec.h"

namespace qvn::engine
{
// Serves the take by forwarding to takeWorker, and gives an empty answer while takeInPlace is
// false. For a single phrase, the worker's detail is recast as a Status of the kind a word has,
// and its excerpt is decoded into the one shownPhrase that drawing and preview share under its
// lock. Restoring goes the other way: the saved take is checked first, then takes the word's place
// under audioLock.
TakeState Engine::takeState() const
{
    if (! parts->takeInPlace.load())
        return {};
    return parts->takeWorker.state();
}

std::vector<TakePhraseView> Engine::takePhrases() const
{
    if (! parts->takeInPlace.load())
        return {};
    return parts->takeWorker.phrases();
}

std::vector<std::uint8_t> Engine::takeLevels() const
{
    if (! parts->takeInPlace.load())
        return {};
    return parts->takeWorker.levels();
}

TakeSwellsView Engine::takeSwells() const
{
    const auto& p = *parts;
    // No swells are given while a take is being recorded, although phrases and levels still are.
    if (! p.takeInPlace.load() || p.takeRecordingNow.load())
        return {};
    return { p.takeWorker.swellsOn(), p.sharedSettings.load().gain };
}

void Engine::setTakePhraseOn (int index, bool on)
{
    parts->takeWorker.setPhraseOn (index, on);
}

// Starts from the word's status and overwrites what differs for a phrase. At version 0, phrase 2
// gets generation -3; index must stay below maxTakePhrases for two phrases never to share a
// number.
std::optional<Status> Engine::Parts::phraseStatus (int index,
                                                   const std::optional<TakeWorker::PhraseDetail>& detail) const
{
    if (! detail.has_value())
        return std::nullopt;
    const auto& d = *detail;
    auto s = statusWith (sharedSettings.load().shape.gapSeconds);
    if (s.recording())
        return std::nullopt;
    // Generations of their own, apart from the word's (never negative): a phrase's picture is
    // drawn again whenever the take changes.
    const int shownGeneration = -1 - ((d.version % 4000000) * maxTakePhrases + index);
    s.capturedLength = d.excerpt.length;
    s.captureGeneration = shownGeneration;
    s.wordDetected = true;
    // Positions become relative to the excerpt: an onset at 48000 in an excerpt from 24000 gives
    // 24000. Without a word onset, the phrase's own onset stands in.
    s.wordOnset = (int) ((d.wordOnsetTL.has_value() ? *d.wordOnsetTL : d.onsetTL) - d.excerptFromTL);
    s.wordStart = d.wordStartTL.has_value() ? (int) (*d.wordStartTL - d.excerptFromTL) : -1;
    s.wordEnd = -1;
    s.captureStartTL = d.excerptFromTL;
    s.swellLength = d.swell != nullptr ? d.swell->getNumSamples() : 0;
    s.swellGeneration = shownGeneration;
    s.previewPosition = -1;
    s.previewLength = 0;
    s.rendering = s.takeRendering;
    s.swellWaiting = false;
    return s;
}

std::optional<Status> Engine::phraseStatus (int index) const
{
    if (! parts->takeInPlace.load())
        return std::nullopt;
    return parts->phraseStatus (index, parts->takeWorker.detail (index));
}

// The caller holds the lock, since this rewrites the shared capture.
bool Engine::Parts::ShownPhrase::show (int phraseIndex, const TakeWorker::PhraseDetail& detail)
{
    if (index == phraseIndex && version == detail.version)
        return true;
    if (! decodeExcerpt (detail.excerpt, capture))
    {
        // With index at -1 the next call cannot take the half-written capture for a hit, and
        // decodes again.
        index = -1; // what it held is gone
        return false;
    }
    // A new buffer each time, so a preview still holding the old pointer keeps its samples.
    swell =
        detail.swell != nullptr ? std::make_shared<const juce::AudioBuffer<float>> (detail.swell->toBuffer()) : nullptr;
    index = phraseIndex;
    version = detail.version;
    return true;
}

// The callback runs with the lock held and its references last only for that call. It must not
// call readPhrase or previewPhrase, which would lock the same mutex again.
bool Engine::readPhrase (int index, const std::function<void (const WordView&)>& read)
{
    auto& p = *parts;
    if (! p.takeInPlace.load())
        return false;
    // One detail serves both the status and the decoding, so the two describe the same version of
    // the take.
    const auto detail = p.takeWorker.detail (index);
    const auto status = p.phraseStatus (index, detail);
    if (! status.has_value())
        return false;

    auto& shown = p.shownPhrase;
    const std::lock_guard<std::mutex> guard (shown.lock);
    if (! shown.show (index, *detail))
        return false;
    const auto settings = p.sharedSettings.load();
    read (WordView { shown.capture, shown.swell != nullptr ? *shown.swell : shown.noSwell, *status, settings.mode,
                     settings.gain });
    return true;
}

bool Engine::previewPhrase (int index)
{
    auto& p = *parts;
    if (! p.takeInPlace.load() || p.takeRecordingNow.load())
        return false;
    const auto detail = p.takeWorker.detail (index);
    const auto status = p.phraseStatus (index, detail);
    if (! status.has_value() || detail->swell == nullptr)
        return false;
    auto phrase = std::make_unique<PreviewedPhrase>();
    {
        // The phrase Preview plays is the one the window shows: decoded once, for both.
        auto& shown = p.shownPhrase;
        const std::lock_guard<std::mutex> guard (shown.lock);
        if (! shown.show (index, *detail))
            return false;
        // Copied, because showing another phrase overwrites this capture; the swell can be shared,
        // as it is never written again.
        phrase->excerpt.makeCopyOf (shown.capture);
        phrase->swell = shown.swell;
    }
    const auto mix = SwellAndWord::of (*status, phrase->excerpt.getNumSamples());
    if (! mix.has_value())
        return false;
    phrase->mix = *mix;
    // The mix starts relative to the excerpt: -12000 with an excerpt from 24000 is timeline
    // position 12000.
    phrase->mixStartTL = detail->excerptFromTL + mix->start;
    // Offered before the start request, so that the phrase is there when the request is seen.
    p.phrasePreview.offer (std::move (phrase));
    p.preview.request = SwellPreview::Request::start;
    return true;
}

std::optional<SavedTake> Engine::copyTakeToSave() const
{
    const auto& p = *parts;
    if (! p.takeInPlace.load() || p.takeRecordingNow.load())
        return std::nullopt;
    return p.takeWorker.copy();
}

juce::String Engine::restoreTake (SavedTake take, const juce::CriticalSection& audioLock, const SwellSettings& settings)
{
    auto& p = *parts;
    // A take that fails the check returns here, before anything is changed.
    if (auto problem = takeShapeProblem (take); problem.isNotEmpty())
        return problem;

    {
        // The word gives way: nothing of it plays, is put back by a prepare, or is saved.
        const BufferClaim::Waiting claim (p.bufferClaim);
        const juce::ScopedLock lock (audioLock);
        setSettings (settings);
        p.endTake();
        ++p.generation;
        p.recorder.clear();
        p.player.forget();
        p.forgetProgress();
        p.kept.forget();
        p.kept.dropRestored();
        p.takePlayer.forget();
        p.takeWorker.install (std::move (take));
        // Raised only after the worker has the take, because the readers above test this flag
        // without audioLock.
        p.takeInPlace = true;
    }
    // Runs after audioLock is released, so its work does not hold up a thread waiting for that
    // lock.
    p.kept.releaseRestoredMemory();
    return {};
}
} // namespace qvn::engine
