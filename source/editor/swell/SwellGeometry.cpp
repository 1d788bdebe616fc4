/*
 * Turns the view's size, the parameters and the engine's status into one Geom, and turns points in
 * that layout back into parameter values. The shapes are placed in a fixed order, because the
 * swell and the pre-delay point hang from the word's start and the tail hangs from the pre-delay
 * point. hitTest picks a handle from the finished layout, and dragEdits inverts the formulas that
 * placed it, so a factor such as 0.58 or 0.14 has to change in both places. Nothing is kept
 * between calls.
 */
#include "SwellGeometry.h"

#include "core/Parameters.h"
#include "editor/look/Palette.h"

#include <array>
#include <cmath>

namespace qvn::swell
{
namespace
{
    namespace ids = params::ids;

    // The handles map the ends of these ranges onto the plot.
    constexpr float maxSwellMs = params::definitionOf (ids::swellMs).maximum;
    constexpr float maxBodyMs = params::definitionOf (ids::bodyMs).maximum;
    constexpr float maxOffsetMs = params::definitionOf (ids::offsetMs).maximum; // and −maximum
    constexpr float maxPreDelayMs = params::definitionOf (ids::preDelayMs).maximum;
    constexpr float maxTone = params::definitionOf (ids::reverbTone).maximum; // the tail's colour at either end

    // How far left each type's tail reaches per second of decay, relative to a plate.
    constexpr std::array<float, engine::numReverbTypes> tailFactors { 1.0f, 1.1f, 1.75f, 1.3f, 2.3f, 3.2f };

    size_t indexOf (engine::ReverbType type)
    {
        // Clamped before it serves as an index, so a number past the last type reads the last
        // entry of both the factor table and the parameter's choices.
        return (size_t) juce::jlimit (0, engine::numReverbTypes - 1, (int) type);
    }

    float distance (juce::Point<float> a, float x, float y)
    {
        return a.getDistanceFrom ({ x, y });
    }

    // The swell's level as drawn: 0.6 of the amplitude height at 0 dB.
    float levelFraction (float gainDb)
    {
        // −20 dB gives 0.06 and about +4.4 dB reaches 1; levels beyond these are drawn at the
        // nearer end.
        return juce::jlimit (0.06f, 1.0f, 0.6f * std::pow (10.0f, gainDb / 20.0f));
    }

    // The inverse, from a height above the base line.
    float levelDb (const Geom& geom, float y)
    {
        const auto o = (geom.baseY - y) / std::max (1.0f, geom.ampH);
        // A point below 0.06 of the height counts as a tenth of the 0 dB level, which is −20 dB.
        // The top gives 1 / 0.6, about +4.4 dB. A drag thus sets no level that levelFraction could
        // not draw.
        const auto u = o < 0.06f ? 0.1f : std::min (1.0f, o) / 0.6f;
        return 20.0f * std::log10 (std::max (0.0001f, u));
    }

    // Seconds of capture time at x in the word area, when the window follows a word.
    double captureSecondsAt (const Geom& geom, float x)
    {
        const auto span = geom.wordAreaX1 - geom.wordAreaX0;
        // An x outside the word area counts as its nearer edge, and an area without width counts
        // as its left edge.
        const auto a = span > 0.0f ? (x - geom.wordAreaX0) / span : 0.0f;
        return (double) juce::jlimit (0.0f, 1.0f, a) * geom.viewLen + geom.viewStart;
    }
} // namespace

juce::String typeName (engine::ReverbType type)
{
    return juce::String (params::definitionOf (ids::reverbType).choices[indexOf (type)]).toUpperCase();
}

float typeFactor (engine::ReverbType type)
{
    return tailFactors[indexOf (type)];
}

Geom computeGeom (float width, float height, const Parameters& p, const engine::Status& status)
{
    Geom g;
    // A view of 832 × 328 gives a plot 800 wide and 300 high, with baseY 310, ampH 290, midX 416
    // and a word area from 423 to 816.
    const auto W = std::max (0.0f, width - 32.0f);
    const auto H = std::max (0.0f, height - 28.0f);
    g.area = { 16.0f, 14.0f, W, H };
    const auto right = 16.0f + W;

    g.baseY = 14.0f + H - 4.0f;
    g.topY = 20.0f;
    g.ampH = g.baseY - g.topY;
    g.midX = 16.0f + W / 2.0f;
    g.wordAreaX0 = g.midX + 7.0f;
    g.wordAreaX1 = right;

    g.fadeShape = p.fadeShape;
    g.swellOnly = p.mode == engine::Mode::swellOnly;
    g.reverbType = p.reverbType;
    g.typeFactor = typeFactor (p.reverbType);
    // The tone's sign picks the colour to move towards and its size how far: half of maxTone mixes
    // the two halfway.
    g.tailColour = qvn::accent2.interpolatedWith (p.reverbTone >= 0.0f ? swell::tailDark : swell::tailLight,
                                                  std::min (1.0f, std::abs (p.reverbTone) / maxTone));

    // The word area shows the capture: around the word once one was found, else the last 4 s.
    const auto sr = status.sampleRate;
    const auto progressSec = sr > 0.0 ? status.captureProgress / sr : 0.0;
    g.hasCapture = status.hasCapture();
    g.hasWord = status.hasWord();

    if (g.hasWord)
    {
        g.onsetSec = status.wordOnset / sr;
        // An onset at 1.0 s with 3.0 s recorded shows 0.88 s to 3.0 s. The 0.3 s minimum keeps a
        // usable window when little was recorded after the onset.
        g.viewStart = std::max (0.0, g.onsetSec - 0.12);
        g.viewLen = std::max (0.3, progressSec - g.viewStart);

        // The body as rendered: "Body" long, unless the word ended it sooner.
        const auto bodyStart = g.onsetSec + p.offsetMs / 1000.0;
        g.bodySec = p.bodyMs / 1000.0;
        // With the body starting at 1.0 s and the word ending at 1.3 s, a 500 ms body becomes 0.3
        // s. A word that ends before the body starts leaves 0, and a negative wordEnd sets no
        // limit.
        if (status.wordEnd >= 0)
            g.bodySec = juce::jlimit (0.0, g.bodySec, status.wordEnd / sr - bodyStart);
        const auto fractionAt = [&g] (double seconds)
        { return g.viewLen > 0.000001 ? (float) juce::jlimit (0.0, 1.0, (seconds - g.viewStart) / g.viewLen) : 0.0f; };

        const auto span = g.wordAreaX1 - g.wordAreaX0;
        g.wordX0 = g.wordAreaX0 + fractionAt (bodyStart) * span;
        // At least 4 units wide, so the body can still be seen when its length is 0 or it lies
        // outside the window.
        g.wordX1 = std::max (g.wordX0 + 4.0f, g.wordAreaX0 + fractionAt (bodyStart + g.bodySec) * span);
    }
    else
    {
        // After 6 s of capture the window runs from 2 s to 6 s; after 2.5 s it holds just those
        // 2.5 s.
        g.viewLen = std::min (4.0, progressSec);
        g.viewStart = std::max (0.0, progressSec - g.viewLen);

        // Schematic: the body sits right of the centre line, moved by the start offset.
        const auto e = g.midX + 0.2f * W * p.offsetMs / maxOffsetMs;
        // A negative offset leaves the body on the centre line. The largest one moves it right by
        // 0.2 of the plot, if the last 30 units stay free.
        g.wordX0 = e < g.midX ? g.midX : std::min (right - 30.0f, e);

        g.bodySec = p.bodyMs / 1000.0;
        const auto span = std::max (1.0f, right - g.midX);
        const auto m = juce::jlimit (0.03f * span, span, p.bodyMs / maxBodyMs * span);
        g.wordX1 = g.wordX0 + m < g.wordX0 + 4.0f ? g.wordX0 + 4.0f : std::min (right - 2.0f, g.wordX0 + m);
    }

    // The swell: its width grows with the square root of its length, up to 0.58 of the plot.
    g.swellLenSec = std::max (0.05f, p.swellMs / 1000.0f);
    g.lengthLocked = p.beatSync;
    const auto& notes = params::definitionOf (ids::swellNote);
    // A note index outside the choices falls back to the length in seconds.
    g.lengthLabel = p.beatSync && juce::isPositiveAndBelow (p.swellNote, notes.numChoices())
                        ? juce::String (notes.choices[(size_t) p.swellNote])
                        : lengthText (g.swellLenSec);
    const auto widthFor = [W] (float ms)
    {
        // A quarter of the longest swell already gets half of the full width, 0.29 of the plot.
        // Longer than maxSwellMs is drawn at full width, and 0.06 of the plot is the least.
        const auto share = ms < 0.0f ? 0.0f : 0.58f * W * std::sqrt (std::min (1.0f, ms / maxSwellMs));
        return juce::jlimit (0.06f * W, 0.58f * W, share);
    };
    g.swellW = widthFor (p.swellMs);

    g.gapScale = 0.3f * W;
    const auto gapPx = p.gapMs / 1000.0f * g.gapScale;
    // A gap of 500 ms puts the swell's end 0.15 of the plot left of the word's start.
    g.swellX1 = g.wordX0 - gapPx < 24.0f ? 24.0f : std::min (right - 4.0f, g.wordX0 - gapPx);
    g.swellX0 = std::max (16.0f, g.swellX1 - g.swellW);

    // The rendered swell on the same scale: shorter than asked where the capture held less before the word.
    g.renderedX0 = g.swellX0;
    // Measured back from the same right edge and through the same curve as swellX0, so the two
    // left edges can be compared directly.
    if (status.hasSwell() && sr > 0.0)
        g.renderedX0 = std::max (16.0f, g.swellX1 - widthFor ((float) (1000.0 * status.swellLength / sr)));

    const auto amp = levelFraction (p.swellGainDb) * g.ampH;
    g.peakY = g.baseY - amp;

    const auto pre = g.wordX0 - 0.14f * W * p.preDelayMs / maxPreDelayMs;
    g.preX = pre < 40.0f ? 40.0f : std::min (g.wordX0 - 2.0f, pre);
    // The swell may sink to 0.06 of the height but the tail stops at 0.12, which keeps its handle
    // clear of the base line.
    g.tailAmp = std::max (amp, 0.12f * g.ampH);

    // Two seconds reach 0.1 of the plot left of preX with a factor of 1, and 0.32 with 3.2. A very
    // short decay still keeps 0.03, so the tail has some width.
    const auto d = g.preX - 0.05f * W * p.decaySec * g.typeFactor;
    g.tailStartX = d < 20.0f ? 20.0f : std::min (g.preX - 0.03f * W, d);

    g.typeLabel = { g.midX - 70.0f, 12.0f, 140.0f, 15.0f };
    return g;
}

// The first match wins, so the order of the tests settles overlaps. The body's line can lie 4
// units from the start line, inside the start's reach of 6, and the start then takes the pointer.
Target hitTest (const Geom& g, juce::Point<float> p)
{
    const auto midY = g.midY();

    if (distance (p, g.swellX1, g.peakY) <= 8.0f)
        return Target::volumeGap;
    if (! g.lengthLocked && distance (p, g.swellX0, g.baseY) <= 8.0f)
        return Target::length;
    if (std::abs (p.x - g.wordX0) <= 6.0f && g.topY - 4.0f <= p.y && p.y <= g.baseY + 4.0f)
        return Target::start;
    if (std::abs (p.x - g.wordX1) <= 6.0f && std::abs (p.y - midY) <= 0.34f * g.ampH)
        return Target::body;
    if (distance (p, g.preX, g.baseY - g.tailAmp) <= 8.0f)
        return Target::preDelayLevel;
    if (distance (p, g.tailStartX, g.baseY) <= 8.0f)
        return Target::decay;
    if (g.typeLabel.expanded (4.0f).contains (p))
        return Target::reverbType;
    return Target::none;
}

bool onLockedLength (const Geom& g, juce::Point<float> p)
{
    // hitTest is asked as well, because another handle may lie within the same 8 units and then
    // takes precedence over the explanation.
    return g.lengthLocked && distance (p, g.swellX0, g.baseY) <= 8.0f && hitTest (g, p) == Target::none;
}

float columnReach (const Geom& g)
{
    return 0.42f * g.ampH;
}

juce::Rectangle<float> columnsStrip (const Geom& g, float x0, float x1)
{
    const auto reach = columnReach (g);
    return { x0 - 1.0f, g.midY() - reach - 1.0f, std::max (0.0f, x1 - x0) + 2.0f, 2.0f * reach + 2.0f };
}

juce::Rectangle<float> wordColumnsBounds (const Geom& g, int first, int last, int count)
{
    const auto width = g.wordAreaX1 - g.wordAreaX0;
    const auto n = (float) std::max (1, count);
    // Columns 10 to 20 of 200 on an area 400 wide cover 20 to 40 from its left edge, before the
    // margin. `count` is what the full area holds, not how many have arrived.
    return columnsStrip (g, g.wordAreaX0 + width * (float) first / n, g.wordAreaX0 + width * (float) last / n);
}

// The order must match that of dragEdits, because SwellView pairs the two lists by index during a
// drag. The first entry is also the one parameterAt reports for the handle.
std::vector<const char*> idsFor (Target target)
{
    switch (target)
    {
        case Target::volumeGap: return { ids::swellGainDb, ids::gapMs };
        case Target::length: return { ids::swellMs };
        case Target::start: return { ids::offsetMs };
        case Target::decay: return { ids::decaySec };
        case Target::preDelayLevel: return { ids::preDelayMs, ids::swellGainDb };
        case Target::body: return { ids::bodyMs };
        case Target::none:
        case Target::reverbType: break;
    }
    return {};
}

// Each case measures from a point that the edited parameter does not move: the gap from wordX0,
// the length from swellX1, the decay from preX. The layout can therefore be computed anew on every
// mouse move without the handle running away from the pointer. Values may still lie outside their
// range here, such as a negative gap right of the word.
std::vector<Edit> dragEdits (Target target, const Geom& g, juce::Point<float> p, float offsetMs)
{
    const auto W = g.area.getWidth();

    switch (target)
    {
        case Target::volumeGap:
            return { { ids::swellGainDb, levelDb (g, p.y) },
                     { ids::gapMs, (g.wordX0 - p.x) / std::max (1.0f, g.gapScale) * 1000.0f } };

        case Target::length:
        {
            const auto width = juce::jlimit (0.06f * W, 0.58f * W, g.swellX1 - p.x);
            // Inverts the square root in widthFor: half of the full width is a share of 0.5 and
            // gives a quarter of maxSwellMs.
            const auto share = width / std::max (0.0001f, 0.58f * W);
            return { { ids::swellMs, maxSwellMs * share * share } };
        }

        case Target::start:
            // The pointer is read as a capture time. In a window that starts 0.12 s before the
            // onset, its left edge gives −120 ms, and going further left changes nothing.
            if (g.hasWord)
                return { { ids::offsetMs, (float) ((captureSecondsAt (g, p.x) - g.onsetSec) * 1000.0) } };
            // Left of the centre line this turns negative, although the line itself is drawn no
            // further left than midX.
            return { { ids::offsetMs, (p.x - g.midX) / std::max (0.0001f, 0.2f * W) * maxOffsetMs } };

        case Target::decay: return { { ids::decaySec, (g.preX - p.x) / std::max (0.0001f, 0.05f * W * g.typeFactor) } };

        case Target::preDelayLevel:
            return { { ids::preDelayMs, (g.wordX0 - p.x) / std::max (0.0001f, 0.14f * W) * maxPreDelayMs },
                     { ids::swellGainDb, levelDb (g, p.y) } };

        case Target::body:
            if (g.hasWord)
            {
                // The pointer marks the body's end, so the start is taken off to get a length; a
                // pointer before the start gives 0.
                const auto bodyStart = g.onsetSec + offsetMs / 1000.0;
                return { { ids::bodyMs, (float) std::max (0.0, (captureSecondsAt (g, p.x) - bodyStart) * 1000.0) } };
            }
            return { { ids::bodyMs,
                       std::max (0.0f, p.x - g.wordX0) / std::max (1.0f, g.right() - g.midX) * maxBodyMs } };

        case Target::none:
        case Target::reverbType: break;
    }
    return {};
}

float fadeCurve (engine::FadeShape fadeShape, float t)
{
    // All shapes run from 0 to 1 and differ between: at t = 0.25 the exponential gives 0.0625, the
    // S curve about 0.156 and the linear one 0.25.
    switch (fadeShape)
    {
        case engine::FadeShape::exponential: return t * t;
        case engine::FadeShape::sCurve: return t * t * (3.0f - 2.0f * t);
        case engine::FadeShape::linear: break;
    }
    return t;
}

std::vector<float> tickPositions (const Geom& g)
{
    const auto dx = g.swellX1 - g.swellX0;
    const auto pps = dx / g.swellLenSec; // pixels per second
    // A 10 s swell 100 units wide has 10 units per second, so the step is 2 s and the ticks lie 20
    // apart.
    const auto step = pps < 7.0f ? 4.0f : (pps < 14.0f ? 2.0f : 1.0f);

    std::vector<float> xs;
    for (int k = 1;; ++k)
    {
        const auto t = step * (float) k;
        const auto x = g.swellX1 - t * pps;
        // The small tolerances keep a tick that falls right on the swell's start, such as the one
        // at 10 s of a 10 s swell, from being lost to rounding.
        if (! (t < g.swellLenSec + 0.01f) || x < g.swellX0 - 1.0f)
            break;
        xs.push_back (x);
    }
    return xs;
}

juce::String lengthText (float seconds)
{
    const auto number = seconds < 10.0f ? juce::String (seconds, 1) : juce::String ((int) std::lround (seconds));
    return number + " s";
}

Caption captionFor (Target target, const Geom& g, const Parameters& p)
{
    switch (target)
    {
        case Target::volumeGap: return { "VOLUME / GAP", { g.swellX1, g.peakY } };
        case Target::length: return { "LENGTH", { g.swellX0, g.baseY } };
        case Target::start: return { "START " + juce::String ((int) p.offsetMs) + " ms", { g.wordX0, g.topY } };
        case Target::decay: return { "DECAY", { g.tailStartX, g.baseY } };
        case Target::preDelayLevel: return { "PRE-DELAY / LEVEL", { g.preX, g.baseY - g.tailAmp } };
        case Target::body:
            // Shows the length in the layout, which is shorter than the "Body" parameter when the
            // word ended sooner.
            return { "BODY " + juce::String (g.bodySec, 2) + " s", { g.wordX1, g.midY() - 0.34f * g.ampH } };
        case Target::reverbType: return { "REVERB TYPE (click = next)", g.typeLabel.getCentre() };
        case Target::none: break;
    }
    return {};
}

juce::Rectangle<float> captionBox (const Geom& g, juce::Point<float> anchor, float textWidth)
{
    const auto width = textWidth + 12.0f;
    auto left = std::min (anchor.x - width / 2.0f, g.right() - width);
    left = std::max (left, g.area.getX()); // the left edge wins when both apply
    // A box that would rise above the plot goes below its anchor instead. The start line's caption
    // hangs from y = 20, where 24 higher would be −4, so its top lies at 30.
    const auto top = anchor.y - 24.0f < g.area.getY() ? anchor.y + 10.0f : anchor.y - 24.0f;
    return { left, top, width, 16.0f };
}
} // namespace qvn::swell
