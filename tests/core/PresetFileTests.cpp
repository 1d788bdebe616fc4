// Preset files as the core reads them: the parameter tree with every value made legal, nothing at
// all from a file that is not a preset; the names a typed name is saved under, and a folder whose
// odd entries are never opened.
#include "core/PresetLibrary.h"
#include "support/ScratchFolder.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/sysmacros.h> // makedev
#endif
#include <unistd.h>

namespace
{
TEST (PresetFile, ValuesAreMadeLegalAndForeignFilesGiveNothing)
{
    const juce::TemporaryFile temporary;
    const auto file = temporary.getFile();

    file.replaceWithText ("<PARAMETERS><PARAM id=\"decaySec\" value=\"99\"/><PARAM id=\"gapMs\" value=\"nan\"/>"
                          "<PARAM id=\"reverbType\" value=\"2.6\"/><CAPTURE channels=\"1\"/></PARAMETERS>");
    const auto tree = qvn::presets::readPreset (file);
    ASSERT_TRUE (tree.has_value());
    EXPECT_EQ ((double) tree->getChildWithProperty ("id", "decaySec").getProperty ("value"), 10.0);
    EXPECT_FALSE (tree->getChildWithProperty ("id", "gapMs").hasProperty ("value"));
    EXPECT_EQ ((double) tree->getChildWithProperty ("id", "reverbType").getProperty ("value"), 3.0);
    EXPECT_FALSE (tree->getChildWithName ("CAPTURE").isValid());

    for (const char* foreign : { "<PRESET><PARAM id=\"decaySec\" value=\"3\"/></PRESET>", "not xml", "" })
    {
        file.replaceWithText (foreign);
        EXPECT_FALSE (qvn::presets::readPreset (file).has_value()) << foreign;
    }
    EXPECT_FALSE (qvn::presets::readPreset (file.getSiblingFile ("missing.xml")).has_value());
}

struct NameCase
{
    const char* typed;
    juce::String saved; // empty: refused
};

TEST (PresetFile, TypedNamesBecomeNamesThatStayInTheFolder)
{
    const juce::String rtl = juce::String::fromUTF8 ("\xe2\x80\x8f"); // a right-to-left mark
    const std::vector<NameCase> cases {
        { "Warm Pad", "Warm Pad" },
        { "  Air  ", "Air" },
        { "../../.bashrc", "bashrc" },
        { "a/b\\c", "abc" },
        { "..", "" },
        { "...hidden", "hidden" },
        { "   ", "" },
        { "tab\there\nnewline", "tabherenewline" },
        { "My:Preset?*", "MyPreset" },
        { "pad", "pad" }, // case is kept: "Pad" and "pad" are two presets on a case-sensitive disk
    };
    for (const auto& c : cases)
        EXPECT_EQ (qvn::presets::presetFileName (c.typed), c.saved) << c.typed;

    EXPECT_EQ (qvn::presets::presetFileName (rtl + "evil" + rtl + "lmx.exe"), "evillmx.exe");
    const auto longest = qvn::presets::presetFileName (juce::String::repeatedString ("x", 300));
    EXPECT_EQ (longest.length(), qvn::presets::maxPresetNameLength);
    const auto wide =
        qvn::presets::presetFileName (juce::String::repeatedString (juce::String::fromUTF8 ("\xe9\x9f\xb3"), 100));
    EXPECT_LE (wide.getNumBytesAsUTF8(), (size_t) qvn::presets::maxPresetNameBytes);
    EXPECT_EQ (wide.length(), qvn::presets::maxPresetNameBytes / 3) << "whole characters only";

    // Whatever was typed, the file lies directly in the folder.
    const juce::File folder ("/presets");
    for (const auto& c : cases)
        if (c.saved.isNotEmpty())
        {
            EXPECT_EQ (qvn::presets::presetFile (folder, qvn::presets::presetFileName (c.typed)).getParentDirectory(),
                       folder)
                << c.typed;
        }
}

// A folder holding a pipe, a device, a link out of the folder, a 2 GB file and a folder named like
// a preset: only the real preset is listed, and reading any of the others returns at once.
TEST (PresetFile, OddEntriesInTheFolderAreNeitherListedNorOpened)
{
    const qvn::test::ScratchFolder scratch;
    const auto root = scratch.folder;
    const auto folder = root.getChildFile ("Presets");
    folder.createDirectory();
    const auto outside = root.getChildFile ("outside.xml");
    outside.replaceWithText ("<PARAMETERS><PARAM id=\"decaySec\" value=\"3\"/></PARAMETERS>");
    outside.copyFileTo (folder.getChildFile ("Real.xml"));

    const auto path = [&] (const char* name) { return folder.getChildFile (name).getFullPathName(); };
    ASSERT_EQ (::mkfifo (path ("Pipe.xml").toRawUTF8(), 0600), 0);
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), path ("Link.xml").toRawUTF8()), 0);
    folder.getChildFile ("Folder.xml").createDirectory();
    const int big = ::open (path ("Huge.xml").toRawUTF8(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE (big, 0);
    ASSERT_EQ (::ftruncate (big, (off_t) 2 << 30), 0); // sparse: 2 GB that take no room
    ::close (big);
    const bool device = ::mknod (path ("Device.xml").toRawUTF8(), S_IFCHR | 0600, makedev (1, 5)) == 0; // /dev/zero

    juce::StringArray listed;
    for (const auto& entry : qvn::presets::listPresets (folder))
        listed.add (entry.name);
    EXPECT_EQ (listed.joinIntoString (","), "Real");

    for (const char* odd : { "Pipe.xml", "Link.xml", "Folder.xml", "Huge.xml", "Device.xml" })
    {
        if (juce::String (odd) == "Device.xml" && ! device)
            continue; // making a device needs root
        // Opening the pipe for reading would wait for a writer forever: this returns at once.
        EXPECT_FALSE (qvn::presets::readPreset (folder.getChildFile (odd)).has_value()) << odd;
    }
    EXPECT_TRUE (qvn::presets::readPreset (folder.getChildFile ("Real.xml")).has_value());
    if (! device)
        GTEST_SKIP() << "the device case needs root";
}
} // namespace
