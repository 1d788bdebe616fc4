/*
 * Prepares the process's X11 side for tests that open windows: one function creates atoms over its
 * own connection, the other replaces Xlib's error handler. Neither needs the other to have run.
 */
#include "WindowManagerAtoms.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace qvn::test
{
void internWindowManagerAtoms()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return;

    // Kept open on purpose: atoms live as long as the server has a client.
    static Display* const display = XOpenDisplay (nullptr);
    // The static keeps a failed connection too, so later calls end here without trying again.
    if (display == nullptr)
        return;

    const char* const names[] { "WM_PROTOCOLS",
                                "WM_TAKE_FOCUS",
                                "WM_DELETE_WINDOW",
                                "WM_CHANGE_STATE",
                                "WM_STATE",
                                "KWM_WIN_DECORATION",
                                "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
                                "_MOTIF_WM_HINTS",
                                "_NET_FRAME_EXTENTS",
                                "_NET_WM_ALLOWED_ACTIONS",
                                "_NET_WM_PING",
                                "_NET_WM_STATE",
                                "_NET_WM_STATE_FULLSCREEN",
                                "_NET_WM_STATE_HIDDEN",
                                "_NET_WM_WINDOW_TYPE",
                                "_NET_WM_WINDOW_TYPE_COMBO",
                                "_NET_WM_WINDOW_TYPE_NORMAL",
                                "_NET_WORKAREA",
                                "_WIN_HINTS" };

    // False means "create it if it is missing"; an atom that exists already keeps its number, so
    // running this beside a window manager or a second time changes nothing.
    for (const auto* name : names)
        XInternAtom (display, name, False);

    XSync (display, False);
}

void reportXErrorsAndGoOn()
{
    // Xlib has one error handler per process, so this covers JUCE's connections as well, until
    // something installs another. A lost connection goes to Xlib's separate I/O error handler and
    // still ends the process.
    XSetErrorHandler (
        [] (Display*, XErrorEvent* event)
        {
            std::fprintf (stderr, "X error %d (request %d) on resource 0x%lx, ignored as hosts do\n",
                          (int) event->error_code, (int) event->request_code, (unsigned long) event->resourceid);
            // Xlib ignores the value; returning at all is what lets the program go on.
            return 0;
        });
}
} // namespace qvn::test
