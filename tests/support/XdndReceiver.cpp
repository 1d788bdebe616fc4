// A bare-Xlib XDND drop target for the drag-out test: it stands in for another application's
// window, so the test can check what our editor really hands to the system when a file is dragged
// out of it.
//
// Usage: XdndReceiver x y width height timeoutSeconds
// stdout: "ready" once mapped, "types: ..." on XdndEnter, then "uri-list:" followed by the dropped
// data byte for byte (nothing after it) and exit 0; "uri-list refused" and exit 3 if the source
// would not convert the selection; "timeout" and exit 2 if nothing was dropped in time.
// Debug chatter goes to stderr so the test can parse stdout strictly.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <sys/select.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
struct Atoms
{
    explicit Atoms (Display* d) : display (d) {}

    Atom get (const char* name) const { return XInternAtom (display, name, False); }

    Display* display;
    const Atom aware = get ("XdndAware"), enter = get ("XdndEnter"), position = get ("XdndPosition"),
               status = get ("XdndStatus"), leave = get ("XdndLeave"), drop = get ("XdndDrop"),
               finished = get ("XdndFinished"), selection = get ("XdndSelection"), typeList = get ("XdndTypeList"),
               actionCopy = get ("XdndActionCopy"), uriList = get ("text/uri-list"),
               dropProperty = get ("XDND_RECEIVER_DATA");
};

bool parseLong (const char* text, long& out)
{
    char* end = nullptr;
    out = std::strtol (text, &end, 10);
    return end != text && *end == '\0';
}

std::string atomName (Display* d, Atom a)
{
    if (a == None)
        return "None";

    char* name = XGetAtomName (d, a);
    std::string result = name != nullptr ? name : "?";
    XFree (name);
    return result;
}

std::vector<Atom> offeredTypes (Display* d, const XClientMessageEvent& enter, Atom typeListAtom)
{
    std::vector<Atom> types;
    const auto source = (Window) enter.data.l[0];

    // Bit 0 means "more than three types": the full list then lives on the source window.
    if ((enter.data.l[1] & 1) != 0)
    {
        Atom actualType = None;
        int actualFormat = 0;
        unsigned long count = 0, bytesAfter = 0;
        unsigned char* data = nullptr;

        if (XGetWindowProperty (d, source, typeListAtom, 0, 0x8000000L, False, XA_ATOM, &actualType, &actualFormat,
                                &count, &bytesAfter, &data)
                == Success
            && actualType == XA_ATOM && actualFormat == 32)
        {
            const auto* list = reinterpret_cast<const Atom*> (data); // format 32 arrives as longs
            types.assign (list, list + count);
        }

        if (data != nullptr)
            XFree (data);
    }
    else
    {
        for (int i = 2; i < 5; ++i)
            if (enter.data.l[i] != None)
                types.push_back ((Atom) enter.data.l[i]);
    }

    return types;
}

// Status and finished go straight to the source window (l[0] of its messages), no propagation.
void sendToSource (Display* d, Window source, Window self, Atom type, long l1, long l2, long l4)
{
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.display = d;
    e.xclient.window = source;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long) self;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[4] = l4;

    XSendEvent (d, source, False, NoEventMask, &e);
    XFlush (d);
}

// Reads the whole property in chunks; offsets are in 32-bit units whatever the format.
bool readProperty (Display* d, Window w, Atom property, std::string& out, Atom& type)
{
    long offset = 0;

    for (;;)
    {
        int format = 0;
        unsigned long count = 0, bytesAfter = 0;
        unsigned char* data = nullptr;

        if (XGetWindowProperty (d, w, property, offset, 65536, False, AnyPropertyType, &type, &format, &count,
                                &bytesAfter, &data)
            != Success)
            return false;

        const size_t unit = format == 32 ? sizeof (long) : (size_t) format / 8;
        out.append (reinterpret_cast<const char*> (data), count * unit);
        offset += (long) (count * (size_t) format / 8 / 4);

        if (data != nullptr)
            XFree (data);

        if (bytesAfter == 0)
            break;
    }

    XDeleteProperty (d, w, property);
    return type != None;
}
} // namespace

int main (int argc, char** argv)
{
    long x = 0, y = 0, width = 0, height = 0, timeoutSeconds = 0;

    if (argc != 6 || ! parseLong (argv[1], x) || ! parseLong (argv[2], y) || ! parseLong (argv[3], width)
        || ! parseLong (argv[4], height) || ! parseLong (argv[5], timeoutSeconds) || width <= 0 || height <= 0)
    {
        std::fprintf (stderr, "usage: %s x y width height timeoutSeconds\n", argv[0]);
        return 1;
    }

    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::fprintf (stderr, "cannot open display\n");
        return 1;
    }

    const Atoms atoms (display);
    const int screen = DefaultScreen (display);

    // Override-redirect: under Xvfb there is no window manager, and even if one turns up it must not
    // move or reparent us, because the drag source finds its target by walking down from the root.
    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel (display, screen);
    attributes.event_mask = StructureNotifyMask | ExposureMask;

    const Window window = XCreateWindow (display, RootWindow (display, screen), (int) x, (int) y, (unsigned) width,
                                         (unsigned) height, 0, CopyFromParent, InputOutput,
                                         static_cast<Visual*> (nullptr), // the parent's visual (CopyFromParent)
                                         CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XStoreName (display, window, "XdndReceiver");

    const long version = 5;
    XChangeProperty (display, window, atoms.aware, XA_ATOM, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (&version), 1);
    XMapRaised (display, window);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (timeoutSeconds);
    const int fd = ConnectionNumber (display);
    Window source = None;
    bool mapped = false, accepting = false;

    for (;;)
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            if (event.type == MapNotify && ! mapped)
            {
                mapped = true;
                XSync (display, False);
                std::printf ("ready\n");
                std::fflush (stdout);
            }
            else if (event.type == ClientMessage && event.xclient.message_type == atoms.enter)
            {
                source = (Window) event.xclient.data.l[0];
                const auto types = offeredTypes (display, event.xclient, atoms.typeList);
                accepting = false;

                std::string line = "types:";
                for (auto type : types)
                {
                    line += " " + atomName (display, type);
                    accepting = accepting || type == atoms.uriList;
                }

                std::printf ("%s\n", line.c_str());
                std::fflush (stdout);
                std::fprintf (stderr, "enter from 0x%lx, version %ld\n", source,
                              (long) ((unsigned long) event.xclient.data.l[1] >> 24));
            }
            else if (event.type == ClientMessage && event.xclient.message_type == atoms.position)
            {
                // Accept only what a real arrangement window would take: files, copied. Bit 1 plus an
                // empty rectangle in l[2]/l[3] asks for a position message on every move.
                sendToSource (display, (Window) event.xclient.data.l[0], window, atoms.status, accepting ? 3 : 2, 0,
                              accepting ? (long) atoms.actionCopy : (long) None);
            }
            else if (event.type == ClientMessage && event.xclient.message_type == atoms.leave)
            {
                std::fprintf (stderr, "leave\n");
                source = None;
                accepting = false;
            }
            else if (event.type == ClientMessage && event.xclient.message_type == atoms.drop)
            {
                source = (Window) event.xclient.data.l[0];
                std::fprintf (stderr, "drop\n");
                XConvertSelection (display, atoms.selection, atoms.uriList, atoms.dropProperty, window,
                                   (Time) event.xclient.data.l[2]);
                XFlush (display);
            }
            else if (event.type == SelectionNotify && event.xselection.selection == atoms.selection)
            {
                std::string data;
                Atom type = None;
                const bool ok = event.xselection.property != None
                                && readProperty (display, window, event.xselection.property, data, type);

                // Version 5 layout: l[1] bit 0 = accepted, l[2] = action performed.
                sendToSource (display, source, window, atoms.finished, ok ? 1 : 0,
                              ok ? (long) atoms.actionCopy : (long) None, 0);
                XSync (display, False);

                if (! ok)
                {
                    std::printf ("uri-list refused\n");
                    return 3;
                }

                std::fprintf (stderr, "selection type %s, %zu bytes\n", atomName (display, type).c_str(), data.size());
                std::printf ("uri-list:\n");
                std::fwrite (data.data(), 1, data.size(), stdout);
                std::fflush (stdout);
                XCloseDisplay (display);
                return 0;
            }
        }

        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds> (deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;

        fd_set readable;
        FD_ZERO (&readable);
        FD_SET (fd, &readable);
        timeval tv { (time_t) (left.count() / 1000000), (suseconds_t) (left.count() % 1000000) };
        select (fd + 1, &readable, nullptr, nullptr, &tv);
    }

    std::printf ("timeout\n");
    std::fflush (stdout);
    XCloseDisplay (display);
    return 2;
}
