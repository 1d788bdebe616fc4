#pragma once

#include "engine/SwellSettings.h"

namespace qvn::test
{
// The settings the engine's own tests start from: a 1 s swell from a 1.2 s body through a 1.5 s
// plate, no cuts, no gap, a linear fade. Tests change what they are about.
inline engine::SwellSettings engineTestSettings()
{
    engine::SwellSettings s;
    s.reverb.type = engine::ReverbType::plate;
    s.reverb.preDelaySeconds = 0.0;
    s.reverb.decaySeconds = 1.5;
    s.reverb.tone = 0.0;
    s.shape.swellSeconds = 1.0;
    s.shape.sensitivity = 0.5;
    s.shape.bodySeconds = 1.2;
    s.shape.offsetSeconds = 0.0;
    s.shape.gapSeconds = 0.0;
    s.shape.fade = engine::FadeShape::linear;
    s.lowCut = { false, 100.0, engine::CutSlope::db12 };
    s.highCut = { false, 10000.0, engine::CutSlope::db12 };
    s.mode = engine::Mode::swellAndWord;
    s.gain = 1.0f;
    return s;
}
} // namespace qvn::test
