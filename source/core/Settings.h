#pragma once

#include "HostTempo.h"
#include "ParameterValues.h"
#include "engine/SwellSettings.h"

namespace qvn::params
{
// The one place where the parameters become the engine's settings: each value made finite (its
// default otherwise) and held to its range as the table gives it, then put in the engine's units;
// the swell's length follows the note at `tempo` in "Beat" sync. Audio thread: no allocation.
engine::SwellSettings swellSettings (const RawValues& values, double tempo) noexcept;

// The same for parameters at their defaults.
engine::SwellSettings defaultSwellSettings (double tempo = core::defaultHostTempo.bpm) noexcept;
} // namespace qvn::params
