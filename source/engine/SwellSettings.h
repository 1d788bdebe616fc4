#pragma once

#include <cstdint>

// Everything the user sets that the engine works with, as one value in engine units: seconds,
// linear amounts, scoped choices. The plug-in makes it from its parameters in one place; the
// engine never sees a parameter, a range or a default of its own.
namespace qvn::engine
{
enum class ReverbType : std::int8_t
{
    plate,
    room,
    hall,
    chamber,
    space,
    cathedral
};
inline constexpr int numReverbTypes = 6;

enum class FadeShape : std::int8_t
{
    linear,
    exponential,
    sCurve
};

enum class CutSlope : std::int8_t
{
    db6,
    db12,
    db18
};

enum class Mode : std::int8_t
{
    swellAndWord,
    swellOnly
};

struct CutFilter
{
    bool enabled = false;
    double frequency = 0.0; // Hz
    CutSlope slope = CutSlope::db12;

    bool operator== (const CutFilter& o) const noexcept
    {
        return enabled == o.enabled && frequency == o.frequency && slope == o.slope;
    }
    bool operator!= (const CutFilter& o) const noexcept { return ! operator== (o); }
};

// What the impulse response is made from.
struct ReverbSettings
{
    ReverbType type = ReverbType::plate;
    double preDelaySeconds = 0.0;
    double decaySeconds = 0.0;
    double tone = 0.0; // -1 (brighter) … 1 (darker); also tilts the swell

    bool operator== (const ReverbSettings& o) const noexcept
    {
        return type == o.type && preDelaySeconds == o.preDelaySeconds && decaySeconds == o.decaySeconds
               && tone == o.tone;
    }
    bool operator!= (const ReverbSettings& o) const noexcept { return ! operator== (o); }
};

// What the swell is cut, shaped and placed by, apart from the response.
struct ShapeSettings
{
    double swellSeconds = 0.0;  // the swell's length (a note at the host tempo in "Beat" sync)
    double sensitivity = 0.0;   // 0 … 1
    double bodySeconds = 0.0;   // the longest part of the word that feeds the reverb
    double offsetSeconds = 0.0; // where that part starts, from the word's onset
    double gapSeconds = 0.0;    // between the swell's end and the word
    FadeShape fade = FadeShape::linear;

    bool operator== (const ShapeSettings& o) const noexcept
    {
        return swellSeconds == o.swellSeconds && sensitivity == o.sensitivity && bodySeconds == o.bodySeconds
               && offsetSeconds == o.offsetSeconds && gapSeconds == o.gapSeconds && fade == o.fade;
    }
    bool operator!= (const ShapeSettings& o) const noexcept { return ! operator== (o); }
};

// What the next Capture records: one word, or a whole take (a swell for every phrase of it).
enum class CaptureMode : std::int8_t
{
    word,
    take
};

// How a take's swells are laid out.
struct TakeLayout
{
    bool fit = false;                   // a swell starts no earlier than the phrase before it ends
    double shortestSwellSeconds = 0.05; // a fitted swell shorter than this is left out

    bool operator== (const TakeLayout& o) const noexcept
    {
        return fit == o.fit && shortestSwellSeconds == o.shortestSwellSeconds;
    }
    bool operator!= (const TakeLayout& o) const noexcept { return ! operator== (o); }
};

struct SwellSettings
{
    ReverbSettings reverb;
    ShapeSettings shape;
    CutFilter lowCut, highCut;
    Mode mode = Mode::swellAndWord;
    float gain = 1.0f; // linear, applied as the swell plays
    CaptureMode captureMode = CaptureMode::word;
    TakeLayout takeLayout;

    // The settings a rendered swell depends on: everything but the mode, the gain and the take's.
    bool rendersLike (const SwellSettings& o) const noexcept
    {
        return reverb == o.reverb && shape == o.shape && lowCut == o.lowCut && highCut == o.highCut;
    }

    // The settings a take's swells depend on.
    bool rendersTakeLike (const SwellSettings& o) const noexcept
    {
        return rendersLike (o) && takeLayout == o.takeLayout;
    }

    bool operator== (const SwellSettings& o) const noexcept
    {
        return rendersTakeLike (o) && mode == o.mode && gain == o.gain && captureMode == o.captureMode;
    }
    bool operator!= (const SwellSettings& o) const noexcept { return ! operator== (o); }
};
} // namespace qvn::engine
