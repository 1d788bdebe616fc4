// The drag export's folder: the user's own, closed to everyone else, in the first place the
// environment offers; a link or a folder somebody else planted there is refused, with a reason.
#include "core/ExportFolder.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using qvn::exporting::FolderPlaces;
using qvn::exporting::privateExportFolder;

// Reads the nine permission bits with lstat, which looks at a link itself and not at what it
// points to. The struct starts zeroed, so a path that cannot be read gives 0 and fails the
// comparison with 0700.
mode_t permissionsOf (const juce::File& folder)
{
    struct stat info
    {
    };
    ::lstat (folder.getFullPathName().toRawUTF8(), &info);
    return info.st_mode & 0777;
}

// A scratch root holding the three places.
struct Places
{
    // The order of these members matters: root is taken from scratch and places from root, and
    // members are initialised in the order they are declared.
    const qvn::test::ScratchFolder scratch;
    const juce::File root = scratch.folder;
    FolderPlaces places { root.getChildFile ("cache"), root.getChildFile ("run"), root.getChildFile ("tmp") };

    // Only the temporary folder exists from the start; the cache and runtime entries are mere
    // paths until somebody creates them.
    Places() { places.temporary.createDirectory(); }
};

struct PlaceCase
{
    const char* what;
    bool runtime, cache;
    // A prefix only, since the folder in the temporary place ends in the user id.
    const char* expected; // relative to the root
};

TEST (ExportFolder, TheFirstPlaceOfferedHoldsAnOwnerOnlyFolder)
{
    // Each row takes away one more place. The first leaves both cache and runtime on offer, so it
    // also shows that the cache wins over the runtime folder.
    const std::vector<PlaceCase> cases {
        { "cache folder", true, true, "cache/Quorvane/exports" },
        { "runtime folder", true, false, "run/quorvane-exports" },
        { "temporary folder", false, false, "tmp/quorvane-exports-" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Places p;
        // The two places go missing in different ways: the runtime path stays set but has no
        // folder behind it, while the cache path becomes empty.
        if (c.runtime)
            p.places.runtime.createDirectory();
        if (! c.cache)
            p.places.cache = juce::File();

        const auto found = privateExportFolder (p.places);
        ASSERT_TRUE (found.found()) << found.error;
        EXPECT_TRUE (found.folder.getRelativePathFrom (p.root).startsWith (c.expected))
            << found.folder.getFullPathName();
        EXPECT_TRUE (found.folder.isDirectory());
        EXPECT_EQ (permissionsOf (found.folder), 0700u);

        // Found again as it is, with what it holds.
        found.folder.getChildFile ("kept.wav").create();
        // The second call must accept the folder the first one made. The file put inside shows
        // that it was not deleted and made anew.
        const auto again = privateExportFolder (p.places);
        EXPECT_EQ (again.folder, found.folder);
        EXPECT_TRUE (found.folder.getChildFile ("kept.wav").existsAsFile());
    }
}

struct PlantCase
{
    const char* what;
    // Receives the exact path the export folder would take, and an empty folder that must stay
    // empty.
    std::function<void (const juce::File& where, const juce::File& elsewhere)> plant;
    const char* reason; // empty: accepted
};

TEST (ExportFolder, WhatOthersPlantedIsRefusedAndOpenPermissionsAreClosed)
{
    const auto uid = (int) ::geteuid();
    const std::vector<PlantCase> cases {
        { "a symbolic link to another folder",
          [] (const juce::File& where, const juce::File& elsewhere)
          { ::symlink (elsewhere.getFullPathName().toRawUTF8(), where.getFullPathName().toRawUTF8()); },
          "is a symbolic link" },
        { "a file", [] (const juce::File& where, const juce::File&) { where.create(); }, "is not a folder" },
        { "another user's folder",
          [] (const juce::File& where, const juce::File&)
          {
              where.createDirectory();
              ::chmod (where.getFullPathName().toRawUTF8(), 0700);
              // If chown fails the folder would still be ours with 0700 and would be accepted, so
              // it is removed and the loop below counts the case as not made.
              if (::chown (where.getFullPathName().toRawUTF8(), 54321, 54321) != 0)
                  where.deleteRecursively(); // not allowed to give it away: the case then cannot be made
          },
          "belongs to another user" },
        { "our folder, open to all",
          [] (const juce::File& where, const juce::File&)
          {
              where.createDirectory();
              ::chmod (where.getFullPathName().toRawUTF8(), 0777);
          },
          "" },
    };

    juce::StringArray notMade; // cases this machine does not allow (giving a folder away needs root)
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Places p;
        // With no cache path and no runtime folder, the temporary place is the one left, which is
        // where the plant sits.
        p.places.cache = juce::File();
        const auto where = p.places.temporary.getChildFile ("quorvane-exports-" + juce::String (uid));
        const auto elsewhere = p.root.getChildFile ("elsewhere");
        elsewhere.createDirectory();
        c.plant (where, elsewhere);
        // A link counts as planted too, so it is asked for separately.
        if (! where.exists() && ! where.isSymbolicLink())
        {
            notMade.add (c.what);
            continue;
        }

        const auto found = privateExportFolder (p.places);
        if (juce::String (c.reason).isEmpty())
        {
            ASSERT_TRUE (found.found()) << found.error;
            EXPECT_EQ (permissionsOf (found.folder), 0700u);
        }
        else
        {
            EXPECT_FALSE (found.found());
            EXPECT_TRUE (found.error.contains (c.reason)) << found.error;
            // The message has to name the refused path as well as the reason.
            EXPECT_TRUE (found.error.contains (where.getFullPathName())) << found.error;
        }
        // Catches a folder or file made through the planted link, even when the call then reports
        // a refusal.
        EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
    // Skipping only after the loop lets the cases that could be made run first.
    if (! notMade.isEmpty())
        GTEST_SKIP() << "not made on this machine: " << notMade.joinIntoString (", ");
}
} // namespace
