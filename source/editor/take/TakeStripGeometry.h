#pragma once

#include "engine/TakeCopies.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <optional>
#include <vector>

// The take strip's model, apart from any component: the stretch of the timeline it shows, where
// each phrase, its number and its swell lie, what a point hits, and the level of each column.
// Plain functions in design units, so tables can test them.
namespace qvn::takestrip
{
// The stretch of the timeline shown, [from, to): the take, and any swell that starts before it.
struct Span
{
    std::int64_t from = 0, to = 1;

    bool operator== (const Span& o) const noexcept { return from == o.from && to == o.to; }
};

Span spanOf (std::int64_t takeStartTL, std::int64_t takeLength, const std::vector<engine::TakePhraseView>& phrases);

// The strip's parts in a view `width` × `height` design units.
struct Layout
{
    juce::Rectangle<float> plot;   // the levels, the swells and the markers
    juce::Rectangle<float> badges; // the row of phrase numbers over the plot
};
Layout layoutFor (float width, float height);

float xOf (std::int64_t position, const Span& span, const juce::Rectangle<float>& plot) noexcept;

// The number badge of a phrase whose onset is at `x`: centred over it, in the badge row.
juce::Rectangle<float> badgeAt (float x, const Layout& layout) noexcept;
// Whether badges fit between phrases this close together: otherwise only the markers are drawn.
bool badgesFit (const std::vector<engine::TakePhraseView>& phrases, const Span& span, const Layout& layout);

// What a point hits: a phrase's badge, a phrase (its swell up to its end), or nothing.
struct Hit
{
    enum class Kind
    {
        none,
        phrase,
        badge
    };
    Kind kind = Kind::none;
    int phrase = -1;

    bool operator== (const Hit& o) const noexcept { return kind == o.kind && phrase == o.phrase; }
};
Hit hitTest (juce::Point<float> point, const std::vector<engine::TakePhraseView>& phrases, const Span& span,
             const Layout& layout);

// The level (0 … 1, linear) of each of `columns` columns across the plot: the loudest level code
// of the take's overview under it.
std::vector<float> levelColumns (const std::vector<std::uint8_t>& levels, std::int64_t takeStartTL, double sampleRate,
                                 const Span& span, int columns);
} // namespace qvn::takestrip
