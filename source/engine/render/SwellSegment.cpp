// The onset search and the body cut of the render. Both work on the channel mix of the capture.
#include "SwellSegment.h"

#include <algorithm>
#include <cmath>
#include <vector>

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

    // The median of `values`, which it reorders.
    float medianOf (std::vector<float>& values)
    {
        if (values.empty())
            return 0.0f;
        const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
        std::nth_element (values.begin(), middle, values.end());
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
    // sample of the longest segment; its size when nothing cuts it.
    int cutAtNextSyllable (const std::vector<float>& mix, double sampleRate, double sensitivity)
    {
        const int length = (int) mix.size();
        const int w5 = windowLength (sampleRate);
        const int w60 = shortestBody (sampleRate) - 1;
        if (length <= w60)
            return length;

        const float peak = *std::max_element (mix.begin(), mix.begin() + w60);
        if (peak <= 1e-6f)
            return length;

        const float s = (float) sensitivity;
        const float rise = (0.6f - 0.3f * s) * peak;
        const float dip = 0.4f * peak;
        bool dipped = false;

        double windowSum = 0.0;
        for (int i = 0; i < w5; ++i)
            windowSum += mix[(size_t) i];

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
                windowSum += (double) mix[(size_t) (j + w5)] - (double) mix[(size_t) j];
        }
        return length;
    }

    // A release after the last 5 ms window of the segment's first `length` samples that stands
    // above the word's end floor. A short word followed by silence would otherwise feed the reverb
    // that silence, and the reversed swell would fall silent before the word.
    int endOfWord (const std::vector<float>& mix, int length, double sampleRate, float levelBefore)
    {
        const int w = windowLength (sampleRate);
        if (length <= w)
            return length;

        std::vector<float> means ((size_t) (length - w + 1));
        double sum = 0.0;
        for (int i = 0; i < w; ++i)
            sum += mix[(size_t) i];
        for (size_t j = 0;; ++j)
        {
            means[j] = (float) (sum / w);
            if (j + 1 == means.size())
                break;
            sum += (double) mix[j + (size_t) w] - (double) mix[j];
        }

        const float loudest = *std::max_element (means.begin(), means.end());
        if (loudest <= 1e-6f)
            return length;

        const float floor = std::max (wordEndOfLoudest * loudest, wordEndOverBackground * levelBefore);
        for (int j = (int) means.size() - 1; j >= 0; --j)
            if (means[(size_t) j] > floor)
                return std::min (length, j + w + (int) (wordEndReleaseSeconds * sampleRate));
        return length;
    }

    // How often `signal` changes sign over [from, to), in crossings per second, counting only
    // swings past +-`floor`: a noise bed's chatter around zero does not make a breath a hiss.
    double crossingsPerSecond (const std::vector<float>& signal, int from, int to, float floor, double sampleRate)
    {
        int crossings = 0, sign = 0;
        for (int i = from; i < to; ++i)
        {
            const float v = signal[(size_t) i];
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
    int stepBackOverClosures (const std::vector<float>& averages, const std::vector<float>& filtered, int j, int reach,
                              int w, float rise, float hissLevel, float noiseFloor, double sampleRate)
    {
        const int longestClosure = (int) (closureLongestSeconds * sampleRate);
        const int longestDip = (int) (dipLongestSeconds * sampleRate);
        const int shortestHiss = (int) (hissShortestSeconds * sampleRate);
        for (;;)
        {
            int closureStart = j;
            while (closureStart - w >= reach && j - closureStart < longestClosure
                   && averages[(size_t) (closureStart - w)] <= rise)
                closureStart -= w;
            if (closureStart == j || closureStart - w < reach || averages[(size_t) (closureStart - w)] <= rise)
                return j; // no closure, one too long for a stop, or nothing within reach before it

            // What stands before it, back to where it rose.
            int stretchStart = closureStart;
            while (stretchStart - w >= reach && averages[(size_t) (stretchStart - w)] > rise)
                stretchStart -= w;
            const float loudest = *std::max_element (averages.begin() + stretchStart, averages.begin() + closureStart);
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
    // maximum in memory, which made the whole search a third slower.
    [[gnu::noinline]] int stepBackToTheRise (const std::vector<float>& averages, const std::vector<float>& filtered,
                                             int k, int w, float riseFloor, double sampleRate)
    {
        const int lookBack = (int) (onsetLookBackSeconds * sampleRate);
        const int backgroundEnd = k - lookBack;
        const int backgroundStart = std::max (0, backgroundEnd - (int) (backgroundSeconds * sampleRate));

        std::vector<float> before;
        if (backgroundEnd - backgroundStart >= w)
            before.assign (averages.begin() + backgroundStart, averages.begin() + backgroundEnd);
        else
            before.assign (averages.begin(), averages.begin() + std::max (0, k - w));
        const float background = medianOf (before);

        const float rise = std::max (onsetRiseOverBackground * background, riseFloor);
        int j = k;
        while (j - w >= std::max (0, k - lookBack) && averages[(size_t) (j - w)] > rise)
            j -= w;

        const float hissLevel = std::max (hissOverBackground * background, riseFloor);
        const int reach = std::max (0, k - (int) (clusterLookBackSeconds * sampleRate));
        return stepBackOverClosures (averages, filtered, j, reach, w, rise, hissLevel,
                                     onsetRiseOverBackground * background, sampleRate);
    }
} // namespace

int findWordOnset (const juce::AudioBuffer<float>& capture, int numSamples, double sampleRate, double sensitivity)
{
    const int n = std::min (numSamples, capture.getNumSamples());
    const int channels = capture.getNumChannels();
    const float div = (float) std::max (channels, 1);
    if (n < 1)
        return -1;

    // A 60 Hz DC blocker keeps rumble and offsets from reading as a word.
    const float r = (float) juce::jlimit (0.0, 0.9999, 1.0 - 376.99111843077515 / std::max (sampleRate, 1.0));

    std::vector<float> filtered ((size_t) n);
    float y = 0.0f, previousMix = 0.0f, peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        float sum = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            sum += capture.getSample (ch, i);

        const float mix = sum / div;
        y = (y + mix - previousMix) * r;
        filtered[(size_t) i] = y;
        previousMix = mix;
        peak = std::max (peak, std::abs (y));
    }

    if (peak <= 1e-6f)
        return -1;

    const int w = windowLength (sampleRate);
    if (n < w)
        return -1;

    const int numWindows = n - w + 1;
    std::vector<float> averages ((size_t) numWindows);
    const auto envelope = [&filtered] (int i) { return std::abs (filtered[(size_t) i]); };
    double runningSum = 0.0;
    for (int i = 0; i < w; ++i)
        runningSum += envelope (i);

    float lo = 1e30f, hi = 0.0f;
    for (int k = 0; k < numWindows; ++k)
    {
        const float mean = (float) (runningSum / w);
        averages[(size_t) k] = mean;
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
        if (averages[(size_t) k] > threshold)
            return stepBackToTheRise (averages, filtered, k, w, onsetRiseOfLoudest * hi, sampleRate);

    return -1;
}

float levelBeforeWord (const juce::AudioBuffer<float>& capture, int numSamples, int onset, double sampleRate)
{
    const int n = std::min ({ numSamples, capture.getNumSamples(), onset });
    const int w = windowLength (sampleRate);
    // The window just before the onset may already hold the word's first rise.
    const int end = n - w;
    const int begin = std::max (0, end - (int) (backgroundSeconds * sampleRate));
    if (end - begin < w)
        return 0.0f;

    const MixLevel level (capture);
    std::vector<float> means;
    means.reserve ((size_t) (end - begin - w + 1));
    double sum = 0.0;
    for (int i = begin; i < begin + w; ++i)
        sum += level (i);
    for (int m = begin;; ++m)
    {
        means.push_back ((float) (sum / w));
        if (m + w >= end)
            break;
        sum += (double) level (m + w) - (double) level (m);
    }
    return medianOf (means);
}

int longestSegment (int numSamples, int start, double sampleRate, double bodySeconds)
{
    const auto end = (std::int64_t) start + std::max ((int) (sampleRate * bodySeconds), shortestBody (sampleRate));
    return std::max (1, (int) std::min<std::int64_t> (numSamples, end) - start);
}

int findSegmentLength (const juce::AudioBuffer<float>& capture, int numSamples, int start, double sampleRate,
                       double sensitivity, double bodySeconds, float levelBefore)
{
    const int n = std::min (numSamples, capture.getNumSamples());
    const MixLevel level (capture);

    std::vector<float> mix (
        (size_t) std::max (0, std::min (longestSegment (n, start, sampleRate, bodySeconds), n - start)));
    for (size_t k = 0; k < mix.size(); ++k)
        mix[k] = level (start + (int) k);

    const int length = cutAtNextSyllable (mix, sampleRate, sensitivity);
    return std::max (1, endOfWord (mix, length, sampleRate, levelBefore));
}
} // namespace qvn::engine
