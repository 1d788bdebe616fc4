/*
 * Computes test audio whose timing follows from its parameters. makeWord lays out hiss, closure,
 * burst and syllables in one mono buffer and scales it to the wanted peak; makeTake sets such a
 * word after a lead-in, over optional noise, and addBreath mixes filtered noise into a finished
 * take. firstAudibleSample measures an onset from the samples themselves. Noise comes from a
 * generator seeded by the caller, so equal arguments give equal samples.
 */
#include "SyntheticWords.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qvn::test
{
namespace
{
    constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;
    constexpr double fundamentalHz = 140.0;
    constexpr int harmonics = 8;

    int samplesOf (double ms, double sampleRate)
    {
        // Rounds to the nearest sample: 2 ms at 48000 Hz is 96 samples.
        return (int) std::lround (ms / 1000.0 * sampleRate);
    }

    // A vowel-like tone: harmonics falling at k^-1.5, so that its 5 ms level stays near 0.63 of
    // its peak, as a vowel's does (with a sawtooth's crest factor the level dips within the vowel).
    float voiced (int i, double sampleRate)
    {
        double sum = 0.0;
        // The highest partial is 8 * 140 = 1120 Hz, far below half of any usual audio rate, so
        // nothing aliases.
        for (int k = 1; k <= harmonics; ++k)
            sum += std::sin (twoPi * fundamentalHz * k * i / sampleRate) / std::pow ((double) k, 1.5);
        return (float) sum;
    }
} // namespace

juce::AudioBuffer<float> makeWord (const WordShape& shape, double sampleRate, int seed)
{
    const int fricative = samplesOf (shape.fricativeMs, sampleRate);
    const int closure = samplesOf (shape.closureMs, sampleRate);
    const int burst = samplesOf (shape.burstMs, sampleRate);
    // At least one sample, because the rise below divides by it.
    const int attack = std::max (1, samplesOf (shape.attackMs, sampleRate));
    const int release = samplesOf (shape.releaseMs, sampleRate);
    const float fricativeLevel = shape.fricativeLevel;

    // The burst is left out of the sum because it overlaps the first syllable; its loop stops at
    // `total` for the same reason.
    int total = fricative + closure;
    for (const auto& s : shape.syllables)
        total += samplesOf (s.voicedMs, sampleRate) + release + samplesOf (s.pauseMsAfter, sampleRate);

    juce::AudioBuffer<float> word (1, std::max (1, total));
    word.clear();
    float* out = word.getWritePointer (0);

    // The unvoiced lead-in: white noise through a first difference (a hiss), rising linearly.
    juce::Random random (seed);
    float previous = 0.0f;
    for (int i = 0; i < fricative; ++i)
    {
        const float white = 2.0f * random.nextFloat() - 1.0f;
        // The difference of two values in [-1, 1] spans [-2, 2], and the 0.5 brings it back. The
        // ramp reaches 1 on the last sample of the lead-in.
        out[i] = fricativeLevel * 0.5f * (white - previous) * (float) (i + 1) / (float) fricative;
        previous = white;
    }

    // The stop: silence, then a burst of the same hiss, falling away as the vowel begins.
    int at = fricative + closure;
    for (int i = 0; i < burst && at + i < total; ++i)
    {
        const float white = 2.0f * random.nextFloat() - 1.0f;
        // Without the 0.5 of the lead-in, the burst can start at up to twice the lead-in's top
        // level; its ramp runs from 1 down to 1 / burst.
        out[at + i] = fricativeLevel * (white - previous) * (float) (burst - i) / (float) burst;
        previous = white;
    }

    // `at` still marks the burst's start, so the first syllable is added on top of the burst
    // rather than written over it.
    for (const auto& s : shape.syllables)
    {
        const int body = samplesOf (s.voicedMs, sampleRate);
        for (int j = 0; j < body + release; ++j)
        {
            const double rise = std::min (1.0, (j + 1.0) / attack);
            // Starts at exp(0) = 1 where the body ends, so there is no step, and nears exp(-5),
            // about 0.007, at the end of the release.
            const double fall = j < body ? 1.0 : std::exp (-5.0 * (j - body) / std::max (1, release));
            // The tone's phase follows the position in the word, not in the syllable.
            out[at + j] += voiced (at + j, sampleRate) * (float) (rise * fall);
        }
        at += body + release + samplesOf (s.pauseMsAfter, sampleRate);
    }

    // Scaling comes last, so `fricativeLevel` stays relative to the voiced part. An all-zero word
    // is left as it is instead of being divided by 0.
    const float peak = word.getMagnitude (0, 0, word.getNumSamples());
    if (peak > 0.0f)
        word.applyGain (shape.peak / peak);
    return word;
}

juce::AudioBuffer<float> makeTake (const juce::AudioBuffer<float>& word, double sampleRate, int channels,
                                   double leadInSeconds, double tailSeconds, float noiseDbfs, int seed)
{
    const int leadIn = (int) std::lround (leadInSeconds * sampleRate);
    const int length = leadIn + word.getNumSamples() + (int) std::lround (tailSeconds * sampleRate);
    juce::AudioBuffer<float> take (channels, length);
    take.clear();

    // Uniform noise of the given RMS: amplitude sqrt(3) times the RMS.
    const float noise = noiseDbfs > -200.0f ? juce::Decibels::decibelsToGain (noiseDbfs) * std::sqrt (3.0f) : 0.0f;
    // One generator runs on through the channels, so each gets different noise around the same
    // word.
    juce::Random random (seed);
    for (int ch = 0; ch < channels; ++ch)
    {
        float* out = take.getWritePointer (ch);
        for (int i = 0; i < length; ++i)
        {
            const int w = i - leadIn;
            // Outside the word the dry signal is 0: with a lead-in of 4800 samples, take sample
            // 4800 is word sample 0.
            const float dry = w >= 0 && w < word.getNumSamples() ? word.getSample (0, w) : 0.0f;
            out[i] = dry + (noise > 0.0f ? noise * (2.0f * random.nextFloat() - 1.0f) : 0.0f);
        }
    }
    return take;
}

int firstAudibleSample (const juce::AudioBuffer<float>& word)
{
    const float threshold = 0.01f * word.getMagnitude (0, 0, word.getNumSamples());
    for (int i = 0; i < word.getNumSamples(); ++i)
        if (std::abs (word.getSample (0, i)) > threshold)
            return i;
    // Reached by an all-zero word, since no sample is greater than a threshold of 0.
    return -1;
}
void addBreath (juce::AudioBuffer<float>& take, double sampleRate, int end, double lengthSeconds, float peakDbfs,
                int seed)
{
    // White noise through two one-pole low-passes at 1.2 kHz, faded in and out over 40 ms.
    const int length = samplesOf (lengthSeconds * 1000.0, sampleRate);
    const double fade = std::max (1.0, 0.04 * sampleRate);
    // The filters' feedback: at 48000 Hz, exp(-0.157), about 0.855.
    const float a = (float) std::exp (-twoPi * 1200.0 / sampleRate);
    std::vector<float> breath ((size_t) length);
    juce::Random random (seed);
    float first = 0.0f, second = 0.0f, loudest = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        first = (1.0f - a) * (2.0f * random.nextFloat() - 1.0f) + a * first;
        second = (1.0f - a) * first + a * second;
        // The half-sample offsets make both fades mirror images. A breath shorter than two fades
        // never reaches 1, which the gain below makes up for.
        const double edge = std::min ({ 1.0, (i + 0.5) / fade, (length - i - 0.5) / fade });
        const float envelope = 0.5f - 0.5f * (float) std::cos (juce::MathConstants<double>::pi * edge);
        breath[(size_t) i] = second * envelope;
        loudest = std::max (loudest, std::abs (breath[(size_t) i]));
    }
    // Filtering and fading lower the level by an amount that depends on the noise, so the gain is
    // taken from the loudest sample measured.
    const float gain = loudest > 0.0f ? juce::Decibels::decibelsToGain (peakDbfs) / loudest : 0.0f;
    // Breath sample i lands at end - length + i, so the last one falls on end - 1; samples outside
    // the take are dropped.
    for (int ch = 0; ch < take.getNumChannels(); ++ch)
        for (int i = 0; i < length; ++i)
            if (const int at = end - length + i; at >= 0 && at < take.getNumSamples())
                take.addSample (ch, at, gain * breath[(size_t) i]);
}
} // namespace qvn::test
