#include "SpokenWords.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace qvn::test
{
namespace
{
    bool run (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        if (! process.start (command, juce::ChildProcess::wantStdErr))
            return false;
        const auto errors = process.readAllProcessOutput();
        return process.getExitCode() == 0;
    }
} // namespace

juce::AudioBuffer<float> spokenWord (const juce::String& text, double sampleRate)
{
    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quorvane-spoken-words");
    folder.createDirectory();

    const auto stem = text.retainCharacters ("abcdefghijklmnopqrstuvwxyz") + "_" + juce::String ((int) sampleRate);
    const auto raw = folder.getChildFile (stem + "_raw.wav");
    const auto converted = folder.getChildFile (stem + ".wav");

    if (! converted.existsAsFile())
    {
        EXPECT_TRUE (run ({ "espeak-ng", "-w", raw.getFullPathName(), text })) << "espeak-ng failed";
        EXPECT_TRUE (run ({ "sox", raw.getFullPathName(), "-r", juce::String ((int) sampleRate), "-c", "1", "-b", "32",
                            "-e", "floating-point", converted.getFullPathName() }))
            << "sox failed";
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (converted.createInputStream().release(), true));
    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << converted.getFullPathName();
        return {};
    }

    juce::AudioBuffer<float> word (1, (int) reader->lengthInSamples);
    reader->read (&word, 0, word.getNumSamples(), 0, true, false);
    return word;
}

juce::AudioBuffer<float> withSilenceAround (const juce::AudioBuffer<float>& word, int channels, int before, int after)
{
    juce::AudioBuffer<float> take (channels, before + word.getNumSamples() + after);
    take.clear();
    for (int ch = 0; ch < channels; ++ch)
        take.copyFrom (ch, before, word, 0, 0, word.getNumSamples());
    return take;
}

int trueOnset (const juce::AudioBuffer<float>& word)
{
    const float threshold = 0.05f * word.getMagnitude (0, 0, word.getNumSamples());
    for (int i = 0; i < word.getNumSamples(); ++i)
        if (std::abs (word.getSample (0, i)) > threshold)
            return i;
    return -1;
}
} // namespace qvn::test
