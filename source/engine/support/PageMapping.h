#pragma once

#include <cstddef>
#include <utility>

namespace qvn::engine
{
// Bytes in a page-aligned anonymous mapping of their own, for the engine's large buffers. Freeing
// them gives the pages back to the system, whatever the C library's heap would do: it keeps large
// freed blocks resident for later, and a take's swells, made anew by every edit while the old ones
// play, would leave some ten megabytes of them behind. No page is resident until it is written.
//
// Making, freeing and clearing are system calls: never on the audio thread. Trading two (swap)
// is fine there.
class PageMapping
{
public:
    PageMapping() noexcept = default;
    // At least `bytes`, every byte zero; none for 0. When the system refuses another mapping (a
    // process may hold only so many), the heap serves instead; throws std::bad_alloc when neither
    // has room.
    explicit PageMapping (std::size_t bytes);
    ~PageMapping();

    PageMapping (PageMapping&& other) noexcept;
    PageMapping& operator= (PageMapping&& other) noexcept;
    PageMapping (const PageMapping&) = delete;
    PageMapping& operator= (const PageMapping&) = delete;
    friend void swap (PageMapping& a, PageMapping& b) noexcept
    {
        std::swap (a.base, b.base);
        std::swap (a.bytes, b.bytes);
        std::swap (a.onHeap, b.onHeap);
    }

    void* data() noexcept { return base; }
    const void* data() const noexcept { return base; }
    std::size_t size() const noexcept { return bytes; }

    // Every byte zero again, and nothing resident.
    void clear() noexcept;

private:
    void release() noexcept;

    void* base = nullptr;
    std::size_t bytes = 0;
    bool onHeap = false; // from the C library's heap rather than a mapping of its own
};
} // namespace qvn::engine
