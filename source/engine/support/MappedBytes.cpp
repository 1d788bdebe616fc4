/*
 * Fills a fresh zeroed mapping from a source, skipping the memcpy at size 0, when the mapping's
 * pointer is null.
 */
#include "MappedBytes.h"

#include <cstring>

namespace qvn::engine
{
MappedBytes::MappedBytes (std::size_t size) : storage (size), used (size) {}

MappedBytes::MappedBytes (const void* source, std::size_t size) : MappedBytes (size)
{
    if (size > 0)
        std::memcpy (storage.data(), source, size);
}
} // namespace qvn::engine
