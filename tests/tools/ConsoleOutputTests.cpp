// What the renderer prints, read as a person reads it: progress on one line per stage, each ending
// with its stage's time, and results on lines of their own, whether standard output and standard
// error share a terminal, a file or a pipe.
#include "support/ScratchFolder.h"
#include "support/SpokenWords.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{
using qvn::test::SharedStreams;

constexpr double rate = 48000.0;

// A take with `words` spoken in turn, each after a second of silence.
juce::File writeTake (const juce::File& folder, const juce::StringArray& words)
{
    juce::AudioBuffer<float> take (1, 0);
    for (const auto& text : words)
    {
        const auto word = qvn::test::spokenWord (text, rate);
        const auto placed = qvn::test::withSilenceAround (word, 1, (int) rate, 0);
        const int at = take.getNumSamples();
        take.setSize (1, at + placed.getNumSamples(), true, true);
        take.copyFrom (0, at, placed, 0, 0, placed.getNumSamples());
    }
    const auto placed = qvn::test::withSilenceAround (take, 1, 0, (int) rate);
    const auto file = folder.getChildFile ("take.wav");
    qvn::test::writeWav (file, placed, rate);
    return file;
}

// A progress line: a stage, what it reported, and its time at the end of the same line.
const std::regex progressLine (R"(^[a-z][a-z0-9 -]*\.\.\.( [0-9]+%( \([^()]*\))?)* \([0-9]+ ms\)$)");
// What only progress prints.
const std::regex progressMark (R"(\.\.\.|[0-9]+%| \([0-9]+ ms\))");

struct Lines
{
    juce::StringArray progress, results;
};

Lines sortLines (const juce::String& output)
{
    Lines lines;
    for (const auto& line : juce::StringArray::fromLines (output.trimEnd()))
    {
        const auto text = line.toStdString();
        if (std::regex_search (text, progressMark))
            lines.progress.add (line);
        else
            lines.results.add (line);
    }
    return lines;
}

// The results with what differs from run to run (the export's name) taken out.
juce::String withoutExportName (juce::StringArray results)
{
    for (auto& line : results)
        if (line.startsWith ("Export"))
            line = line.upToLastOccurrenceOf ("_", false, false);
    return results.joinIntoString ("\n");
}

TEST (RenderToolConsole, OneStageALineAndResultsOnLinesOfTheirOwn)
{
    struct Mode
    {
        const char* name;
        juce::StringArray words;
        juce::StringArray options;
        juce::StringArray stages; // in the order they run
    };
    const std::vector<Mode> modes {
        { "one word",
          { "morning" },
          {},
          { "preparing the plug-in", "capturing the word", "rendering the swell", "writing the export file",
            "playing the track back" } },
        { "every phrase", { "morning", "evening" }, { "--every-phrase" }, { "finding phrases", "rendering 2 swells" } },
    };
    const std::vector<std::pair<const char*, SharedStreams>> streams {
        { "terminal", SharedStreams::terminal },
        { "file", SharedStreams::file },
        { "pipe", SharedStreams::pipe },
    };

    for (const auto& mode : modes)
    {
        const qvn::test::ScratchFolder temp;
        const auto take = writeTake (temp.folder, mode.words);
        // Every run writes into the same folder, so that the results name the same files.
        const auto output = temp.folder.getChildFile ("out").getFullPathName();
        juce::String quietResults;
        {
            auto arguments = mode.options;
            arguments.addArray ({ take.getFullPathName(), "-q", "-o", output });
            const auto quiet = qvn::test::runRenderTool (arguments, SharedStreams::terminal);
            ASSERT_EQ (quiet.exitCode, 0) << quiet.output;
            const auto lines = sortLines (quiet.output);
            EXPECT_TRUE (lines.progress.isEmpty()) << mode.name << ": -q prints only the results\n" << quiet.output;
            quietResults = withoutExportName (lines.results);
            ASSERT_GE (lines.results.size(), 3) << quiet.output;
        }

        for (const auto& [where, shared] : streams)
        {
            SCOPED_TRACE (juce::String (mode.name) + ", both streams on a " + where);
            auto arguments = mode.options;
            arguments.addArray ({ take.getFullPathName(), "-o", output });
            const auto run = qvn::test::runRenderTool (arguments, shared);
            ASSERT_EQ (run.exitCode, 0) << run.output;

            const auto lines = sortLines (run.output);
            ASSERT_EQ (lines.progress.size(), mode.stages.size()) << run.output;
            for (int i = 0; i < lines.progress.size(); ++i)
            {
                EXPECT_TRUE (lines.progress[i].startsWith (mode.stages[i] + "...")) << lines.progress[i];
                EXPECT_TRUE (std::regex_match (lines.progress[i].toStdString(), progressLine))
                    << "not one stage ending with its time: " << lines.progress[i];
            }
            // The same results as -q prints, every one whole on its own line.
            EXPECT_EQ (withoutExportName (lines.results), quietResults) << run.output;
        }
    }
}
} // namespace
