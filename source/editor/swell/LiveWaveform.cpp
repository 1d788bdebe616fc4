/*
 * Keeps the latest input of a running capture as a page of level bins and reports which part of
 * the page changed. Each read asks the engine for the bins after pageStart plus those already
 * held, so a call goes on where the last one stopped.
 */
#include "LiveWaveform.h"

#include "core/EngineAccess.h"

#include <cmath>

namespace qvn::swell
{
LiveWaveform::Change LiveWaveform::follow (core::EngineAccess& engine, const engine::Status& status)
{
    if (! status.recording())
    {
        const bool hadPage = generation >= 0;
        bins.clear();
        generation = -1;
        return { hadPage, 0, 0 };
    }

    Change change;
    // Progress that falls back within the same generation means the capture began again, so the
    // old page is dropped then too.
    if (status.captureGeneration != generation || status.captureProgress < lastProgress)
    {
        bins.clear();
        bins.reserve ((size_t) binsPerPage);
        pageStart = 0;
        generation = status.captureGeneration;
        change.wholePage = true;
    }
    lastProgress = status.captureProgress;

    // Up to a page per read; a long pause of the window catches up over a few ticks.
    fresh.resize ((size_t) binsPerPage);
    const int read = engine.readLiveLevels (pageStart + (int) bins.size(), fresh.data(), binsPerPage);
    if (read <= 0)
        return change;

    change.first = (int) bins.size();
    bins.insert (bins.end(), fresh.begin(), fresh.begin() + read);
    change.last = (int) bins.size();

    while ((int) bins.size() > binsPerPage)
    {
        // One bin over a full page drops the left half. pageStart grows by as much, so the next
        // read position stays the same.
        const int half = binsPerPage / 2;
        bins.erase (bins.begin(), bins.begin() + half);
        pageStart += half;
        change.wholePage = true;
    }
    return change;
}

float LiveWaveform::heightOf (float level) noexcept
{
    return std::sqrt (juce::jlimit (0.0f, 1.0f, level));
}
} // namespace qvn::swell
