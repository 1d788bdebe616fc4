#pragma once

#include "SafeFileWrite.h"

#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <optional>
#include <vector>

// Presets are XML files of the parameter tree, one per preset, in a folder under the user's
// documents. This is their one home: where they live, the five factory presets, the one-time
// installer and the loader that the preset bar and the command-line renderer share.
namespace qvn::presets
{
// Parameter identifier -> plain value (a value in its unit, a choice index, or 0/1).
using Values = std::map<juce::String, float>;

struct Locations
{
    juce::File presetFolder;
    juce::File installMarker;
    juce::File legacyFolder;

    // The layout under a documents folder; forCurrentUser uses the user's own.
    static Locations under (const juce::File& documentsFolder);
    static Locations forCurrentUser();
};

struct FactoryPreset
{
    const char* name; // also the file name, without ".xml"
    Values values;    // only what differs from, or is set explicitly over, the defaults
};

// The five factory presets, in the order they are written.
const std::vector<FactoryPreset>& factoryPresets();

// The file of the preset called `name` in `folder`. `name` must be a presetFileName.
juce::File presetFile (const juce::File& folder, const juce::String& name);

// The name a typed preset name is saved under: trimmed, without control characters, direction
// marks, path separators or characters file systems refuse, without leading dots, and at most
// maxPresetNameLength characters and maxPresetNameBytes bytes of UTF-8 (with ".xml" and the
// temporary file's name it stays within the 255 bytes a file name may have). Empty when nothing
// usable is left.
juce::String presetFileName (const juce::String& typedName);
inline constexpr int maxPresetNameLength = 100;
inline constexpr int maxPresetNameBytes = 200;

// A preset file larger than this is not one (a preset is under a kilobyte).
inline constexpr juce::int64 maxPresetBytes = 1 << 20;

// The presets in `folder`: their names and files, sorted naturally. Only regular files named
// "*.xml" of a sane size count; links, pipes, devices and folders are never opened.
struct PresetEntry
{
    juce::String name;
    juce::File file;
};
std::vector<PresetEntry> listPresets (const juce::File& folder);

// Writes `tree` with the "value" of every "PARAM" child named in `values` replaced, in the
// framework's default XML text format; an existing file is replaced only once the new one is whole.
files::WriteOutcome writePreset (const juce::File& file, juce::ValueTree tree, const Values& values,
                                 files::Sync sync = files::Sync::toDisk,
                                 const files::WriteCalls& calls = files::systemCalls());

// Moves presets from the legacy folder once, and writes the factory presets and the install
// marker unless the marker exists. File errors are skipped silently.
void installFactoryPresets (const Locations& locations, const juce::ValueTree& defaultTree);

// What the preset bar shows, kept by the processor while the window is closed, so a reopened
// window shows the same preset and still knows the values it set. Message thread only.
struct ShownPreset
{
    juce::String name;                        // empty: the placeholder
    std::optional<std::vector<float>> values; // normalised, in the processor's parameter order
};

// The parameter tree of the preset in `file`, its values made legal, for the parameters to be
// replaced with. None for an unreadable file, one that is not a regular file (a link, a pipe, a
// device: never opened in a way that could block), one over maxPresetBytes, or one whose root is
// not the parameter tree's type (ignoring case).
std::optional<juce::ValueTree> readPreset (const juce::File& file);

// `preset` as applied over the parameters `current`: what a preset never holds
// (params::Saving::whenSetNotInPresets) keeps its value from `current`, whatever a file says.
// A parameter missing from the tree given to the host's parameters would take its default.
juce::ValueTree overCurrent (juce::ValueTree preset, const juce::ValueTree& current);
} // namespace qvn::presets
