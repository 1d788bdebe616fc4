// The preset library on disk: the one-time factory install, the move from the old folder, the
// file format and the loader. Every test runs in a home folder of its own.
#include "core/Parameters.h"
#include "core/PresetLibrary.h"
#include "plugin/PluginProcessor.h"
#include "support/PluginHarness.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using qvn::test::TemporaryHome;

// Lists only what lies directly in the folder, without descending. Hidden files are included,
// which is how the marker file gets into the comparison. Sorting makes the result independent of
// the order the disk returns.
juce::StringArray fileNamesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
        names.add (file.getFileName());
    names.sort (false);
    return names;
}

// Kept in the order fileNamesIn sorts: case-sensitive, with the leading dot before any letter. A
// new factory preset has to be inserted at its sorted place.
const juce::StringArray factoryFiles { ".factory_installed",     "Ambient Pad.xml", "Big Hall Sweep.xml",
                                       "Rhythmic (Quarter).xml", "Tight Plate.xml", "Vocal Swell.xml" };

// Three constructions in one home: the first installs, the second finds the marker and writes
// nothing, the third finds no marker and installs again.
TEST (Presets, FirstConstructionInstallsTheFactoryPresetsOnce)
{
    // The home has to exist before the processor, whose constructor already writes to the preset
    // folder.
    TemporaryHome home;
    {
        qvn::PluginProcessor processor;
        EXPECT_EQ (qvn::presets::Locations::forCurrentUser().presetFolder, home.presets());
    }
    auto names = fileNamesIn (home.presets());
    EXPECT_EQ (names, factoryFiles);
    // The marker is empty; its presence alone records that the install was done.
    EXPECT_EQ (home.presets().getChildFile (".factory_installed").getSize(), 0);

    // An edited factory preset survives the next construction.
    const auto edited = home.presets().getChildFile ("Tight Plate.xml");
    edited.replaceWithText ("edited");
    {
        qvn::PluginProcessor processor;
    }
    EXPECT_EQ (fileNamesIn (home.presets()), factoryFiles);
    EXPECT_EQ (edited.loadFileAsString(), "edited");

    // Deleting the marker restores the factory files and leaves other presets alone.
    home.presets().getChildFile (".factory_installed").deleteFile();
    // This name belongs to no factory preset, so the reinstall has no reason to touch it.
    home.presets().getChildFile ("Mine.xml").replaceWithText ("mine");
    {
        qvn::PluginProcessor processor;
    }
    // The file held the word "edited" until now, so an XML declaration at its start proves it was
    // overwritten.
    EXPECT_TRUE (edited.loadFileAsString().startsWith ("<?xml"));
    EXPECT_EQ (home.presets().getChildFile ("Mine.xml").loadFileAsString(), "mine");
    EXPECT_TRUE (home.presets().getChildFile (".factory_installed").existsAsFile());
}

TEST (Presets, LegacyPresetsMoveOnceWithoutReplacingNewerOnes)
{
    // Each file's text begins with "legacy" or "current" according to the folder it was put in, so
    // its content shows afterwards which copy survived.
    struct Case
    {
        const char* description;
        juce::StringArray inLegacy;
        juce::StringArray inPresets; // present before the first construction
        // True simulates a home where the install has already run; then neither the move nor the
        // install may happen.
        bool markerExists;
        juce::StringArray movedFromLegacy; // now in the preset folder with the legacy content
        juce::StringArray leftInLegacy;
        juce::StringArray factoryReplacesMoved; // moved, then overwritten by the factory version
    };
    // In the first row Tight Plate.xml is absent from the preset folder, so it moves there, and
    // the factory install that follows replaces it: gone from the old folder, yet without the
    // legacy text. In the second, Mine.xml exists in both places, so the newer copy keeps its
    // content and the old one stays where it was.
    const std::vector<Case> cases {
        { "own name and a factory name",
          { "Mine.xml", "Tight Plate.xml" },
          {},
          false,
          { "Mine.xml" },
          {},
          { "Tight Plate.xml" } },
        { "a name already in the preset folder stays behind",
          { "Mine.xml", "Old.xml" },
          { "Mine.xml" },
          false,
          { "Old.xml" },
          { "Mine.xml" },
          {} },
        { "nothing moves once installed", { "Mine.xml" }, {}, true, {}, { "Mine.xml" }, {} },
        { "only xml files directly in the folder",
          { "Notes.txt", "Mine.xml" },
          {},
          false,
          { "Mine.xml" },
          { "Notes.txt" },
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        TemporaryHome home;
        home.legacy().createDirectory();
        // Present in every case, to show that subfolders of the old location are not searched.
        // Creating the file also creates its parent folder.
        home.legacy().getChildFile ("Sub").getChildFile ("Deep.xml").create();
        for (const auto& name : c.inLegacy)
            home.legacy().getChildFile (name).replaceWithText ("legacy " + name);
        home.presets().createDirectory();
        for (const auto& name : c.inPresets)
            home.presets().getChildFile (name).replaceWithText ("current " + name);
        if (c.markerExists)
            home.presets().getChildFile (".factory_installed").create();

        // The constructor does the move and the install, so both folders and the marker have to be
        // in place before this line.
        qvn::PluginProcessor processor;

        for (const auto& name : c.movedFromLegacy)
            EXPECT_EQ (home.presets().getChildFile (name).loadFileAsString(), "legacy " + name);
        for (const auto& name : c.inPresets)
            EXPECT_EQ (home.presets().getChildFile (name).loadFileAsString(), "current " + name);
        for (const auto& name : c.factoryReplacesMoved)
            EXPECT_TRUE (home.presets().getChildFile (name).loadFileAsString().startsWith ("<?xml")) << name;

        // Copied because the case is const, then sorted the same way as fileNamesIn so the lists
        // can be compared.
        auto expectedLegacy = c.leftInLegacy;
        expectedLegacy.sort (false);
        EXPECT_EQ (fileNamesIn (home.legacy()), expectedLegacy);
        EXPECT_TRUE (home.legacy().getChildFile ("Sub").getChildFile ("Deep.xml").existsAsFile());
    }
}

// Every factory file holds all twenty parameters, at the values of the published preset table
// (written out here independently of the code's table).
TEST (Presets, FactoryFilesHoldTheirValuesInTheDefaultTextFormat)
{
    // Keyed by file name without the extension. Choices are given as indices and toggles as 0 or
    // 1. A parameter not listed for a preset is expected at its table default, so changing a
    // default in the code's table also changes what this test expects of the files.
    const std::map<juce::String, std::map<juce::String, float>> expected {
        { "Vocal Swell",
          { { "sensitivity", 55 },
            { "swellMs", 800 },
            { "reverbType", 0 },
            { "decaySec", 1.2f },
            { "lowCutOn", 1 },
            { "lowCutHz", 120 },
            { "highCutOn", 1 },
            { "highCutHz", 12000 },
            { "gapMs", 20 },
            { "fadeShape", 2 } } },
        { "Big Hall Sweep",
          { { "swellMs", 2500 },
            { "reverbType", 2 },
            { "preDelayMs", 20 },
            { "decaySec", 3.5f },
            { "lowCutOn", 1 },
            { "lowCutHz", 80 },
            { "fadeShape", 1 } } },
        { "Tight Plate",
          { { "sensitivity", 60 },
            { "swellMs", 400 },
            { "decaySec", 0.8f },
            { "highCutOn", 1 },
            { "highCutHz", 9000 },
            { "gapMs", -30 },
            { "fadeShape", 0 } } },
        { "Ambient Pad",
          { { "swellMs", 4000 },
            { "reverbType", 4 },
            { "preDelayMs", 40 },
            { "decaySec", 4.5f },
            { "lowCutOn", 1 },
            { "lowCutHz", 100 },
            { "highCutOn", 1 },
            { "highCutHz", 8000 },
            { "gapMs", 50 },
            { "fadeShape", 2 } } },
        { "Rhythmic (Quarter)",
          { { "sensitivity", 55 },
            { "swellSync", 1 },
            { "swellNote", 2 },
            { "reverbType", 1 },
            { "decaySec", 1.0f },
            { "fadeShape", 1 } } },
    };

    TemporaryHome home;
    qvn::PluginProcessor processor;

    for (const auto& [name, values] : expected)
    {
        SCOPED_TRACE (name);
        const auto file = home.presets().getChildFile (name + ".xml");
        const auto text = file.loadFileAsString();
        // The line breaks are checked on the raw text because parsing would lose them. Presets are
        // written over several lines with CRLF endings, unlike the state blob, which is a single
        // line.
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
        EXPECT_TRUE (text.contains ("\r\n<PARAMETERS"));

        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "PARAMETERS");
        // The twenty the presets were made with; the parameters added since at their defaults (or
        // never in a preset) are not there.
        ASSERT_EQ (xml->getNumChildElements(), 20);

        // Walking the table and not the file catches an absent parameter; the count above catches
        // an extra or repeated one.
        for (const auto& definition : qvn::params::table)
        {
            const auto* param = xml->getChildByAttribute ("id", definition.id);
            // Parameters that are not saved in every case have to be absent here, since a factory
            // preset leaves them at their defaults.
            if (definition.saving != qvn::params::Saving::always)
            {
                EXPECT_EQ (param, nullptr) << definition.id;
                continue;
            }
            ASSERT_NE (param, nullptr) << definition.id;
            EXPECT_TRUE (param->hasTagName ("PARAM"));
            const auto set = values.find (definition.id);
            const float value = set != values.end() ? set->second : definition.defaultValue;
            // The single-precision value, widened to double (1.2 is written as 1.2000000476...).
            EXPECT_EQ ((float) param->getDoubleAttribute ("value"), value) << definition.id;
            // The float comparison alone would also accept a plain 1.2. The float nearest 1.2,
            // widened, differs from it by about 4.8e-8, far more than 1e-12, so this line fails if
            // the decimal were written in place of the widened float.
            EXPECT_NEAR (param->getDoubleAttribute ("value"), (double) value, 1e-12) << definition.id;
        }
    }
}

// Each row starts with sensitivity at 80 and offers a file that would set 12. A successful load
// therefore reads 12 and a refused one still reads 80, which shows that a failure leaves the
// parameter untouched.
TEST (Presets, LoaderAcceptsTheTreeTypeInAnyCaseAndNothingElse)
{
    TemporaryHome home;
    qvn::PluginProcessor processor;
    const auto file = home.documents().getChildFile ("test.xml");
    const auto setSensitivity = [&] (float value)
    {
        auto* parameter = processor.parameters().getParameter ("sensitivity");
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };

    struct Case
    {
        const char* description;
        std::string content; // empty: no file at all
        bool loads;
    };
    // In the last row the literal is split after \xb1 because a hex escape takes in all the hex
    // digits that follow it; joined, it would swallow the 12. That byte is a UTF-8 continuation
    // byte with no lead byte before it.
    const std::vector<Case> cases {
        { "the tree's own type", "<PARAMETERS><PARAM id=\"sensitivity\" value=\"12\"/></PARAMETERS>", true },
        { "another case", "<parameters><PARAM id=\"sensitivity\" value=\"12\"/></parameters>", true },
        { "another root", "<PRESET><PARAM id=\"sensitivity\" value=\"12\"/></PRESET>", false },
        { "not XML", "sensitivity = 12", false },
        { "cut short", "<PARAMETERS><PARAM id=\"sensitivity\" val", false },
        { "missing", {}, false },
        { "a saved state's capture inside",
          "<PARAMETERS><PARAM id=\"sensitivity\" value=\"12\"/><CAPTURE channels=\"1\"/></PARAMETERS>", true },
        { "with a byte-order mark", "\xef\xbb\xbf<PARAMETERS><PARAM id=\"sensitivity\" value=\"12\"/></PARAMETERS>",
          true },
        { "malformed UTF-8",
          "<PARAMETERS><PARAM id=\"sensitivity\" value=\"\xb1"
          "12\"/></PARAMETERS>",
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        setSensitivity (80.0f);
        // Removes the previous row's file, so the row with empty content really runs against a
        // path where nothing exists.
        file.deleteFile();
        if (! c.content.empty())
            file.replaceWithData (c.content.data(), c.content.size());

        EXPECT_EQ (qvn::test::loadPreset (file, processor), c.loads);
        EXPECT_FLOAT_EQ (processor.parameters().getRawParameterValue ("sensitivity")->load(), c.loads ? 12.0f : 80.0f);
        EXPECT_FALSE (processor.parameters().state.getChildWithName ("CAPTURE").isValid())
            << "kept out of the parameter tree";
    }

    // How the next Capture records is no part of a preset: a file that names it changes nothing
    // of it; Fit, a layout of the swells, is taken.
    auto* captureMode = processor.parameters().getParameter (qvn::params::ids::captureMode);
    // Set to 1, the opposite of the 0 in the file below, so a loader that took the file's value
    // would be noticed.
    captureMode->setValueNotifyingHost (captureMode->convertTo0to1 (1.0f));
    const std::string preset = "<PARAMETERS><PARAM id=\"captureMode\" value=\"0\"/><PARAM id=\"takeFit\" "
                               "value=\"1\"/></PARAMETERS>";
    file.replaceWithData (preset.data(), preset.size());
    ASSERT_TRUE (qvn::test::loadPreset (file, processor));
    EXPECT_EQ (processor.parameters().getRawParameterValue (qvn::params::ids::captureMode)->load(), 1.0f);
    EXPECT_EQ (processor.parameters().getRawParameterValue (qvn::params::ids::takeFit)->load(), 1.0f);
    // The empty map overrides nothing, and the file then reflects the processor's present values.
    // takeFit is 1 after the load above and so appears, whereas a processor at its defaults writes
    // only the twenty.
    processor.writeFactoryPreset (file, {});
    EXPECT_FALSE (file.loadFileAsString().contains ("captureMode")) << "nor written into one";
    EXPECT_TRUE (file.loadFileAsString().contains ("takeFit"));

    // A factory preset applied through the same loader sets what it holds.
    ASSERT_TRUE (qvn::test::loadPreset (home.presets().getChildFile ("Rhythmic (Quarter).xml"), processor));
    EXPECT_EQ (processor.parameters().getRawParameterValue ("swellSync")->load(), 1.0f);
    EXPECT_EQ (processor.parameters().getRawParameterValue ("swellNote")->load(), 2.0f);
    EXPECT_EQ (processor.parameters().getRawParameterValue ("reverbType")->load(), 1.0f);
}

TEST (Presets, WriteFactoryPresetSetsOnlyKnownIdentifiers)
{
    TemporaryHome home;
    qvn::PluginProcessor processor;
    const auto file = home.documents().getChildFile ("written.xml");
    file.replaceWithText ("an older, longer file that must not survive in any part");

    // -12.5 lies between the whole-number steps that gapMs snaps to when a host sets it, yet it
    // has to reach the file unchanged: values in this map are written as given. The unknown name
    // is dropped without stopping the write.
    processor.writeFactoryPreset (file, { { "gapMs", -12.5f }, { "noSuchParameter", 3.0f } });

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 20);
    // Exact equality is fair because -12.5 has the same value as a float and as a double.
    EXPECT_EQ (xml->getChildByAttribute ("id", "gapMs")->getDoubleAttribute ("value"), -12.5);
    EXPECT_EQ (xml->getChildByAttribute ("id", "noSuchParameter"), nullptr);

    // Writing a value equal to the default gives the same file as not writing it.
    const auto withDefault = home.documents().getChildFile ("a.xml");
    const auto without = home.documents().getChildFile ("b.xml");
    // Both entries repeat the parameters' defaults. The files are compared as whole texts, so
    // number formatting and element order have to match too, not just the values.
    processor.writeFactoryPreset (withDefault, { { "reverbType", 0.0f }, { "gapMs", 0.0f } });
    processor.writeFactoryPreset (without, {});
    EXPECT_EQ (withDefault.loadFileAsString(), without.loadFileAsString());
}
} // namespace
