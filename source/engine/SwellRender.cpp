// The offline render that turns the snapshot into the swell, on the rebuild thread: the word's
// segment reversed, convolved with the impulse response, reversed again, so the reverberation
// builds up towards the word instead of trailing after it.
#include "CaptureReverseEngine.h"

#include "FftConvolver.h"
#include "SwellPlacement.h"
#include "SwellSegment.h"

#include <cmath>
#include <functional>
#include <iterator>
#include <new>
#include <string_view>
#include <vector>

namespace
{
int roundedSamples (double seconds, double sampleRate) noexcept
{
    return (int) std::lround (seconds * sampleRate);
}

// The fade-in over the swell's first 18 % (Linear), 45 % (Exponential) or 30 % (S-Curve).
float fadeInGain (int shape, int k, int length) noexcept
{
    const float fraction = shape == 1 ? 0.45f : (shape >= 2 ? 0.30f : 0.18f);
    const float x = std::min (1.0f, ((float) (k + 1) / (float) length) / fraction);

    switch (juce::jlimit (0, 2, shape))
    {
        case 1: return x * x;
        case 2: return (3.0f - 2.0f * x) * x * x;
        default: return x;
    }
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

void CaptureReverseEngine::doRebuild()
{
    if (renderStartedHook)
        renderStartedHook();

    try
    {
        renderSwell();
    }
    catch (const std::bad_alloc&)
    {
        // Too little memory for the render's work arrays: publish no swell rather than a partial one.
        pendingSwellLength = 0;
    }
}

void CaptureReverseEngine::forgetRenderCaches()
{
    builtSyntheticIR.reset();
    wetKey.reset();
    wetChannels.clear();
    wetChannels.shrink_to_fit();
}

void CaptureReverseEngine::renderSwell()
{
    buildImpulseResponse();

    const double sr = sampleRate;
    pendingWordOnset = -1;
    pendingWordStart = -1;
    pendingWordEnd = -1;
    pendingSwellLength = 0;

    // Everything read from the snapshot is read under its claim, which a capture's hand-off needs
    // to trade the buffer: the reversed segment is copied out, and the convolution runs without it.
    const auto responseChannel = [this] (int c) { return std::min (c, irBuffer.getNumChannels() - 1); };
    std::vector<std::vector<float>> reversedSegment;
    int segLen = 0, len = 0, chans = 0;
    float peakIn = 0.0f;
    WetKey key;
    {
        const qvn::engine::BufferClaim::Waiting claim (snapshotClaim);
        const int n = std::min (snapshotLength.load(), snapshotBuffer.getNumSamples());
        if (n < 1)
            return;

        const double sensitivity = sensitivityAmount.load();
        const int onset = qvn::engine::findWordOnset (snapshotBuffer, n, sr, sensitivity);
        pendingWordOnset = onset;
        if (onset < 0)
            return;

        const std::int64_t shifted = (std::int64_t) onset + roundedSamples (offsetSeconds.load(), sr);
        const int start = (int) juce::jlimit<std::int64_t> (0, n - 1, shifted); // n >= 1 here
        pendingWordStart = start;

        const int swellSamples = roundedSamples (swellSeconds.load(), sr);
        if (swellSamples <= 0 || n - start <= 0 || irLength <= 0)
            return;

        const float levelBefore = qvn::engine::levelBeforeWord (snapshotBuffer, n, onset, sr);
        const double body = bodySeconds.load();
        segLen = qvn::engine::findSegmentLength (snapshotBuffer, n, start, sr, sensitivity, body, levelBefore);
        if (segLen < qvn::engine::longestSegment (n, start, sr, body))
            pendingWordEnd = start + segLen; // the word ended the body before "Body" did

        // Lengths: the swell must fit between timeline position 0 and the word (minus the gap).
        const int convLen = segLen + irLength - 1;
        chans = std::min (snapshotBuffer.getNumChannels(), pendingSwellBuffer.getNumChannels());
        const int cap = pendingSwellBuffer.getNumSamples();
        const int outLen = std::min ({ swellSamples, convLen, cap });
        const auto end =
            qvn::engine::swellEnd (captureStartTL.load(), start, qvn::engine::gapSamples (gapSeconds.load(), sr));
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
            key.responseHash = hashOf (irBuffer.getReadPointer (responseChannel (c)), irLength, key.responseHash);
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
            convolver = std::make_unique<qvn::engine::FftConvolver>();

        const int convLen = segLen + irLength - 1;
        qvn::engine::FftConvolver::Scratch scratch;
        wetChannels.resize ((size_t) chans);
        for (int c = 0; c < chans; ++c)
        {
            auto& wet = wetChannels[(size_t) c];
            wet.resize ((size_t) convLen);
            convolver->convolve (reversedSegment[(size_t) c].data(), segLen,
                                 irBuffer.getReadPointer (responseChannel (c)), irLength, wet.data(), scratch);
        }
        wetKey = key;
    }

    float peakWet = 0.0f;
    for (int c = 0; c < chans; ++c)
    {
        // Reversed back, the swell is the last len samples: wet[len - 1] down to wet[0].
        const auto& wet = wetChannels[(size_t) c];
        float* out = pendingSwellBuffer.getWritePointer (c);
        for (int k = 0; k < len; ++k)
        {
            out[k] = wet[(size_t) (len - 1 - k)];
            peakWet = std::max (peakWet, std::abs (out[k]));
        }
    }

    // Level match to the dry segment's peak, then the fade-in.
    const float gain = (peakWet > 1e-9f && peakIn > 0.0f) ? peakIn / peakWet : 1.0f;
    const int shape = fadeShapeIndex.load();
    std::vector<float> fade ((size_t) len);
    for (int k = 0; k < len; ++k)
        fade[(size_t) k] = fadeInGain (shape, k, len);

    for (int c = 0; c < chans; ++c)
    {
        float* out = pendingSwellBuffer.getWritePointer (c);
        for (int k = 0; k < len; ++k)
            out[k] = out[k] * gain * fade[(size_t) k];
    }
    for (int c = chans; c < pendingSwellBuffer.getNumChannels(); ++c)
        pendingSwellBuffer.clear (c, 0, len);

    const double tone = toneAmount.load();
    if (std::abs (tone) > 0.0001)
        for (int c = 0; c < chans; ++c)
            applyToneTilt (pendingSwellBuffer.getWritePointer (c), len, tone);

    applyOfflineFilters (pendingSwellBuffer, len);

    // The last line: whatever got past the checks on the input, a swell that is not finite
    // everywhere is not published.
    for (int c = 0; c < pendingSwellBuffer.getNumChannels(); ++c)
    {
        const float* out = pendingSwellBuffer.getReadPointer (c);
        for (int k = 0; k < len; ++k)
            if (! std::isfinite (out[k]))
                return;
    }

    pendingSwellLength = len;
}
