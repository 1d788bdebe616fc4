#include "PresetLibrary.h"

#include "Parameters.h"
#include "PluginState.h"
#include "SafeXml.h"

namespace qvn::presets
{
namespace ids = qvn::params::ids;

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

juce::File presetFile (const juce::File& folder, const juce::String& name)
{
    return folder.getChildFile (name + ".xml");
}

files::WriteOutcome writePreset (const juce::File& file, juce::ValueTree tree, const Values& values,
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
    // Whole or not at all: two instances installing at once never leave half a file.
    return files::writeSafely (
        file,
        [&] (juce::OutputStream& out)
        {
            xml->writeTo (out);
            return true;
        },
        files::Sync::toDisk, calls);
}

namespace
{
    void moveLegacyPresets (const Locations& locations)
    {
        if (locations.installMarker.existsAsFile() || ! locations.legacyFolder.isDirectory())
            return;

        locations.presetFolder.createDirectory();
        for (const auto& legacy : locations.legacyFolder.findChildFiles (juce::File::findFiles, false, "*.xml"))
        {
            const auto target = locations.presetFolder.getChildFile (legacy.getFileName());
            if (! target.exists())
                legacy.moveFileTo (target);
        }
    }
} // namespace

void installFactoryPresets (const Locations& locations, const juce::ValueTree& defaultTree)
{
    moveLegacyPresets (locations);

    if (locations.installMarker.existsAsFile())
        return;

    locations.presetFolder.createDirectory();
    for (const auto& preset : factoryPresets())
        writePreset (presetFile (locations.presetFolder, preset.name), defaultTree.createCopy(), preset.values);

    // Created even after a failed write, so a failed install is not retried at every start.
    if (! locations.installMarker.exists())
        locations.installMarker.create();
}

std::optional<juce::ValueTree> readPreset (const juce::File& file)
{
    if (! file.existsAsFile())
        return std::nullopt;

    juce::MemoryBlock content;
    if (! file.loadFileAsData (content))
        return std::nullopt;

    const auto xml = qvn::parseUtf8Xml (content.getData(), content.getSize());
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (params::treeType))
        return std::nullopt;

    return qvn::state::parametersOf (*xml);
}
} // namespace qvn::presets
