#include "FftConvolver.h"

#if JUCE_DSP_USE_STATIC_FFTW
#include <fftw3.h>

#include <mutex>
#endif

#include "engine/support/PageMapping.h"

#include <new>

namespace qvn::engine
{
#if JUCE_DSP_USE_STATIC_FFTW
namespace
{
    // FFTW's planner is not thread-safe, and every instance's rebuild thread plans.
    std::mutex& plannerLock()
    {
        // One lock for the whole process, built on the first call; it is not recursive, so nothing
        // holding it may create or destroy a Plans.
        static std::mutex lock;
        return lock;
    }

    struct FftwFree
    {
        void operator() (void* p) const noexcept { fftwf_free (p); }
    };
} // namespace

// An r2c and a c2r plan of one size. Planned on arrays from fftwf_alloc_*, so they run on any
// other array aligned as those are (fftwf_alignment_of).
struct FftConvolver::Plans
{
    explicit Plans (int n) : size (n)
    {
        // These arrays serve planning only and are freed on return; the real ones are passed in at
        // each execution.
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
        // Destroying a plan touches the planner's shared state too, so it takes the same lock.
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

// The arrays the transforms run on lie in mappings of their own (megabytes at long responses):
// let go of once renders rest, they go back to the system whatever the C library's heap does. A
// page is aligned as every array FFTW allocates, so the plans run on them; the heap, which serves
// when the system refuses a mapping, may not be: such an array counts as no room.
namespace
{
    struct FftwArray
    {
        explicit FftwArray (size_t bytes) : pages (bytes) {}

        float* reals() noexcept { return static_cast<float*> (pages.data()); }
        fftwf_complex* complexes() noexcept { return static_cast<fftwf_complex*> (pages.data()); }
        bool aligned() noexcept { return fftwf_alignment_of (reals()) == 0; }

        PageMapping pages;
    };
} // namespace

// Both hold transforms of up to `capacity` points: a smaller transform runs on them as well, so an
// edit that moves the transform size back and forth does not map and fault them in anew.
struct FftConvolver::Scratch::Aligned
{
    explicit Aligned (int n)
        : capacity (n),
          time (sizeof (float) * (size_t) n),
          signal (sizeof (fftwf_complex) * ((size_t) n / 2 + 1))
    {
    }

    bool valid() noexcept { return time.aligned() && signal.aligned(); }

    const int capacity;
    FftwArray time, signal;
};

struct FftConvolver::Response::Aligned
{
    explicit Aligned (int n) : capacity (n), spectrum (sizeof (fftwf_complex) * ((size_t) n / 2 + 1)) {}

    const int capacity;
    FftwArray spectrum;
};
#else
struct FftConvolver::Plans
{
};

struct FftConvolver::Scratch::Aligned
{
};

struct FftConvolver::Response::Aligned
{
};
#endif

// Defined here rather than in the header because the unique_ptr members need the complete nested
// types to destroy them.
FftConvolver::FftConvolver() = default;
FftConvolver::~FftConvolver() = default;
FftConvolver::Scratch::Scratch() = default;
FftConvolver::Scratch::~Scratch() = default;

void FftConvolver::Scratch::release() noexcept
{
    signal = {};
    // timeArray makes these again when next asked, so a released scratch can still be used.
    aligned.reset();
}
FftConvolver::Response::Response() = default;
FftConvolver::Response::~Response() = default;

int FftConvolver::orderFor (int resultLength) noexcept
{
    // Starts at 1, so the smallest transform has 2 points; a result of 5 samples gives order 3, or
    // 8 points. Results may be up to 2^30 samples, the largest power of two an int holds.
    int order = 1;
    while ((1 << order) < resultLength)
        ++order;
    return order;
}

void FftConvolver::plan (int longestSignal, int responseLength)
{
    // The full result must fit, or its tail would wrap round onto its start: 1000 and 500 samples
    // make 1499, so the size is 2048.
    const int size = 1 << orderFor (std::max (1, longestSignal) + std::max (1, responseLength) - 1);
#if JUCE_DSP_USE_STATIC_FFTW
    // Plans that failed are kept as well, so a size FFTW could not plan is not tried again until
    // the size changes.
    if (plans == nullptr || plans->size != size)
    {
        plans.reset();
        plans = std::make_unique<Plans> (size);
    }
    if (plans->valid())
    {
        planned = size;
        return;
    }
#endif

    if (transform == nullptr || transform->getSize() != size)
    {
#if JUCE_DSP_USE_STATIC_FFTW
        // JUCE's transform runs on the same FFTW, whose planner another instance may be using.
        const std::lock_guard<std::mutex> lock (plannerLock());
#endif
        transform.reset();
        transform = std::make_unique<juce::dsp::FFT> (orderFor (size));
    }
    // Set last: if building the transform throws, the size is not announced as ready.
    planned = size;
}

bool FftConvolver::usesFftw() const noexcept
{
#if JUCE_DSP_USE_STATIC_FFTW
    return plans != nullptr && plans->size == planned && plans->valid();
#else
    return false;
#endif
}

float* FftConvolver::timeArray (Scratch& scratch) const
{
#if JUCE_DSP_USE_STATIC_FFTW
    if (scratch.aligned == nullptr || scratch.aligned->capacity < planned)
    {
        scratch.aligned.reset();
        scratch.aligned = std::make_unique<Scratch::Aligned> (planned);
    }
    if (! scratch.aligned->valid())
        throw std::bad_alloc(); // the render that asked publishes nothing
    return scratch.aligned->time.reals();
#else
    juce::ignoreUnused (scratch);
    return nullptr;
#endif
}

void FftConvolver::prepare (const float* h, int hLength, std::uint64_t version, Response& response,
                            Scratch& scratch) const
{
    const int size = planned;
    if (response.size == size && response.version == version && response.responseLength == hLength)
        return;

    response.size = 0; // holds nothing until the spectrum is complete
    response.interleaved = {};
    if (hLength <= 0 || size == 0 || hLength > size)
    {
        response.aligned.reset();
        return;
    }

#if JUCE_DSP_USE_STATIC_FFTW
    if (usesFftw())
    {
        float* time = timeArray (scratch);
        // The spectrum of another response goes into the same array while it has room: its pages
        // are already in place.
        if (response.aligned == nullptr || response.aligned->capacity < size)
        {
            response.aligned.reset();
            response.aligned = std::make_unique<Response::Aligned> (size);
        }
        if (! response.aligned->spectrum.aligned())
        {
            response.aligned.reset();
            throw std::bad_alloc();
        }
        std::copy (h, h + hLength, time);
        std::fill (time + hLength, time + size, 0.0f);
        fftwf_execute_dft_r2c (plans->forward, time, response.aligned->spectrum.complexes());
        response.version = version;
        response.responseLength = hLength;
        response.size = size;
        return;
    }
#endif

    // JUCE's transform: interleaved (re, im) spectra need 2N floats; it reads only the first N, which
    // hold the input zero-padded.
    response.aligned.reset();
    if (transform == nullptr || transform->getSize() != size)
        return;
    response.interleaved.assign ((size_t) size * 2, 0.0f);
    std::copy (h, h + hLength, response.interleaved.begin());
    transform->performRealOnlyForwardTransform (response.interleaved.data(), true);
    response.version = version;
    response.responseLength = hLength;
    response.size = size;
}

void FftConvolver::convolve (const float* x, int xLength, const Response& response, float* out, Scratch& scratch) const
{
    const int size = response.size;
    const int resultLength = xLength + response.responseLength - 1;
    if (xLength <= 0 || size == 0 || resultLength > size)
        return;

    if (size != planned)
        return;

#if JUCE_DSP_USE_STATIC_FFTW
    if (response.aligned != nullptr && usesFftw())
    {
        float* time = timeArray (scratch);
        fftwf_complex* a = scratch.aligned->signal.complexes();
        const fftwf_complex* b = response.aligned->spectrum.complexes();

        std::copy (x, x + xLength, time);
        std::fill (time + xLength, time + size, 0.0f);
        fftwf_execute_dft_r2c (plans->forward, time, a);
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

    if (response.interleaved.empty() || transform == nullptr || transform->getSize() != size)
        return;

    scratch.signal.resize ((size_t) size * 2);
    std::copy (x, x + xLength, scratch.signal.begin());
    std::fill (scratch.signal.begin() + xLength, scratch.signal.begin() + size, 0.0f);
    float* a = scratch.signal.data();
    const float* b = response.interleaved.data();
    transform->performRealOnlyForwardTransform (a, true);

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
    transform->performRealOnlyInverseTransform (a);
    std::copy (a, a + resultLength, out);
}

void FftConvolver::convolve (const float* x, int xLength, const float* h, int hLength, float* out, Scratch& scratch)
{
    // A new response has size 0, so version 0 cannot match and the spectrum is made. Since this
    // replans, no other thread may be using the convolver.
    Response once;
    plan (xLength, hLength);
    prepare (h, hLength, 0, once, scratch);
    convolve (x, xLength, once, out, scratch);
}
} // namespace qvn::engine
