#include "PluginProcessor.h"

#include "Parameters.h"
#include "PluginState.h"
#include "PresetLibrary.h"

QuorvaneAudioProcessor::QuorvaneAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", createParameterLayout()),
      sensitivity (apvts.getRawParameterValue (qvn::params::ids::sensitivity)),
      reverbType (apvts.getRawParameterValue (qvn::params::ids::reverbType)),
      preDelayMs (apvts.getRawParameterValue (qvn::params::ids::preDelayMs)),
      decaySec (apvts.getRawParameterValue (qvn::params::ids::decaySec)),
      reverbTone (apvts.getRawParameterValue (qvn::params::ids::reverbTone)),
      srcMs (apvts.getRawParameterValue (qvn::params::ids::srcMs)),
      lowCutOn (apvts.getRawParameterValue (qvn::params::ids::lowCutOn)),
      lowCutHz (apvts.getRawParameterValue (qvn::params::ids::lowCutHz)),
      lowCutSlope (apvts.getRawParameterValue (qvn::params::ids::lowCutSlope)),
      highCutOn (apvts.getRawParameterValue (qvn::params::ids::highCutOn)),
      highCutHz (apvts.getRawParameterValue (qvn::params::ids::highCutHz)),
      highCutSlope (apvts.getRawParameterValue (qvn::params::ids::highCutSlope)),
      gapMs (apvts.getRawParameterValue (qvn::params::ids::gapMs)),
      fadeShape (apvts.getRawParameterValue (qvn::params::ids::fadeShape)),
      offsetMs (apvts.getRawParameterValue (qvn::params::ids::offsetMs)),
      mode (apvts.getRawParameterValue (qvn::params::ids::mode)),
      swellGainDb (apvts.getRawParameterValue (qvn::params::ids::swellGainDb)),
      swellSync (apvts.getRawParameterValue (qvn::params::ids::swellSync)),
      swellNote (apvts.getRawParameterValue (qvn::params::ids::swellNote)),
      swellMs (apvts.getRawParameterValue (qvn::params::ids::swellMs))
{
    ensureFactoryPresets();
}

QuorvaneAudioProcessor::~QuorvaneAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout QuorvaneAudioProcessor::createParameterLayout()
{
    return qvn::params::createLayout();
}

const juce::String QuorvaneAudioProcessor::getName() const
{
    return "Quorvane";
}

void QuorvaneAudioProcessor::prepareToPlay (double sampleRate, int)
{
    const int channels = std::max (getTotalNumInputChannels(), getTotalNumOutputChannels());
    engine.nonRealtime = isNonRealtime();

    // An exception must never reach the host: if the buffers cannot be had (an absurd sample
    // rate, say), the engine stays unprepared and the plug-in passes audio through.
    try
    {
        const qvn::engine::BufferClaim::Waiting claim (engine.bufferClaim); // an export may be copying
        engine.prepare (sampleRate, std::max (1, channels));
    }
    catch (const std::exception&)
    {
        jassertfalse;
    }

    setLatencySamples (0);
}

void QuorvaneAudioProcessor::releaseResources()
{
    const qvn::engine::BufferClaim::Waiting claim (engine.bufferClaim);
    engine.reset();
}

double QuorvaneAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}
bool QuorvaneAudioProcessor::acceptsMidi() const
{
    return false;
}
bool QuorvaneAudioProcessor::producesMidi() const
{
    return false;
}
bool QuorvaneAudioProcessor::isMidiEffect() const
{
    return false;
}

void QuorvaneAudioProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    juce::AudioProcessor::setNonRealtime (isNonRealtime);
    engine.nonRealtime = isNonRealtime;
    setLatencySamples (0);
}

bool QuorvaneAudioProcessor::hasEditor() const
{
    return true;
}

// Presets are files managed by the editor, not host programs: the host sees one unnamed program.
int QuorvaneAudioProcessor::getNumPrograms()
{
    return 1;
}
int QuorvaneAudioProcessor::getCurrentProgram()
{
    return 0;
}
void QuorvaneAudioProcessor::setCurrentProgram (int) {}
const juce::String QuorvaneAudioProcessor::getProgramName (int)
{
    return {};
}
void QuorvaneAudioProcessor::changeProgramName (int, const juce::String&) {}

QuorvaneAudioProcessor::CaptureToSave QuorvaneAudioProcessor::captureToSave() const
{
    using Source = CaptureToSave::Source;
    const auto from = [] (const juce::AudioBuffer<float>& buffer, Source source, int version, int length,
                          std::int64_t startTL, double rate) {
        return CaptureToSave { &buffer, { source, version, length, buffer.getNumChannels(), startTL, rate } };
    };

    if (engine.captureState.load() == 1)
        return {};

    if (const int n = std::min (engine.capturedLength.load(), engine.captureBuffer.getNumSamples()); n > 0)
        return from (engine.captureBuffer, Source::capture, engine.captureGeneration.load(), n,
                     engine.captureStartTL.load(), engine.sampleRate);

    // Saved again as it came: a rate of 0 still means "the rate in use" when it is installed.
    if (engine.restorePending && engine.restoreLength > 0)
        return from (engine.restoreBuffer, Source::restored, restoreVersion, engine.restoreLength,
                     engine.restoreStartTL, engine.restoreSampleRate);

    // A kept capture not copied yet still lies in the snapshot.
    if (engine.persistValid && engine.persistLength > 0)
        return from (engine.keptCopyPending ? engine.snapshotBuffer : engine.persistBuffer, Source::kept,
                     engine.persistGeneration, engine.persistLength, engine.persistStartTL, engine.sampleRate);

    return {};
}

std::optional<QuorvaneAudioProcessor::EncodedCapture> QuorvaneAudioProcessor::encodedCaptureToSave()
{
    const juce::ScopedLock cacheLock (saveCacheLock);

    // The copy buffer is allocated and its pages touched before anything is claimed. A capture
    // that changed meanwhile is tried again.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        CaptureToSave expected;
        {
            const qvn::engine::BufferClaim::Waiting claim (engine.bufferClaim);
            const qvn::engine::BufferClaim::Waiting snapshotClaim (engine.snapshotClaim);
            expected = captureToSave();
        }
        if (expected.buffer == nullptr)
            return std::nullopt;
        if (lastEncodedCapture.has_value() && lastEncodedCapture->identity == expected.identity)
            return lastEncodedCapture;

        const auto& identity = expected.identity;
        juce::AudioBuffer<float> copy (identity.channels, identity.length);
        for (int ch = 0; ch < copy.getNumChannels(); ++ch)
            juce::FloatVectorOperations::clear (copy.getWritePointer (ch), identity.length);

        {
            const qvn::engine::BufferClaim::Waiting claim (engine.bufferClaim);
            const qvn::engine::BufferClaim::Waiting snapshotClaim (engine.snapshotClaim);
            const auto now = captureToSave();
            if (now.buffer != expected.buffer || now.identity != identity)
                continue;

            // copyFrom writes silence where the source is flagged silent.
            for (int ch = 0; ch < copy.getNumChannels(); ++ch)
                copy.copyFrom (ch, 0, *now.buffer, ch, 0, identity.length);
        }

        lastEncodedCapture = EncodedCapture { identity, qvn::state::encodeCaptureData (copy, identity.length) };
        return lastEncodedCapture;
    }

    return std::nullopt;
}

void QuorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();
    if (! state.isValid())
        return;

    const auto xml = state.createXml();
    if (xml == nullptr)
        return;

    if (const int width = editorWidth.load(); width > 0)
        xml->setAttribute (qvn::state::editorWidthAttribute, width);

    if (const auto capture = encodedCaptureToSave())
        qvn::state::writeBlobWithCapture (*xml, capture->identity.channels, capture->identity.length,
                                          capture->identity.sampleRate, capture->identity.startTL, capture->data,
                                          destData);
    else
        qvn::state::writeBlob (*xml, destData);
}

void QuorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = qvn::state::readBlob (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    std::optional<qvn::state::SavedCapture> capture;
    if (const auto* element = xml->getChildByName (qvn::state::captureTag))
        capture = qvn::state::readCapture (*element);

    // The window's size is the editor's, not a parameter: kept apart from the parameter tree.
    if (xml->hasAttribute (qvn::state::editorWidthAttribute))
    {
        editorWidth = juce::jmax (0, xml->getIntAttribute (qvn::state::editorWidthAttribute));
        xml->removeAttribute (qvn::state::editorWidthAttribute);
    }

    // Parameters first, so the swell rendered from the restored capture already has the
    // project's settings: an offline bounce right after loading never prints a stale swell.
    auto state = qvn::state::withoutCaptures (*xml);
    qvn::params::makeValuesLegal (state, apvts);
    apvts.replaceState (state);

    if (capture.has_value())
        restoreCapture (std::move (*capture));
}

void QuorvaneAudioProcessor::restoreCapture (qvn::state::SavedCapture capture)
{
    // The conversion and the new buffers are made before anything is locked, for the shape the
    // engine has now (prepare holds the claim, so the shape cannot change while it is read).
    std::optional<CaptureReverseEngine::InstallShape> shape;
    {
        const qvn::engine::BufferClaim::Waiting claim (engine.bufferClaim);
        shape = engine.installShape();
    }
    std::optional<CaptureReverseEngine::ReadyCapture> ready;
    if (shape.has_value())
        ready = CaptureReverseEngine::makeReadyCapture (*shape, capture.samples, capture.samples.getNumSamples(),
                                                        capture.sampleRate, capture.startTL);

    // Claimed before the lock, so the audio thread is never held while an export finishes its copy.
    const qvn::engine::BufferClaim::Waiting claim (engine.bufferClaim);
    bool renderWanted = false;
    {
        const juce::ScopedLock lock (getCallbackLock());

        // With the audio thread held off, the engine's copy of the parameters can be brought up to
        // date here instead of at the next block.
        publishParameterMirror();
        publishSwellLength (hostBpm.load());
        ++restoreVersion;

        // Under the lock only buffers are traded; the replaced ones are freed after it.
        if (ready.has_value() && engine.installShape() == ready->shape)
        {
            renderWanted = engine.installReadyCapture (*ready);
            engine.restorePending = false;
            engine.restoreLength = 0;
        }
        else
        {
            // Not prepared yet (or no memory to convert now): installed by the next prepare, and
            // saved again as it came until then. A rate of 0 still means "the rate in use".
            std::swap (engine.restoreBuffer, capture.samples);
            engine.restoreLength = engine.restoreBuffer.getNumSamples();
            engine.restoreSampleRate = capture.sampleRate;
            engine.restoreStartTL = capture.startTL;
            engine.restorePending = true;

            // Prepared again between the conversion and the lock: installed here, the rare slow way.
            if (engine.prepared && ready.has_value())
                engine.applyPendingRestore();
        }
    }

    if (renderWanted)
        engine.requestRebuild();
    if (! engine.restorePending)
        engine.restoreBuffer.setSize (1, 1); // nothing waits to be installed
}

juce::File QuorvaneAudioProcessor::getPresetFolder() const
{
    return qvn::presets::Locations::forCurrentUser().presetFolder;
}

void QuorvaneAudioProcessor::ensureFactoryPresets()
{
    qvn::presets::installFactoryPresets (qvn::presets::Locations::forCurrentUser(), apvts.copyState());
}

void QuorvaneAudioProcessor::writeFactoryPreset (const juce::File& file, const std::map<juce::String, float>& values)
{
    qvn::presets::writePreset (file, apvts.copyState(), values);
}

bool QuorvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    if (output != mono && output != stereo)
        return false;

    return input == output || (input == mono && output == stereo);
}
