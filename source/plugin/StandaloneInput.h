#pragma once

#include "core/CaptureStatus.h"

namespace qvn
{
// Whether the Standalone application's input can reach the plug-in: the application mutes its
// input until the user unticks "Mute audio input", and may have no device or no input channel
// open. `none` outside the Standalone application. Message thread.
InputProblem standaloneInputProblem();
} // namespace qvn
