// The low and high cut of the rendered swell: first- and second-order sections run once per render
// over the finished swell, each from silence.
#include "CutFilters.h"

#include <juce_dsp/juce_dsp.h>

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
void applyCutFilters (juce::AudioBuffer<float>& buffer, int numSamples, const CutFilter& lowCut,
                      const CutFilter& highCut, double sampleRate)
{
    std::vector<Section> chain;
    if (lowCut.enabled)
        appendSections (chain, true, lowCut.frequency, lowCut.slope, sampleRate);
    if (highCut.enabled)
        appendSections (chain, false, highCut.frequency, highCut.slope, sampleRate);

    const int n = std::min (numSamples, buffer.getNumSamples());
    if (chain.empty() || n <= 0)
        return;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        float* samples = buffer.getWritePointer (ch); // clears the silence flag
        juce::dsp::AudioBlock<float> block (&samples, 1, (size_t) n);
        for (const auto& section : chain)
        {
            juce::dsp::IIR::Filter<float> filter (section);
            filter.process (juce::dsp::ProcessContextReplacing<float> (block));
        }
    }
}
} // namespace qvn::engine
