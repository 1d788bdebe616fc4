// A take's swells on the host timeline. Audio thread; nothing here allocates, frees or waits.
#include "TakePlayer.h"

#include "engine/support/BufferOps.h"

#include <algorithm>

namespace qvn::engine
{
namespace
{
    constexpr double swapFadeSeconds = 0.04;
} // namespace

TakePlayer::~TakePlayer()
{
    clear();
}

std::unique_ptr<TakeSwells> TakePlayer::offer (std::unique_ptr<TakeSwells> swells) noexcept
{
    return std::unique_ptr<TakeSwells> (offered.exchange (swells.release()));
}

std::unique_ptr<TakeSwells> TakePlayer::collectRetired() noexcept
{
    return std::unique_ptr<TakeSwells> (retired.exchange (nullptr));
}

void TakePlayer::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    lastBlockPosition = std::numeric_limits<std::int64_t>::min();
}

void TakePlayer::clear() noexcept
{
    delete offered.exchange (nullptr);
    delete retired.exchange (nullptr);
    delete fadingOut;
    delete current;
    fadingOut = current = nullptr;
    fadeLength = 0;
}

void TakePlayer::retire (TakeSwells* set) noexcept
{
    // The slot was checked empty before the swap that made `set` old.
    jassert (retired.load() == nullptr);
    retired.store (set);
}

void TakePlayer::forget() noexcept
{
    if (current == nullptr || fadingOut != nullptr || retired.load() != nullptr)
        return; // tried again at the next block, once the worker has freed the last set
    retire (current);
    current = nullptr;
}

bool TakePlayer::meets (const TakeSwells* set, std::int64_t position, int numSamples) noexcept
{
    bool found = false;
    if (set != nullptr)
        set->forEachSounding (position, numSamples,
                              [&] (const TakeSwells::Swell&, std::int64_t, std::int64_t) { found = true; });
    return found;
}

void TakePlayer::takeOffered (const BlockTimeline& timeline, int numSamples) noexcept
{
    // The slot for the set let go of must be empty, and no crossfade running. Only a set taken out
    // of the offer is looked at: the worker may free one still on offer at any moment.
    if (fadingOut != nullptr || retired.load() != nullptr)
        return;
    auto* fresh = offered.exchange (nullptr);
    if (fresh == nullptr)
        return;

    auto* old = current;
    current = fresh;
    if (old == nullptr)
        return;
    const bool audible =
        timeline.hasPosition
        && (meets (old, timeline.position, numSamples) || meets (fresh, timeline.position, numSamples));
    if (! audible)
    {
        retire (old);
        return;
    }
    fadingOut = old;
    fadePosition = 0;
    fadeLength = std::max (1, (int) (sampleRate * swapFadeSeconds));
}

void TakePlayer::add (const TakeSwells& set, juce::AudioBuffer<float>& block, int channels, std::int64_t position,
                      float gain, int fadeFrom, int fadeLen, bool fadingIn) noexcept
{
    set.forEachSounding (position, block.getNumSamples(),
                         [&] (const TakeSwells::Swell& swell, std::int64_t first, std::int64_t last)
                         {
                             const int offset = (int) (first - position), count = (int) (last - first);
                             const int read = (int) (first - swell.start);
                             const auto& samples = *swell.samples;
                             const int swellChannels = samples.getNumChannels();
                             for (int ch = 0; ch < channels && swellChannels > 0; ++ch)
                             {
                                 const int from = std::min (ch, swellChannels - 1);
                                 float* out = block.getWritePointer (ch, offset);
                                 if (fadeLen <= 0)
                                     samples.addTo (out, from, read, count, gain);
                                 else
                                     samples.addRampedTo (out, from, read, count, gain, fadeFrom + offset, fadeLen,
                                                          ! fadingIn);
                             }
                         });
}

void TakePlayer::play (juce::AudioBuffer<float>& block, int numOutputChannels, const BlockTimeline& timeline, Mode mode,
                       float gain) noexcept
{
    const int numSamples = block.getNumSamples();
    takeOffered (timeline, numSamples);

    if (timeline.hasPosition)
    {
        // The same position again (a stopped transport, a block rendered again): the block as it came.
        const bool repeated = timeline.position == lastBlockPosition;
        lastBlockPosition = timeline.position;
        if (repeated)
            return;
    }
    if (mode == Mode::swellOnly)
        clearUnlessSilent (block);
    if (! timeline.hasPosition)
        return;

    const int channels = std::min (numOutputChannels, block.getNumChannels());
    if (fadingOut != nullptr)
    {
        add (*current, block, channels, timeline.position, gain, fadePosition, fadeLength, true);
        add (*fadingOut, block, channels, timeline.position, gain, fadePosition, fadeLength, false);
        fadePosition += numSamples;
        if (fadePosition >= fadeLength && retired.load() == nullptr)
        {
            retire (fadingOut);
            fadingOut = nullptr;
            fadeLength = 0;
        }
        return;
    }
    if (current != nullptr)
        add (*current, block, channels, timeline.position, gain, 0, 0, true);
}
} // namespace qvn::engine
