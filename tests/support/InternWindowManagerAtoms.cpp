// Creates on the display named by DISPLAY the window-manager atoms that JUCE looks up without
// creating, for programs that are not ours (the plug-in validators) started on a bare X server.
// The server must run with -noreset so the atoms outlive this program's connection.

#include "WindowManagerAtoms.h"

#include <cstdio>
#include <cstdlib>

int main()
{
    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::fputs ("quorvane_wm_atoms: no DISPLAY\n", stderr);
        return 1;
    }
    qvn::test::internWindowManagerAtoms();
    return 0;
}
