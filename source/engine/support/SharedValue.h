#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace qvn::engine
{
// The latest value of a small, trivially copyable T, published by one writer at a time and read
// by any thread as one consistent copy (a sequence lock over atomic words). The writer never waits
// and takes no lock; a reader that meets a write in progress reads again, which costs it at most
// the few nanoseconds a write takes.
template <typename T>
class SharedValue
{
    static_assert (std::is_trivially_copyable_v<T>);

public:
    explicit SharedValue (const T& initial = T {}) noexcept { store (initial); }

    // One writer at a time: the audio thread, or a host thread while no audio block runs.
    void store (const T& value) noexcept
    {
        std::array<std::uint64_t, numWords> bits {};
        std::memcpy (bits.data(), &value, sizeof (T));

        const auto s = sequence.load (std::memory_order_relaxed);
        sequence.store (s + 1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        for (size_t i = 0; i < numWords; ++i)
            words[i].store (bits[i], std::memory_order_relaxed);
        sequence.store (s + 2, std::memory_order_release);
    }

    // Any thread.
    T load() const noexcept
    {
        std::array<std::uint64_t, numWords> bits {};
        for (;;)
        {
            const auto before = sequence.load (std::memory_order_acquire);
            for (size_t i = 0; i < numWords; ++i)
                bits[i] = words[i].load (std::memory_order_relaxed);
            std::atomic_thread_fence (std::memory_order_acquire);
            if ((before & 1u) == 0 && sequence.load (std::memory_order_relaxed) == before)
                break;
        }

        T value;
        std::memcpy (static_cast<void*> (&value), bits.data(), sizeof (T));
        return value;
    }

private:
    static constexpr size_t numWords = (sizeof (T) + sizeof (std::uint64_t) - 1) / sizeof (std::uint64_t);

    std::atomic<std::uint32_t> sequence { 0 }; // the writer makes it odd while it writes
    std::array<std::atomic<std::uint64_t>, numWords> words {};
};
} // namespace qvn::engine
