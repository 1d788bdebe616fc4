/*
 * Swaps HOME for a temporary folder in the constructor; the destructor puts the variable back
 * before deleting the folder.
 */
#include "TemporaryHome.h"

#include <cstdlib>

namespace qvn::test
{
TemporaryHome::TemporaryHome()
{
    if (const char* home = std::getenv ("HOME"))
    {
        previous = home;
        // Lets the destructor tell an unset HOME from an empty one.
        hadHome = true;
    }
    folder.createDirectory();
    setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
}

TemporaryHome::~TemporaryHome()
{
    if (hadHome)
        setenv ("HOME", previous.toRawUTF8(), 1);
    else
        unsetenv ("HOME");
    folder.deleteRecursively();
}

void TemporaryHome::withoutFactoryPresets() const
{
    presets().createDirectory();
    presets().getChildFile (".factory_installed").create();
}
} // namespace qvn::test
