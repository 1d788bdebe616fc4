#include "core/PluginState.h"
#include "core/PresetLibrary.h"
#include "plugin/PluginProcessor.h"
#include "support/PluginHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
juce::MemoryBlock stateOf (qvn::PluginProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void setPlain (qvn::PluginProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

juce::uint32 readLittleEndian (const juce::MemoryBlock& block, size_t offset)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + offset);
}

TEST (State, BlobLayoutIsMagicLengthSingleLineXmlAndZero)
{
    qvn::PluginProcessor processor;
    const auto blob = stateOf (processor);
    ASSERT_GT (blob.getSize(), 9u);

    EXPECT_EQ (readLittleEndian (blob, 0), 0x21324356u);
    EXPECT_EQ (readLittleEndian (blob, 4), (juce::uint32) (blob.getSize() - 9));
    EXPECT_EQ (static_cast<const char*> (blob.getData())[blob.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 (static_cast<const char*> (blob.getData()) + 8),
                             blob.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_TRUE (text.contains ("<PARAMETERS>"));
    EXPECT_EQ (juce::parseXML (text)->getNumChildElements(), 20);
}

// The take's excerpts go into the blob as Base64 written straight from their bytes: the very
// characters JUCE's own encoder gives, which every project already saved and every reader expects.
TEST (State, Base64WrittenFromTheBytesIsJucesOwn)
{
    juce::Random random (5);
    for (const size_t size : std::vector<size_t> { 0, 1, 2, 3, 4, 5, 6, 7, 255, 256, 1000, 65536, 1000001 })
    {
        SCOPED_TRACE (size);
        juce::MemoryBlock bytes (size);
        random.fillBitsRandomly (bytes.getData(), bytes.getSize());
        const auto expected = bytes.toBase64Encoding();
        std::string written (qvn::state::base64Length (size), '\0');
        const auto* end = qvn::state::writeBase64 (bytes.getData(), size, written.data());
        EXPECT_EQ ((size_t) (end - written.data()), written.size());
        ASSERT_EQ (written, expected.toStdString());
    }
}

TEST (State, RoundTripIsByteExact)
{
    qvn::PluginProcessor original;
    setPlain (original, "swellMs", 812.0f);
    setPlain (original, "decaySec", 3.47f);
    setPlain (original, "reverbType", 5.0f);
    setPlain (original, "highCutOn", 1.0f);
    setPlain (original, "gapMs", -37.0f);
    setPlain (original, "swellGainDb", -6.3f);
    const auto saved = stateOf (original);

    qvn::PluginProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_EQ (stateOf (restored), saved);
    EXPECT_FLOAT_EQ (restored.parameters().getRawParameterValue ("decaySec")->load(), 3.47f);
    EXPECT_FLOAT_EQ (restored.parameters().getRawParameterValue ("reverbType")->load(), 5.0f);
}

// The parameters added after the first twenty are saved only when set, so a project that never
// touched them saves what it always did; a project without them reads them as their defaults.
TEST (State, ParametersAddedLaterAreSavedOnlyWhenSet)
{
    const auto paramsIn = [] (const juce::MemoryBlock& blob)
    {
        juce::StringArray ids;
        if (const auto xml = qvn::state::readBlob (blob.getData(), (int) blob.getSize()))
            for (const auto* child : xml->getChildWithTagNameIterator ("PARAM"))
                ids.add (child->getStringAttribute ("id"));
        return ids;
    };
    const auto valueOf = [] (qvn::PluginProcessor& p, const char* id)
    { return p.parameters().getRawParameterValue (id)->load(); };

    struct Case
    {
        const char* description;
        float captureMode, takeFit;
        int saved; // PARAM children
    };
    const Case cases[] = {
        { "as before: Word, not fitted", 0.0f, 0.0f, 20 },
        { "Take", 1.0f, 0.0f, 21 },
        { "Word, fitted", 0.0f, 1.0f, 21 },
        { "Take, fitted", 1.0f, 1.0f, 22 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        qvn::PluginProcessor original;
        setPlain (original, qvn::params::ids::captureMode, c.captureMode);
        setPlain (original, qvn::params::ids::takeFit, c.takeFit);
        const auto saved = stateOf (original);
        const auto ids = paramsIn (saved);
        EXPECT_EQ (ids.size(), c.saved);
        EXPECT_EQ (ids.contains (qvn::params::ids::captureMode), c.captureMode != 0.0f);

        // Into an instance set otherwise: the project's values, written or not.
        qvn::PluginProcessor restored;
        setPlain (restored, qvn::params::ids::captureMode, 1.0f - c.captureMode);
        setPlain (restored, qvn::params::ids::takeFit, 1.0f - c.takeFit);
        restored.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (valueOf (restored, qvn::params::ids::captureMode), c.captureMode);
        EXPECT_EQ (valueOf (restored, qvn::params::ids::takeFit), c.takeFit);
        EXPECT_EQ (stateOf (restored), saved);
    }
}

juce::MemoryBlock blobWithText (const std::string& text, std::optional<juce::uint32> declaredLength = {})
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) declaredLength.value_or ((juce::uint32) text.size()));
    out.write (text.data(), text.size());
    out.writeByte (0);
    out.flush();
    return block;
}

// A damaged or foreign blob must leave the plug-in exactly as it was.
TEST (State, BadBlobsChangeNothing)
{
    qvn::PluginProcessor processor;
    setPlain (processor, "sensitivity", 77.0f);
    const auto before = stateOf (processor);

    const std::string otherValues = "<PARAMETERS><PARAM id=\"sensitivity\" value=\"3\"/></PARAMETERS>";
    auto wrongMagic = blobWithText (otherValues);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    const std::vector<std::pair<const char*, juce::MemoryBlock>> blobs {
        { "empty", juce::MemoryBlock() },
        { "eight bytes", juce::MemoryBlock (before.getData(), 8) },
        { "wrong magic", wrongMagic },
        { "zero length", blobWithText (otherValues, 0u) },
        { "unparsable", blobWithText ("<PARAMETERS><PARAM id=") },
        { "other root", blobWithText ("<PRESET><PARAM id=\"sensitivity\" value=\"3\"/></PRESET>") },
        { "not xml", blobWithText ("just some words") },
        // JUCE's parser never returns from this one (a stray continuation byte in a value).
        { "malformed UTF-8", blobWithText ("<PARAMETERS><PARAM id=\"sensitivity\" value=\"\xb1"
                                           "3\"/></PARAMETERS>") },
        { "processing instruction then text",
          blobWithText ("<PARAMETERS><?x?>a<PARAM id=\"sensitivity\" value=\"3\"/></PARAMETERS>") },
        { "an attribute twice",
          blobWithText ("<PARAMETERS><PARAM id=\"sensitivity\" value=\"x\" value=\"3\"/></PARAMETERS>") },
        { "truncated UTF-8 sequence",
          blobWithText ("<PARAMETERS><PARAM id=\"sensitivity\" value=\"3\"/>\xe2\x82</PARAMETERS>") },
    };

    for (const auto& [description, blob] : blobs)
    {
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (stateOf (processor), before) << description;
    }
}

// A project is read with its payloads (a take's excerpts, a word's samples) left in the blob: what
// it reads must be what the whole parse reads, value for value, or refused where that is refused.
TEST (State, PayloadsLeftInTheBlobReadAsTheWholeParseReadsThem)
{
    const std::vector<std::pair<const char*, std::string>> texts {
        { "payloads in several elements, either quote",
          "<PARAMETERS a=\"1\"><PARAM id=\"gapMs\" value=\"3\"/><TAKE levels='4.ABCD' v=\"1\">"
          "<PHRASE data=\"3.xyz+\" on=\"1\"/><PHRASE on=\"0\" data='0.'/></TAKE></PARAMETERS>" },
        { "a payload-named value with an entity: read whole",
          "<PARAMETERS><CAPTURE data=\"2.&#65;B\"/><TAKE levels=\"1.A\"/></PARAMETERS>" },
        { "a document type that defines an entity out of a payload's characters",
          "<!DOCTYPE PARAMETERS [<!ENTITY e \"2> <X data='1.A'> <3\">]><PARAMETERS><PARAM id=\"gapMs\" "
          "value=\"&e;\"/><CAPTURE data=\"1.B\"/></PARAMETERS>" },
        { "what looks like a stand-in is read as written",
          "<PARAMETERS><CAPTURE data=\"@0\"/><X data=\"2.AB\"/></PARAMETERS>" },
        { "a payload's name in a comment, a CDATA and text",
          "<PARAMETERS><!-- data=\"1.A\" --><X><![CDATA[ data=\"1.B\" ]]></X>data=\"1.C\"<Y data=\"\"/></PARAMETERS>" },
        { "a byte-order mark", "\xef\xbb\xbf<PARAMETERS><CAPTURE data=\"1.A\"/></PARAMETERS>" },
        { "a zero byte ends the text",
          std::string ("<PARAMETERS><Y data=\"1.A\"/></PARAMETERS>") + '\0' + "<Z data=\"1.B\"/>" },
        { "what the parser refuses hidden in a payload", "<PARAMETERS><CAPTURE data=\"1.<?x?>A\"/></PARAMETERS>" },
        { "a closing tag holding a quote: the scan's tags are not the parser's",
          "<PARAMETERS><CAPTURE data=\"1.B\"/><X></X <Y a='><Z data=\"1.A\"/><W b='/>'/></PARAMETERS>" },
        { "a payload twice in one element", "<PARAMETERS><CAPTURE data=\"1.A\" data=\"1.B\"/></PARAMETERS>" },
        { "unparsable after a payload", "<PARAMETERS><CAPTURE data=\"1.A\"/><PARAM id=" },
        { "nothing to leave out", "<PARAMETERS><PARAM id=\"gapMs\" value=\"3\"/></PARAMETERS>" },
    };

    for (const auto& [description, text] : texts)
    {
        SCOPED_TRACE (description);
        const auto blob = blobWithText (text);
        const auto whole = qvn::state::readBlob (blob.getData(), (int) blob.getSize());
        auto left = qvn::state::StateXml::read (blob.getData(), (int) blob.getSize());
        ASSERT_EQ (whole == nullptr, ! left.has_value());
        if (whole == nullptr)
            continue;

        // The two trees element for element, attribute for attribute.
        std::function<void (const juce::XmlElement&, const juce::XmlElement&)> compare =
            [&] (const juce::XmlElement& a, const juce::XmlElement& b)
        {
            ASSERT_EQ (a.getTagName(), b.getTagName());
            ASSERT_EQ (a.getNumAttributes(), b.getNumAttributes());
            for (int i = 0; i < a.getNumAttributes(); ++i)
            {
                const auto name = a.getAttributeName (i);
                ASSERT_EQ (name, b.getAttributeName (i));
                const auto expected = a.getAttributeValue (i).toStdString();
                if (name == qvn::state::payloadData || name == qvn::state::payloadLevels)
                    EXPECT_EQ (std::string (left->payload (b, name.toRawUTF8())), expected) << name;
                else
                    EXPECT_EQ (b.getAttributeValue (i).toStdString(), expected) << name;
            }
            ASSERT_EQ (a.getNumChildElements(), b.getNumChildElements());
            for (int k = 0; k < a.getNumChildElements(); ++k)
                compare (*a.getChildElement (k), *b.getChildElement (k));
            EXPECT_EQ (a.getAllSubText(), b.getAllSubText());
        };
        compare (*whole, left->root());
    }
}

TEST (State, RootNameIsMatchedIgnoringCaseAndLengthPastTheEndIsClamped)
{
    qvn::PluginProcessor processor;
    const auto blob = blobWithText ("<parameters><PARAM id=\"sensitivity\" value=\"3\"/></parameters>", 0xfffffff0u);
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (processor.parameters().getRawParameterValue ("sensitivity")->load(), 3.0f);
}
} // namespace

namespace
{
// Values a damaged project may hold: each ends up as one the parameter can take, nothing
// non-finite reaches the audio thread, and the next save and restore give the same bytes.
TEST (State, IllegalParameterValuesBecomeLegal)
{
    struct Case
    {
        const char* id;
        const char* text;
        float expected;
    };
    const std::vector<Case> cases {
        { "swellGainDb", "nan", 0.0f }, // not a number: the default
        { "gapMs", "inf", 0.0f },           { "decaySec", "-inf", 2.0f },
        { "sensitivity", "1e300", 100.0f },                               // clamped to the range
        { "offsetMs", "-1e300", -400.0f },  { "swellNote", "100", 5.0f }, // the last choice
        { "reverbType", "2.7", 3.0f },                                    // snapped to a choice
        { "swellMs", "812.4", 812.0f },                                   // snapped to the step
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " = " + c.text);
        qvn::PluginProcessor processor;
        setPlain (processor, c.id, processor.parameters().getParameter (c.id)->getNormalisableRange().start);

        const auto text =
            std::string ("<PARAMETERS><PARAM id=\"") + c.id + "\" value=\"" + c.text + "\"/></PARAMETERS>";
        const auto blob = blobWithText (text);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

        const float value = processor.parameters().getRawParameterValue (c.id)->load();
        EXPECT_TRUE (std::isfinite (value));
        EXPECT_NEAR (value, c.expected, 1e-4f);

        const auto saved = stateOf (processor);
        processor.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (stateOf (processor), saved);
    }
}

// What the plug-in does not know is dropped on restore: unknown attributes on the root and on the
// parameters, unknown elements, a second entry for one parameter. The next save is then exactly
// the save of a clean state with the same values, and costs what that one costs (a state that kept
// 40,000 unknown attributes made every later save take seconds).
TEST (State, ARestoreKeepsOnlyWhatThePlugInKnows)
{
    std::string root = "<PARAMETERS";
    for (int i = 0; i < 40000; ++i)
        root += " unknown" + std::to_string (i) + "=\"x\"";
    const auto text = root
                      + "><PARAM id=\"gapMs\" value=\"-12\" colour=\"red\"/><EXTRA a=\"1\"><PARAM id=\"x\"/></EXTRA>"
                        "<PARAM id=\"gapMs\" value=\"50\"/><PARAM id=\"noSuchParameter\" value=\"1\"/>"
                        "<PARAM id=\"decaySec\" value=\"3.5\"/></PARAMETERS>";

    qvn::PluginProcessor hostile;
    const auto blob = blobWithText (text);
    hostile.setStateInformation (blob.getData(), (int) blob.getSize());

    // Against the same values in a state holding nothing else.
    qvn::PluginProcessor clean;
    const auto cleanBlob = blobWithText (
        "<PARAMETERS><PARAM id=\"gapMs\" value=\"-12\"/><PARAM id=\"decaySec\" value=\"3.5\"/></PARAMETERS>");
    clean.setStateInformation (cleanBlob.getData(), (int) cleanBlob.getSize());
    EXPECT_EQ (hostile.parameters().getRawParameterValue ("gapMs")->load(), -12.0f) << "the first entry wins";
    EXPECT_EQ (stateOf (hostile), stateOf (clean));

    // A preset file keeps as little.
    const juce::TemporaryFile preset (".xml");
    preset.getFile().replaceWithText (text);
    const auto tree = qvn::presets::readPreset (preset.getFile());
    ASSERT_TRUE (tree.has_value());
    EXPECT_EQ (tree->getNumProperties(), 0);
    EXPECT_EQ (tree->getNumChildren(), 2);
    for (const auto& child : *tree)
        EXPECT_EQ (child.getNumProperties(), 2) << child.getProperty ("id").toString();
}
} // namespace

namespace
{
// Costly text, through a project state and through a preset file. Each is refused or read, but
// always in bounded time: the checks before JUCE's parser are linear, and so is the removal of
// capture elements.
TEST (State, HostileXmlIsRefusedOrReadInBoundedTime)
{
    const auto repeat = [] (const std::string& piece, int times)
    {
        std::string text;
        text.reserve (piece.size() * (size_t) times);
        for (int i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    const std::string param = "<PARAM id=\"sensitivity\" value=\"3\"/>";

    std::string manyAttributes = "<PARAMETERS><PARAM id=\"sensitivity\" value=\"3\"";
    for (int i = 0; i < 200000; ++i)
        manyAttributes += " a" + std::to_string (i) + "=\"0\"";
    manyAttributes += "/></PARAMETERS>";

    const struct
    {
        const char* what;
        std::string text;
        bool applies; // the sensitivity of 3 reaches the parameter
    } cases[] = {
        { "26,000 levels deep",
          "<PARAMETERS>" + repeat ("<a>", 26000) + repeat ("</a>", 26000) + param + "</PARAMETERS>", false },
        { "33 levels deep", "<PARAMETERS>" + repeat ("<a>", 32) + repeat ("</a>", 32) + param + "</PARAMETERS>",
          false },
        { "31 levels deep", "<PARAMETERS>" + repeat ("<a>", 30) + repeat ("</a>", 30) + param + "</PARAMETERS>", true },
        { "200,000 attributes", manyAttributes, true },
        { "100,000 capture elements",
          "<PARAMETERS>" + param + repeat ("<CAPTURE channels=\"1\"/>", 100000) + "</PARAMETERS>", true },
    };

    const auto presetFile = juce::File::createTempFile (".xml");
    for (const auto& c : cases)
    {
        for (const bool viaPreset : { false, true })
        {
            qvn::PluginProcessor processor;
            setPlain (processor, "sensitivity", 77.0f);
            // A preset file over the size any preset has is not read at all.
            const bool applies =
                c.applies && ! (viaPreset && (juce::int64) c.text.size() > qvn::presets::maxPresetBytes);

            const auto started = juce::Time::getMillisecondCounter();
            if (viaPreset)
            {
                presetFile.replaceWithData (c.text.data(), c.text.size());
                EXPECT_EQ (qvn::test::loadPreset (presetFile, processor), applies) << c.what;
            }
            else
            {
                const auto blob = blobWithText (c.text);
                processor.setStateInformation (blob.getData(), (int) blob.getSize());
            }
            const auto elapsed = juce::Time::getMillisecondCounter() - started;

            const auto where = juce::String (c.what) + (viaPreset ? " (preset)" : " (state)");
            // A hang detector: the quadratic checks took minutes here, the linear ones a second
            // (much longer under a sanitizer, whose build gets ten minutes).
#ifdef QVN_SANITIZED
            constexpr juce::uint32 bound = 600000;
#else
            constexpr juce::uint32 bound = 10000;
#endif
            EXPECT_LT (elapsed, bound) << where;
            EXPECT_EQ (processor.parameters().getRawParameterValue ("sensitivity")->load(), applies ? 3.0f : 77.0f)
                << where;
            EXPECT_EQ (processor.core().engine().status().capturedLength, 0) << where;
        }
    }
    presetFile.deleteFile();
}
} // namespace

// What a project saved today holds, byte for byte: a later version that reorganises how the
// parameters and the capture are kept must still save exactly these bytes and read them back.
namespace
{
const juce::File stateFixtures { QVN_PLUGIN_FIXTURES };

bool writingFixtures()
{
    return juce::SystemStats::getEnvironmentVariable ("QVN_WRITE_FIXTURES", {}) == "1";
}

// A processor with some parameters moved, a window width and, optionally, a recorded capture.
juce::MemoryBlock savedProject (bool withCapture)
{
    qvn::test::PluginHarness host (24000.0, 256);
    setPlain (host.processor, qvn::params::ids::bodyMs, 100.0f); // a short body: the capture ends soon after the word
    setPlain (host.processor, "swellMs", 2300.0f);
    setPlain (host.processor, "reverbType", 2.0f);
    setPlain (host.processor, "decaySec", 4.5f);
    setPlain (host.processor, "lowCutOn", 1.0f);
    setPlain (host.processor, "gapMs", -20.0f);
    setPlain (host.processor, "swellGainDb", -3.5f);
    host.processor.core().setEditorWidth (1125);

    if (withCapture)
    {
        // 0.2 s of quiet, then a 0.3 s two-tone word, recorded 2 s into the song.
        juce::AudioBuffer<float> take (2, (int) (2.2 * 24000.0));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < take.getNumSamples(); ++i)
            {
                const double t = i / 24000.0 - 0.2;
                const bool word = t >= 0.0 && t < 0.3;
                take.setSample (
                    ch, i,
                    word ? (float) (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * ch) * t))
                         : 0.0f);
            }
        host.press (qvn::engine::Command::arm);
        host.play (take, 48000, [&] (std::int64_t, int) { return host.status().recording(); });
        EXPECT_FALSE (host.status().recording()) << "the capture did not end by itself";
    }
    return stateOf (host.processor);
}

TEST (State, ProjectsSaveTheBytesTheyAlwaysHave)
{
    for (const bool withCapture : { false, true })
    {
        const auto file = stateFixtures.getChildFile (withCapture ? "project_with_capture.state" : "project.state");
        const auto saved = savedProject (withCapture);
        if (writingFixtures())
        {
            ASSERT_TRUE (file.replaceWithData (saved.getData(), saved.getSize()));
            continue;
        }

        juce::MemoryBlock expected;
        ASSERT_TRUE (file.loadFileAsData (expected)) << file.getFullPathName();
        EXPECT_TRUE (saved == expected) << file.getFileName() << ": " << saved.getSize() << " bytes saved, "
                                        << expected.getSize() << " expected";

        // Read back by a new instance and saved again, unchanged.
        qvn::test::PluginHarness reopened (24000.0, 256);
        reopened.processor.setStateInformation (expected.getData(), (int) expected.getSize());
        EXPECT_TRUE (stateOf (reopened.processor) == expected) << file.getFileName() << " after a reopen";
    }
}
} // namespace
