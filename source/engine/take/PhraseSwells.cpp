// A swell for each phrase of a long take, made by the same recorder and renderer a live capture
// uses, so that it is the swell a capture of that phrase alone would give.
#include "PhraseSwells.h"

#include "engine/OfflineCapture.h"
#include "engine/SwellPlacement.h"
#include "engine/capture/CaptureRecorder.h"
#include "engine/capture/WordDetector.h"
#include "engine/render/SwellRenderer.h"
#include "engine/support/BufferSizes.h"
#include "engine/support/SharedValue.h"
#include "engine/support/TwoCores.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

namespace qvn::engine
{
namespace
{
    // An excerpt holds this much of the quiet before its phrase's onset, at most ("Start" reaches
    // 400 ms before the onset) ...
    constexpr double leadBeforeOnsetSeconds = 0.5;
    // ... and this much of the release after the phrase's level fell under the quiet threshold.
    constexpr double releaseAfterEndSeconds = 0.3;
    // What a capture of a phrase records after its onset, at the most: the latest "Start" (0.4 s)
    // and the longest "Body" (4 s) from it, the detector's end at most 2 s after the word's
    // loudest point, and a second for a detection that comes late.
    constexpr double longestCaptureAfterOnsetSeconds = 0.4 + 4.0 + 2.0 + 1.0;
    // A fitted swell starts this long after the phrase before it ends.
    constexpr double fitMarginSeconds = 0.05;

    // Each phrase's capture is placed this far along the timeline, so that the timeline's origin
    // never cuts a swell: whether a swell starts before the take is the take's to say.
    constexpr std::int64_t captureStartTL = std::int64_t { 1 } << 40;
} // namespace

PhraseExcerpt excerptOf (const Phrase& phrase, const Phrase* before, const Phrase* after, std::int64_t takeLength,
                         double sampleRate)
{
    const auto lead = (std::int64_t) std::lround (leadBeforeOnsetSeconds * sampleRate);
    const auto release = (std::int64_t) std::lround (releaseAfterEndSeconds * sampleRate);

    PhraseExcerpt excerpt;
    excerpt.from = std::max<std::int64_t> (0, phrase.onset - lead);
    excerpt.to = std::min (takeLength, phrase.end + release);
    // Halfway through the quiet between two phrases each gives way to the other.
    if (before != nullptr)
        excerpt.from = std::max (excerpt.from, (before->end + phrase.onset) / 2);
    if (after != nullptr)
        excerpt.to = std::min (excerpt.to, (phrase.end + after->onset) / 2);
    excerpt.to = std::max (excerpt.to, std::min (takeLength, excerpt.from + 1));
    return excerpt;
}

std::vector<PhraseExcerpt> phraseExcerpts (const std::vector<Phrase>& phrases, std::int64_t takeLength,
                                           double sampleRate)
{
    std::vector<PhraseExcerpt> excerpts;
    excerpts.reserve (phrases.size());
    for (size_t k = 0; k < phrases.size(); ++k)
        excerpts.push_back (excerptOf (phrases[k], k > 0 ? &phrases[k - 1] : nullptr,
                                       k + 1 < phrases.size() ? &phrases[k + 1] : nullptr, takeLength, sampleRate));
    return excerpts;
}

std::int64_t longestExcerptSamples (double sampleRate)
{
    const auto lead = (std::int64_t) std::lround (leadBeforeOnsetSeconds * sampleRate);
    return lead + (std::int64_t) std::ceil (longestCaptureAfterOnsetSeconds * sampleRate);
}

SwellRoom fittedRoom (const Phrase& before, double shortestSeconds, double sampleRate)
{
    return { before.end + (std::int64_t) std::lround (fitMarginSeconds * sampleRate), shortestSeconds };
}

struct PhraseSwellRenderer::Lane
{
    Lane (double rate, int numChannels)
        : sampleRate (rate),
          channels (std::max (1, numChannels)),
          captureSamples (samplesFor (maxCaptureSeconds, rate))
    {
        recorder.prepare (channels, captureSamples, sampleRate);
        renderer.prepare (sampleRate, channels, captureSamples, samplesFor (maxSwellSeconds, sampleRate));
        // The other lane has the other core (a synthetic response is still built on two).
        renderer.renderOnOneCore();
        block.setSize (channels, OfflineCapture::blockSize);
    }

    // Records `excerpt` as a host playing a file that holds it alone would: armed ahead of it,
    // block by block, on until the capture ends by itself or the host gives up. Returns the length.
    int record (const juce::AudioBuffer<float>& excerpt, const SwellSettings& settings)
    {
        recorder.arm (WordDetector::makeConstants (sampleRate, settings.shape.sensitivity, settings.shape.bodySeconds));
        const auto lead = OfflineCapture::armLead (sampleRate);
        const auto length = (std::int64_t) std::min (excerpt.getNumSamples(), captureSamples);
        const auto giveUpAt = lead + length + OfflineCapture::giveUpAfter (sampleRate);

        for (std::int64_t position = 0; position < giveUpAt; position += OfflineCapture::blockSize)
        {
            OfflineCapture::fillFromFile (block, position, excerpt, lead);
            const BlockTimeline timeline { true, captureStartTL + position, true };
            if (recorder.record (block, timeline) == CaptureRecorder::Step::endedByItself)
                break;
        }
        return recorder.finish();
    }

    // Fills the capture as record() did when it ran `length` samples: the arm's lead of silence,
    // then the excerpt (a sample that is not finite as silence), then silence.
    int replay (const juce::AudioBuffer<float>& excerpt, int length)
    {
        auto& samples = recorder.recordedSamples();
        length = std::clamp (length, 0, samples.getNumSamples());
        const auto lead = (int) std::min<std::int64_t> (OfflineCapture::armLead (sampleRate), length);
        const int copied = std::min (excerpt.getNumSamples(), length - lead);
        for (int ch = 0; ch < samples.getNumChannels(); ++ch)
        {
            float* out = samples.getWritePointer (ch);
            juce::FloatVectorOperations::clear (out, length);
            if (ch >= excerpt.getNumChannels())
                continue;
            const float* in = excerpt.getReadPointer (ch);
            for (int i = 0; i < copied; ++i)
                out[lead + i] = std::isfinite (in[i]) ? in[i] : 0.0f;
        }
        return length;
    }

    PhraseSwell render (const juce::AudioBuffer<float>& excerpt, std::int64_t excerptStart,
                        const SwellSettings& settings, const SwellRoom& room, PhraseWordMemo* memo)
    {
        PhraseSwell swell;
        const auto& shape = settings.shape;
        const bool known = memo != nullptr && memo->captureLength >= 0 && memo->word.sensitivity == shape.sensitivity
                           && memo->bodySeconds == shape.bodySeconds;
        const int length = known ? replay (excerpt, memo->captureLength) : record (excerpt, settings);
        renderer.takeCaptureWaiting (recorder.recordedSamples(), length, generation.load(), captureStartTL);
        if (known)
            renderer.rememberWord (memo->word);

        // Capture positions to take positions: the capture begins the arm's lead before the excerpt.
        const auto toTake = [&] (std::int64_t capturePosition)
        { return capturePosition - OfflineCapture::armLead (sampleRate) + excerptStart; };
        const auto gap = gapSamples (settings.shape.gapSeconds, sampleRate);
        const auto placed = [&] (const RenderedSwell& r)
        {
            const auto timeline = placeSwell (captureStartTL, r.wordStart, r.length, gap);
            return SwellPlacement { toTake (timeline.start - captureStartTL), toTake (timeline.end - captureStartTL) };
        };

        const auto* rendered = &renderWith (settings);
        if (memo != nullptr && ! known)
        {
            *memo = {};
            if (const auto word = renderer.foundWord())
                *memo = { shape.bodySeconds, length, *word };
        }
        if (rendered->wordOnset >= 0)
            swell.wordOnset = toTake (rendered->wordOnset);
        if (rendered->wordStart >= 0)
            swell.wordStart = toTake (rendered->wordStart);
        if (rendered->length <= 0 || rendered->wordStart < 0)
            return swell;

        auto where = placed (*rendered);
        if (where.start < room.earliestStart)
        {
            // Too early for the room: the same swell, shorter, so that it still rises from nothing.
            const auto available = where.end - room.earliestStart;
            const auto shortest = std::max<std::int64_t> (1, std::llround (room.minimumSeconds * sampleRate));
            if (available < shortest)
            {
                swell.noRoom = true;
                return swell;
            }
            auto shorter = settings;
            shorter.shape.swellSeconds = (double) available / sampleRate;
            rendered = &renderWith (shorter);
            if (rendered->length <= 0 || rendered->wordStart < 0)
                return swell;
            where = placed (*rendered);
            swell.shortened = true;
        }

        // A sample the rounding of a shortened length let in before the room is left out.
        const auto skip =
            where.start < room.earliestStart
                ? (int) std::min<std::int64_t> (saturatingSub (room.earliestStart, where.start), rendered->length)
                : 0;
        try
        {
            swell.samples = CompactSwell (rendered->samples.audio(), skip, rendered->length - skip);
        }
        catch (const std::bad_alloc&)
        {
            return swell; // no room to hold it: no swell, as a render without room for its work publishes none
        }
        swell.start = where.start + skip;
        return swell;
    }

    const RenderedSwell& renderWith (const SwellSettings& settings)
    {
        sharedSettings.store (settings);
        renderer.renderNow();
        return renderer.result();
    }

    const double sampleRate;
    const int channels;
    const int captureSamples;
    SharedValue<SwellSettings> sharedSettings; // this renderer's thread writes and reads
    std::atomic<int> generation { 0 };         // written by no one: every capture here is current; the renderer reads
    SwellRenderer renderer { sharedSettings, generation };
    CaptureRecorder recorder;
    juce::AudioBuffer<float> block;
};

PhraseSwellRenderer::PhraseSwellRenderer (double rate, int numChannels) : sampleRate (rate), channels (numChannels)
{
    lanes[0] = std::make_unique<Lane> (sampleRate, channels);
}

PhraseSwellRenderer::~PhraseSwellRenderer() = default;

void PhraseSwellRenderer::releaseScratch()
{
    for (auto& lane : lanes)
        if (lane != nullptr)
        {
            lane->recorder.dropSamples();
            lane->renderer.releaseScratch();
        }
}

int PhraseSwellRenderer::longestExcerpt() const noexcept
{
    return (int) std::min<std::int64_t> (lanes[0]->captureSamples - OfflineCapture::armLead (sampleRate),
                                         longestExcerptSamples (sampleRate));
}

std::int64_t PhraseSwellRenderer::earliestStart (const PhraseExcerpt& excerpt, const SwellSettings& settings,
                                                 double sampleRate)
{
    // The word starts in the capture, which begins the arm's lead before the excerpt; the swell
    // ends a gap before it (a negative gap only moves it later) and is at most the longest swell.
    const auto gap = gapSamples (std::max (0.0, settings.shape.gapSeconds), sampleRate);
    return excerpt.from - OfflineCapture::armLead (sampleRate) - gap - samplesFor (maxSwellSeconds, sampleRate);
}

PhraseSwell PhraseSwellRenderer::render (const PhraseJob& job, const SwellSettings& settings)
{
    return lanes[0]->render (job.excerpt, job.excerptStart, settings, job.room, job.memo);
}

std::vector<PhraseSwell> PhraseSwellRenderer::renderAll (const std::vector<PhraseJob>& jobs,
                                                         const SwellSettings& settings)
{
    std::vector<PhraseSwell> swells (jobs.size());
    size_t next = 0;
    if (lanes[1] == nullptr && ! jobs.empty())
    {
        // The first render builds the response alone; the second lane shares it and joins in.
        swells[0] = render (jobs[0], settings);
        next = 1;
        if (jobs.size() > 1)
        {
            lanes[1] = std::make_unique<Lane> (sampleRate, channels);
            lanes[1]->renderer.impulseResponse().shareBuiltFrom (lanes[0]->renderer.impulseResponse());
        }
    }

    for (; next < jobs.size(); next += 2)
    {
        const int count = next + 1 < jobs.size() ? 2 : 1;
        onTwoCores (count,
                    [&] (int lane)
                    {
                        const auto& job = jobs[next + (size_t) lane];
                        swells[next + (size_t) lane] =
                            lanes[(size_t) lane]->render (job.excerpt, job.excerptStart, settings, job.room, job.memo);
                    });
    }

    // Lanes that each built the same response (an edit that rebuilds it) hold it once again.
    if (lanes[1] != nullptr)
    {
        auto& second = lanes[1]->renderer.impulseResponse();
        const auto& first = lanes[0]->renderer.impulseResponse();
        if (second.holdsTheSameAs (first) && ! second.sharesWith (first))
            second.shareBuiltFrom (first);
    }
    return swells;
}

void SwellMixdown::add (PhraseSwell swell)
{
    if (swell.length() > 0)
        swells.push_back (std::move (swell));
}

void SwellMixdown::mixInto (juce::AudioBuffer<float>& dest, std::int64_t from, int numSamples, float gain) const
{
    const auto to = from + numSamples;
    for (const auto& swell : swells)
    {
        const auto first = std::max (from, swell.start);
        const auto last = std::min (to, swell.end());
        if (first >= last)
            continue;
        for (int ch = 0; ch < dest.getNumChannels(); ++ch)
            swell.samples.addTo (dest.getWritePointer (ch, (int) (first - from)),
                                 std::min (ch, swell.samples.getNumChannels() - 1), (int) (first - swell.start),
                                 (int) (last - first), gain);
    }
}

void SwellMixdown::forgetBefore (std::int64_t position)
{
    swells.erase (std::remove_if (swells.begin(), swells.end(),
                                  [position] (const PhraseSwell& s) { return s.end() <= position; }),
                  swells.end());
}
} // namespace qvn::engine
