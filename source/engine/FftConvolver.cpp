#include "FftConvolver.h"

#include <complex>

namespace qvn::engine
{
int FftConvolver::orderFor (int resultLength) noexcept
{
    int order = 1;
    while ((1 << order) < resultLength)
        ++order;
    return order;
}

juce::dsp::FFT& FftConvolver::transformOfOrder (int order)
{
    if (transform == nullptr || transform->getSize() != (1 << order))
    {
        transform.reset();
        transform = std::make_unique<juce::dsp::FFT> (order);
    }
    return *transform;
}

void FftConvolver::convolve (const float* x, int xLength, const float* h, int hLength, float* out)
{
    const int resultLength = xLength + hLength - 1;
    if (xLength <= 0 || hLength <= 0)
        return;

    auto& fft = transformOfOrder (orderFor (resultLength));
    const int size = fft.getSize();

    // Interleaved (re, im) spectra need 2N floats; the inputs sit zero-padded in the first N.
    std::vector<float> signal ((size_t) size * 2, 0.0f);
    std::vector<float> response ((size_t) size * 2, 0.0f);
    std::copy (x, x + xLength, signal.begin());
    std::copy (h, h + hLength, response.begin());

    fft.performRealOnlyForwardTransform (signal.data(), true);
    fft.performRealOnlyForwardTransform (response.data(), true);

    // Only bins 0..N/2 are guaranteed filled with negative frequencies ignored; the inverse reads
    // only those.
    auto* a = reinterpret_cast<std::complex<float>*> (signal.data());
    const auto* b = reinterpret_cast<const std::complex<float>*> (response.data());
    for (int bin = 0; bin <= size / 2; ++bin)
        a[bin] *= b[bin];

    // The inverse includes the 1/N factor.
    fft.performRealOnlyInverseTransform (signal.data());
    std::copy (signal.begin(), signal.begin() + resultLength, out);
}
} // namespace qvn::engine
