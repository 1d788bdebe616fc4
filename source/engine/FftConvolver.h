#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace qvn::engine
{
// Linear convolution through a real-only FFT. With FFTW (the product's build) it runs on FFTW's
// own aligned, out-of-place plans, made once per size and kept, which is about twice as fast as
// going through juce::dsp::FFT (in place, unaligned); without it, juce::dsp::FFT is the fallback.
//
// A response's spectrum is made once and kept while the response and the transform size stay the
// same, so a convolution with a new signal costs two transforms instead of three. `prepare` is for
// one thread at a time; `convolve` only reads the convolver and the spectrum, so threads may run it
// at once, each with its own Scratch.
class FftConvolver
{
public:
    FftConvolver();
    ~FftConvolver();

    FftConvolver (const FftConvolver&) = delete;
    FftConvolver& operator= (const FftConvolver&) = delete;

    // Work arrays, grown on first use; one per thread and render, so it is released when the
    // render ends.
    struct Scratch
    {
        Scratch();
        ~Scratch();
        Scratch (const Scratch&) = delete;
        Scratch& operator= (const Scratch&) = delete;

        std::vector<float> signal; // the fallback's interleaved spectrum
        struct Aligned;            // FFTW's arrays
        std::unique_ptr<Aligned> aligned;
    };

    // A response's spectrum at one transform size.
    class Response
    {
    public:
        Response();
        ~Response();
        Response (const Response&) = delete;
        Response& operator= (const Response&) = delete;

        int length() const noexcept { return responseLength; }

    private:
        friend class FftConvolver;
        struct Aligned;
        std::unique_ptr<Aligned> aligned; // with FFTW
        std::vector<float> interleaved;   // without
        std::uint64_t version = 0;
        int responseLength = 0, size = 0; // size 0: holds nothing
    };

    // Makes `response` hold the spectrum of h (whose contents are identified by `version`) at the
    // size a convolution with signals of up to `longestSignal` samples needs; does nothing when it
    // already does.
    void prepare (const float* h, int hLength, std::uint64_t version, int longestSignal, Response& response);

    // out[0 .. xLength + response.length() - 2] = x * h, for xLength up to the prepared longest.
    void convolve (const float* x, int xLength, const Response& response, float* out, Scratch& scratch) const;

    // The same for a response used once.
    void convolve (const float* x, int xLength, const float* h, int hLength, float* out, Scratch& scratch);

    // log2 of the transform size used for a result of `resultLength` samples (at least 1).
    static int orderFor (int resultLength) noexcept;

private:
    struct Plans;
    std::unique_ptr<Plans> plans;
    std::unique_ptr<juce::dsp::FFT> transform;
};
} // namespace qvn::engine
