#pragma once

#include "engine/Engine.h"

#include <functional>
#include <optional>
#include <vector>

namespace qvn::core
{
// The engine as the window reads and drives it, and the one place the window gets the engine's
// state from: its status, its word (the capture and the swell, for the waveform and the export),
// its commands. The core processor forwards to its engine; window tests show a made-up state.
class EngineAccess
{
public:
    virtual ~EngineAccess() = default;

    virtual engine::Status status() const = 0;
    virtual void readWord (const std::function<void (const engine::WordView&)>& read) = 0;
    virtual int readLiveLevels (int first, float* dest, int count) const = 0;
    virtual void post (engine::Command command) = 0;
    virtual void requestPreview (bool start) = 0;
    virtual bool savedStateChanged() = 0;

    // The take in place of a word (Engine's take functions).
    virtual std::vector<engine::TakePhraseView> takePhrases() const = 0;
    virtual std::vector<std::uint8_t> takeLevels() const = 0;
    virtual void setTakePhraseOn (int index, bool on) = 0;
    virtual engine::TakeSwellsView takeSwells() const = 0;
    virtual bool previewPhrase (int index) = 0;
    virtual std::optional<engine::Status> phraseStatus (int index) const = 0;
    virtual bool readPhrase (int index, const std::function<void (const engine::WordView&)>& read) = 0;
};
} // namespace qvn::core
