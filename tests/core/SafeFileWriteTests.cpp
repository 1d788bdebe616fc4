// Files are replaced whole or not at all: a failure at any step of a write leaves the previous
// file as it was and nothing else behind, for every writer, with a reason a producer can act on.
#include "core/PresetLibrary.h"
#include "core/SwellExport.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#ifdef __linux__
#include <sys/mount.h>
#endif
#include <unistd.h>

namespace
{
using qvn::files::WriteCalls;

// One value for each call a write goes through, in the order they are made, with none letting all
// of them pass. The trace of a failed test prints the value as a number, so "failing step 2" means
// write and 4 means rename.
enum class Step
{
    none,
    open,
    write,
    sync,
    rename
};

// The step the fake calls fail, with a full disk, as function pointers cannot carry it.
Step failing = Step::none;

int failableOpen (const char* path)
{
    // The comma sets errno first and then returns -1, which is how the real call reports a
    // failure, so a writer sees no difference between this and a full disk.
    if (failing == Step::open)
        return errno = ENOSPC, -1;
    // The path is passed on to the real openNew, so with another step failing the file is really
    // created, and a leftover would show up in the folder.
    return qvn::files::systemCalls().openNew (path);
}

ssize_t failableWrite (int fd, const void* data, size_t bytes)
{
    if (failing == Step::write)
        return errno = ENOSPC, -1;
    return ::write (fd, data, bytes);
}

int failableSync (int fd)
{
    if (failing == Step::sync)
        return errno = ENOSPC, -1;
    return ::fsync (fd);
}

int failableRename (const char* from, const char* to)
{
    if (failing == Step::rename)
        return errno = ENOSPC, -1;
    return ::rename (from, to);
}

// Filled in by position, so the order here has to follow that of the members in WriteCalls.
const WriteCalls failable { failableOpen, failableWrite, failableSync, failableRename };

// A folder of its own, holding one earlier file.
struct Folder
{
    // Members are initialised in the order they are declared: folder is taken from scratch and
    // target from folder, so these lines can't be swapped.
    const qvn::test::ScratchFolder scratch;
    const juce::File folder = scratch.folder;
    const juce::File target = folder.getChildFile ("take_quorvane.wav");
    const juce::String earlier = "the earlier file, which must survive";

    Folder() { target.replaceWithText (earlier); }

    // Names everything directly in the folder, hidden entries and subfolders included, so that a
    // temporary file left under any name shows up.
    juce::StringArray names() const
    {
        juce::StringArray found;
        for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            found.add (file.getFileName());
        return found;
    }
};

// One way of saving a file. The calls are passed in, so the same test body can run each writer
// with the failing set or the system's own.
struct Writer
{
    const char* name;
    std::function<qvn::files::WriteOutcome (const juce::File&, const WriteCalls&)> write;
};

const std::vector<Writer>& writers()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<Writer> all {
        { "wav",
          [] (const juce::File& file, const WriteCalls& calls)
          {
              // One second of stereo, 2 * 48000 samples of 3 bytes, so 288000 bytes of audio are
              // to be written.
              juce::AudioBuffer<float> audio (2, 48000);
              audio.clear();
              audio.setSample (0, 100, 0.5f);
              return qvn::exporting::writeWav24 (file, audio, 48000.0, qvn::files::Sync::toDisk, calls);
          } },
        { "preset",
          [] (const juce::File& file, const WriteCalls& calls)
          {
              juce::ValueTree tree ("PARAMETERS");
              tree.appendChild (juce::ValueTree ("PARAM", { { "id", "gapMs" }, { "value", 0.0 } }), nullptr);
              return qvn::presets::writePreset (file, tree, { { "gapMs", -12.5f } }, qvn::files::Sync::toDisk, calls);
          } },
    };
    return all;
}

TEST (SafeFileWrite, AFailureAtAnyStepKeepsTheEarlierFileAndLeavesNothingBehind)
{
    for (const auto& writer : writers())
        for (const auto step : { Step::open, Step::write, Step::sync, Step::rename })
        {
            SCOPED_TRACE (juce::String (writer.name) + ", failing step " + juce::String ((int) step));
            // A new folder for each writer and step, so what one failure leaves can't be mistaken
            // for the work of the next.
            Folder f;
            // The step is shared by the whole file, so it is set just for this write and put back
            // before anything is checked.
            failing = step;
            const auto outcome = writer.write (f.target, failable);
            failing = Step::none;

            EXPECT_FALSE (outcome.succeeded());
            EXPECT_TRUE (outcome.error.contains ("the disk is full")) << outcome.error;
            // The message has to name the file that was asked for, whatever name the data was
            // first written under.
            EXPECT_TRUE (outcome.error.contains (f.target.getFullPathName())) << outcome.error;
            EXPECT_EQ (f.target.loadFileAsString(), f.earlier);
            EXPECT_EQ (f.names().joinIntoString (","), "take_quorvane.wav");
        }
}

TEST (SafeFileWrite, ASuccessfulWriteReplacesTheFileWhole)
{
    for (const auto& writer : writers())
    {
        SCOPED_TRACE (writer.name);
        Folder f;
        const auto outcome = writer.write (f.target, qvn::files::systemCalls());
        EXPECT_TRUE (outcome.succeeded()) << outcome.error;
        EXPECT_NE (f.target.loadFileAsString(), f.earlier);
        // The earlier text is 36 bytes long, so a size above 40 can't be that file.
        EXPECT_GT (f.target.getSize(), 40);
        EXPECT_EQ (f.names().joinIntoString (","), "take_quorvane.wav");
    }
}

// A symbolic link planted under the final name is replaced, never written through.
TEST (SafeFileWrite, APlantedLinkIsReplacedNotFollowed)
{
    for (const auto& writer : writers())
    {
        SCOPED_TRACE (writer.name);
        Folder f;
        const auto victim = f.folder.getChildFile ("victim.txt");
        victim.replaceWithText ("someone else's file");
        // symlink fails when the name is already taken, so the earlier file has to go first.
        f.target.deleteFile();
        ASSERT_EQ (::symlink (victim.getFullPathName().toRawUTF8(), f.target.getFullPathName().toRawUTF8()), 0);

        EXPECT_TRUE (writer.write (f.target, qvn::files::systemCalls()).succeeded());
        EXPECT_EQ (victim.loadFileAsString(), "someone else's file");
        EXPECT_FALSE (f.target.isSymbolicLink());
    }
}

// The target is a function because its path depends on the new Folder made for each run, and
// because a case may have to prepare that folder first.
struct PlaceCase
{
    const char* what;
    std::function<juce::File (const Folder&)> target;
    const char* reason;
};

// Places a write cannot go: each says why, and nothing is left behind.
TEST (SafeFileWrite, PlacesItCannotWriteSayWhy)
{
    // The last name has 300 + 4 = 304 characters, more than the 255 bytes common file systems
    // allow.
    const std::vector<PlaceCase> cases {
        { "a folder that is a file", [] (const Folder& f) { return f.target.getChildFile ("out.wav"); },
          "is a file, not a folder" },
        { "a folder that does not exist", [] (const Folder& f) { return f.folder.getChildFile ("gone/out.wav"); },
          "does not exist" },
        { "a name taken by a folder",
          [] (const Folder& f)
          {
              f.folder.getChildFile ("taken.wav").createDirectory();
              return f.folder.getChildFile ("taken.wav");
          },
          "a folder already has that name" },
        { "a name too long",
          [] (const Folder& f) { return f.folder.getChildFile (juce::String::repeatedString ("n", 300) + ".wav"); },
          "the name is too long" },
    };

    for (const auto& c : cases)
        for (const auto& writer : writers())
        {
            SCOPED_TRACE (juce::String (c.what) + ", " + writer.name);
            Folder f;
            // This has to come before the names are listed: the taken.wav case creates its folder
            // here, and listing earlier would make that folder look like something the write left
            // behind.
            const auto target = c.target (f);
            const auto before = f.names().joinIntoString (",");
            const auto outcome = writer.write (target, qvn::files::systemCalls());
            EXPECT_FALSE (outcome.succeeded());
            EXPECT_TRUE (outcome.error.contains (c.reason)) << outcome.error;
            EXPECT_EQ (f.target.loadFileAsString(), f.earlier);
            EXPECT_EQ (f.names().joinIntoString (","), before);
        }
}

#ifdef __linux__
// A real full disk: a small memory file system holding an earlier export that a longer one
// cannot replace.
TEST (SafeFileWrite, AFullDiskKeepsTheEarlierFile)
{
    Folder f;
    const auto disk = f.folder.getChildFile ("disk");
    disk.createDirectory();
    // Mounting usually needs root, so without it the test is skipped. The 300k are 307200 bytes:
    // the short export needs 4800 * 3 = 14400 bytes of audio and fits, while the long one needs 2
    // * 480000 * 3 = 2880000 and can't.
    if (::mount ("tmpfs", disk.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=300k") != 0)
        GTEST_SKIP() << "mounting a small file system is not allowed here (" << std::strerror (errno) << ")";
    // Unmounts on every way out, a failed ASSERT included. Being declared after f it is destroyed
    // before it, so the disk is gone by the time the scratch folder is.
    struct Unmount
    {
        juce::File at;
        ~Unmount() { ::umount (at.getFullPathName().toRawUTF8()); }
    } const unmount { disk };

    const auto target = disk.getChildFile ("take_quorvane.wav");
    juce::AudioBuffer<float> shortOne (1, 4800), longOne (2, 480000);
    shortOne.clear();
    longOne.clear();
    longOne.setSample (1, 1, 0.25f);
    const auto first = qvn::exporting::writeWav24 (target, shortOne, 48000.0);
    ASSERT_TRUE (first.succeeded()) << first.error;
    juce::MemoryBlock earlier;
    target.loadFileAsData (earlier);

    // No calls are passed in here, so the failure comes from the file system itself and not from
    // the fakes.
    const auto outcome = qvn::exporting::writeWav24 (target, longOne, 48000.0);
    EXPECT_FALSE (outcome.succeeded());
    EXPECT_TRUE (outcome.error.contains ("the disk is full")) << outcome.error;
    juce::MemoryBlock after;
    target.loadFileAsData (after);
    EXPECT_EQ (after, earlier);
    // The single entry is the earlier export; a partly written temporary file would make it two.
    EXPECT_EQ (disk.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);
}
#endif
} // namespace
