#include "SpokenWords.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

#include <unistd.h>

namespace qvn::test
{
namespace
{
    bool run (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        if (! process.start (command, juce::ChildProcess::wantStdErr))
            return false;
        process.readAllProcessOutput();
        // JUCE reads a child that is still running as having exited with 0: the file it writes
        // may not be there yet. Wait for it to end.
        return process.waitForProcessToFinish (60'000) && process.getExitCode() == 0;
    }

    // A name no other maker of the same word uses, in this process or another.
    juce::String privateSuffix()
    {
        static std::atomic<int> made { 0 }; // any test thread increments it
        return ".partial-" + juce::String ((int) ::getpid()) + "-" + juce::String (++made) + "-"
               + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    }

    // Makes `word` whole under private names, then renames it into place: rename(2) replaces
    // atomically, so a reader never sees it half-written, and two makers of the same word both
    // leave a whole one.
    bool makeWord (const juce::String& text, double sampleRate, const Speaker& speaker, const juce::File& word)
    {
        const auto suffix = privateSuffix();
        const auto raw = word.getSiblingFile (word.getFileNameWithoutExtension() + "_raw" + suffix + ".wav");
        const auto converted = word.getSiblingFile (word.getFileNameWithoutExtension() + suffix + ".wav");

        bool made = run ({ "espeak-ng", "-v", speaker.voice, "-s", juce::String (speaker.wordsPerMinute), "-w",
                           raw.getFullPathName(), text });
        EXPECT_TRUE (made) << "espeak-ng failed";
        if (made)
        {
            made = run ({ "sox", raw.getFullPathName(), "-r", juce::String ((int) sampleRate), "-c", "1", "-b", "32",
                          "-e", "floating-point", converted.getFullPathName() });
            EXPECT_TRUE (made) << "sox failed";
        }
        if (made)
        {
            made = std::rename (converted.getFullPathName().toRawUTF8(), word.getFullPathName().toRawUTF8()) == 0;
            EXPECT_TRUE (made) << "cannot rename " << converted.getFullPathName() << " into place";
        }
        raw.deleteFile();
        converted.deleteFile();
        return made;
    }
} // namespace

juce::File spokenWordCache()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quorvane-spoken-words");
}

juce::AudioBuffer<float> spokenWord (const juce::String& text, double sampleRate, const Speaker& speaker,
                                     const juce::File& cache)
{
    cache.createDirectory();
    // The default speaker keeps the names the cache has always had.
    const bool byDefault = speaker.voice == Speaker {}.voice && speaker.wordsPerMinute == Speaker {}.wordsPerMinute;
    const auto stem = text.toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz") + "_"
                      + juce::String ((int) sampleRate)
                      + (byDefault ? juce::String()
                                   : "_" + speaker.voice.retainCharacters ("abcdefghijklmnopqrstuvwxyz-") + "_"
                                         + juce::String (speaker.wordsPerMinute));
    const auto word = cache.getChildFile (stem + ".wav");
    if (! word.existsAsFile() && ! makeWord (text, sampleRate, speaker, word))
        return {};

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (word.createInputStream().release(), true));
    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << word.getFullPathName();
        return {};
    }

    juce::AudioBuffer<float> audio (1, (int) reader->lengthInSamples);
    if (! reader->read (&audio, 0, audio.getNumSamples(), 0, true, false))
    {
        ADD_FAILURE() << "cannot read the samples of " << word.getFullPathName();
        return {};
    }
    return audio;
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
