#pragma once

#include "engine/SwellSettings.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace qvn::engine
{
// Asks for a new render once the settings a swell depends on have settled: a control that keeps
// moving never triggers one; the request comes about 110 ms after the last change. Audio thread
// (and prepare).
class RebuildTrigger
{
public:
    // The response was just built from `reverb`: a later block does not count it as a change.
    void responseBuiltFrom (const ReverbSettings& reverb) noexcept { appliedReverb = reverb; }

    enum class Decision
    {
        nothing,  // settled, nothing new
        settling, // something moved; wait
        render    // settled on something new
    };

    // `now` is read only when something moved or waits to settle.
    template <typename Clock>
    Decision update (const SwellSettings& settings, Clock&& now) noexcept
    {
        const bool changed = appliedReverb != settings.reverb || appliedShape != settings.shape
                             || appliedCuts != std::make_pair (settings.lowCut, settings.highCut);
        const bool moved = ! (seen.has_value() && seen->rendersLike (settings));
        if (! changed && ! moved)
            return Decision::nothing;

        const juce::uint32 time = now();
        if (moved)
        {
            seen = settings;
            seenAt = time;
        }

        if ((juce::uint32) (time - seenAt) < settleTimeMs)
            return changed ? Decision::settling : Decision::nothing;

        appliedReverb = settings.reverb;
        appliedShape = settings.shape;
        appliedCuts = std::make_pair (settings.lowCut, settings.highCut);
        return changed ? Decision::render : Decision::nothing;
    }

private:
    static constexpr juce::uint32 settleTimeMs = 110;

    // What the last render was asked for with; none before the first settle.
    std::optional<ReverbSettings> appliedReverb;
    std::optional<ShapeSettings> appliedShape;
    std::optional<std::pair<CutFilter, CutFilter>> appliedCuts;

    std::optional<SwellSettings> seen; // the settings last seen moving
    juce::uint32 seenAt = 0;
};
} // namespace qvn::engine
