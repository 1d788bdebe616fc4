// The onset search and the body cut of the render. Both work on the channel mix of the capture.
#include "SwellSegment.h"

#include <algorithm>
#include <cmath>

namespace qvn::engine
{
namespace
{
    // How the level before a word is measured: over the 300 ms before it.
    constexpr double backgroundSeconds = 0.3;

    // Soft onsets. Measured on twenty words spoken by espeak-ng (f, h, th, s, sh, v, z, w and
    // vowel and plosive onsets) and on made-up ones, in silence and over a -50 dBFS noise bed:
    // stepping back while the level stays above twice the level before the word (6 dB) and above
    // -40 dB of the loudest window places every word within -5 ... +10 ms of its first sample
    // above -40 dB of its peak. At three times the background, or at -30 dB of the loudest
    // window, words beginning with f or th were still placed up to 64 ms late; much closer to the
    // background, a fluctuating room tone would read as the word's beginning.
    constexpr double onsetLookBackSeconds = 0.15;
    constexpr float onsetRiseOverBackground = 2.0f;
    constexpr float onsetRiseOfLoudest = 0.01f;

    // Words that begin with a hiss before a stop ("star", "spring", Italian "stella", German
    // "Sport"): the hiss, the stop's closure (a moment at the floor), then the burst and the vowel.
    // A word whose hiss is quieter than the detection threshold is found at its vowel, and the
    // step back stopped at the closure, 50 to 115 ms after the word's first sound. From there the
    // search steps on back over a closure of at most 100 ms (espeak-ng's last 15 to 25 ms, spoken
    // ones up to about 100) when the stretch before it is a hiss: at least 15 ms long, its loudest
    // window four times (12 dB) over the level before the word and over the rise floor, and
    // crossing zero at least 4000 times a second (swings past the noise floor only). espeak-ng's
    // fricatives cross 5900 (f), 8900 (sh), 11000 (s) and 12300 (th) times a second, a stop's
    // burst and aspiration 5100 to 11700; vowels and voiced tails about 1400; breath, whose noise
    // lies mostly below 2 kHz, about 2300 (synthetic breaths): a breath that ends just before a
    // stop's burst is not taken for the word, nor is one more than 100 ms before any word. The
    // whole search reaches at most 350 ms before the detection point: a slow "s" (60 ms at 130
    // words a minute), a closure, and the burst and aspiration before the vowel is detected.
    constexpr double closureLongestSeconds = 0.1;
    // A dip of at most two windows between a burst and its vowel (Italian "spagna") is part of
    // the word when what stands before it is loud and long enough, whether it hisses or not.
    constexpr double dipLongestSeconds = 0.01;
    constexpr double clusterLookBackSeconds = 0.35;
    constexpr float hissOverBackground = 4.0f;
    constexpr double hissShortestSeconds = 0.015;
    constexpr double hissCrossingsPerSecond = 4000.0;

    // The word's end, measured on the same words: the body ends 20 ms after the level last stood
    // above -20 dB of the body's loudest window (and above twice the level before the word). Every
    // swell then sounds until 10 to 38 ms before its word. A 30 ms release left quickly decaying
    // words audibly silent for 45 to 54 ms before them (the response's first milliseconds are
    // quiet, so the swell's last audible sample comes before its last sample); a floor at -26 dB
    // did the same with 20 ms.
    constexpr float wordEndOfLoudest = 0.1f;
    constexpr float wordEndOverBackground = 2.0f;
    constexpr double wordEndReleaseSeconds = 0.02;

    int windowLength (double sampleRate)
    {
        return std::max (1, (int) (sampleRate * 0.005));
    }

    // The median of the `count` values from `values`, which it reorders.
    float medianOf (float* values, int count)
    {
        if (count <= 0)
            return 0.0f;
        float* const middle = values + count / 2;
        std::nth_element (values, middle, values + count);
        return *middle;
    }

    // The mean over channels of |sample i|: the level the body cut works on.
    struct MixLevel
    {
        const juce::AudioBuffer<float>& capture;
        int channels;
        float div;

        explicit MixLevel (const juce::AudioBuffer<float>& c)
            : capture (c),
              channels (c.getNumChannels()),
              div ((float) std::max (channels, 1))
        {
        }

        float operator() (int i) const
        {
            float sum = 0.0f;
            for (int ch = 0; ch < channels; ++ch)
                sum += std::abs (capture.getSample (ch, i));
            return sum / div;
        }
    };

    int shortestBody (double sampleRate)
    {
        return std::max ((int) (sampleRate * 0.06), windowLength (sampleRate)) + 1;
    }

    // Where the level, having fallen below 40 % of the peak of the segment's first 60 ms, rises
    // again above (0.6 - 0.3 sensitivity) of it: the next syllable. `mix` holds the level of every
    // sample of the longest segment, `length` of them; that length when nothing cuts it.
    int cutAtNextSyllable (const float* mix, int length, double sampleRate, double sensitivity)
    {
        const int w5 = windowLength (sampleRate);
        const int w60 = shortestBody (sampleRate) - 1;
        if (length <= w60)
            return length;

        const float peak = *std::max_element (mix, mix + w60);
        if (peak <= 1e-6f)
            return length;

        const float s = (float) sensitivity;
        const float rise = (0.6f - 0.3f * s) * peak;
        const float dip = 0.4f * peak;
        bool dipped = false;

        double windowSum = 0.0;
        for (int i = 0; i < w5; ++i)
            windowSum += mix[i];

        for (int j = 0; j + w5 <= length; ++j)
        {
            if (j >= w60)
            {
                const float mean = (float) (windowSum / w5);
                if (dipped && mean > rise)
                    return j;
                if (! dipped)
                    dipped = mean < dip;
            }

            if (j + w5 < length)
                windowSum += (double) mix[j + w5] - (double) mix[j];
        }
        return length;
    }

    // A release after the last 5 ms window of the segment's first `length` samples that stands
    // above the word's end floor. A short word followed by silence would otherwise feed the reverb
    // that silence, and the reversed swell would fall silent before the word. `means` has room for
    // `length` values.
    int endOfWord (const float* mix, int length, double sampleRate, float levelBefore, float* means)
    {
        const int w = windowLength (sampleRate);
        if (length <= w)
            return length;

        const int count = length - w + 1;
        double sum = 0.0;
        for (int i = 0; i < w; ++i)
            sum += mix[i];
        for (int j = 0;; ++j)
        {
            means[j] = (float) (sum / w);
            if (j + 1 == count)
                break;
            sum += (double) mix[j + w] - (double) mix[j];
        }

        const float loudest = *std::max_element (means, means + count);
        if (loudest <= 1e-6f)
            return length;

        const float floor = std::max (wordEndOfLoudest * loudest, wordEndOverBackground * levelBefore);
        for (int j = count - 1; j >= 0; --j)
            if (means[j] > floor)
                return std::min (length, j + w + (int) (wordEndReleaseSeconds * sampleRate));
        return length;
    }

    // How often `signal` changes sign over [from, to), in crossings per second, counting only
    // swings past +-`floor`: a noise bed's chatter around zero does not make a breath a hiss.
    double crossingsPerSecond (const float* signal, int from, int to, float floor, double sampleRate)
    {
        int crossings = 0, sign = 0;
        for (int i = from; i < to; ++i)
        {
            const float v = signal[i];
            const int now = v > floor ? 1 : (v < -floor ? -1 : 0);
            if (now != 0 && now != sign)
            {
                crossings += sign != 0 ? 1 : 0;
                sign = now;
            }
        }
        return to > from ? crossings * sampleRate / (to - from) : 0.0;
    }

    // From `j`, where stepping back met a window at the floor, steps on back over a dip, or over a
    // stop's closure and the hiss before it (see above), and on to where that rose, again and again
    // ("scuola": hiss, closure, burst and aspiration, closure, vowel), never before `reach`. `filtered`: the
    // DC-blocked signal the windows were measured on.
    int stepBackOverClosures (const float* averages, const float* filtered, int j, int reach, int w, float rise,
                              float hissLevel, float noiseFloor, double sampleRate)
    {
        const int longestClosure = (int) (closureLongestSeconds * sampleRate);
        const int longestDip = (int) (dipLongestSeconds * sampleRate);
        const int shortestHiss = (int) (hissShortestSeconds * sampleRate);
        for (;;)
        {
            int closureStart = j;
            while (closureStart - w >= reach && j - closureStart < longestClosure && averages[closureStart - w] <= rise)
                closureStart -= w;
            if (closureStart == j || closureStart - w < reach || averages[closureStart - w] <= rise)
                return j; // no closure, one too long for a stop, or nothing within reach before it

            // What stands before it, back to where it rose.
            int stretchStart = closureStart;
            while (stretchStart - w >= reach && averages[stretchStart - w] > rise)
                stretchStart -= w;
            const float loudest = *std::max_element (averages + stretchStart, averages + closureStart);
            if (closureStart - stretchStart < shortestHiss || loudest <= hissLevel)
                return j;
            const bool dip = j - closureStart <= longestDip;
            if (! dip
                && crossingsPerSecond (filtered, stretchStart, closureStart, noiseFloor, sampleRate)
                       < hissCrossingsPerSecond)
                return j;
            j = stretchStart;
        }
    }

    // Steps back from a detected onset `k` over 5 ms windows (`averages`, each starting at its
    // index) while the window just before is clearly above the level heard before the word. A hard
    // attack stays where it was found: the window before it holds only what came before the word.
    // Kept out of line: inlined into findWordOnset, it made GCC 12 keep that function's running
    // maximum in memory, which made the whole search a third slower. `before` has room for as many
    // values as `averages` holds.
    [[gnu::noinline]] int stepBackToTheRise (const float* averages, const float* filtered, int k, int w,
                                             float riseFloor, double sampleRate, float* before)
    {
        const int lookBack = (int) (onsetLookBackSeconds * sampleRate);
        const int backgroundEnd = k - lookBack;
        const int backgroundStart = std::max (0, backgroundEnd - (int) (backgroundSeconds * sampleRate));

        const bool longEnough = backgroundEnd - backgroundStart >= w;
        const int from = longEnough ? backgroundStart : 0;
        const int count = longEnough ? backgroundEnd - backgroundStart : std::max (0, k - w);
        std::copy (averages + from, averages + from + count, before);
        const float background = medianOf (before, count);

        const float rise = std::max (onsetRiseOverBackground * background, riseFloor);
        int j = k;
        while (j - w >= std::max (0, k - lookBack) && averages[j - w] > rise)
            j -= w;

        const float hissLevel = std::max (hissOverBackground * background, riseFloor);
        const int reach = std::max (0, k - (int) (clusterLookBackSeconds * sampleRate));
        return stepBackOverClosures (averages, filtered, j, reach, w, rise, hissLevel,
                                     onsetRiseOverBackground * background, sampleRate);
    }
} // namespace

float* const* SegmentWork::arrays (int count, int length)
{
    storage.ensureAtLeast (count, std::max (1, length));
    return storage.audio().getArrayOfWritePointers();
}

int findWordOnset (const juce::AudioBuffer<float>& capture, int numSamples, double sampleRate, double sensitivity,
                   SegmentWork& work)
{
    const int n = std::min (numSamples, capture.getNumSamples());
    const int channels = capture.getNumChannels();
    const float div = (float) std::max (channels, 1);
    if (n < 1)
        return -1;

    // A 60 Hz DC blocker keeps rumble and offsets from reading as a word.
    const float r = (float) juce::jlimit (0.0, 0.9999, 1.0 - 376.99111843077515 / std::max (sampleRate, 1.0));

    // The DC-blocked mix, the 5 ms windows' levels, and room for the level before the word.
    float* const* arrays = work.arrays (3, n);
    float* const filtered = arrays[0];
    float* const averages = arrays[1];
    float y = 0.0f, previousMix = 0.0f, peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        float sum = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            sum += capture.getSample (ch, i);

        const float mix = sum / div;
        y = (y + mix - previousMix) * r;
        filtered[i] = y;
        previousMix = mix;
        peak = std::max (peak, std::abs (y));
    }

    if (peak <= 1e-6f)
        return -1;

    const int w = windowLength (sampleRate);
    if (n < w)
        return -1;

    const int numWindows = n - w + 1;
    const auto envelope = [filtered] (int i) { return std::abs (filtered[i]); };
    double runningSum = 0.0;
    for (int i = 0; i < w; ++i)
        runningSum += envelope (i);

    float lo = 1e30f, hi = 0.0f;
    for (int k = 0; k < numWindows; ++k)
    {
        const float mean = (float) (runningSum / w);
        averages[k] = mean;
        lo = std::min (lo, mean);
        hi = std::max (hi, mean);

        if (k + w < n)
            runningSum += (double) envelope (k + w) - (double) envelope (k);
    }

    if (hi <= 1e-9f)
        return -1;

    const float s = (float) sensitivity;
    const float threshold = std::min (0.6f * hi, std::max (lo * (6.0f - 3.5f * s), hi * (0.25f - 0.23f * s)));

    for (int k = 0; k < numWindows; ++k)
        if (averages[k] > threshold)
            return stepBackToTheRise (averages, filtered, k, w, onsetRiseOfLoudest * hi, sampleRate, arrays[2]);

    return -1;
}

int findWordOnset (const juce::AudioBuffer<float>& capture, int numSamples, double sampleRate, double sensitivity)
{
    SegmentWork work;
    return findWordOnset (capture, numSamples, sampleRate, sensitivity, work);
}

float levelBeforeWord (const juce::AudioBuffer<float>& capture, int numSamples, int onset, double sampleRate,
                       SegmentWork& work)
{
    const int n = std::min ({ numSamples, capture.getNumSamples(), onset });
    const int w = windowLength (sampleRate);
    // The window just before the onset may already hold the word's first rise.
    const int end = n - w;
    const int begin = std::max (0, end - (int) (backgroundSeconds * sampleRate));
    if (end - begin < w)
        return 0.0f;

    const MixLevel level (capture);
    float* const means = work.arrays (1, end - begin - w + 1)[0];
    int count = 0;
    double sum = 0.0;
    for (int i = begin; i < begin + w; ++i)
        sum += level (i);
    for (int m = begin;; ++m)
    {
        means[count++] = (float) (sum / w);
        if (m + w >= end)
            break;
        sum += (double) level (m + w) - (double) level (m);
    }
    return medianOf (means, count);
}

float levelBeforeWord (const juce::AudioBuffer<float>& capture, int numSamples, int onset, double sampleRate)
{
    SegmentWork work;
    return levelBeforeWord (capture, numSamples, onset, sampleRate, work);
}

int longestSegment (int numSamples, int start, double sampleRate, double bodySeconds)
{
    const auto end = (std::int64_t) start + std::max ((int) (sampleRate * bodySeconds), shortestBody (sampleRate));
    return std::max (1, (int) std::min<std::int64_t> (numSamples, end) - start);
}

int findSegmentLength (const juce::AudioBuffer<float>& capture, int numSamples, int start, double sampleRate,
                       double sensitivity, double bodySeconds, float levelBefore, SegmentWork& work)
{
    const int n = std::min (numSamples, capture.getNumSamples());
    const MixLevel level (capture);

    // The level of every sample of the longest segment, and room for its windows' levels.
    const int longest = std::max (0, std::min (longestSegment (n, start, sampleRate, bodySeconds), n - start));
    float* const* arrays = work.arrays (2, longest);
    float* const mix = arrays[0];
    for (int k = 0; k < longest; ++k)
        mix[k] = level (start + k);

    const int length = cutAtNextSyllable (mix, longest, sampleRate, sensitivity);
    return std::max (1, endOfWord (mix, length, sampleRate, levelBefore, arrays[1]));
}

int findSegmentLength (const juce::AudioBuffer<float>& capture, int numSamples, int start, double sampleRate,
                       double sensitivity, double bodySeconds, float levelBefore)
{
    SegmentWork work;
    return findSegmentLength (capture, numSamples, start, sampleRate, sensitivity, bodySeconds, levelBefore, work);
}
} // namespace qvn::engine
