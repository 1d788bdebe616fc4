// The built quorvane-render run as a user runs it: a real spoken word in, two WAV files out, and
// a clear message with its own exit code for every kind of bad input.
#include "support/ScratchFolder.h"
#include "support/SpokenWords.h"
#include "support/ToolRun.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
using qvn::test::readWav;
using qvn::test::runRenderTool;
using qvn::test::writeWav;
using TemporaryFolder = qvn::test::ScratchFolder;

// Takes the path from the first "/" on the first line that starts with the prefix, so the tool
// must print absolute paths with no earlier slash on that line. Without such a line the result is
// an empty File.
juce::File fileNamed (const juce::String& output, const juce::String& prefix)
{
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith (prefix))
            return juce::File (line.fromFirstOccurrenceOf ("/", true, false).trim());
    return {};
}

TEST (RenderTool, SpokenWordBecomesAnExportAndATrack)
{
    struct Case
    {
        const char* description;
        juce::StringArray options;
        double gapSeconds;
        int channels;
    };
    // The option gapMs=120 and the 0.12 s beside it are the same gap, so they must be changed
    // together.
    const std::vector<Case> cases {
        { "defaults, mono", {}, 0.0, 1 },
        { "a gap and a preset, stereo", { "--preset", "Big Hall Sweep", "--set", "gapMs=120" }, 0.12, 2 },
    };

    const double rate = 48000.0;
    const auto word = qvn::test::spokenWord ("capture", rate);
    ASSERT_GT (word.getNumSamples(), 0);
    // 0.3 s is 14,400 samples of silence on each side, so the word's onset in the take is at pad
    // plus its onset in the recording.
    const int pad = (int) (0.3 * rate);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        TemporaryFolder temp;
        juce::AudioBuffer<float> take (c.channels, pad + word.getNumSamples() + pad);
        // AudioBuffer leaves new samples undefined, so without this the padding could hold noise.
        take.clear();
        for (int ch = 0; ch < c.channels; ++ch)
            take.copyFrom (ch, pad, word, 0, 0, word.getNumSamples());
        const auto input = temp.folder.getChildFile ("take.wav");
        writeWav (input, take, rate);
        const auto inputBytes = input.loadFileAsString();

        auto arguments = c.options;
        arguments.addArray (
            { input.getFullPathName(), "--quiet", "--output", temp.folder.getChildFile ("out").getFullPathName() });
        const auto run = runRenderTool (arguments);
        // Ends the test at once on failure, because the checks below depend on the paths printed
        // in this output.
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (input.loadFileAsString(), inputBytes) << "the input was changed";

        const auto exported = readWav (fileNamed (run.output, "Export"));
        const auto track = readWav (fileNamed (run.output, "Track"));
        for (const auto* file : { &exported, &track })
        {
            EXPECT_EQ (file->bits, 24u);
            EXPECT_EQ (file->rate, rate);
            EXPECT_EQ (file->audio.getNumChannels(), c.channels);
        }
        EXPECT_TRUE (fileNamed (run.output, "Export").getFileName().startsWith ("Quorvane_Bar"));
        // Only the case without a gap is held to this tail; the other one also loads a preset.
        EXPECT_TRUE (run.output.contains ("tail 1.50 s") || c.gapSeconds > 0.0) << run.output;

        // In the track, the swell is what the plug-in added to the input; it must end where the
        // word begins, minus the gap.
        const double leadIn = run.output.fromFirstOccurrenceOf ("Track (", false, false).getDoubleValue();
        const auto inputStart = (int) std::llround (leadIn * rate);
        // Keeps getSample in range in the loop below, and requires the track to go on after the
        // take ends.
        ASSERT_GT (track.audio.getNumSamples(), inputStart + take.getNumSamples());
        // One past the last sample where track and input differ; it stays -1 if they never do.
        int swellEnd = -1;
        for (int i = 0; i < inputStart + take.getNumSamples(); ++i)
        {
            const int inTake = i - inputStart;
            // Ahead of the input there is nothing to subtract, so the track is compared with
            // silence.
            const float in = inTake >= 0 ? take.getSample (0, inTake) : 0.0f;
            // 1.0e-4 is about -80 dB of full scale, far above a 24-bit step of about 1.2e-7, so
            // rounding in the file doesn't count as swell.
            if (std::abs (track.audio.getSample (0, i) - in) > 1.0e-4f)
                swellEnd = i + 1;
            if (inTake >= pad + qvn::test::trueOnset (word))
                break; // the word itself is mixed with the swell's neighbours from here on
        }
        ASSERT_GT (swellEnd, 0) << "no swell in the track";
        const double wordAt = leadIn + (pad + qvn::test::trueOnset (word)) / rate;
        // The tolerance is smaller than the 0.12 s gap on purpose of the check: a swell that
        // ignored the gap and ran up to the word would be 0.12 s late and fail.
        EXPECT_NEAR ((double) swellEnd / rate, wordAt - c.gapSeconds, 0.1);
        EXPECT_LE ((double) swellEnd / rate, wordAt - c.gapSeconds + 0.1);
    }
}

TEST (RenderTool, BadInputGivesAClearMessageAndItsExitCode)
{
    TemporaryFolder temp;
    const auto silent = temp.folder.getChildFile ("silence.wav");
    juce::AudioBuffer<float> quiet (1, 96000);
    quiet.clear();
    writeWav (silent, quiet, 48000.0);
    // The name ends in .wav, so only the contents show that this isn't audio.
    const auto notAudio = temp.folder.getChildFile ("notes.wav");
    notAudio.replaceWithText ("these are words, not audio");
    const auto input = silent.getFullPathName();
    // Nothing ever writes into it: reading it would wait forever.
    const auto pipe = temp.folder.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    // A header declaring 4,096 channels of 16 bits over 32 KB: JUCE's reader would never finish it.
    const auto tooWide = temp.folder.getChildFile ("wide.wav");
    {
        juce::MemoryOutputStream header;
        header.write ("RIFF", 4);
        // The RIFF size counts the bytes after it: 36 of headers and 32,768 of data.
        header.writeInt (36 + 32768);
        header.write ("WAVEfmt ", 8);
        header.writeInt (16);
        header.writeShort (1);
        header.writeShort (4096);
        header.writeInt (48000);
        header.writeInt (48000 * 4096 * 2);
        // A frame is 4,096 channels of 2 bytes, 8,192 in all, so the data holds just 4 frames. The
        // size fields agree with each other, which leaves the channel count as the thing to
        // reject.
        header.writeShort ((short) 8192);
        header.writeShort (16);
        header.write ("data", 4);
        header.writeInt (32768);
        header.writeRepeatedByte (0, 32768);
        tooWide.replaceWithData (header.getData(), header.getDataSize());
    }

    struct Case
    {
        const char* description;
        juce::StringArray arguments;
        int exitCode;
        const char* message;
    };
    // The option cases pass the readable silent file. Their exit code of 1, not the 4 that silence
    // gives, shows that arguments are checked before the search for a word.
    const std::vector<Case> cases {
        { "no input", {}, 1, "no input file" },
        { "unknown option", { input, "--louder" }, 1, "unknown option --louder" },
        { "unknown parameter", { input, "--set", "wetness=3" }, 1, "unknown parameter \"wetness\"" },
        { "value out of range", { input, "--set", "swellMs=99999" }, 1, "out of range" },
        { "not a value", { input, "--set", "reverbType=Garage" }, 1, "is not a value for reverbType" },
        { "unknown preset", { input, "--preset", "No Such Preset" }, 1, "no readable preset" },
        { "tempo out of range", { input, "--tempo", "0" }, 1, "--tempo" },
        { "bad time signature", { input, "--timesig", "4/3" }, 1, "--timesig" },
        { "missing file", { temp.folder.getChildFile ("gone.wav").getFullPathName() }, 2, "no such file" },
        { "a folder", { temp.folder.getFullPathName() }, 2, "is a folder, not an audio file" },
        { "a pipe", { pipe.getFullPathName() }, 2, "is a pipe, not an audio file" },
        { "a device", { "/dev/zero" }, 2, "is a device, not an audio file" },
        { "not audio", { notAudio.getFullPathName() }, 3, "not in a format" },
        { "4,096 channels", { tooWide.getFullPathName() }, 3, "4096 channels of 16 bits is not a real audio file" },
        { "silence: no word", { input, "-q" }, 4, "no word was found" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto run = runRenderTool (c.arguments);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
        // Trimming drops the final newline, so the last line is the last text printed. With no
        // output the index is -1, for which StringArray gives an empty string, so the check fails
        // without a crash.
        auto lines = juce::StringArray::fromLines (run.output.trim());
        EXPECT_TRUE (lines[lines.size() - 1].startsWith ("quorvane-render: "))
            << "the error is the last line: " << run.output;
    }

    // Asking for help succeeds with code 0, while running with no arguments is an error with code
    // 1.
    const auto help = runRenderTool ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.contains ("Usage: quorvane-render"));
    EXPECT_TRUE (help.output.contains ("swellGainDb"));
}
} // namespace
