#include "SyntheticWords.h"

#include <cmath>

namespace qvn::test
{
namespace
{
    constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;
    constexpr double fundamentalHz = 140.0;
    constexpr int harmonics = 8;
    constexpr float fricativeLevel = 0.15f; // relative to the voiced peak: a consonant is quieter

    int samplesOf (double ms, double sampleRate)
    {
        return (int) std::lround (ms / 1000.0 * sampleRate);
    }

    // A vowel-like tone: harmonics falling at k^-1.5, so that its 5 ms level stays near 0.63 of
    // its peak, as a vowel's does (with a sawtooth's crest factor the level dips within the vowel).
    float voiced (int i, double sampleRate)
    {
        double sum = 0.0;
        for (int k = 1; k <= harmonics; ++k)
            sum += std::sin (twoPi * fundamentalHz * k * i / sampleRate) / std::pow ((double) k, 1.5);
        return (float) sum;
    }
} // namespace

juce::AudioBuffer<float> makeWord (const WordShape& shape, double sampleRate, int seed)
{
    const int fricative = samplesOf (shape.fricativeMs, sampleRate);
    const int attack = std::max (1, samplesOf (shape.attackMs, sampleRate));
    const int release = samplesOf (shape.releaseMs, sampleRate);

    int total = fricative;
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
        out[i] = fricativeLevel * 0.5f * (white - previous) * (float) (i + 1) / (float) fricative;
        previous = white;
    }

    int at = fricative;
    for (const auto& s : shape.syllables)
    {
        const int body = samplesOf (s.voicedMs, sampleRate);
        for (int j = 0; j < body + release; ++j)
        {
            const double rise = std::min (1.0, (j + 1.0) / attack);
            const double fall = j < body ? 1.0 : std::exp (-5.0 * (j - body) / std::max (1, release));
            out[at + j] += voiced (at + j, sampleRate) * (float) (rise * fall);
        }
        at += body + release + samplesOf (s.pauseMsAfter, sampleRate);
    }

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
    juce::Random random (seed);
    for (int ch = 0; ch < channels; ++ch)
    {
        float* out = take.getWritePointer (ch);
        for (int i = 0; i < length; ++i)
        {
            const int w = i - leadIn;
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
    return -1;
}
} // namespace qvn::test
