#pragma once

#include "PageMapping.h"

#include <cstddef>
#include <cstdint>

namespace qvn::engine
{
// Bytes written once by whoever makes them and only read after, in a page mapping of their own
// (PageMapping): what a take holds for as long as it lasts (its excerpts) never sits in the C
// library's heap above what others free there, which would keep that freed memory resident, and
// goes back to the system as it is let go of. Shared read-only once made.
class MappedBytes
{
public:
    MappedBytes() noexcept = default;
    // `size` bytes, every one zero. Throws std::bad_alloc when the system has no room.
    explicit MappedBytes (std::size_t size);
    // A copy of `size` bytes from `source`.
    MappedBytes (const void* source, std::size_t size);

    std::uint8_t* data() noexcept { return static_cast<std::uint8_t*> (storage.data()); }
    const std::uint8_t* data() const noexcept { return static_cast<const std::uint8_t*> (storage.data()); }
    std::size_t size() const noexcept { return used; }

private:
    PageMapping storage;
    std::size_t used = 0;
};
} // namespace qvn::engine
