/*
 * Packs a stretch of float audio into 16-bit steps with one float scale per run, and unpacks it
 * again by multiplying the two. The constructor does the only writing; afterwards the const
 * readers find their data through stepsOf and scalesOf, which must agree with the layout the
 * constructor wrote. Both mixing methods go through forEachRun, which cuts a requested range at
 * run boundaries so that each piece has a single scale, and toBuffer is built on addTo.
 */
#include "CompactSwell.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qvn::engine
{
namespace
{
    constexpr int largestStep = 32767; // the steps are 16-bit

    int runsFor (int samples) noexcept
    {
        // Rounds up, so a short last run gets a scale too: 64 samples make 1 run, 65 make 2, and 0
        // make none.
        return (samples + CompactSwell::runLength - 1) / CompactSwell::runLength;
    }

    // Where the scales start, after every channel's steps, aligned for a float.
    size_t scalesOffset (int channels, int length) noexcept
    {
        const auto stepBytes = sizeof (std::int16_t) * (size_t) channels * (size_t) length;
        // Three mono samples take 6 bytes of steps, so with a 4-byte float the scales start at
        // byte 8.
        return (stepBytes + alignof (float) - 1) / alignof (float) * alignof (float);
    }
} // namespace

// An empty request or a source with no channels leaves both counts at 0. `length` reads
// `channels`, so `channels` must stay declared first.
CompactSwell::CompactSwell (const juce::AudioBuffer<float>& source, int from, int numSamples)
    : channels (numSamples > 0 ? source.getNumChannels() : 0),
      length (channels > 0 ? numSamples : 0)
{
    jassert (from >= 0 && from + length <= source.getNumSamples());
    const int runs = runsFor (length);
    storage = PageMapping (scalesOffset (channels, length) + sizeof (float) * (size_t) channels * (size_t) runs);
    auto* const steps = static_cast<std::int16_t*> (storage.data());
    auto* const scales =
        reinterpret_cast<float*> (static_cast<char*> (storage.data()) + scalesOffset (channels, length));

    for (int ch = 0; ch < channels; ++ch)
    {
        const float* in = source.getReadPointer (ch, from);
        for (int run = 0; run < runs; ++run)
        {
            // The last run may be short: of 100 samples, run 1 starts at 64 and holds 36.
            const int first = run * runLength, count = std::min (runLength, length - first);
            float peak = 0.0f;
            for (int i = 0; i < count; ++i)
                peak = std::max (peak, std::abs (in[first + i]));

            // A run too quiet for a normal float step is silence.
            const float scale = peak / (float) largestStep;
            // Also false for zero and infinity, so a silent run never reaches the division below.
            const bool usable = std::isnormal (scale);
            scales[(size_t) (ch * runs + run)] = usable ? scale : 0.0f;

            // Rounded to the nearest step (the default rounding, which lrint uses: one instruction
            // a sample, where lround would cost a swell a millisecond).
            auto* out = steps + (size_t) ch * (size_t) length + (size_t) first;
            // With a peak of 0.5, a sample of 0.5 becomes step 32767 and one of -0.125 about
            // -8192.
            const double perStep = usable ? 1.0 / (double) scale : 0.0;
            for (int i = 0; i < count; ++i)
                out[i] = (std::int16_t) std::clamp<long> (std::lrint ((double) in[first + i] * perStep), -largestStep,
                                                          largestStep);
        }
    }
}

size_t CompactSwell::bytes() const noexcept
{
    return storage.size();
}

const std::int16_t* CompactSwell::stepsOf (int channel) const noexcept
{
    return static_cast<const std::int16_t*> (storage.data()) + (size_t) channel * (size_t) length;
}

const float* CompactSwell::scalesOf (int channel) const noexcept
{
    return reinterpret_cast<const float*> (static_cast<const char*> (storage.data()) + scalesOffset (channels, length))
           + (size_t) channel * (size_t) runsFor (length);
}

float CompactSwell::sample (int channel, int i) const noexcept
{
    return (float) stepsOf (channel)[i] * scalesOf (channel)[i / runLength];
}

template <typename Add>
void CompactSwell::forEachRun (int channel, int from, int count, Add&& add) const noexcept
{
    const std::int16_t* in = stepsOf (channel);
    const float* runScales = scalesOf (channel);
    for (int done = 0; done < count;)
    {
        const int at = from + done, run = at / runLength;
        // Stops at the run's end or the range's, whichever is nearer: from 60, a count of 100 is
        // handed over as pieces of 4, 64 and 32.
        const int n = std::min (count - done, (run + 1) * runLength - at);
        add (in + at, runScales[run], done, n);
        done += n;
    }
}

void CompactSwell::addTo (float* dest, int channel, int from, int count, float gain) const noexcept
{
    forEachRun (channel, from, count,
                [&] (const std::int16_t* in, float scale, int offset, int n)
                {
                    for (int i = 0; i < n; ++i)
                        dest[offset + i] += (float) in[i] * scale * gain;
                });
}

void CompactSwell::addRampedTo (float* dest, int channel, int from, int count, float gain, int rampFrom, int rampLength,
                                bool rampDown) const noexcept
{
    forEachRun (channel, from, count,
                [&] (const std::int16_t* in, float scale, int offset, int n)
                {
                    for (int i = 0; i < n; ++i)
                    {
                        // `offset` carries the ramp across runs without a restart. With rampFrom 0
                        // and rampLength 4 the factors are 0, 0.25, 0.5, 0.75, then 1 from there
                        // on.
                        const float x = std::min (1.0f, (float) (rampFrom + offset + i) / (float) rampLength);
                        dest[offset + i] += (float) in[i] * scale * gain * (rampDown ? 1.0f - x : x);
                    }
                });
}

juce::AudioBuffer<float> CompactSwell::toBuffer() const
{
    juce::AudioBuffer<float> samples (channels, length);
    // A new AudioBuffer's samples are uninitialised, and addTo adds to what is there.
    samples.clear();
    for (int ch = 0; ch < channels; ++ch)
        addTo (samples.getWritePointer (ch), ch, 0, length, 1.0f);
    return samples;
}
} // namespace qvn::engine
