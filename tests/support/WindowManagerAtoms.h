#pragma once

namespace qvn::test
{
// On a bare X server (Xvfb without a window manager) JUCE looks some window-manager atoms up
// without creating them, then sets a property named by atom 0 and the program dies with BadAtom.
// Creating them first, on a connection kept open for the process, lets windows open there.
// Does nothing without a display.
void internWindowManagerAtoms();
} // namespace qvn::test
