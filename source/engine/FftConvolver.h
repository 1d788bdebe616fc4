#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace qvn::engine
{
// Linear convolution through a real-only FFT. With FFTW (the product's build) it runs on FFTW's
// own aligned, out-of-place plans, made once per size and kept, which is about twice as fast as
// going through juce::dsp::FFT (in place, unaligned); without it, juce::dsp::FFT is the fallback.
// Not thread-safe: one convolver per rebuild thread.
class FftConvolver
{
public:
    FftConvolver();
    ~FftConvolver();

    FftConvolver (const FftConvolver&) = delete;
    FftConvolver& operator= (const FftConvolver&) = delete;

    // Work arrays, grown on first use; one per render so it is released when the render ends.
    struct Scratch
    {
        Scratch();
        ~Scratch();
        Scratch (const Scratch&) = delete;
        Scratch& operator= (const Scratch&) = delete;

        std::vector<float> signal, response; // the fallback's interleaved spectra
        struct Aligned;                      // FFTW's arrays
        std::unique_ptr<Aligned> aligned;
    };

    // out[0 .. xLength + hLength - 2] = x * h.
    void convolve (const float* x, int xLength, const float* h, int hLength, float* out, Scratch& scratch);

    // log2 of the transform size used for a result of `resultLength` samples (at least 1).
    static int orderFor (int resultLength) noexcept;

private:
    void convolveWithJuce (const float* x, int xLength, const float* h, int hLength, float* out, Scratch& scratch);

    struct Plans;
    std::unique_ptr<Plans> plans;
    std::unique_ptr<juce::dsp::FFT> transform;
};
} // namespace qvn::engine
