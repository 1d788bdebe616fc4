// Quorvane in a real DAW: Debian's Ardour 7, driven headless by its Lua session interpreter
// (ardour7-lua) on its "None (Dummy)" backend. The scripts live in tests/host/ardour.
#include "support/HostedPlugin.h"
#include "support/SpokenWords.h"
#include "support/Subprocess.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <utility>
#include <vector>

namespace
{
struct ArdourRun
{
    juce::String output;
    bool finished = false; // the script's work printed its result, and no check failed
};

// The markers the scripts print (tests/host/ardour/common.lua): their work has begun, an export
// has begun, and their result is in place (what follows is Ardour's own teardown).
constexpr const char* startedMarker = "started";
constexpr const char* exportingMarker = "exporting";
constexpr const char* finishedMarker = "finished";

bool printed (const juce::String& output, const char* marker)
{
    return juce::StringArray::fromLines (output).contains (marker);
}

// The stack of the thread that died, as the crash report loaded into Ardour wrote it (empty when
// none was written).
juce::String crashStack (const juce::String& output)
{
    return output.fromFirstOccurrenceOf ("crash report: signal", false, false)
        .upToFirstOccurrenceOf ("crash report end", false, false);
}

// A frame of the plug-in's own binary (the VST3's Quorvane.so, the LV2's libQuorvane.so).
bool inThePlugIn (const juce::String& stack)
{
    return stack.contains ("Quorvane.so(");
}

// Runs one script with Ardour's configuration in a fresh home folder, so no user setting counts.
//
// Ardour 7.3 (Debian's 1:7.3.0+ds0-1) damages its own heap now and then while it exports (a race:
// it never happens under valgrind, which runs one thread at a time), with or without a plug-in in
// the session: 5 of 20 runs of a script that records a track and exports it, with no plug-in,
// two at a time on two cores. It is found where the heap is next used: in free() as the export
// tears its graph down or closes its file, in the save after it, in closing the session. Such a
// run is run again, at most twice, and the log says so and why: one that a signal ended before the
// script began, after its work printed its result, or after an export began with no frame of the
// plug-in on the stack that died (written by tests/support/CrashReport.c). A run whose checks failed
// (the script stopped with an error), or that died in the plug-in or before any export while
// working, is never run again. When every run died in the teardown, the last one's result stands:
// its work was done. A session the script creates is removed before each run.
ArdourRun runArdourScript (const juce::String& script, const juce::File& home,
                           const std::vector<std::pair<juce::String, juce::String>>& variables,
                           const juce::File& sessionCreatedByTheScript = {})
{
    constexpr int runs = 3;
    constexpr auto longestRun = std::chrono::seconds (100);

    juce::StringArray command { "env", "HOME=" + home.getFullPathName(), "LV2_PATH=" QVN_LV2_FOLDER,
                                "QVN_ARDOUR_SCRIPTS=" QVN_ARDOUR_SCRIPTS, "LD_PRELOAD=" QVN_CRASH_REPORT };
    for (const auto& [name, value] : variables)
        command.add (name + "=" + value);
    command.add ("ardour7-lua");
    command.add (juce::File (QVN_ARDOUR_SCRIPTS).getChildFile (script).getFullPathName());

    ArdourRun run;
    for (int attempt = 1; attempt <= runs; ++attempt)
    {
        if (sessionCreatedByTheScript != juce::File())
            sessionCreatedByTheScript.deleteRecursively();

        const auto ended = qvn::test::runCommand (command, qvn::test::SharedStreams::pipe, longestRun);
        run.output = ended.output;
        const bool done = printed (ended.output, finishedMarker);
        if (! ended.killedBySignal())
        {
            run.finished = ended.exited() && ended.exitCode == 0 && done;
            if (! run.finished)
                run.output << "\nardour7-lua ended with " << ended.describe();
            return run;
        }

        const auto stack = crashStack (ended.output);
        const char* when = nullptr; // why it counts as Ardour's own, or nullptr
        if (! printed (ended.output, startedMarker))
            when = "before the script began";
        else if (done)
            when = "in its teardown, after the work printed its result";
        else if (printed (ended.output, exportingMarker) && stack.isNotEmpty() && ! inThePlugIn (stack))
            when = "after an export began, outside the plug-in";
        std::cout << "ardour7-lua running " << script << " (run " << attempt << " of at most " << runs << ") died by "
                  << ended.describe() << " " << (when != nullptr ? when : "while working") << "; where:" << stack
                  << std::endl;
        if (when == nullptr)
        {
            run.output << "\nardour7-lua died while working: " << ended.describe();
            return run;
        }
        run.finished = done;
    }
    if (! run.finished)
        run.output << "\nardour7-lua died in Ardour's own code in all " << runs << " runs";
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

// Where the last save of the session stored the plug-in's LV2 state.
juce::File newestLv2StateFile (const juce::File& sessionFolder)
{
    juce::File newest;
    for (const auto& file :
         sessionFolder.getChildFile ("plugins").findChildFiles (juce::File::findFiles, true, "state.ttl"))
        if (newest == juce::File() || file.getLastModificationTime() >= newest.getLastModificationTime())
            newest = file;
    return newest;
}

// JUCE's "StateString" in that file: the plug-in's blob in JUCE's Base64 variant.
juce::String encodedPluginState (const juce::String& stateFileText)
{
    return stateFileText.fromFirstOccurrenceOf (":StateString> \"", false, false)
        .upToFirstOccurrenceOf ("\"", false, false);
}

std::unique_ptr<juce::XmlElement> savedLv2PluginState (const juce::File& sessionFolder)
{
    juce::MemoryBlock blob;
    const auto encoded = encodedPluginState (newestLv2StateFile (sessionFolder).loadFileAsString());
    if (encoded.isEmpty() || ! blob.fromBase64Encoding (encoded))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

// Gives the plug-in in the saved session another state, as if it had been saved with it.
bool replaceLv2PluginState (const juce::File& sessionFolder, const juce::XmlElement& state)
{
    const auto file = newestLv2StateFile (sessionFolder);
    const auto text = file.loadFileAsString();
    const auto encoded = encodedPluginState (text);
    if (encoded.isEmpty())
        return false;

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (state, blob);
    return file.replaceWithText (text.replace (encoded, blob.toBase64Encoding()));
}

// The plug-in's own state in the session file Ardour saves for a VST3: JUCE's blob, which starts
// with the magic number of copyXmlToBinary, inside the base64 "chunk" of Ardour's own stream.
std::unique_ptr<juce::XmlElement> savedVst3PluginState (const juce::File& sessionFile)
{
    const auto session = juce::parseXML (sessionFile);
    if (session == nullptr)
        return nullptr;

    std::function<const juce::XmlElement*(const juce::XmlElement&)> findChunk =
        [&] (const juce::XmlElement& e) -> const juce::XmlElement*
    {
        if (e.hasTagName ("chunk"))
            return &e;
        for (const auto* child : e.getChildIterator())
            if (const auto* found = findChunk (*child))
                return found;
        return nullptr;
    };
    const auto* chunk = findChunk (*session);
    if (chunk == nullptr)
        return nullptr;

    juce::MemoryOutputStream decoded;
    if (! juce::Base64::convertFromBase64 (decoded, chunk->getAllSubText().trim()))
        return nullptr;
    const auto bytes = decoded.getMemoryBlock();
    const char magic[] = { 'V', 'C', '2', '!' };
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto* end = data + bytes.getSize();
    const auto* blob = std::search (data, end, magic, magic + 4);
    return blob == end ? nullptr : juce::AudioProcessor::getXmlFromBinary (blob, (int) (end - blob));
}

juce::AudioBuffer<float> readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

juce::File onlyWavIn (const juce::File& folder, const juce::String& pattern = "*.wav")
{
    const auto files = folder.findChildFiles (juce::File::findFiles, true, pattern);
    return files.size() == 1 ? files[0] : juce::File();
}

double parameterIn (const juce::XmlElement& state, const juce::String& id)
{
    for (const auto* parameter : state.getChildWithTagNameIterator ("PARAM"))
        if (parameter->getStringAttribute ("id") == id)
            return parameter->getDoubleAttribute ("value", -1.0);
    return -1.0;
}

// Where channel 0 of `audio` (exported from timeline sample `fileStart`) is audible within
// [from, to) seconds of the timeline, in seconds; empty when it is silent there.
juce::Range<double> audibleIn (const juce::AudioBuffer<float>& audio, std::int64_t fileStart, double rate, double from,
                               double to)
{
    const auto first =
        (int) std::clamp<std::int64_t> (std::llround (from * rate) - fileStart, 0, audio.getNumSamples());
    const auto end = (int) std::clamp<std::int64_t> (std::llround (to * rate) - fileStart, 0, audio.getNumSamples());
    int heardFrom = -1, heardTo = -1;
    for (int i = first; i < end; ++i)
        if (std::abs (audio.getSample (0, i)) > 1.0e-6f)
        {
            heardFrom = heardFrom < 0 ? i : heardFrom;
            heardTo = i + 1;
        }
    if (heardFrom < 0)
        return {};
    return { (double) (fileStart + heardFrom) / rate, (double) (fileStart + heardTo) / rate };
}

class ArdourSession : public ::testing::Test
{
protected:
    juce::TemporaryFile workspace;
    juce::File folder() const { return workspace.getFile(); }
    juce::File home() const { return folder().getChildFile ("home"); }
    juce::File exports() const { return folder().getChildFile ("exports"); }

    void SetUp() override
    {
        ASSERT_TRUE (home().createDirectory());
        ASSERT_TRUE (exports().createDirectory());

        // The export preset the scripts use: 32-bit float WAV at 48 kHz, so an export can be
        // compared sample for sample. Its rate is named: Ardour 7.3's export limiter is set up for
        // a rate of 1 by its own formats that say "the session's rate", and then crashes most
        // exports when it is freed, with or without a plug-in in the session.
        const auto presets = home().getChildFile (".config/ardour7/export");
        ASSERT_TRUE (presets.createDirectory());
        ASSERT_TRUE (
            presets.getChildFile ("quorvane-float.format")
                .replaceWithText (
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<ExportFormatSpecification name=\"Quorvane tests\" id=\"7c1e5d2a-3b8f-4e61-a0d4-95c2f1e8b7a3\""
                    " with-cue=\"false\" with-toc=\"false\" with-mp4chaps=\"false\" command=\"\" analyse=\"false\""
                    " soundcloud-upload=\"false\">\n"
                    "  <Encoding id=\"F_WAV\" type=\"T_Sndfile\" extension=\"wav\" name=\"WAV\" "
                    "has-sample-format=\"true\""
                    " channel-limit=\"256\"/>\n"
                    "  <SampleRate rate=\"SR_48\"/>\n"
                    "  <SRCQuality quality=\"SRC_SincBest\"/>\n"
                    "  <EncodingOptions>\n"
                    "    <Option name=\"sample-format\" value=\"SF_Float\"/>\n"
                    "    <Option name=\"dithering\" value=\"D_None\"/>\n"
                    "    <Option name=\"tag-metadata\" value=\"false\"/>\n"
                    "    <Option name=\"tag-support\" value=\"false\"/>\n"
                    "    <Option name=\"broadcast-info\" value=\"false\"/>\n"
                    "  </EncodingOptions>\n"
                    "  <Processing>\n"
                    "    <Normalize enabled=\"false\" loudness=\"no\" dbfs=\"0\" lufs=\"-23\" dbtp=\"-1\"/>\n"
                    "    <Silence>\n"
                    "      <Start><Trim enabled=\"false\"/><Add enabled=\"false\"><Duration format=\"Timecode\" "
                    "hours=\"0\""
                    " minutes=\"0\" seconds=\"0\" frames=\"0\"/></Add></Start>\n"
                    "      <End><Trim enabled=\"false\"/><Add enabled=\"false\"><Duration format=\"Timecode\" "
                    "hours=\"0\""
                    " minutes=\"0\" seconds=\"0\" frames=\"0\"/></Add></End>\n"
                    "    </Silence>\n"
                    "  </Processing>\n"
                    "</ExportFormatSpecification>\n"));
        ASSERT_TRUE (
            presets.getChildFile ("quorvane-float.preset")
                .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<ExportPreset id=\"5a0f7c22-6a1e-4a52-9a4b-2f7c0d6e1b01\" name=\"Quorvane tests\">\n"
                                  "  <ExportFormat id=\"7c1e5d2a-3b8f-4e61-a0d4-95c2f1e8b7a3\"/>\n"
                                  "  <ExportFilename><Folder relative=\"1\" path=\"export\"/></ExportFilename>\n"
                                  "</ExportPreset>\n"));
    }

    void TearDown() override { folder().deleteRecursively(); }

    // Reopens the session that swell_session.lua created with `variables` (its phase last) and
    // exports timeline samples [from, to) into `audio`; run again, at most twice, while nothing in
    // it is audible: the plug-in renders on its own thread, and the export may begin before that.
    void exportUntilAudible (std::vector<std::pair<juce::String, juce::String>> variables, std::int64_t from,
                             std::int64_t to, juce::AudioBuffer<float>& audio)
    {
        variables.back() = { "QVN_PHASE", "export" };
        variables.push_back ({ "QVN_EXPORT_FROM", juce::String (from) });
        variables.push_back ({ "QVN_EXPORT_TO", juce::String (to) });
        const auto audible = [&]
        { return audio.getNumSamples() > 0 && audio.getMagnitude (0, 0, audio.getNumSamples()) > 1.0e-6f; };
        for (int attempt = 0; attempt < 3 && ! audible(); ++attempt)
        {
            exports().deleteRecursively();
            ASSERT_TRUE (exports().createDirectory());
            const auto exported = runArdourScript ("swell_session.lua", home(), variables);
            ASSERT_TRUE (exported.finished) << exported.output;
            audio = readAudio (onlyWavIn (exports()));
            ASSERT_EQ (audio.getNumChannels(), 2);
        }
    }

    // Ardour finds a VST3 only after its scanner has described the bundle in its cache.
    void scanVst3()
    {
        const auto link = home().getChildFile (".vst3/Quorvane.vst3");
        ASSERT_TRUE (link.getParentDirectory().createDirectory());
        ASSERT_TRUE (juce::File (QVN_VST3_BUNDLE).createSymbolicLink (link, true));

        juce::ChildProcess scanner;
        ASSERT_TRUE (scanner.start (
            juce::StringArray { "env", "HOME=" + home().getFullPathName(), "LD_LIBRARY_PATH=/usr/lib/ardour7",
                                "/usr/lib/ardour7/ardour-vst3-scanner", link.getFullPathName() }));
        const auto output = scanner.readAllProcessOutput();
        ASSERT_TRUE (output.contains ("Found Plugin: Quorvane")) << output;
    }

    // Records the dummy backend's sine on a track, exports it through the plug-in and compares.
    void expectRecordedTakeExportsUnchanged (bool vst3)
    {
        if (vst3)
            scanVst3();

        const juce::String name = vst3 ? "vst3" : "lv2";
        const auto run = runArdourScript ("record_and_export.lua", home(), sessionVariables (name, vst3),
                                          folder().getChildFile (name));
        ASSERT_TRUE (run.finished) << run.output;

        const auto takes =
            folder().getChildFile (name).getChildFile ("interchange").getChildFile (name).getChildFile ("audiofiles");
        const auto left = readAudio (onlyWavIn (takes, "*%L.wav"));
        const auto right = readAudio (onlyWavIn (takes, "*%R.wav"));
        const auto exported = readAudio (onlyWavIn (exports()));
        ASSERT_EQ (exported.getNumChannels(), 2);
        ASSERT_EQ (exported.getNumSamples(), 72000);
        ASSERT_GE (left.getNumSamples(), 72000);
        ASSERT_GE (right.getNumSamples(), 72000);
        EXPECT_GT (left.getMagnitude (0, 0, 72000), 0.1f) << "the take holds the backend's sine";

        // From sample 1000 on: the take's region begins with Ardour's default 64-sample fade-in.
        float largestDifference = 0.0f;
        for (int i = 1000; i < 72000; ++i)
        {
            largestDifference =
                std::max (largestDifference, std::abs (exported.getSample (0, i) - left.getSample (0, i)));
            largestDifference =
                std::max (largestDifference, std::abs (exported.getSample (1, i) - right.getSample (0, i)));
        }
        EXPECT_LE (largestDifference, 1.0e-6f);
    }

    std::vector<std::pair<juce::String, juce::String>> sessionVariables (const juce::String& name, bool vst3) const
    {
        return { { "QVN_SESSION_FOLDER", folder().getChildFile (name).getFullPathName() },
                 { "QVN_SESSION_NAME", name },
                 { "QVN_PLUGIN_TYPE", vst3 ? "VST3" : "LV2" },
                 { "QVN_PLUGIN_ID", vst3 ? "Quorvane" : QVN_LV2_URI },
                 { "QVN_EXPORT_FOLDER", exports().getFullPathName() } };
    }
};

// Parameters set through Ardour's controls reach the plug-in, are in the state Ardour saves, come
// back with the session and are saved again. What Ardour 7.3 itself shows after the reopen is the
// host's limit: it keeps no value for an LV2 patch property (JUCE's parameters are such properties,
// not control ports), and nothing routes the plug-in's own patch:Set announcements to its controls,
// so every one reads 0. Nothing the plug-in sends can change that in this version.
TEST_F (ArdourSession, Lv2ParametersSetInArdourComeBackWithTheSession)
{
    auto variables = sessionVariables ("reopened", false);
    variables.push_back ({ "QVN_SET", "reverbType=2,decaySec=4.5,lowCutOn=1" });
    const auto run =
        runArdourScript ("reopen_with_parameters.lua", home(), variables, folder().getChildFile ("reopened"));
    ASSERT_TRUE (run.finished) << run.output;
    const auto sessionFolder = folder().getChildFile ("reopened");

    const auto state = savedLv2PluginState (sessionFolder);
    ASSERT_NE (state, nullptr) << "no plug-in state in the session";
    EXPECT_EQ (parameterIn (*state, "reverbType"), 2.0) << "\"Hall\"";
    EXPECT_EQ (parameterIn (*state, "decaySec"), 4.5);
    EXPECT_EQ (parameterIn (*state, "lowCutOn"), 1.0);

    const auto shown = controlsShown (run.output);
    ASSERT_EQ (shown.count ("reverbType"), 1u) << run.output;
    for (const auto* id : { "reverbType", "decaySec", "lowCutOn" })
        EXPECT_EQ (shown.at (id), 0.0) << id
                                       << ": Ardour now shows a value after a reopen; check that it is the plug-in's";
}
// Through the VST3 Ardour 7 keeps the values: set through its controls (in its 0 … 1 terms), they
// are in the plug-in's state after the reopen, and Ardour's controls show them again.
TEST_F (ArdourSession, Vst3ParametersSetInArdourComeBackWithTheSession)
{
    scanVst3();
    auto variables = sessionVariables ("reopened", true);
    variables.push_back ({ "QVN_SET", "ReverbType=0.4,Decay=1,LowCut=1" });
    const auto run =
        runArdourScript ("reopen_with_parameters.lua", home(), variables, folder().getChildFile ("reopened"));
    ASSERT_TRUE (run.finished) << run.output;

    const auto state = savedVst3PluginState (folder().getChildFile ("reopened").getChildFile ("reopened.ardour"));
    ASSERT_NE (state, nullptr) << "no plug-in state in the session";
    EXPECT_EQ (parameterIn (*state, "reverbType"), 2.0) << "\"Hall\"";
    EXPECT_EQ (parameterIn (*state, "decaySec"), 10.0) << "the longest decay";
    EXPECT_EQ (parameterIn (*state, "lowCutOn"), 1.0);

    const auto shown = controlsShown (run.output);
    for (const auto& [id, value] : { std::pair { "ReverbType", 0.4 }, { "Decay", 1.0 }, { "LowCut", 1.0 } })
    {
        ASSERT_EQ (shown.count (id), 1u) << id << "\n" << run.output;
        EXPECT_NEAR (shown.at (id), value, 1.0e-6) << id;
    }
}

// With nothing captured the plug-in passes audio through: Ardour's export of a recorded take
// through it equals the take.
TEST_F (ArdourSession, RecordedTakeExportsUnchangedThroughTheLv2)
{
    expectRecordedTakeExportsUnchanged (false);
}

// The same through the VST3, which Ardour finds after its own scanner has described it.
TEST_F (ArdourSession, RecordedTakeExportsUnchangedThroughTheVst3)
{
    expectRecordedTakeExportsUnchanged (true);
}

// A session whose plug-in holds a capture (its saved state given one) plays the swell in
// Ardour's export where the word was captured: ending just before the word.
TEST_F (ArdourSession, Lv2PlaysTheSwellOfARestoredCaptureInAnExport)
{
    auto variables = sessionVariables ("swell", false);
    variables.push_back ({ "QVN_PHASE", "create" });
    const auto created = runArdourScript ("swell_session.lua", home(), variables, folder().getChildFile ("swell"));
    ASSERT_TRUE (created.finished) << created.output;

    const double rate = 48000.0;
    const auto word = qvn::test::spokenWord ("capture", rate);
    ASSERT_GT (word.getNumSamples(), 0);
    juce::AudioBuffer<float> captured (2, (int) (0.3 * rate) + word.getNumSamples() + 24000);
    captured.clear();
    for (int ch = 0; ch < 2; ++ch)
        captured.copyFrom (ch, (int) (0.3 * rate), word, 0, 0, word.getNumSamples());
    const double captureStart = 5.0; // seconds into the session
    const double wordAt = captureStart + 0.3 + qvn::test::trueOnset (word) / rate;

    const auto sessionFolder = folder().getChildFile ("swell");
    auto state = savedLv2PluginState (sessionFolder);
    ASSERT_NE (state, nullptr);
    qvn::test::appendCapture (*state, captured, rate, (std::int64_t) (captureStart * rate));
    ASSERT_TRUE (replaceLv2PluginState (sessionFolder, *state));

    // Exported from 2 s before the word to just after it; tried again if the swell was not
    // rendered before the export began.
    const auto from = (std::int64_t) ((wordAt - 2.0) * rate);
    juce::AudioBuffer<float> audio;
    exportUntilAudible (variables, from, (std::int64_t) ((wordAt + 0.5) * rate), audio);
    if (HasFatalFailure())
        return;
    const auto heard = audibleIn (audio, from, rate, 0.0, 1.0e6);

    ASSERT_FALSE (heard.isEmpty()) << "no swell in the export";
    EXPECT_NEAR (heard.getEnd(), wordAt, 0.1);
    EXPECT_LE (heard.getEnd(), wordAt + 0.01);
    EXPECT_NEAR (heard.getLength(), 1.5, 0.02) << "the default swell length";

    // The reopened session saved the capture again.
    const auto resaved = savedLv2PluginState (sessionFolder);
    ASSERT_NE (resaved, nullptr);
    ASSERT_NE (resaved->getChildByName ("CAPTURE"), nullptr);
    EXPECT_EQ (resaved->getChildByName ("CAPTURE")->getIntAttribute ("length"), captured.getNumSamples());
}

// A session whose plug-in holds a take (the state the plug-in saved after recording three spoken
// phrases in Take mode) plays a swell into each phrase in Ardour's export, ending just before it,
// and saves the take again.
TEST_F (ArdourSession, Lv2PlaysTheSwellsOfARestoredTakeInAnExport)
{
    auto variables = sessionVariables ("take", false);
    variables.push_back ({ "QVN_PHASE", "create" });
    const auto created = runArdourScript ("swell_session.lua", home(), variables, folder().getChildFile ("take"));
    ASSERT_TRUE (created.finished) << created.output;

    // Three phrases, 1.3 to 1.8 s of quiet apart, recorded from 6 s into the session.
    const double rate = 48000.0, takeStart = 6.0;
    const char* const texts[] { "morning", "river", "window" };
    const double quietBefore[] { 1.0, 1.3, 1.8 };
    std::vector<double> onsets;
    juce::AudioBuffer<float> take (2, (int) (9.0 * rate));
    take.clear();
    int at = 0;
    for (size_t k = 0; k < std::size (texts); ++k)
    {
        const auto phrase = qvn::test::spokenWord (texts[k], rate);
        ASSERT_GT (phrase.getNumSamples(), 0);
        at += (int) (quietBefore[k] * rate);
        ASSERT_LT (at + phrase.getNumSamples(), take.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
            take.copyFrom (ch, at, phrase, 0, 0, phrase.getNumSamples());
        onsets.push_back (takeStart + (at + qvn::test::trueOnset (phrase)) / rate);
        at += phrase.getNumSamples();
    }
    const auto wav = folder().getChildFile ("take.wav");
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (wav), rate, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (take, 0, take.getNumSamples()));
    }
    const auto saved = folder().getChildFile ("take.xml");
    const auto made = qvn::test::runCommand (
        { QVN_TAKE_STATE, wav.getFullPathName(), juce::String (takeStart), saved.getFullPathName() });
    ASSERT_EQ (made.exitCode, 0) << made.output;
    const auto madeState = juce::parseXML (saved);
    ASSERT_NE (madeState, nullptr);
    const auto* savedTake = madeState->getChildByName ("TAKE");
    ASSERT_NE (savedTake, nullptr) << made.output;
    ASSERT_EQ (savedTake->getNumChildElements(), 3) << "a phrase each";

    const auto sessionFolder = folder().getChildFile ("take");
    auto state = savedLv2PluginState (sessionFolder);
    ASSERT_NE (state, nullptr);
    state->addChildElement (new juce::XmlElement (*savedTake));
    ASSERT_TRUE (replaceLv2PluginState (sessionFolder, *state));

    // Exported from 2 s before the take to its end; tried again if the swells were not rendered
    // before the export began.
    const auto from = (std::int64_t) ((takeStart - 2.0) * rate);
    juce::AudioBuffer<float> audio;
    exportUntilAudible (variables, from, (std::int64_t) ((takeStart + 9.0) * rate), audio);
    if (HasFatalFailure())
        return;
    for (size_t k = 0; k < onsets.size(); ++k)
    {
        SCOPED_TRACE (texts[k]);
        const auto heard = audibleIn (audio, from, rate, onsets[k] - 1.2, onsets[k] + 0.3);
        ASSERT_FALSE (heard.isEmpty()) << "no swell before the phrase";
        EXPECT_NEAR (heard.getEnd(), onsets[k], 0.1);
        EXPECT_LE (heard.getEnd(), onsets[k] + 0.01);
        EXPECT_GT (heard.getLength(), 1.0);
    }

    // The reopened session saved the take again.
    const auto resaved = savedLv2PluginState (sessionFolder);
    ASSERT_NE (resaved, nullptr);
    ASSERT_NE (resaved->getChildByName ("TAKE"), nullptr);
    EXPECT_EQ (resaved->getChildByName ("TAKE")->getNumChildElements(), 3);
}
} // namespace
