/*
 * Starts a program and collects its exit code and output, and converts audio buffers to and from
 * WAV files on disk for the tests to compare.
 */
#include "ToolRun.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace qvn::test
{
Run runTool (const juce::String& tool, const juce::StringArray& arguments, SharedStreams streams)
{
    juce::StringArray command { tool };
    command.addArray (arguments);
    const auto ended = runCommand (command, streams);
    // A run that did not end by exiting gives -1, so it cannot pass for a success with code 0.
    return { ended.exited() ? ended.exitCode : -1, ended.output };
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned) audio.getNumChannels(), 24, {}, 0));
    // The WAV header gets its final sizes when the writer is destroyed, so the file is complete
    // only once this function returns.
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

Read readWav (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    Read read;
    if (reader == nullptr)
        return read;
    read.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&read.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    read.rate = reader->sampleRate;
    read.bits = reader->bitsPerSample;
    return read;
}
} // namespace qvn::test
