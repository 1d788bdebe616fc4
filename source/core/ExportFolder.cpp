#include "ExportFolder.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace qvn::exporting
{
namespace
{
    constexpr mode_t ownerOnly = 0700;

    juce::File fromEnvironment (const char* name)
    {
        const auto* value = std::getenv (name);
        return value != nullptr && juce::File::isAbsolutePath (value) ? juce::File (value) : juce::File();
    }

    // Makes `folder` (its parent must exist) or checks the one there.
    ExportFolder claim (const juce::File& folder)
    {
        const auto path = folder.getFullPathName();
        const auto refuse = [&] (const juce::String& why) {
            return ExportFolder { {}, "cannot export: " + path + " " + why };
        };

        if (::mkdir (path.toRawUTF8(), ownerOnly) != 0 && errno != EEXIST)
            return refuse ("cannot be created (" + juce::String (std::strerror (errno)) + ")");

        struct stat info
        {
        };
        if (::lstat (path.toRawUTF8(), &info) != 0)
            return refuse ("cannot be read (" + juce::String (std::strerror (errno)) + ")");
        if (S_ISLNK (info.st_mode))
            return refuse ("is a symbolic link, which an export never follows");
        if (! S_ISDIR (info.st_mode))
            return refuse ("is not a folder");
        if (info.st_uid != ::geteuid())
            return refuse ("belongs to another user");
        if ((info.st_mode & 077) != 0 && ::chmod (path.toRawUTF8(), ownerOnly) != 0)
            return refuse ("is open to other users and cannot be closed");
        return { folder, {} };
    }
} // namespace

FolderPlaces FolderPlaces::ofThisUser()
{
    FolderPlaces places;
    places.runtime = fromEnvironment ("XDG_RUNTIME_DIR");
    places.cache = fromEnvironment ("XDG_CACHE_HOME");
    if (places.cache == juce::File())
        if (const auto home = fromEnvironment ("HOME"); home != juce::File())
            places.cache = home.getChildFile (".cache");
    places.temporary = juce::File::getSpecialLocation (juce::File::tempDirectory);
    return places;
}

ExportFolder privateExportFolder (const FolderPlaces& places)
{
    // The cache first: it lasts, so a host that links to a dropped file instead of copying it
    // still finds it after a logout, and it holds no memory (the runtime folder is in memory).
    if (places.cache != juce::File())
    {
        // The cache folder and ours in it are the user's own: created as needed.
        const auto parent = places.cache.getChildFile ("Quorvane");
        if (parent.createDirectory())
            return claim (parent.getChildFile ("exports"));
    }

    if (places.runtime.isDirectory())
        return claim (places.runtime.getChildFile ("quorvane-exports"));

    // One private folder per user in the shared folder: its sticky bit keeps others from
    // replacing it once made, and the checks refuse one somebody else made first.
    return claim (places.temporary.getChildFile ("quorvane-exports-" + juce::String ((int) ::geteuid())));
}
} // namespace qvn::exporting
