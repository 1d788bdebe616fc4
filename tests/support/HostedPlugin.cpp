/*
 * Loads a built plug-in through JUCE's hosting classes, takes its saved host state apart and puts
 * it together again, and measures where its swell sounds. A state goes from hostStateOf through
 * splitHostState to pluginXml, where a test can edit the XML or add a capture, and back through
 * joinHostState. Problems are mostly reported as test failures while the function still returns,
 * so callers must check for null pointers or empty results.
 */
#include "HostedPlugin.h"

#include <utility>

namespace qvn::test
{
Loaded load (std::unique_ptr<juce::AudioPluginFormat> format, const juce::String& fileOrIdentifier)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format->findAllTypesForFile (types, fileOrIdentifier);
    // Several plug-ins count as a failure but the first is still loaded; with none there is no
    // instance to return.
    if (types.size() != 1)
        ADD_FAILURE() << "expected one plug-in in " << fileOrIdentifier << ", found " << types.size();
    if (types.isEmpty())
        return { std::move (format), nullptr };

    EXPECT_EQ (types[0]->name, "Quorvane");
    EXPECT_EQ (types[0]->manufacturerName, "ZELVORN");
    EXPECT_FALSE (types[0]->isInstrument);

    juce::String error;
    auto instance = format->createInstanceFromDescription (*types[0], 48000.0, 512, error);
    EXPECT_NE (instance, nullptr) << error;
    // The format travels with the instance, and Loaded declares it first, so the instance is
    // destroyed before it.
    return { std::move (format), std::move (instance) };
}

Loaded loadVst3 (const juce::String& bundle)
{
    return load (std::make_unique<juce::VST3PluginFormat>(), bundle);
}

Loaded loadLv2 (const juce::String& folder, const juce::String& uri)
{
    auto format = std::make_unique<juce::LV2PluginFormat>();
    // An LV2 plug-in is loaded by URI, not by file, so the folder is scanned first to make the URI
    // known to this format object.
    const auto found = format->searchPathsForPlugins (juce::FileSearchPath (folder), true, false);
    EXPECT_TRUE (found.contains (uri)) << found.joinIntoString (", ");
    return load (std::move (format), uri);
}

Vst3State splitHostState (const juce::MemoryBlock& hostState)
{
    Vst3State state;
    state.hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (state.hostXml == nullptr || state.hostXml->getChildByName ("IComponent") == nullptr)
    {
        ADD_FAILURE() << "not a VST3 host state";
        return state;
    }

    juce::MemoryBlock component;
    component.fromBase64Encoding (state.hostXml->getChildByName ("IComponent")->getAllSubText());
    const auto* bytes = static_cast<const char*> (component.getData());
    // Nine bytes are the smallest blob: a 4-byte marker, a 4-byte text length and a closing zero
    // byte.
    if (component.getSize() < 9 || juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
    {
        ADD_FAILURE() << "the component state does not start with the plug-in's blob";
        return state;
    }

    // A text length of 100 makes a blob of 109 bytes; in a component of 150 the other 41 are the
    // trailer. The limit keeps a length larger than the data from reading past its end.
    const auto blobSize = std::min ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4) + 9, component.getSize());
    state.pluginBlob.append (bytes, blobSize);
    state.wrapperTrailer.append (bytes + blobSize, component.getSize() - blobSize);
    return state;
}

std::unique_ptr<juce::XmlElement> pluginXml (const Vst3State& state)
{
    if (state.pluginBlob.getSize() < 9)
        return nullptr;
    // Skips the 8 header bytes and leaves out the closing zero, so a 109-byte blob yields its 100
    // bytes of text.
    return juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (state.pluginBlob.getData()) + 8,
                                                   (int) state.pluginBlob.getSize() - 9));
}

// The instance must already use this playHead, since only its position is moved here. Only the
// first channel is listened to.
juce::Range<double> heardSwell (juce::AudioPluginInstance& instance, qvn::test::FakePlayHead& playHead, double rate,
                                double from, double to)
{
    const int blockSize = 512;
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    // One pass over the range: the first and last audible sample, or -1 when nothing was heard.
    const auto playPass = [&]
    {
        std::int64_t first = -1, last = -1;
        const auto start = (std::int64_t) (from * rate), end = (std::int64_t) (to * rate);
        // Whole blocks are played, so a pass can run past the end: 0 to 1 s at 48 kHz takes 94
        // blocks and stops at sample 48128.
        for (auto position = start; position < end; position += blockSize)
        {
            block.clear();
            playHead.timeInSamples = position;
            instance.processBlock (block, midi);
            for (int i = 0; i < blockSize; ++i)
                if (std::abs (block.getSample (0, i)) > 1.0e-6f)
                {
                    first = first < 0 ? position + i : first;
                    last = position + i;
                }
        }
        return std::make_pair (first, last);
    };

    for (int attempt = 0; attempt < 40; ++attempt)
    {
        if (playPass().first >= 0)
        {
            // The swell may have been handed over in the middle of that pass (a slow machine, a
            // sanitiser), so only a pass that starts with it in place says where it lies.
            const auto [first, last] = playPass();
            // One is added to the last audible sample because the range's end is exclusive.
            if (first >= 0)
                return { (double) first / rate, (double) (last + 1) / rate };
        }

        // Gives the plug-in's own thread time to render; 40 silent attempts wait at least 4 s in
        // all before failing.
        juce::Thread::sleep (100);
    }

    ADD_FAILURE() << "no swell was heard";
    return {};
}

// Needs a state that splitHostState accepted, as the host XML and its IComponent element are used
// unchecked.
juce::MemoryBlock joinHostState (const Vst3State& state, const juce::XmlElement& xml)
{
    juce::MemoryBlock component;
    {
        // The inner scope matters: the stream trims the block to the bytes written when it is
        // destroyed, and only then may the block be encoded.
        juce::MemoryOutputStream out (component, false);
        const auto text = xml.toString (juce::XmlElement::TextFormat().singleLine());
        out.writeInt (0x21324356);
        // The length counts UTF-8 bytes without the closing zero, which is what splitHostState
        // expects when it adds 9.
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        out.write (state.wrapperTrailer.getData(), state.wrapperTrailer.getSize());
    }

    // Works on a copy, so the same state can be joined with other XML again.
    juce::XmlElement host (*state.hostXml);
    auto* element = host.getChildByName ("IComponent");
    // Adding text appends a new node, so the old Base64 has to go first.
    element->deleteAllTextElements();
    element->addTextElement (component.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (host, result);
    return result;
}

juce::MemoryBlock hostStateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);
    return block;
}

void appendCapture (juce::XmlElement& xml, const juce::AudioBuffer<float>& samples, double rate, std::int64_t startTL)
{
    juce::MemoryOutputStream data;
    // Two channels are written as left 0, right 0, left 1, right 1; three such frames take 24
    // bytes.
    for (int i = 0; i < samples.getNumSamples(); ++i)
        for (int ch = 0; ch < samples.getNumChannels(); ++ch)
            data.writeFloat (samples.getSample (ch, i));

    auto* capture = xml.createNewChildElement ("CAPTURE");
    capture->setAttribute ("channels", samples.getNumChannels());
    capture->setAttribute ("length", samples.getNumSamples());
    capture->setAttribute ("sr", rate);
    // Written as text because a 64-bit position may not fit the int overload and a double could
    // round it.
    capture->setAttribute ("startTL", juce::String ((juce::int64) startTL));
    capture->setAttribute ("data", data.getMemoryBlock().toBase64Encoding());
}

} // namespace qvn::test
