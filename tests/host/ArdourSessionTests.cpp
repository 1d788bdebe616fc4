// Quorvane in a real DAW: Debian's Ardour 7, driven headless by its Lua session interpreter
// (ardour7-lua) on its "None (Dummy)" backend. The scripts live in tests/host/ardour.
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace
{
struct ArdourRun
{
    juce::String output;
    bool finished = false; // the script printed "finished"
};

// Runs one script with Ardour's configuration in a fresh home folder, so no user setting counts.
ArdourRun runArdourScript (const juce::String& script, const juce::File& home,
                           const std::vector<std::pair<juce::String, juce::String>>& variables)
{
    juce::StringArray command { "env", "HOME=" + home.getFullPathName(), "LV2_PATH=" QVN_LV2_FOLDER };
    for (const auto& [name, value] : variables)
        command.add (name + "=" + value);
    command.add ("ardour7-lua");
    command.add (juce::File (QVN_ARDOUR_SCRIPTS).getChildFile (script).getFullPathName());

    juce::ChildProcess process;
    if (! process.start (command))
        return { "ardour7-lua did not start", false };

    ArdourRun run;
    run.output = process.readAllProcessOutput();
    run.finished = run.output.contains ("finished");
    return run;
}

// "control <id> <value>" lines: what Ardour's own controls show.
std::map<juce::String, double> controlsShown (const juce::String& output)
{
    std::map<juce::String, double> shown;
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith ("control "))
        {
            const auto words = juce::StringArray::fromTokens (line, " ", "");
            shown[words[1]] = words[2].getDoubleValue();
        }
    return shown;
}

// The plug-in's own state, as the last save of the session stored it through the LV2 state
// interface: JUCE's "StateString", the plug-in's blob in JUCE's Base64 variant.
std::unique_ptr<juce::XmlElement> savedLv2PluginState (const juce::File& sessionFolder)
{
    juce::File newest;
    for (const auto& file : sessionFolder.getChildFile ("plugins").findChildFiles (juce::File::findFiles, true, "state.ttl"))
        if (newest == juce::File() || file.getLastModificationTime() >= newest.getLastModificationTime())
            newest = file;

    const auto text = newest.loadFileAsString();
    const auto encoded = text.fromFirstOccurrenceOf (":StateString> \"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    juce::MemoryBlock blob;
    if (encoded.isEmpty() || ! blob.fromBase64Encoding (encoded))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

double parameterIn (const juce::XmlElement& state, const juce::String& id)
{
    for (const auto* parameter : state.getChildWithTagNameIterator ("PARAM"))
        if (parameter->getStringAttribute ("id") == id)
            return parameter->getDoubleAttribute ("value", -1.0);
    return -1.0;
}

class ArdourSession : public ::testing::Test
{
protected:
    juce::TemporaryFile workspace;
    juce::File folder() const { return workspace.getFile(); }
    juce::File home() const { return folder().getChildFile ("home"); }

    void SetUp() override { ASSERT_TRUE (home().createDirectory()); }
    void TearDown() override { folder().deleteRecursively(); }
};

// Parameters set through Ardour's controls reach the plug-in, are in the state Ardour saves, come
// back with the session and are saved again. What Ardour 7.3 itself shows after the reopen is the
// host's limit: it keeps no value for an LV2 patch property (JUCE's parameters are such properties,
// not control ports), and nothing routes the plug-in's own patch:Set announcements to its controls,
// so every one reads 0. Nothing the plug-in sends can change that in this version.
TEST_F (ArdourSession, Lv2ParametersSetInArdourComeBackWithTheSession)
{
    const auto sessionFolder = folder().getChildFile ("reopened");
    const auto run = runArdourScript ("reopen_with_parameters.lua", home(),
                                      { { "QVN_SESSION_FOLDER", sessionFolder.getFullPathName() },
                                        { "QVN_SESSION_NAME", "reopened" },
                                        { "QVN_PLUGIN_TYPE", "LV2" },
                                        { "QVN_PLUGIN_ID", QVN_LV2_URI },
                                        { "QVN_SET", "reverbType=2,decaySec=4.5,lowCutOn=1" } });
    ASSERT_TRUE (run.finished) << run.output;

    const auto state = savedLv2PluginState (sessionFolder);
    ASSERT_NE (state, nullptr) << "no plug-in state in the session";
    EXPECT_EQ (parameterIn (*state, "reverbType"), 2.0) << "\"Hall\"";
    EXPECT_EQ (parameterIn (*state, "decaySec"), 4.5);
    EXPECT_EQ (parameterIn (*state, "lowCutOn"), 1.0);

    const auto shown = controlsShown (run.output);
    ASSERT_EQ (shown.count ("reverbType"), 1u) << run.output;
    for (const auto* id : { "reverbType", "decaySec", "lowCutOn" })
        EXPECT_EQ (shown.at (id), 0.0) << id << ": Ardour now shows a value after a reopen; check that it is the plug-in's";
}
} // namespace
