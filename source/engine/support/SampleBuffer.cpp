/*
 * Lays channels end to end in one page mapping and points a JUCE buffer, the view, at them. A
 * change of shape goes through map, which replaces pages and view together; the ensure methods and
 * region call it only when the current shape won't do. Pointers and regions handed out earlier
 * dangle after that.
 */
#include "SampleBuffer.h"

#include <algorithm>
#include <array>

namespace qvn::engine
{
namespace
{
    constexpr int channelAlignment = 16; // floats: each channel starts on a 64-byte boundary
    constexpr int mostChannels = 64;

    int strideFor (int samples) noexcept
    {
        // Rounds up to a multiple of 16: 100 samples give 115 / 16 * 16 = 112.
        return (samples + channelAlignment - 1) / channelAlignment * channelAlignment;
    }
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
    swap (pages, other.pages);
    std::swap (view, other.view); // the views refer to the mappings, which do not move
}

void SampleBuffer::map (int channels, int samples)
{
    // The old pages go first, so both are never held at once; if the new mapping throws, the
    // buffer is left empty.
    unmap();
    channels = std::clamp (channels, 0, mostChannels);
    samples = std::max (0, samples);
    if (channels == 0 || samples == 0)
        return;

    const int stride = strideFor (samples);
    pages = PageMapping (sizeof (float) * (std::size_t) stride * (std::size_t) channels);
    auto* const base = static_cast<float*> (pages.data());

    std::array<float*, mostChannels> channelStarts {};
    for (int ch = 0; ch < channels; ++ch)
        channelStarts[(size_t) ch] = base + (std::size_t) ch * (std::size_t) stride;
    // JUCE copies the pointer list, so the local array need not outlive this call.
    view.setDataToReferTo (channelStarts.data(), channels, samples);
}

void SampleBuffer::unmap() noexcept
{
    // The view goes first, so it never refers to freed pages.
    view = juce::AudioBuffer<float>();
    pages = PageMapping();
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

void SampleBuffer::ensureAtLeast (int channels, int samples)
{
    // Neither dimension shrinks: 2 × 100 asked for 1 × 200 becomes 2 × 200.
    if (getNumChannels() < channels || getNumSamples() < samples)
        map (std::max (channels, getNumChannels()), std::max (samples, getNumSamples()));
}

juce::AudioBuffer<float> SampleBuffer::region (int channels, int samples)
{
    ensureAtLeast (channels, samples);
    // The view can hold less than asked, such as nothing for 0 samples.
    return juce::AudioBuffer<float> (view.getArrayOfWritePointers(), std::min (channels, getNumChannels()),
                                     std::min (samples, getNumSamples()));
}

void SampleBuffer::resizeKeeping (int channels, int samples, int keep)
{
    if (getNumChannels() == channels && getNumSamples() == samples)
        return;

    // Built beside the old buffer, which stays intact if mapping throws and is freed with this
    // local after the swap.
    SampleBuffer resized;
    resized.map (channels, samples);
    const int n = std::clamp (keep, 0, std::min (samples, getNumSamples()));
    for (int ch = 0; ch < std::min (channels, getNumChannels()); ++ch)
        std::copy (getReadPointer (ch), getReadPointer (ch) + n, resized.getWritePointer (ch));
    swapWith (resized);
}

void SampleBuffer::clear() noexcept
{
    // The view stays valid, as the mapping keeps its address.
    pages.clear();
}
} // namespace qvn::engine
