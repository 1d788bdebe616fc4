#include "FftConvolver.h"

#if JUCE_DSP_USE_STATIC_FFTW
#include <fftw3.h>

#include <mutex>
#endif

namespace qvn::engine
{
#if JUCE_DSP_USE_STATIC_FFTW
namespace
{
    // FFTW's planner is not thread-safe, and every instance's rebuild thread plans.
    std::mutex& plannerLock()
    {
        static std::mutex lock;
        return lock;
    }

    struct FftwFree
    {
        void operator() (void* p) const noexcept { fftwf_free (p); }
    };
} // namespace

// An r2c and a c2r plan of one size. Planned on arrays from fftwf_alloc_*, so they run on any
// other such arrays (FFTW's alignment is the same for all of them).
struct FftConvolver::Plans
{
    explicit Plans (int n) : size (n)
    {
        const std::unique_ptr<float, FftwFree> time (fftwf_alloc_real ((size_t) n));
        const std::unique_ptr<fftwf_complex, FftwFree> spectrum (fftwf_alloc_complex ((size_t) n / 2 + 1));
        if (time == nullptr || spectrum == nullptr)
            return; // no plans: the convolution falls back to JUCE's transform

        const std::lock_guard<std::mutex> lock (plannerLock());
        forward = fftwf_plan_dft_r2c_1d (n, time.get(), spectrum.get(), FFTW_ESTIMATE);
        inverse = fftwf_plan_dft_c2r_1d (n, spectrum.get(), time.get(), FFTW_ESTIMATE);
    }

    ~Plans()
    {
        const std::lock_guard<std::mutex> lock (plannerLock());
        if (forward != nullptr)
            fftwf_destroy_plan (forward);
        if (inverse != nullptr)
            fftwf_destroy_plan (inverse);
    }

    bool valid() const noexcept { return forward != nullptr && inverse != nullptr; }

    const int size;
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

struct FftConvolver::Scratch::Aligned
{
    explicit Aligned (int n)
        : size (n),
          time (fftwf_alloc_real ((size_t) n)),
          signal (fftwf_alloc_complex ((size_t) n / 2 + 1)),
          response (fftwf_alloc_complex ((size_t) n / 2 + 1))
    {
    }

    bool valid() const noexcept { return time != nullptr && signal != nullptr && response != nullptr; }

    const int size;
    const std::unique_ptr<float, FftwFree> time;
    const std::unique_ptr<fftwf_complex, FftwFree> signal, response;
};
#else
struct FftConvolver::Plans
{
};

struct FftConvolver::Scratch::Aligned
{
};
#endif

FftConvolver::FftConvolver() = default;
FftConvolver::~FftConvolver() = default;
FftConvolver::Scratch::Scratch() = default;
FftConvolver::Scratch::~Scratch() = default;

int FftConvolver::orderFor (int resultLength) noexcept
{
    int order = 1;
    while ((1 << order) < resultLength)
        ++order;
    return order;
}

void FftConvolver::convolve (const float* x, int xLength, const float* h, int hLength, float* out, Scratch& scratch)
{
    if (xLength <= 0 || hLength <= 0)
        return;

#if JUCE_DSP_USE_STATIC_FFTW
    const int resultLength = xLength + hLength - 1;
    const int size = 1 << orderFor (resultLength);
    if (plans == nullptr || plans->size != size)
    {
        plans.reset();
        plans = std::make_unique<Plans> (size);
    }
    if (scratch.aligned == nullptr || scratch.aligned->size != size)
    {
        scratch.aligned.reset();
        scratch.aligned = std::make_unique<Scratch::Aligned> (size);
    }

    if (plans->valid() && scratch.aligned->valid())
    {
        auto& work = *scratch.aligned;
        float* time = work.time.get();
        const auto transformPadded = [&] (const float* input, int length, fftwf_complex* spectrum)
        {
            std::copy (input, input + length, time);
            std::fill (time + length, time + size, 0.0f);
            fftwf_execute_dft_r2c (plans->forward, time, spectrum);
        };
        transformPadded (h, hLength, work.response.get());
        transformPadded (x, xLength, work.signal.get());

        fftwf_complex* a = work.signal.get();
        const fftwf_complex* b = work.response.get();
        for (int bin = 0; bin <= size / 2; ++bin)
        {
            const float re = a[bin][0] * b[bin][0] - a[bin][1] * b[bin][1];
            const float im = a[bin][0] * b[bin][1] + a[bin][1] * b[bin][0];
            a[bin][0] = re;
            a[bin][1] = im;
        }

        // FFTW's inverse is unscaled.
        fftwf_execute_dft_c2r (plans->inverse, a, time);
        const float scale = 1.0f / (float) size;
        for (int i = 0; i < resultLength; ++i)
            out[i] = time[i] * scale;
        return;
    }
#endif

    convolveWithJuce (x, xLength, h, hLength, out, scratch);
}

void FftConvolver::convolveWithJuce (const float* x, int xLength, const float* h, int hLength, float* out,
                                     Scratch& scratch)
{
    const int resultLength = xLength + hLength - 1;
    const int order = orderFor (resultLength);
    if (transform == nullptr || transform->getSize() != (1 << order))
    {
#if JUCE_DSP_USE_STATIC_FFTW
        // JUCE's transform runs on the same FFTW, whose planner another instance may be using.
        const std::lock_guard<std::mutex> lock (plannerLock());
#endif
        transform.reset();
        transform = std::make_unique<juce::dsp::FFT> (order);
    }
    auto& fft = *transform;
    const int size = fft.getSize();

    // Interleaved (re, im) spectra need 2N floats; the transforms read only the first N, which hold
    // the input zero-padded.
    const auto loadPadded = [size] (std::vector<float>& work, const float* input, int length)
    {
        work.resize ((size_t) size * 2);
        std::copy (input, input + length, work.begin());
        std::fill (work.begin() + length, work.begin() + size, 0.0f);
    };
    loadPadded (scratch.signal, x, xLength);
    loadPadded (scratch.response, h, hLength);

    float* a = scratch.signal.data();
    const float* b = scratch.response.data();
    fft.performRealOnlyForwardTransform (a, true);
    fft.performRealOnlyForwardTransform (scratch.response.data(), true);

    // Bins 0..N/2 only: the rest are not filled when negative frequencies are ignored, and the
    // inverse does not read them. Written out so no library NaN/Inf handling runs per bin.
    for (int bin = 0; bin <= size / 2; ++bin)
    {
        const float re = a[2 * bin] * b[2 * bin] - a[2 * bin + 1] * b[2 * bin + 1];
        const float im = a[2 * bin] * b[2 * bin + 1] + a[2 * bin + 1] * b[2 * bin];
        a[2 * bin] = re;
        a[2 * bin + 1] = im;
    }

    // The inverse includes the 1/N factor.
    fft.performRealOnlyInverseTransform (a);
    std::copy (a, a + resultLength, out);
}
} // namespace qvn::engine
