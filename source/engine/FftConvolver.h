#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace qvn::engine
{
// Linear convolution through the framework's real-only FFT. Keeps the transform object of the
// last size, since building one is costly (plans or twiddle tables) and renders repeat sizes.
// Not thread-safe: one convolver per rebuild thread.
class FftConvolver
{
public:
    // Work arrays, grown on first use; one per render so it is released when the render ends.
    struct Scratch
    {
        std::vector<float> signal, response;
    };

    // out[0 .. xLength + hLength - 2] = x * h.
    void convolve (const float* x, int xLength, const float* h, int hLength, float* out, Scratch& scratch);

    // log2 of the transform size used for a result of `resultLength` samples (at least 1).
    static int orderFor (int resultLength) noexcept;

private:
    juce::dsp::FFT& transformOfOrder (int order);

    std::unique_ptr<juce::dsp::FFT> transform;
};
} // namespace qvn::engine
