/*
 * Finds, lists, reads and writes preset files, and installs the factory set. A preset travels as a
 * parameter tree: writePreset sets values in it and saves it as XML, and readPreset turns a file
 * back into a tree holding only known parameters. overCurrent then puts the current values back
 * for parameters that presets do not carry. Installation first moves presets from the legacy
 * folder, then writes the factory ones, then creates a marker file that stops both steps from
 * running again.
 */
#include "PresetLibrary.h"

#include "Parameters.h"
#include "PluginState.h"
#include "SafeXml.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvn::presets
{
namespace ids = qvn::params::ids;

namespace
{
    // The bytes of `file` if it is a regular file of at most `maxBytes`. Opened without following
    // a link and without waiting (a pipe would block a plain open), then checked on what was opened.
    std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, juce::int64 maxBytes)
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;

        // Stays empty on any failure below, so there is a single way out and the descriptor is
        // closed on it.
        std::optional<juce::MemoryBlock> content;
        struct stat info
        {
        };
        // The size limit is checked before the allocation that depends on it.
        if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= maxBytes)
        {
            juce::MemoryBlock bytes ((size_t) info.st_size);
            size_t got = 0;
            // A read may return fewer bytes than asked for, so it is repeated until the size seen
            // at the start is reached. An interrupted call is tried again; an error or an early
            // end, as when the file has shrunk, leaves `got` short and the content is dropped.
            while (got < bytes.getSize())
            {
                const auto n = ::read (fd, static_cast<char*> (bytes.getData()) + got, bytes.getSize() - got);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                got += (size_t) n;
            }
            if (got == bytes.getSize())
                content = std::move (bytes);
        }
        ::close (fd);
        return content;
    }
} // namespace

// Only builds paths; nothing is created or looked up on disk. The marker sits among the presets,
// but without the ".xml" ending it is not listed as one.
Locations Locations::under (const juce::File& documentsFolder)
{
    const auto presetFolder =
        documentsFolder.getChildFile ("ZELVORN").getChildFile ("Quorvane").getChildFile ("Presets");
    return { presetFolder, presetFolder.getChildFile (".factory_installed"),
             documentsFolder.getChildFile ("QVN").getChildFile ("Presets") };
}

Locations Locations::forCurrentUser()
{
    return under (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
}

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid. A preset names only the parameters it sets; the others keep the value of the tree it is
// written over.
const std::vector<FactoryPreset>& factoryPresets()
{
    static const std::vector<FactoryPreset> presets {
        { "Vocal Swell",
          { { ids::sensitivity, 55.0f },
            { ids::swellMs, 800.0f },
            { ids::reverbType, 0.0f },
            { ids::decaySec, 1.2f },
            { ids::lowCutOn, 1.0f },
            { ids::lowCutHz, 120.0f },
            { ids::highCutOn, 1.0f },
            { ids::highCutHz, 12000.0f },
            { ids::gapMs, 20.0f },
            { ids::fadeShape, 2.0f } } },
        { "Big Hall Sweep",
          { { ids::swellMs, 2500.0f },
            { ids::reverbType, 2.0f },
            { ids::preDelayMs, 20.0f },
            { ids::decaySec, 3.5f },
            { ids::lowCutOn, 1.0f },
            { ids::lowCutHz, 80.0f },
            { ids::gapMs, 0.0f },
            { ids::fadeShape, 1.0f } } },
        { "Tight Plate",
          { { ids::sensitivity, 60.0f },
            { ids::swellMs, 400.0f },
            { ids::reverbType, 0.0f },
            { ids::decaySec, 0.8f },
            { ids::highCutOn, 1.0f },
            { ids::highCutHz, 9000.0f },
            { ids::gapMs, -30.0f },
            { ids::fadeShape, 0.0f } } },
        { "Ambient Pad",
          { { ids::swellMs, 4000.0f },
            { ids::reverbType, 4.0f },
            { ids::preDelayMs, 40.0f },
            { ids::decaySec, 4.5f },
            { ids::lowCutOn, 1.0f },
            { ids::lowCutHz, 100.0f },
            { ids::highCutOn, 1.0f },
            { ids::highCutHz, 8000.0f },
            { ids::gapMs, 50.0f },
            { ids::fadeShape, 2.0f } } },
        { "Rhythmic (Quarter)",
          { { ids::sensitivity, 55.0f },
            { ids::swellSync, 1.0f },
            { ids::swellNote, 2.0f },
            { ids::reverbType, 1.0f },
            { ids::decaySec, 1.0f },
            { ids::gapMs, 0.0f },
            { ids::fadeShape, 1.0f } } },
    };
    return presets;
}

// The name is used as it stands, so typed text has to go through presetFileName first.
juce::File presetFile (const juce::File& folder, const juce::String& name)
{
    return folder.getChildFile (name + ".xml");
}

// Makes typed text usable as a file name, and may return an empty string when nothing usable is
// left, as for "...".
juce::String presetFileName (const juce::String& typedName)
{
    juce::String kept;
    for (const auto c : typedName)
    {
        const bool control = c < 0x20 || (c >= 0x7f && c < 0xa0);
        const bool directionMark =
            c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0x061c;
        if (! control && ! directionMark)
            kept += juce::String::charToString (c);
    }

    auto name = juce::File::createLegalFileName (kept.trim()).trim();
    // Leading dots would make the file hidden. Spaces uncovered by the removal go too, so ". .Pad"
    // becomes ".Pad" and then "Pad".
    while (name.startsWithChar ('.'))
        name = name.substring (1).trimStart();
    // File names are limited in bytes: a name of wide characters is cut sooner, whole characters only.
    name = name.substring (0, maxPresetNameLength);
    while (name.getNumBytesAsUTF8() > (size_t) maxPresetNameBytes)
        name = name.dropLastCharacters (1);
    // Cutting to length can leave a space at the end, so it is trimmed once more.
    return name.trimEnd();
}

// Looks only in the folder itself, not below it. Files over the size readPreset accepts are left
// out, but contents are not checked, so a listed file may still be refused on reading.
std::vector<PresetEntry> listPresets (const juce::File& folder)
{
    std::vector<PresetEntry> entries;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.xml", juce::File::findFiles))
    {
        const auto& file = entry.getFile();
        struct stat info
        {
        };
        // lstat: a link is listed as a link, and nothing is opened.
        if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode)
            || info.st_size > maxPresetBytes)
            continue;
        entries.push_back ({ file.getFileNameWithoutExtension(), file });
    }
    // Natural order compares runs of digits as numbers: "Pad 2" comes before "Pad 10".
    std::sort (entries.begin(), entries.end(),
               [] (const PresetEntry& a, const PresetEntry& b) { return a.name.compareNatural (b.name) < 0; });
    return entries;
}

// A ValueTree is a handle to shared data, so passing it by value does not copy it: the values set
// here also change the caller's tree. Pass createCopy() to keep the original. Values whose id has
// no child in the tree are ignored.
files::WriteOutcome writePreset (const juce::File& file, juce::ValueTree tree, const Values& values, files::Sync sync,
                                 const files::WriteCalls& calls)
{
    for (auto child : tree)
    {
        const auto found = values.find (child.getProperty ("id").toString());
        if (found != values.end())
            child.setProperty ("value", (double) found->second, nullptr); // the single-precision value, widened
    }

    const auto xml = tree.createXml();
    if (xml == nullptr)
        return { "cannot write " + file.getFullPathName() + ": the parameters are not a preset" };
    // Comes after the values are set, because whether a parameter is left out can depend on its
    // value.
    state::leaveOutUnsaved (*xml, params::SavedIn::preset);
    // Whole or not at all: two instances installing at once never leave half a file.
    return files::writeSafely (
        file,
        [&] (juce::OutputStream& out)
        {
            xml->writeTo (out);
            return true;
        },
        sync, calls);
}

namespace
{
    void moveLegacyPresets (const Locations& locations)
    {
        // The marker shows an install has already run, after which the legacy folder is left
        // alone.
        if (locations.installMarker.existsAsFile() || ! locations.legacyFolder.isDirectory())
            return;

        locations.presetFolder.createDirectory();
        for (const auto& legacy : locations.legacyFolder.findChildFiles (juce::File::findFiles, false, "*.xml"))
        {
            const auto target = locations.presetFolder.getChildFile (legacy.getFileName());
            // A preset already in the new folder wins; the legacy file of the same name stays
            // where it is.
            if (! target.exists())
                legacy.moveFileTo (target);
        }
    }
} // namespace

void installFactoryPresets (const Locations& locations, const juce::ValueTree& defaultTree)
{
    // Has to come before the marker is created, since the move does nothing once it exists.
    moveLegacyPresets (locations);

    if (locations.installMarker.existsAsFile())
        return;

    locations.presetFolder.createDirectory();
    // Each preset starts from its own copy of the defaults. With one shared tree, the 20 ms
    // pre-delay of "Big Hall Sweep" would carry over into "Tight Plate", which sets none.
    for (const auto& preset : factoryPresets())
        // Not synced: a lost factory preset is written again once the marker is deleted, and a
        // host's plug-in scan need not wait for the disk.
        writePreset (presetFile (locations.presetFolder, preset.name), defaultTree.createCopy(), preset.values,
                     files::Sync::none);

    // Created even after a failed write, so a failed install is not retried at every start.
    if (! locations.installMarker.exists())
        locations.installMarker.create();
}

// Gives nothing when the file cannot be read whole, does not parse or has another root element. A
// preset naming only some parameters is accepted, and the tree then holds only those.
std::optional<juce::ValueTree> readPreset (const juce::File& file)
{
    const auto content = readRegularFile (file, maxPresetBytes);
    if (! content.has_value())
        return std::nullopt;

    const auto xml = qvn::parseUtf8Xml (content->getData(), content->getSize());
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (params::treeType))
        return std::nullopt;

    return qvn::state::parametersOf (*xml);
}

// Works on the tree it is handed, which shares its data with the caller's, so the caller's preset
// changes too.
juce::ValueTree overCurrent (juce::ValueTree preset, const juce::ValueTree& current)
{
    for (const auto& definition : params::table)
    {
        if (definition.saving != params::Saving::whenSetNotInPresets)
            continue;
        const juce::String id (definition.id);
        // Removed even when `current` has no value to replace it, so a value for such a parameter
        // in the file never takes effect.
        preset.removeChild (preset.getChildWithProperty ("id", id), nullptr);
        // A node can have only one parent, so a copy is appended and `current` keeps its own.
        if (const auto kept = current.getChildWithProperty ("id", id); kept.isValid())
            preset.appendChild (kept.createCopy(), nullptr);
    }
    return preset;
}
} // namespace qvn::presets
