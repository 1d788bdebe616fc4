// The onset search and the body cut of the render. Both work on the channel mix of the capture.
#include "SwellSegment.h"

#include <cmath>
#include <vector>

namespace qvn::engine
{
// Returns a window's first sample, not the exact crossing, so the onset can lie up to one window
// before the sound itself. The result is -1 for an empty or near-silent capture and for one
// shorter than a window; callers must test for it before using it as an index.
int findWordOnset (const juce::AudioBuffer<float>& capture, int numSamples, double sampleRate, double sensitivity)
{
    const int n = std::min (numSamples, capture.getNumSamples());
    const int channels = capture.getNumChannels();
    const float div = (float) std::max (channels, 1);
    if (n < 1)
        return -1;

    // A 60 Hz DC blocker keeps rumble and offsets from reading as a word.
    const float r = (float) juce::jlimit (0.0, 0.9999, 1.0 - 376.99111843077515 / std::max (sampleRate, 1.0));

    std::vector<float> envelope ((size_t) n);
    float y = 0.0f, previousMix = 0.0f, peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        float sum = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            sum += capture.getSample (ch, i);

        const float mix = sum / div;
        // A constant input adds nothing here, so any offset decays by the factor r each sample.
        y = (y + mix - previousMix) * r;
        envelope[(size_t) i] = std::abs (y);
        previousMix = mix;
        peak = std::max (peak, envelope[(size_t) i]);
    }

    if (peak <= 1e-6f)
        return -1;

    const int w = std::max (1, (int) (sampleRate * 0.005));
    if (n < w)
        return -1;

    // Counts only full windows: 1000 samples with w = 240 give 761, the last starting at 760.
    const int numWindows = n - w + 1;
    std::vector<float> averages ((size_t) numWindows);
    double runningSum = 0.0;
    for (int i = 0; i < w; ++i)
        runningSum += envelope[(size_t) i];

    float lo = 1e30f, hi = 0.0f;
    for (int k = 0; k < numWindows; ++k)
    {
        const float mean = (float) (runningSum / w);
        averages[(size_t) k] = mean;
        lo = std::min (lo, mean);
        hi = std::max (hi, mean);

        // The last window has no sample after it, so the sum must not slide there or it would read
        // past the envelope.
        if (k + w < n)
            runningSum += (double) envelope[(size_t) (k + w)] - (double) envelope[(size_t) k];
    }

    if (hi <= 1e-9f)
        return -1;

    const float s = (float) sensitivity;
    // With s = 0.5, lo = 0.01 and hi = 0.5 the candidates are 0.0425 and 0.0675, so 0.0675 wins.
    // The cap at 0.6 * hi matters when the capture is evenly loud: it keeps the threshold below
    // the loudest window, so a start is still found.
    const float threshold = std::min (0.6f * hi, std::max (lo * (6.0f - 3.5f * s), hi * (0.25f - 0.23f * s)));

    for (int k = 0; k < numWindows; ++k)
        if (averages[(size_t) k] > threshold)
            return k;

    return -1;
}

int findSegmentLength (const juce::AudioBuffer<float>& capture, int numSamples, int start,
                       double sampleRate, double sensitivity, double bodySeconds)
{
    const int n = std::min (numSamples, capture.getNumSamples());
    const int channels = capture.getNumChannels();
    const float div = (float) std::max (channels, 1);

    const int w5 = std::max (1, (int) (sampleRate * 0.005));
    const int w60 = std::max ((int) (sampleRate * 0.06), w5);
    // The body is stretched to at least one sample over 60 ms, so the search below can run unless
    // the capture ends first. The sum is 64-bit so that a late start cannot overflow.
    const int bodyEnd = (int) std::min<std::int64_t> (n, (std::int64_t) start + std::max ((int) (sampleRate * bodySeconds), w60 + 1));
    const int segMax = bodyEnd - start;

    const auto level = [&] (int i)
    {
        float sum = 0.0f;
        // Rectified before summing, so channels of opposite polarity do not cancel.
        for (int ch = 0; ch < channels; ++ch)
            sum += std::abs (capture.getSample (ch, i));
        return sum / div;
    };

    int cut = segMax;
    if (segMax > w60)
    {
        float peak = 0.0f;
        for (int i = start; i < start + w60; ++i)
            peak = std::max (peak, level (i));

        if (peak > 1e-6f)
        {
            const float s = (float) sensitivity;
            // At s = 0.5 the level must fall below 0.4 and then exceed 0.45 of the peak; higher
            // sensitivity accepts a weaker rise.
            const float rise = (0.6f - 0.3f * s) * peak;
            const float dip = 0.4f * peak;
            bool dipped = false;

            double windowSum = 0.0;
            for (int i = start; i < start + w5; ++i)
                windowSum += level (i);

            for (int j = 0; start + j + w5 <= bodyEnd; ++j)
            {
                // Earlier windows only slide the sum, so a cut never falls inside the first 60 ms,
                // where the peak was measured.
                if (j >= w60)
                {
                    const float mean = (float) (windowSum / w5);
                    // Tested before the dip is recorded, so one window cannot be both the dip and
                    // the rise.
                    if (dipped && mean > rise)
                    {
                        cut = j;
                        break;
                    }
                    if (! dipped)
                        dipped = mean < dip;
                }

                if (start + j + w5 < bodyEnd)
                    windowSum += (double) level (start + j + w5) - (double) level (start + j);
            }
        }
    }

    // Stays within the capture but never drops below 1, even for a start at or past the end, so
    // the caller must ensure start < n.
    return std::max (1, std::min (n - start, cut));
}
} // namespace qvn::engine
