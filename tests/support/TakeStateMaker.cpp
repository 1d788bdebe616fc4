// quorvane_take_state <take.wav> <start seconds> <state.xml>: the built plug-in's processor
// records the WAV as a take in Take mode, played on a timeline from <start seconds>, renders every
// phrase's swell and writes the state a host would save, as XML. For the tests that give a real
// host's session a take: the saved take is the plug-in's own, however its format changes.
#include "core/PluginState.h"
#include "support/PluginHarness.h"
#include "support/TakeSessions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 4)
    {
        std::cerr << "usage: quorvane_take_state <take.wav> <start seconds> <state.xml>\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])));
    if (reader == nullptr)
    {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    juce::AudioBuffer<float> take (2, (int) reader->lengthInSamples);
    reader->read (&take, 0, take.getNumSamples(), 0, true, true);

    const double rate = reader->sampleRate;
    qvn::test::PluginHarness host (rate, 512);
    host.processor.setNonRealtime (true);
    const auto startTL = (std::int64_t) (juce::String (argv[2]).getDoubleValue() * rate);
    if (! qvn::test::recordTake (host, take, startTL, 60000))
    {
        std::cerr << "the take's swells were not all rendered\n";
        return 1;
    }
    const auto blob = host.saveState();
    const auto xml = qvn::state::readBlob (blob.getData(), (int) blob.getSize());
    if (xml == nullptr || ! xml->writeTo (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3])))
    {
        std::cerr << "the state was not written\n";
        return 1;
    }
    std::cout << host.status().takePhrases << " phrases\n";
    return 0;
}
