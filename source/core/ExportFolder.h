#pragma once

#include <juce_core/juce_core.h>

// Where the drag export writes: a folder of the plug-in's own that only its user can enter, so
// nobody else on the machine can plant a link or a file under an export's name.
namespace qvn::exporting
{
// The places a private folder may go, as the environment gives them (empty: not given).
struct FolderPlaces
{
    juce::File cache;     // the user's cache folder ($XDG_CACHE_HOME, or ~/.cache)
    juce::File runtime;   // the user's runtime folder ($XDG_RUNTIME_DIR): private, in memory
    juce::File temporary; // the shared temporary folder: only a private folder of ours inside it

    static FolderPlaces ofThisUser();
};

// The export folder, or why there is none.
struct ExportFolder
{
    juce::File folder;
    juce::String error; // for the status line

    bool found() const noexcept { return error.isEmpty(); }
};

// Creates the folder (owner-only) in the first place that has one, or checks the one there: a
// symbolic link, something that is not a folder, or a folder of another user is refused; a folder
// of ours that others could enter is closed to them.
ExportFolder privateExportFolder (const FolderPlaces& places);
} // namespace qvn::exporting
