// The offline render that turns the snapshot into the swell, on the rebuild thread: the word's
// segment reversed, convolved with the impulse response, reversed again, so the reverberation
// builds up towards the word instead of trailing after it.
#include "SwellRenderer.h"

#include "SwellSegment.h"
#include "engine/SwellPlacement.h"
#include "engine/dsp/CutFilters.h"
#include "engine/dsp/FftConvolver.h"
#include "engine/support/TwoCores.h"

#include <algorithm>
#include <cmath>
#include <functional>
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
void SwellRenderer::forEachChannel (int channels, const std::function<void (int)>& work) const
{
    if (! onOneCore)
    {
        onTwoCores (channels, work);
        return;
    }
    for (int c = 0; c < channels; ++c)
        work (c);
}

bool SwellRenderer::renderSwell (const SwellSettings& settings)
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
    int segLen = 0, len = 0, chans = 0;
    float peakIn = 0.0f;
    WetKey key;
    {
        const BufferClaim::Waiting claim (snapshotClaim);
        if (renderStarted)
            renderStarted();
        const auto& snapshotBuffer = snapshot.samples.audio();
        const int n = std::min (snapshot.length, snapshotBuffer.getNumSamples());
        if (n < 1)
            return true;

        const double sensitivity = shape.sensitivity;
        if (! (wordFound && wordFound->snapshotContent == snapshotContent && wordFound->length == n
               && wordFound->word.sensitivity == sensitivity))
        {
            FoundWord word { sensitivity, findWordOnset (snapshotBuffer, n, sr, sensitivity, searchWork) };
            if (word.onset >= 0)
                word.levelBefore = levelBeforeWord (snapshotBuffer, n, word.onset, sr, searchWork);
            wordFound = WordFound { snapshotContent, n, word };
        }
        const int onset = wordFound->word.onset;
        pending.wordOnset = onset;
        if (onset < 0)
            return true;

        const std::int64_t shifted = (std::int64_t) onset + roundedSamples (shape.offsetSeconds, sr);
        const int start = (int) juce::jlimit<std::int64_t> (0, n - 1, shifted); // n >= 1 here
        pending.wordStart = start;

        const int swellSamples = roundedSamples (shape.swellSeconds, sr);
        if (swellSamples <= 0 || n - start <= 0 || irLength <= 0)
            return true;

        const float levelBefore = wordFound->word.levelBefore;
        const double body = shape.bodySeconds;
        segLen = findSegmentLength (snapshotBuffer, n, start, sr, sensitivity, body, levelBefore, searchWork);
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
            return true;

        // Convolution of the reversed segment; the wet result is reversed back below.
        for (int c = 0; c < chans; ++c)
            peakIn = std::max (peakIn, snapshotBuffer.getMagnitude (c, start, segLen));

        // The convolution is kept between renders: it is redone only when the segment's samples
        // (a 64-bit hash, channel by channel) or the response differ from the last ones.
        const auto hashOf = [] (const float* data, int length, std::size_t seed)
        {
            const auto h = std::hash<std::string_view> {}(
                std::string_view (reinterpret_cast<const char*> (data), sizeof (float) * (size_t) length));
            return seed ^ (h + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
        };
        key.segmentLength = segLen;
        key.responseVersion = response.version();
        key.responseLength = irLength;
        key.channels = chans;
        for (int c = 0; c < chans; ++c)
            key.segmentHash = hashOf (snapshotBuffer.getReadPointer (c, start), segLen, key.segmentHash);

        if (! (wetKey == key))
        {
            reversedSegment.ensureAtLeast (chans, segLen);
            for (int c = 0; c < chans; ++c)
            {
                const float* source = snapshotBuffer.getReadPointer (c, start);
                std::reverse_copy (source, source + segLen, reversedSegment.getWritePointer (c));
            }
        }
    }

    if (superseded())
        return false;

    // Each channel (on its own core, unless the renderer has one): its convolution (unless kept),
    // then the swell reversed out of it.
    if (! (wetKey == key))
    {
        wetKey.reset();
        if (convolver == nullptr)
            convolver = std::make_unique<FftConvolver>();
        responseSpectra.resize ((size_t) ir.getNumChannels());
        for (auto& spectrum : responseSpectra)
            if (spectrum == nullptr)
                spectrum = std::make_unique<FftConvolver::Response>();
        convolver->plan (segLen, irLength);
        // A response with fewer channels than the swell serves several: its spectra come first.
        if (ir.getNumChannels() < chans)
            for (int r = 0; r < ir.getNumChannels(); ++r)
                convolver->prepare (ir.getReadPointer (r), irLength, response.version(), *responseSpectra[(size_t) r],
                                    scratches[0]);
        wet.ensureAtLeast (chans, segLen + irLength - 1);
    }
    const bool convolve = ! (wetKey == key);

    std::vector<float> peakWet ((size_t) chans, 0.0f);
    // Taken here, on one thread: a write pointer also marks its buffer as not silent, and two
    // cores doing that at once race on the flag.
    float* const* out = pending.samples.audio().getArrayOfWritePointers();
    float* const* wetSamples = wet.audio().getArrayOfWritePointers();
    forEachChannel (
        chans,
        [&] (int c)
        {
            float* const wetChannel = wetSamples[c];
            if (convolve)
            {
                // Item c runs on core c % 2, after the items before it there; on one core, all do.
                auto& scratch = scratches[onOneCore ? 0 : (size_t) c % scratches.size()];
                auto& spectrum = *responseSpectra[(size_t) responseChannel (c)];
                if (responseChannel (c) == c) // else made above
                    convolver->prepare (ir.getReadPointer (c), irLength, response.version(), spectrum, scratch);
                convolver->convolve (reversedSegment.getReadPointer (c), segLen, spectrum, wetChannel, scratch);
            }
            // Reversed back, the swell is the last len samples: wet[len - 1] down to wet[0].
            float peak = 0.0f;
            for (int k = 0; k < len; ++k)
            {
                out[c][k] = wetChannel[len - 1 - k];
                peak = std::max (peak, std::abs (out[c][k]));
            }
            peakWet[(size_t) c] = peak;
        });
    if (convolve)
    {
        wetKey = key;
        ++convolutions;
    }

    if (superseded())
        return false;

    // Level match to the dry segment's peak, then the fade-in, the tone's tilt and the cuts.
    const float loudest = *std::max_element (peakWet.begin(), peakWet.end());
    const float gain = (loudest > 1e-9f && peakIn > 0.0f) ? peakIn / loudest : 1.0f;
    const auto fade = shape.fade;
    fadeCurve.ensureAtLeast (1, len);
    float* const fadeGains = fadeCurve.getWritePointer (0);
    for (int k = 0; k < len; ++k)
        fadeGains[k] = fadeInGain (fade, k, len);

    const double tone = settings.reverb.tone;
    std::vector<char> finite ((size_t) chans, 0);
    forEachChannel (chans,
                    [&] (int c)
                    {
                        float* samples = out[c];
                        for (int k = 0; k < len; ++k)
                            samples[k] = samples[k] * gain * fadeGains[k];
                        if (std::abs (tone) > 0.0001)
                            applyToneTilt (samples, len, tone);
                        applyCutFilters (samples, len, settings.lowCut, settings.highCut, sr);

                        // The last line: whatever got past the checks on the input, a swell that is
                        // not finite everywhere is not published.
                        finite[(size_t) c] =
                            std::all_of (samples, samples + len, [] (float v) { return std::isfinite (v); });
                    });
    for (int c = chans; c < pending.samples.getNumChannels(); ++c)
        juce::FloatVectorOperations::clear (pending.samples.getWritePointer (c), len);

    if (std::find (finite.begin(), finite.end(), 0) != finite.end())
        return true;

    pending.length = len;
    return true;
}
} // namespace qvn::engine
