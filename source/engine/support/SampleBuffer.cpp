#include "SampleBuffer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#if JUCE_WINDOWS
#include <cstdlib>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace qvn::engine
{
namespace
{
    constexpr int channelAlignment = 16; // floats: each channel starts on a 64-byte boundary
    constexpr int mostChannels = 64;

    int strideFor (int samples) noexcept
    {
        return (samples + channelAlignment - 1) / channelAlignment * channelAlignment;
    }

#if ! JUCE_WINDOWS
    std::size_t pageSize() noexcept
    {
        static const auto size = (std::size_t) sysconf (_SC_PAGESIZE);
        return size;
    }
#endif
} // namespace

SampleBuffer::SampleBuffer() noexcept = default;

SampleBuffer::~SampleBuffer()
{
    unmap();
}

SampleBuffer::SampleBuffer (SampleBuffer&& other) noexcept
{
    swapWith (other);
}

SampleBuffer& SampleBuffer::operator= (SampleBuffer&& other) noexcept
{
    if (this != &other)
    {
        unmap();
        swapWith (other);
    }
    return *this;
}

void SampleBuffer::swapWith (SampleBuffer& other) noexcept
{
    std::swap (base, other.base);
    std::swap (bytes, other.bytes);
    std::swap (view, other.view); // the views refer to the mappings, which do not move
}

void SampleBuffer::map (int channels, int samples)
{
    unmap();
    channels = std::clamp (channels, 0, mostChannels);
    samples = std::max (0, samples);
    if (channels == 0 || samples == 0)
        return;

    const int stride = strideFor (samples);
    const std::size_t wanted = sizeof (float) * (std::size_t) stride * (std::size_t) channels;
#if JUCE_WINDOWS
    base = std::calloc (wanted, 1);
    if (base == nullptr)
        throw std::bad_alloc();
    bytes = wanted;
#else
    const std::size_t rounded = (wanted + pageSize() - 1) / pageSize() * pageSize();
    void* mapping = mmap (nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        throw std::bad_alloc();
    base = mapping;
    bytes = rounded;
#if JUCE_LINUX
    madvise (base, bytes, MADV_NOHUGEPAGE); // advice only: a refusal changes nothing that matters
#endif
#endif

    std::array<float*, mostChannels> channelStarts {};
    for (int ch = 0; ch < channels; ++ch)
        channelStarts[(size_t) ch] = static_cast<float*> (base) + (std::size_t) ch * (std::size_t) stride;
    view.setDataToReferTo (channelStarts.data(), channels, samples);
}

void SampleBuffer::unmap() noexcept
{
    view = juce::AudioBuffer<float>();
    if (base == nullptr)
        return;
#if JUCE_WINDOWS
    std::free (base);
#else
    munmap (base, bytes);
#endif
    base = nullptr;
    bytes = 0;
}

SampleBuffer SampleBuffer::copyOf (const juce::AudioBuffer<float>& source)
{
    SampleBuffer copy;
    copy.map (source.getNumChannels(), source.getNumSamples());
    for (int ch = 0; ch < copy.getNumChannels(); ++ch)
        std::copy (source.getReadPointer (ch), source.getReadPointer (ch) + source.getNumSamples(),
                   copy.getWritePointer (ch));
    return copy;
}

void SampleBuffer::ensureSize (int channels, int samples)
{
    if (getNumChannels() != channels || getNumSamples() != samples)
        map (channels, samples);
}

void SampleBuffer::resizeKeeping (int channels, int samples, int keep)
{
    if (getNumChannels() == channels && getNumSamples() == samples)
        return;

    SampleBuffer resized;
    resized.map (channels, samples);
    const int n = std::clamp (keep, 0, std::min (samples, getNumSamples()));
    for (int ch = 0; ch < std::min (channels, getNumChannels()); ++ch)
        std::copy (getReadPointer (ch), getReadPointer (ch) + n, resized.getWritePointer (ch));
    swapWith (resized);
}

void SampleBuffer::clear() noexcept
{
    if (base == nullptr)
        return;
#if JUCE_WINDOWS
    std::memset (base, 0, bytes);
#elif JUCE_LINUX || JUCE_BSD
    // Private anonymous pages read as zero again once dropped; locked memory (a host that locks
    // all its pages) refuses, and is zeroed in place.
    if (madvise (base, bytes, MADV_DONTNEED) != 0)
        std::memset (base, 0, bytes);
#else
    // Elsewhere dropped pages may keep their contents: map fresh zero pages over them instead.
    if (mmap (base, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
        std::memset (base, 0, bytes);
#endif
}
} // namespace qvn::engine
