/*
 * Turns a take's timeline positions into places on the strip, and points on the strip back into
 * phrases. spanOf fixes the stretch shown and layoutFor the rectangles; xOf maps one onto the
 * other, and the hit test and the fit check build on it. Nothing is stored between calls, so a
 * caller has to pass the same span and layout for drawing and for hit testing if the two are to
 * match.
 */
#include "TakeStripGeometry.h"

#include <algorithm>
#include <cmath>

namespace qvn::takestrip
{
namespace
{
    constexpr float sideInset = 6.0f;
    constexpr float badgeTop = 3.0f, badgeHeight = 12.0f, badgeWidth = 16.0f;
    constexpr float plotGap = 2.0f, bottomInset = 4.0f;
    // The Fit switch stands at the right end of the badge row.
    constexpr float switchRoom = 52.0f;

    // Where a phrase's shown stretch begins: its swell's start if that comes before the onset,
    // else the onset. A swell whose end is not after its start counts as none.
    std::int64_t stretchStart (const engine::TakePhraseView& p) noexcept
    {
        return p.swellEndTL > p.swellStartTL ? std::min (p.swellStartTL, p.onsetTL) : p.onsetTL;
    }
} // namespace

Span spanOf (std::int64_t takeStartTL, std::int64_t takeLength, const std::vector<engine::TakePhraseView>& phrases)
{
    Span span { takeStartTL, takeStartTL + std::max<std::int64_t> (1, takeLength) };
    for (const auto& p : phrases)
    {
        span.from = std::min (span.from, stretchStart (p));
        // One past endTL, because the span's end is exclusive. A take of 500 samples at 1000, with
        // a swell from 800 and its last phrase ending at 1499, gives [800, 1500).
        span.to = std::max (span.to, p.endTL + 1);
    }
    return span;
}

Layout layoutFor (float width, float height)
{
    Layout layout;
    // For a view of 400 × 60 the plot starts at y 17 and measures 388 × 39, and the badge row is
    // 342 wide.
    const float plotTop = badgeTop + badgeHeight + plotGap;
    layout.badges = { sideInset, badgeTop, std::max (0.0f, width - sideInset - switchRoom), badgeHeight };
    layout.plot = { sideInset, plotTop, std::max (1.0f, width - 2.0f * sideInset),
                    std::max (1.0f, height - plotTop - bottomInset) };
    return layout;
}

float xOf (std::int64_t position, const Span& span, const juce::Rectangle<float>& plot) noexcept
{
    const auto length = (double) std::max<std::int64_t> (1, span.to - span.from);
    return plot.getX() + (float) ((double) (position - span.from) / length * plot.getWidth());
}

juce::Rectangle<float> badgeAt (float x, const Layout& layout) noexcept
{
    return { x - badgeWidth / 2.0f, layout.badges.getY(), badgeWidth, badgeHeight };
}

bool badgesFit (const std::vector<engine::TakePhraseView>& phrases, const Span& span, const Layout& layout)
{
    // Neighbouring onsets need 17 units between them, a badge and a gap of 1; one close pair hides
    // every number. The phrases have to come in order of onset, as a step back counts as too
    // close.
    for (size_t k = 1; k < phrases.size(); ++k)
        if (xOf (phrases[k].onsetTL, span, layout.plot) - xOf (phrases[k - 1].onsetTL, span, layout.plot)
            < badgeWidth + 1.0f)
            return false;
    return true;
}

Hit hitTest (juce::Point<float> point, const std::vector<engine::TakePhraseView>& phrases, const Span& span,
             const Layout& layout)
{
    if (badgesFit (phrases, span, layout))
        for (size_t k = 0; k < phrases.size(); ++k)
        {
            const auto badge = badgeAt (xOf (phrases[k].onsetTL, span, layout.plot), layout);
            if (badge.getRight() <= layout.badges.getRight() && badge.contains (point))
                return { Hit::Kind::badge, (int) k };
        }

    if (point.y < layout.badges.getY() || point.y > layout.plot.getBottom())
        return {};
    // Among the phrases whose swell-and-phrase stretch holds the point, the one beginning nearest.
    Hit hit;
    float nearest = 0.0f;
    for (size_t k = 0; k < phrases.size(); ++k)
    {
        const auto& p = phrases[k];
        const float x0 = xOf (stretchStart (p), span, layout.plot), x1 = xOf (p.endTL, span, layout.plot);
        const float onset = xOf (p.onsetTL, span, layout.plot);
        // A phrase narrower than a few units is still easy to hit.
        constexpr float slack = 3.0f;
        if (point.x < std::min (x0, onset - slack) || point.x > std::max (x1, onset + slack))
            continue;
        const float distance = std::abs (point.x - onset);
        // On a tie the earlier phrase in the list stays.
        if (hit.kind == Hit::Kind::none || distance < nearest)
        {
            hit = { Hit::Kind::phrase, (int) k };
            nearest = distance;
        }
    }
    return hit;
}

std::vector<float> levelColumns (const std::vector<std::uint8_t>& levels, std::int64_t takeStartTL, double sampleRate,
                                 const Span& span, int columns)
{
    std::vector<float> result ((size_t) std::max (0, columns), 0.0f);
    const double binSamples = engine::takeLevelSeconds * sampleRate;
    if (levels.empty() || columns <= 0 || binSamples <= 0.0)
        return result;
    const double perColumn = (double) (span.to - span.from) / columns;
    for (int c = 0; c < columns; ++c)
    {
        const double from = (double) (span.from - takeStartTL) + c * perColumn;
        // Rounded outward, so a level only partly under the column counts too: with 480 samples to
        // a level, a column from 700 to 900 reads level 1. Before the take or past its levels the
        // range is empty and the column stays 0.
        const auto first = std::max<std::int64_t> (0, (std::int64_t) std::floor (from / binSamples));
        const auto last = std::min<std::int64_t> ((std::int64_t) levels.size(),
                                                  (std::int64_t) std::ceil ((from + perColumn) / binSamples));
        std::uint8_t loudest = 0;
        for (auto b = first; b < last; ++b)
            loudest = std::max (loudest, levels[(size_t) b]);
        result[(size_t) c] = engine::levelOf (loudest);
    }
    return result;
}
} // namespace qvn::takestrip
