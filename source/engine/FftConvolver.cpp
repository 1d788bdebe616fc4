#include "FftConvolver.h"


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

void FftConvolver::convolve (const float* x, int xLength, const float* h, int hLength, float* out, Scratch& scratch)
{
    const int resultLength = xLength + hLength - 1;
    if (xLength <= 0 || hLength <= 0)
        return;

    auto& fft = transformOfOrder (orderFor (resultLength));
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
