#pragma once

#include <atomic>
#include <chrono>
#include <thread>

// Who may use the capture buffer and the published swell's buffer as they stand. The drag export
// and a save copy up to 45 s of them on their own threads while audio keeps running (as does the
// window reading the capture for its waveform); everything that would rewrite them (an arm, a
// clear, a swap, a restore, a reset, a prepare) claims them first. The
// audio thread only ever tries: when a copy holds the claim it puts its rewrite off to a later block
// instead of waiting. Other threads wait for the claim, which no holder keeps for longer than one
// copy. Not re-entrant: a holder never claims again.
namespace qvn::engine
{
class BufferClaim
{
public:
    // Claims when nobody holds it. Real-time safe: one compare-exchange.
    class Attempt
    {
    public:
        explicit Attempt (BufferClaim& c) noexcept : claim (c), owned (c.tryTake()) {}
        ~Attempt()
        {
            if (owned)
                claim.give();
        }

        bool succeeded() const noexcept { return owned; }

        Attempt (const Attempt&) = delete;
        Attempt& operator= (const Attempt&) = delete;

    private:
        BufferClaim& claim;
        const bool owned;
    };

    // Claims, sleeping briefly between tries. Never on the audio thread.
    class Waiting
    {
    public:
        explicit Waiting (BufferClaim& c) : claim (c)
        {
            while (! claim.tryTake())
                std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        ~Waiting() { claim.give(); }

        Waiting (const Waiting&) = delete;
        Waiting& operator= (const Waiting&) = delete;

    private:
        BufferClaim& claim;
    };

private:
    bool tryTake() noexcept
    {
        bool expected = false;
        return held.compare_exchange_strong (expected, true);
    }

    void give() noexcept { held.store (false); }

    // The holder sets it and clears it: the audio thread for a rewrite within one block, the
    // message thread for an export's copy, a host thread for a restore or a prepare.
    std::atomic<bool> held { false };
};
} // namespace qvn::engine
