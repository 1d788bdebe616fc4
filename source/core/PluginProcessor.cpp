#include "PluginProcessor.h"

#include "Parameters.h"
#include "PluginState.h"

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
}

QuorvaneAudioProcessor::~QuorvaneAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout QuorvaneAudioProcessor::createParameterLayout()
{
    return qvn::params::createLayout();
}

const juce::String QuorvaneAudioProcessor::getName() const { return "Quorvane"; }

void QuorvaneAudioProcessor::prepareToPlay (double sampleRate, int)
{
    const int channels = std::max (getTotalNumInputChannels(), getTotalNumOutputChannels());
    engine.nonRealtime = isNonRealtime();

    // An exception must never reach the host: if the buffers cannot be had (an absurd sample
    // rate, say), the engine stays unprepared and the plug-in passes audio through.
    try
    {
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
    engine.reset();
}

double QuorvaneAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool QuorvaneAudioProcessor::acceptsMidi() const { return false; }
bool QuorvaneAudioProcessor::producesMidi() const { return false; }
bool QuorvaneAudioProcessor::isMidiEffect() const { return false; }

void QuorvaneAudioProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    juce::AudioProcessor::setNonRealtime (isNonRealtime);
    engine.nonRealtime = isNonRealtime;
    setLatencySamples (0);
}

juce::AudioProcessorEditor* QuorvaneAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool QuorvaneAudioProcessor::hasEditor() const { return true; }

// Presets are files managed by the editor, not host programs: the host sees one unnamed program.
int QuorvaneAudioProcessor::getNumPrograms() { return 1; }
int QuorvaneAudioProcessor::getCurrentProgram() { return 0; }
void QuorvaneAudioProcessor::setCurrentProgram (int) {}
const juce::String QuorvaneAudioProcessor::getProgramName (int) { return {}; }
void QuorvaneAudioProcessor::changeProgramName (int, const juce::String&) {}

void QuorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();
    if (! state.isValid())
        return;

    if (const auto xml = state.createXml())
        qvn::state::writeBlob (*xml, destData);
}

void QuorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = qvn::state::readBlob (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    apvts.replaceState (juce::ValueTree::fromXml (*xml));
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
