#include "CaptureHistory.h"

#include "Processor.h"

namespace qvn::core
{
std::optional<engine::SavedCapture> CaptureHistory::copyOf (Processor& processor)
{
    auto& engine = processor.engine();
    const auto status = engine.status();
    if (status.recording() || ! status.hasCapture())
        return std::nullopt;

    auto copy = engine.copyCaptureToSave ({});
    if (! copy.has_value() || copy->identity.source != engine::CaptureIdentity::Source::capture
        || copy->samples.getNumSamples() < 1)
        return std::nullopt;

    // A rate of 0 names the engine's rate at the time; the copy must keep its own.
    const auto rate = copy->identity.sampleRate > 0.0 ? copy->identity.sampleRate : status.sampleRate;
    return engine::SavedCapture { std::move (copy->samples), rate, copy->identity.startTL };
}

void CaptureHistory::keepCurrent (Processor& processor)
{
    if (auto current = copyOf (processor))
        previous = std::move (current);
}

void CaptureHistory::undo (Processor& processor, const juce::CriticalSection& audioLock)
{
    if (! previous.has_value())
        return;

    auto back = std::move (*previous);
    previous = copyOf (processor);
    processor.restoreCapture (std::move (back), audioLock);
}
} // namespace qvn::core
