// The offline render that turns the snapshot into the swell, on the rebuild thread: the word's
// segment reversed, convolved with the impulse response, reversed again, so the reverberation
// builds up towards the word instead of trailing after it.
#include "SwellRenderer.h"

#include "CutFilters.h"
#include "FftConvolver.h"
#include "SwellPlacement.h"
#include "SwellSegment.h"

#include <cmath>
#include <functional>
#include <iterator>
#include <string_view>
#include <vector>

namespace
{
int roundedSamples (double seconds, double sampleRate) noexcept
{
    return (int) std::lround (seconds * sampleRate);
}

// The fade-in over the swell's first 18 % (Linear), 45 % (Exponential) or 30 % (S-Curve).
float fadeInGain (qvn::engine::FadeShape shape, int k, int length) noexcept
{
    using qvn::engine::FadeShape;
    const float fraction = shape == FadeShape::exponential ? 0.45f : (shape == FadeShape::sCurve ? 0.30f : 0.18f);
    const float x = std::min (1.0f, ((float) (k + 1) / (float) length) / fraction);

    switch (shape)
    {
        case FadeShape::exponential: return x * x;
        case FadeShape::sCurve: return (3.0f - 2.0f * x) * x * x;
        case FadeShape::linear: break;
    }
    return x;
}

// A one-pole tilt: positive amounts lower the highs, negative ones raise them.
void applyToneTilt (float* samples, int length, double amount) noexcept
{
    const float g = std::pow (2.0f, -1.3f * (float) amount);
    float lowPassed = samples[0];
    for (int i = 0; i < length; ++i)
    {
        lowPassed = lowPassed + (samples[i] - lowPassed) * 0.3f;
        samples[i] = lowPassed + (samples[i] - lowPassed) * g;
    }
}
} // namespace

namespace qvn::engine
{
void SwellRenderer::renderSwell (const SwellSettings& settings)
{
    const auto& shape = settings.shape;
    response.build (settings.reverb, shape.swellSeconds);
    const auto& ir = response.samples();
    const int irLength = response.length();

    const double sr = sampleRate;
    pending.wordOnset = -1;
    pending.wordStart = -1;
    pending.wordEnd = -1;
    pending.length = 0;

    // Everything read from the snapshot is read under its claim, which a capture's hand-off needs
    // to trade the buffer: the reversed segment is copied out, and the convolution runs without it.
    const auto responseChannel = [&ir] (int c) { return std::min (c, ir.getNumChannels() - 1); };
    std::vector<std::vector<float>> reversedSegment;
    int segLen = 0, len = 0, chans = 0;
    float peakIn = 0.0f;
    WetKey key;
    {
        const BufferClaim::Waiting claim (snapshotClaim);
        if (renderStarted)
            renderStarted();
        const auto& snapshotBuffer = snapshot.samples;
        const int n = std::min (snapshot.length, snapshotBuffer.getNumSamples());
        if (n < 1)
            return;

        const double sensitivity = shape.sensitivity;
        const int onset = findWordOnset (snapshotBuffer, n, sr, sensitivity);
        pending.wordOnset = onset;
        if (onset < 0)
            return;

        const std::int64_t shifted = (std::int64_t) onset + roundedSamples (shape.offsetSeconds, sr);
        const int start = (int) juce::jlimit<std::int64_t> (0, n - 1, shifted); // n >= 1 here
        pending.wordStart = start;

        const int swellSamples = roundedSamples (shape.swellSeconds, sr);
        if (swellSamples <= 0 || n - start <= 0 || irLength <= 0)
            return;

        const float levelBefore = levelBeforeWord (snapshotBuffer, n, onset, sr);
        const double body = shape.bodySeconds;
        segLen = findSegmentLength (snapshotBuffer, n, start, sr, sensitivity, body, levelBefore);
        if (segLen < longestSegment (n, start, sr, body))
            pending.wordEnd = start + segLen; // the word ended the body before "Body" did

        // Lengths: the swell must fit between timeline position 0 and the word (minus the gap).
        const int convLen = segLen + irLength - 1;
        chans = std::min (snapshotBuffer.getNumChannels(), pending.samples.getNumChannels());
        const int cap = pending.samples.getNumSamples();
        const int outLen = std::min ({ swellSamples, convLen, cap });
        const auto end = swellEnd (snapshot.startTL, start, gapSamples (shape.gapSeconds, sr));
        const auto room = juce::jlimit<std::int64_t> (0, cap, end);
        len = (int) std::min<std::int64_t> (outLen, room);
        if (len <= 0 || chans <= 0)
            return;

        // Convolution of the reversed segment; the wet result is reversed back below.
        for (int c = 0; c < chans; ++c)
            peakIn = std::max (peakIn, snapshotBuffer.getMagnitude (c, start, segLen));

        // The convolution is kept between renders: it is redone only when the segment's or the
        // response's samples differ from the last ones (a 64-bit hash of each, channel by channel).
        const auto hashOf = [] (const float* data, int length, std::size_t seed)
        {
            const auto h = std::hash<std::string_view> {}(
                std::string_view (reinterpret_cast<const char*> (data), sizeof (float) * (size_t) length));
            return seed ^ (h + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
        };
        key.segmentLength = segLen;
        key.responseLength = irLength;
        key.channels = chans;
        for (int c = 0; c < chans; ++c)
        {
            key.segmentHash = hashOf (snapshotBuffer.getReadPointer (c, start), segLen, key.segmentHash);
            key.responseHash = hashOf (ir.getReadPointer (responseChannel (c)), irLength, key.responseHash);
        }

        if (! (wetKey == key))
        {
            reversedSegment.resize ((size_t) chans);
            for (int c = 0; c < chans; ++c)
            {
                const float* source = snapshotBuffer.getReadPointer (c, start);
                reversedSegment[(size_t) c].assign (std::make_reverse_iterator (source + segLen),
                                                    std::make_reverse_iterator (source));
            }
        }
    }

    if (! (wetKey == key))
    {
        wetKey.reset();
        if (convolver == nullptr)
            convolver = std::make_unique<FftConvolver>();

        const int convLen = segLen + irLength - 1;
        FftConvolver::Scratch scratch;
        wetChannels.resize ((size_t) chans);
        for (int c = 0; c < chans; ++c)
        {
            auto& wet = wetChannels[(size_t) c];
            wet.resize ((size_t) convLen);
            convolver->convolve (reversedSegment[(size_t) c].data(), segLen, ir.getReadPointer (responseChannel (c)),
                                 irLength, wet.data(), scratch);
        }
        wetKey = key;
        ++convolutions;
    }

    float peakWet = 0.0f;
    for (int c = 0; c < chans; ++c)
    {
        // Reversed back, the swell is the last len samples: wet[len - 1] down to wet[0].
        const auto& wet = wetChannels[(size_t) c];
        float* out = pending.samples.getWritePointer (c);
        for (int k = 0; k < len; ++k)
        {
            out[k] = wet[(size_t) (len - 1 - k)];
            peakWet = std::max (peakWet, std::abs (out[k]));
        }
    }

    // Level match to the dry segment's peak, then the fade-in.
    const float gain = (peakWet > 1e-9f && peakIn > 0.0f) ? peakIn / peakWet : 1.0f;
    const auto fade = shape.fade;
    std::vector<float> fadeCurve ((size_t) len);
    for (int k = 0; k < len; ++k)
        fadeCurve[(size_t) k] = fadeInGain (fade, k, len);

    for (int c = 0; c < chans; ++c)
    {
        float* out = pending.samples.getWritePointer (c);
        for (int k = 0; k < len; ++k)
            out[k] = out[k] * gain * fadeCurve[(size_t) k];
    }
    for (int c = chans; c < pending.samples.getNumChannels(); ++c)
        pending.samples.clear (c, 0, len);

    const double tone = settings.reverb.tone;
    if (std::abs (tone) > 0.0001)
        for (int c = 0; c < chans; ++c)
            applyToneTilt (pending.samples.getWritePointer (c), len, tone);

    applyCutFilters (pending.samples, len, settings.lowCut, settings.highCut, sr);

    // The last line: whatever got past the checks on the input, a swell that is not finite
    // everywhere is not published.
    for (int c = 0; c < pending.samples.getNumChannels(); ++c)
    {
        const float* out = pending.samples.getReadPointer (c);
        for (int k = 0; k < len; ++k)
            if (! std::isfinite (out[k]))
                return;
    }

    pending.length = len;
}
} // namespace qvn::engine
