/*
 * Adapts the sound processor to JUCE's plug-in interface. Host calls for preparing, processing and
 * releasing go straight to `processor`, which reads the parameters through raw pointers into
 * `apvts`. Saving and loading join the two: the parameter tree and the processor's take or capture
 * travel in one state block. The remaining methods give the host fixed answers.
 */
#include "PluginProcessor.h"

#include "StandaloneInput.h"
#include "editor/PluginEditor.h"

namespace qvn
{
PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, qvn::params::treeType, qvn::params::createLayout (valueTexts())),
      processor (rawValuesOf (apvts), wrapperType == wrapperType_Standalone)
{
    // The state passed along is the freshly built one, with the parameters still at their
    // defaults.
    qvn::presets::installFactoryPresets (qvn::presets::Locations::forCurrentUser(), apvts.copyState());
}

PluginProcessor::~PluginProcessor() = default;

qvn::params::ValueTexts PluginProcessor::valueTexts() const noexcept
{
    // Set before any member is made.
    return is_clap ? qvn::params::ValueTexts::withUnit : qvn::params::ValueTexts::withLabel;
}

// Collects one pointer per table entry, in table order, so an index into the result is an index
// into the table. The pointers belong to the parameter tree, which therefore has to be built
// before `processor` and outlive its use of them. JUCE returns null for an unknown ID, so the
// layout and this loop must draw on the same table.
qvn::params::RawValues PluginProcessor::rawValuesOf (juce::AudioProcessorValueTreeState& parameters)
{
    qvn::params::RawValues raw {};
    for (size_t i = 0; i < qvn::params::numParameters; ++i)
        raw[i] = parameters.getRawParameterValue (qvn::params::table[i].id);
    return raw;
}

const juce::String PluginProcessor::getName() const
{
    return "Quorvane";
}

void PluginProcessor::prepareToPlay (double sampleRate, int)
{
    // Passed on before prepare(), so the processor knows whether it runs offline when it prepares.
    // The larger channel count is used: mono in with stereo out prepares two channels.
    processor.setNonRealtime (isNonRealtime());
    processor.prepare (sampleRate, std::max (getTotalNumInputChannels(), getTotalNumOutputChannels()));
    setLatencySamples (0);
}

void PluginProcessor::releaseResources()
{
    processor.release();
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processor.process (buffer, getTotalNumInputChannels(), getTotalNumOutputChannels(), getPlayHead());
}

double PluginProcessor::getTailLengthSeconds() const
{
    return 0.0;
}
bool PluginProcessor::acceptsMidi() const
{
    return false;
}
bool PluginProcessor::producesMidi() const
{
    return false;
}
bool PluginProcessor::isMidiEffect() const
{
    return false;
}

void PluginProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    // The base class is told as well, because prepareToPlay() later asks isNonRealtime() for this
    // same value.
    juce::AudioProcessor::setNonRealtime (isNonRealtime);
    processor.setNonRealtime (isNonRealtime);
    setLatencySamples (0);
}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    // The caller takes ownership of the editor, as JUCE expects. `processor` is passed twice
    // because it fills two of the editor's parameters.
    auto* editor = new PluginEditor (*this, apvts, processor, processor);
    // The application's input starts muted: a capture there must say so rather than wait.
    if (wrapperType == wrapperType_Standalone)
        editor->watchInput (&standaloneInputProblem);
    return editor;
}

bool PluginProcessor::hasEditor() const
{
    return true;
}

// Presets are files managed by the editor, not host programs: the host sees one program, named so
// that hosts show a name in their program menu and the VST3 validator finds one.
int PluginProcessor::getNumPrograms()
{
    return 1;
}
int PluginProcessor::getCurrentProgram()
{
    return 0;
}
// Ignoring the call means a host that selects program 0 after loading a project leaves the
// restored parameters as they are.
void PluginProcessor::setCurrentProgram (int) {}
const juce::String PluginProcessor::getProgramName (int)
{
    return programName;
}
void PluginProcessor::changeProgramName (int, const juce::String&) {}

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();
    // On this return, or if no XML can be made, `destData` is left as the host passed it.
    if (! state.isValid())
        return;

    if (const auto xml = state.createXml())
        processor.writeState (*xml, destData);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Data that cannot be read changes nothing: the current parameters and take stay.
    auto read = processor.readState (data, sizeInBytes);
    if (! read.has_value())
        return;

    // Parameters first, so the swell rendered from the restored capture already has the
    // project's settings: an offline bounce right after loading never prints a stale swell.
    apvts.replaceState (read->parameters);
    // A state holds a take or a capture to restore, and the take wins if both are present. With
    // neither, just the parameters change.
    if (read->take.has_value())
        processor.restoreTake (std::move (*read->take), getCallbackLock());
    else if (read->capture.has_value())
        processor.restoreCapture (std::move (*read->capture), getCallbackLock());
}

void PluginProcessor::writeFactoryPreset (const juce::File& file, const std::map<juce::String, float>& values)
{
    qvn::presets::writePreset (file, apvts.copyState(), values);
}

// Accepts mono to mono, stereo to stereo and mono to stereo. Stereo to mono is refused, and so is
// a disabled input, since it equals neither accepted output.
bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    if (output != mono && output != stereo)
        return false;

    return input == output || (input == mono && output == stereo);
}
} // namespace qvn
