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
// same, so a convolution with a new signal costs two transforms instead of three. `plan` is for one
// thread at a time; after it, `prepare` and `convolve` only read the convolver, so threads may run
// them at once, each with its own Scratch and Response.
class FftConvolver
{
public:
    FftConvolver();
    ~FftConvolver();

    FftConvolver (const FftConvolver&) = delete;
    FftConvolver& operator= (const FftConvolver&) = delete;

    // Work arrays, grown on first use; one per thread.
    struct Scratch
    {
        Scratch();
        ~Scratch();
        Scratch (const Scratch&) = delete;
        Scratch& operator= (const Scratch&) = delete;
        void release() noexcept;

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

    // Readies the transforms for signals of up to `longestSignal` samples with responses of up to
    // `responseLength`: one thread at a time, before the calls below.
    void plan (int longestSignal, int responseLength);

    // Makes `response` hold the spectrum of h (whose contents are identified by `version`) at the
    // planned size; does nothing when it already does.
    void prepare (const float* h, int hLength, std::uint64_t version, Response& response, Scratch& scratch) const;

    // out[0 .. xLength + response.length() - 2] = x * h, for xLength up to the planned longest.
    void convolve (const float* x, int xLength, const Response& response, float* out, Scratch& scratch) const;

    // The same for a response used once.
    void convolve (const float* x, int xLength, const float* h, int hLength, float* out, Scratch& scratch);

    // log2 of the transform size used for a result of `resultLength` samples (at least 1).
    static int orderFor (int resultLength) noexcept;

private:
    bool usesFftw() const noexcept;
    float* timeArray (Scratch& scratch) const;

    int planned = 0; // the transform size plan() made ready
    struct Plans;
    std::unique_ptr<Plans> plans;
    std::unique_ptr<juce::dsp::FFT> transform;
};
} // namespace qvn::engine
