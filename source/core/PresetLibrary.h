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

// The file of the preset called `name` in `folder`.
juce::File presetFile (const juce::File& folder, const juce::String& name);

// Writes `tree` with the "value" of every "PARAM" child named in `values` replaced, in the
// framework's default XML text format; an existing file is replaced only once the new one is whole.
files::WriteOutcome writePreset (const juce::File& file, juce::ValueTree tree, const Values& values,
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
// replaced with. None for an unreadable file or one whose root is not the parameter tree's type
// (ignoring case).
std::optional<juce::ValueTree> readPreset (const juce::File& file);
} // namespace qvn::presets
