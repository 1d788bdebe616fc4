/*
 * Adds a preview of a swell and its word to successive audio blocks. `start` copies the mix and
 * rewinds, each `play` adds the next stretch, and `fadeOut` makes later blocks ramp down until
 * `stopNow` returns it to idle.
 */
#include "SwellPreview.h"

#include <algorithm>

namespace qvn::engine
{
void SwellPreview::start (const SwellAndWord& newMix, bool playWord, int fadeSamples) noexcept
{
    mix = newMix;
    withWord = playWord;
    played = 0;
    // At least 1, because the fade divides by it.
    fadeLength = std::max (1, fadeSamples);
    fadeLeft = 0;
    state = State::playing;
    length = mix.length;
    position = 0;
}

void SwellPreview::fadeOut() noexcept
{
    // A second call must not restart a fade already under way.
    if (state != State::playing)
        return;
    state = State::fadingOut;
    fadeLeft = fadeLength;
}

void SwellPreview::stopNow() noexcept
{
    state = State::idle;
    position = -1;
}

void SwellPreview::play (juce::AudioBuffer<float>& block, int channels, const juce::AudioBuffer<float>& capture,
                         const juce::AudioBuffer<float>& swell, float swellGain) noexcept
{
    if (state == State::idle)
        return;

    const SwellAndWordSources sources { capture, swell, swellGain, withWord };
    int n = std::min (block.getNumSamples(), mix.length - played);
    if (state == State::playing)
    {
        addSwellAndWord (block, 0, channels, mix, sources, played, n);
    }
    else
    {
        // The fade falls from the level of the sample before it to 0 at its end, in a straight line.
        n = std::min (n, fadeLeft);
        const float step = -1.0f / (float) fadeLength;
        // With fadeLength 4 the gains run 0.75, 0.5, 0.25, 0; a block starting at fadeLeft 2
        // resumes at 0.25.
        const float first = (float) fadeLeft / (float) fadeLength + step;
        addSwellAndWord (block, 0, channels, mix, sources, played, n, first, step);
        fadeLeft -= n;
    }

    played += n;
    if (played >= mix.length || (state == State::fadingOut && fadeLeft == 0))
        stopNow();
    else
        position = played;
}
} // namespace qvn::engine
