#include "CaptureHistory.h"

#include "Processor.h"

namespace qvn::core
{
CaptureHistory::Held CaptureHistory::copyOf (Processor& processor)
{
    auto& engine = processor.engine();
    const auto status = engine.status();
    if (status.recording())
        return {};
    if (status.take)
        return { std::nullopt, engine.copyTakeToSave() };
    if (! status.hasCapture())
        return {};

    auto copy = engine.copyCaptureToSave ({});
    if (! copy.has_value() || copy->identity.source != engine::CaptureIdentity::Source::capture
        || copy->samples.getNumSamples() < 1)
        return {};

    // A rate of 0 names the engine's rate at the time; the copy must keep its own.
    const auto rate = copy->identity.sampleRate > 0.0 ? copy->identity.sampleRate : status.sampleRate;
    return { engine::SavedCapture { std::move (copy->samples), rate, copy->identity.startTL }, std::nullopt };
}

void CaptureHistory::settle (Processor& processor)
{
    if (! pressPending)
        return;
    if (processor.engine().status().captureGeneration == pendingGeneration)
        return; // the press has not replaced anything (yet)

    replacedAWord = pending.has();
    if (pending.has())
        previous = std::move (pending);
    pending = {};
    pressPending = false;
}

void CaptureHistory::keepCurrent (Processor& processor)
{
    settle (processor);
    pending = copyOf (processor);
    pendingGeneration = processor.engine().status().captureGeneration;
    pressPending = true; // even without a word: what it replaces is then no word
}

bool CaptureHistory::canUndo (Processor& processor)
{
    settle (processor);
    return previous.has();
}

bool CaptureHistory::capturingOverAWord (Processor& processor)
{
    settle (processor);
    return processor.engine().status().recording() && replacedAWord && previous.has();
}

void CaptureHistory::undo (Processor& processor, const juce::CriticalSection& audioLock)
{
    settle (processor);
    if (! previous.has())
        return;

    // A press the engine refused is forgotten: the restore below moves the generation on.
    pending = {};
    pressPending = false;

    auto back = std::move (previous);
    previous = copyOf (processor);
    if (back.take.has_value())
        processor.restoreTake (std::move (*back.take), audioLock);
    else
        processor.restoreCapture (std::move (*back.word), audioLock);
}
} // namespace qvn::core
