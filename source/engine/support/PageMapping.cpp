#include "PageMapping.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if ! JUCE_WINDOWS
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace qvn::engine
{
PageMapping::PageMapping (std::size_t wanted)
{
    if (wanted == 0)
        return;
#if ! JUCE_WINDOWS
    static const auto pageSize = (std::size_t) sysconf (_SC_PAGESIZE);
    const std::size_t rounded = (wanted + pageSize - 1) / pageSize * pageSize;
    void* mapping = mmap (nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping != MAP_FAILED)
    {
        base = mapping;
        bytes = rounded;
#if JUCE_LINUX
        // Small pages: a first write then faults in 4 kB, never zeroes megabytes. Advice only.
        madvise (base, bytes, MADV_NOHUGEPAGE);
#endif
        return;
    }
#endif
    base = std::calloc (wanted, 1);
    if (base == nullptr)
        throw std::bad_alloc();
    bytes = wanted;
    onHeap = true;
}

PageMapping::~PageMapping()
{
    release();
}

PageMapping::PageMapping (PageMapping&& other) noexcept
{
    swap (*this, other);
}

PageMapping& PageMapping::operator= (PageMapping&& other) noexcept
{
    if (this != &other)
    {
        release();
        swap (*this, other);
    }
    return *this;
}

void PageMapping::release() noexcept
{
    if (base == nullptr)
        return;
#if ! JUCE_WINDOWS
    if (! onHeap)
        munmap (base, bytes);
    else
#endif
        std::free (base);
    base = nullptr;
    bytes = 0;
    onHeap = false;
}

void PageMapping::clear() noexcept
{
    if (base == nullptr)
        return;
    if (onHeap)
    {
        std::memset (base, 0, bytes);
        return;
    }
#if JUCE_LINUX || JUCE_BSD
    // Private anonymous pages read as zero again once dropped; locked memory (a host that locks
    // all its pages) refuses, and is zeroed in place.
    if (madvise (base, bytes, MADV_DONTNEED) != 0)
        std::memset (base, 0, bytes);
#elif ! JUCE_WINDOWS
    // Elsewhere dropped pages may keep their contents: map fresh zero pages over them instead.
    if (mmap (base, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
        std::memset (base, 0, bytes);
#endif
}
} // namespace qvn::engine
