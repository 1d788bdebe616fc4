// The take in place of a word, as the window, a save, a restore and an undo see it.
#include "EngineParts.h"

namespace qvn::engine
{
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

void Engine::setTakePhraseOn (int index, bool on)
{
    parts->takeWorker.setPhraseOn (index, on);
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
        p.takeInPlace = true;
    }
    p.kept.releaseRestoredMemory();
    return {};
}
} // namespace qvn::engine
