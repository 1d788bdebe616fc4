// The CLAP's window in a real X window of the test host's own, through clap.gui: the plug-in's
// message loop runs on the host's timers (clap.timer-support), as JUCE 7.0.5 on Linux needs.
#include "support/ClapHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
using qvn::test::ClapPlugin;
using qvn::test::HostOffers;

// The host's main thread: its timers for `milliseconds`.
void runHost (ClapPlugin& clap, int milliseconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    while (std::chrono::steady_clock::now() < until)
    {
        clap.runMainThreadDuties();
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
}

// The host's duties run until `done` holds, for as long as a slow (sanitised) build may need.
template <typename Done>
bool runHostUntil (ClapPlugin& clap, Done&& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (! done())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        runHost (clap, 20);
    }
    return true;
}

struct HostWindow
{
    Display* display = XOpenDisplay (nullptr);
    Window window = 0;

    HostWindow (uint32_t width, uint32_t height)
    {
        if (display == nullptr)
            return;
        const int screen = DefaultScreen (display);
        window = XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0, width, height, 0,
                                      BlackPixel (display, screen), BlackPixel (display, screen));
        XMapWindow (display, window);
        XSync (display, False);
    }

    ~HostWindow()
    {
        if (window != 0)
            XDestroyWindow (display, window);
        if (display != nullptr)
            XCloseDisplay (display);
    }

    // The host's window as the plug-in's parent.
    clap_window_t asParent() const
    {
        clap_window_t parent {};
        parent.api = CLAP_WINDOW_API_X11;
        parent.x11 = window;
        return parent;
    }

    // The plug-in's windows inside the host's.
    unsigned children() const
    {
        Window root = 0, parent = 0, *list = nullptr;
        unsigned count = 0;
        XSync (display, False);
        if (XQueryTree (display, window, &root, &parent, &list, &count) == 0)
            return 0;
        if (list != nullptr)
            XFree (list);
        return count;
    }

    // The share of the host window's pixels that are not black: what the plug-in drew.
    double drawnShare (uint32_t width, uint32_t height) const
    {
        XSync (display, False);
        XImage* image = XGetImage (display, window, 0, 0, width, height, AllPlanes, ZPixmap);
        if (image == nullptr)
            return 0.0;
        size_t lit = 0;
        for (uint32_t y = 0; y < height; y += 4)
            for (uint32_t x = 0; x < width; x += 4)
                lit += (XGetPixel (image, (int) x, (int) y) & 0xffffff) != 0 ? 1u : 0u;
        XDestroyImage (image);
        return (double) lit / (double) ((width / 4) * (height / 4));
    }
};

TEST (ClapWindow, OpensInTheHostsWindowDrawsResizesAndCloses)
{
    ClapPlugin clap (QVN_CLAP_FILE);
    ASSERT_EQ (clap.error(), "");
    EXPECT_GE (clap.timersRegistered(), 1u) << "the plug-in's message loop runs on a host timer";
    const auto* gui = clap.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    const auto* plugin = clap.plugin();
    ASSERT_TRUE (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));

    uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->get_size (plugin, &width, &height));
    EXPECT_EQ (width, 900u);
    EXPECT_EQ (height, 480u);

    HostWindow host (1800, 960);
    ASSERT_NE (host.window, 0u) << "no X display";
    const auto parent = host.asParent();
    ASSERT_TRUE (gui->set_parent (plugin, &parent));
    ASSERT_TRUE (gui->show (plugin));
    runHostUntil (clap, [&] { return host.children() == 1u && host.drawnShare (width, height) > 0.5; });
    EXPECT_EQ (host.children(), 1u) << "the window sits in the host's";
    EXPECT_GT (host.drawnShare (width, height), 0.5) << "and draws";

    // Twice the size, as a host resizes it: the window follows, its proportions kept.
    ASSERT_TRUE (gui->can_resize (plugin));
    uint32_t wantedWidth = 1800, wantedHeight = 960;
    ASSERT_TRUE (gui->adjust_size (plugin, &wantedWidth, &wantedHeight));
    EXPECT_EQ (wantedWidth * 480, wantedHeight * 900);
    ASSERT_TRUE (gui->set_size (plugin, wantedWidth, wantedHeight));
    runHostUntil (clap, [&] { return host.drawnShare (wantedWidth, wantedHeight) > 0.5; });
    ASSERT_TRUE (gui->get_size (plugin, &width, &height));
    EXPECT_EQ (width, wantedWidth);
    EXPECT_EQ (height, wantedHeight);
    EXPECT_GT (host.drawnShare (width, height), 0.5);

    // (The wrapper does not hide a window; closing it is destroying it.)
    gui->destroy (plugin);
    runHostUntil (clap, [&] { return host.children() == 0u; });
    EXPECT_EQ (host.children(), 0u) << "closed, it leaves the host's window";
}

// A host that offers no clap.gui of its own may still open the window: the plug-in then never asks
// it to resize, and nothing crashes.
TEST (ClapWindow, AHostWithoutTheGuiExtensionIsNeverAskedToResize)
{
    ClapPlugin clap (QVN_CLAP_FILE, HostOffers { false, true });
    ASSERT_EQ (clap.error(), "");
    const auto* gui = clap.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    const auto* plugin = clap.plugin();
    ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
    HostWindow host (1800, 960);
    ASSERT_NE (host.window, 0u) << "no X display";
    const auto parent = host.asParent();
    ASSERT_TRUE (gui->set_parent (plugin, &parent));
    gui->set_scale (plugin, 2.0);
    gui->set_size (plugin, 1350, 720);
    ASSERT_TRUE (gui->show (plugin));
    runHost (clap, 800);
    EXPECT_EQ (clap.resizeRequests, 0);
    gui->destroy (plugin);
    runHost (clap, 200);
}
} // namespace
