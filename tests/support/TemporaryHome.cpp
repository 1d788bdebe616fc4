#include "TemporaryHome.h"

#include <cstdlib>

namespace qvn::test
{
TemporaryHome::TemporaryHome()
{
    if (const char* home = std::getenv ("HOME"))
        previous = home;
    folder.createDirectory();
    setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
}

TemporaryHome::~TemporaryHome()
{
    setenv ("HOME", previous.toRawUTF8(), 1);
    folder.deleteRecursively();
}

void TemporaryHome::withoutFactoryPresets() const
{
    presets().createDirectory();
    presets().getChildFile (".factory_installed").create();
}
} // namespace qvn::test
