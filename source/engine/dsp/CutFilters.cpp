// The low and high cut of the rendered swell: first- and second-order sections run once per render
// over the finished swell, each from silence.
#include "CutFilters.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
using Section = juce::dsp::IIR::Coefficients<float>::Ptr;

constexpr float pi = 3.1415927f;
constexpr float sqrt2 = 1.4142135f;

Section firstOrder (bool isLowCut, float k)
{
    // Handed over unnormalised; the framework divides by a0 = K + 1.
    return isLowCut ? new juce::dsp::IIR::Coefficients<float> (1.0f, -1.0f, k + 1.0f, k - 1.0f)
                    : new juce::dsp::IIR::Coefficients<float> (k, k, k + 1.0f, k - 1.0f);
}

Section butterworth (bool isLowCut, float w)
{
    const float k = isLowCut ? std::tan (w) : 1.0f / std::tan (w);
    const float e = 1.0f / (1.0f + sqrt2 * k + k * k);
    const float a2 = e * (1.0f - sqrt2 * k + k * k);

    return isLowCut ? new juce::dsp::IIR::Coefficients<float> (e, -2.0f * e, e, 1.0f, 2.0f * e * (k * k - 1.0f), a2)
                    : new juce::dsp::IIR::Coefficients<float> (e, 2.0f * e, e, 1.0f, 2.0f * e * (1.0f - k * k), a2);
}

// 6 dB/Oct: first order; 12 dB/Oct: Butterworth; 18 dB/Oct: both, first order first.
void appendSections (std::vector<Section>& chain, bool isLowCut, double frequency, qvn::engine::CutSlope slope,
                     double sampleRate)
{
    const float sr = (float) sampleRate;
    const float f = juce::jlimit (10.0f, 0.49f * sr, (float) frequency);
    const float w = f * pi / sr;

    using qvn::engine::CutSlope;
    if (slope == CutSlope::db6 || slope == CutSlope::db18)
        chain.push_back (firstOrder (isLowCut, std::tan (w)));

    if (slope == CutSlope::db12 || slope == CutSlope::db18)
        chain.push_back (butterworth (isLowCut, w));
}
} // namespace

namespace qvn::engine
{
void applyCutFilters (float* samples, int numSamples, const CutFilter& lowCut, const CutFilter& highCut,
                      double sampleRate)
{
    std::vector<Section> chain;
    if (lowCut.enabled)
        appendSections (chain, true, lowCut.frequency, lowCut.slope, sampleRate);
    if (highCut.enabled)
        appendSections (chain, false, highCut.frequency, highCut.slope, sampleRate);
    if (chain.empty() || numSamples <= 0)
        return;

    // The sections in transposed direct form II, as juce::dsp::IIR::Filter runs them, but all in
    // one pass with their states in registers: each section's recurrence then overlaps the
    // others' instead of waiting on itself. At most two sections per cut.
    constexpr size_t most = 4;
    std::array<float, most> b0 {}, b1 {}, b2 {}, a1 {}, a2 {}, lv1 {}, lv2 {};
    std::array<bool, most> firstOrder {};
    const int count = (int) std::min (chain.size(), most);
    for (size_t k = 0; k < (size_t) count; ++k)
    {
        const float* c = chain[k]->getRawCoefficients();
        firstOrder[k] = chain[k]->getFilterOrder() == 1;
        b0[k] = c[0];
        b1[k] = c[1];
        if (firstOrder[k])
            a1[k] = c[2];
        else
        {
            b2[k] = c[2];
            a1[k] = c[3];
            a2[k] = c[4];
        }
    }
    for (int i = 0; i < numSamples; ++i)
    {
        float x = samples[i];
        for (int k = 0; k < count; ++k)
        {
            const float input = x;
            x = input * b0[(size_t) k] + lv1[(size_t) k];
            if (firstOrder[(size_t) k])
            {
                lv1[(size_t) k] = (input * b1[(size_t) k]) - (x * a1[(size_t) k]);
            }
            else
            {
                lv1[(size_t) k] = (input * b1[(size_t) k]) - (x * a1[(size_t) k]) + lv2[(size_t) k];
                lv2[(size_t) k] = (input * b2[(size_t) k]) - (x * a2[(size_t) k]);
            }
        }
        samples[i] = x;
    }
}

void applyCutFilters (juce::AudioBuffer<float>& buffer, int numSamples, const CutFilter& lowCut,
                      const CutFilter& highCut, double sampleRate)
{
    const int n = std::min (numSamples, buffer.getNumSamples());
    if (n <= 0 || ! (lowCut.enabled || highCut.enabled))
        return;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        applyCutFilters (buffer.getWritePointer (ch), n, lowCut, highCut, sampleRate); // clears the silence flag
}
} // namespace qvn::engine
