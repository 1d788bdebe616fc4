#pragma once

namespace qvn::test
{
// On a bare X server (Xvfb without a window manager) JUCE looks some window-manager atoms up
// without creating them, then sets a property named by atom 0 and the program dies with BadAtom.
// Creating them first, on a connection kept open for the process, lets windows open there.
// Does nothing without a display.
void internWindowManagerAtoms();

// JUCE sets its own X error handler only in a standalone application; a plug-in relies on its
// host's. Xlib's default one ends the process on any error, such as a BadWindow when a window of
// another program is destroyed while JUCE walks the window tree during a drag. The tests stand in
// for the host and install one that reports and goes on, as hosts do.
void reportXErrorsAndGoOn();
} // namespace qvn::test
