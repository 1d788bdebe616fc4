// quorvane-render --every-phrase run as a user runs it: a take of spoken phrases in, the swells
// alone, the take with them and a table out, aligned sample for sample; choosing phrases, fitting
// swells between them, and a clear message with its own exit code for what cannot be done.
#include "support/ScratchFolder.h"
#include "support/SpokenWords.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
using qvn::test::readWav;
using qvn::test::runRenderTool;
using qvn::test::writeWav;

constexpr double rate = 48000.0;

// One row of <name>_phrases.csv.
struct Row
{
    int index = 0;
    double onset = 0.0, swellStart = 0.0, swellLength = 0.0, peakDb = 0.0;
    bool hasSwell = false;
};

std::vector<Row> readTable (const juce::File& file)
{
    std::vector<Row> rows;
    auto lines = juce::StringArray::fromLines (file.loadFileAsString().trim());
    if (lines.isEmpty() || lines[0] != "index,onset_s,swell_start_s,swell_length_s,peak_dbfs")
        return rows;
    lines.remove (0);
    for (const auto& line : lines)
    {
        const auto cells = juce::StringArray::fromTokens (line, ",", {});
        Row row;
        row.index = cells[0].getIntValue();
        row.onset = cells[1].getDoubleValue();
        row.hasSwell = cells[2].isNotEmpty();
        row.swellStart = cells[2].getDoubleValue();
        row.swellLength = cells[3].getDoubleValue();
        row.peakDb = cells[4].getDoubleValue();
        rows.push_back (row);
    }
    return rows;
}

// Spoken words placed in silence: where each begins, in seconds.
struct SpokenTake
{
    juce::AudioBuffer<float> audio;
    std::vector<double> wordStarts;
};

SpokenTake spokenTake (const std::vector<std::pair<const char*, double>>& words, double seconds)
{
    SpokenTake take;
    take.audio.setSize (1, (int) (seconds * rate));
    take.audio.clear();
    for (const auto& [text, at] : words)
    {
        const auto word = qvn::test::spokenWord (text, rate);
        const auto start = (int) (at * rate);
        take.audio.addFrom (0, start, word, 0, 0, std::min (word.getNumSamples(), take.audio.getNumSamples() - start));
        take.wordStarts.push_back ((double) (start + qvn::test::trueOnset (word)) / rate);
    }
    return take;
}

// A 220 Hz burst from `from` to `to` seconds with 10 ms edges: a phrase whose ends are exact.
void addBurst (juce::AudioBuffer<float>& take, double from, double to)
{
    for (int i = (int) (from * rate); i < (int) (to * rate); ++i)
    {
        const double t = i / rate;
        const double edge = std::min ({ 1.0, (t - from) / 0.01, (to - t) / 0.01 });
        take.addSample (0, i, (float) (0.4 * edge * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)));
    }
}

// A take of `seconds` holding bursts from .first to .second seconds.
juce::AudioBuffer<float> burstTake (double seconds, const std::vector<std::pair<double, double>>& bursts)
{
    juce::AudioBuffer<float> take (1, (int) (seconds * rate));
    take.clear();
    for (const auto& [from, to] : bursts)
        addBurst (take, from, to);
    return take;
}

juce::StringArray filesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}
} // namespace

// Four spoken phrases: each gets a swell that ends where its word begins; the swells file holds
// them and nothing else, the track is the take plus the swells, both after the same lead-in.
TEST (EveryPhraseTool, ASwellBeforeEveryPhraseAlignedWithTheTake)
{
    qvn::test::ScratchFolder temp;
    const auto take = spokenTake ({ { "morning", 0.3 }, { "capture", 2.2 }, { "river", 4.3 }, { "hello", 6.1 } }, 7.5);
    const auto input = temp.folder.getChildFile ("take.wav");
    writeWav (input, take.audio, rate);
    const auto out = temp.folder.getChildFile ("out");

    const auto run = runRenderTool ({ "--every-phrase", "-q", "-o", out.getFullPathName(), input.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("take.wav: 4 phrases")) << run.output;
    EXPECT_EQ (filesIn (out), juce::StringArray ({ "take_phrases.csv", "take_quorvane.wav", "take_swells.wav" }));

    const auto rows = readTable (out.getChildFile ("take_phrases.csv"));
    ASSERT_EQ (rows.size(), 4u);
    const auto swells = readWav (out.getChildFile ("take_swells.wav"));
    const auto track = readWav (out.getChildFile ("take_quorvane.wav"));
    for (const auto* file : { &swells, &track })
    {
        EXPECT_EQ (file->bits, 24u);
        EXPECT_EQ (file->rate, rate);
        EXPECT_EQ (file->audio.getNumChannels(), 1);
    }

    // The first word comes 0.3 s in: its 1.5 s swell needs a lead-in, and the output says how long.
    const auto leadIn = run.output.fromFirstOccurrenceOf ("lead-in, ", false, false).getIntValue();
    EXPECT_EQ (leadIn, (int) std::lround (-rows[0].swellStart * rate));
    EXPECT_GT (leadIn, 0);
    ASSERT_EQ (swells.audio.getNumSamples(), leadIn + take.audio.getNumSamples());
    ASSERT_EQ (track.audio.getNumSamples(), swells.audio.getNumSamples());

    std::vector<bool> inSwell ((size_t) swells.audio.getNumSamples(), false);
    for (size_t k = 0; k < rows.size(); ++k)
    {
        SCOPED_TRACE ("phrase " + std::to_string (k + 1));
        const auto& row = rows[k];
        EXPECT_EQ (row.index, (int) k + 1);
        ASSERT_TRUE (row.hasSwell);
        // A soft consonant before the loud part counts as the word's beginning.
        EXPECT_GT (row.onset, take.wordStarts[k] - 0.06);
        EXPECT_LT (row.onset, take.wordStarts[k] + 0.02);
        EXPECT_NEAR (row.swellLength, 1.5, 0.001);
        EXPECT_NEAR (row.swellStart + row.swellLength, row.onset, 0.002) << "it ends where the word begins";
        EXPECT_GT (row.peakDb, -20.0);
        EXPECT_LT (row.peakDb, 0.0);

        const auto first = leadIn + (int) std::lround (row.swellStart * rate);
        const auto last = first + (int) std::lround (row.swellLength * rate);
        for (int i = std::max (0, first - 2); i < std::min (last + 2, swells.audio.getNumSamples()); ++i)
            inSwell[(size_t) i] = true;
        EXPECT_GT (swells.audio.getMagnitude (0, last - (int) (0.3 * rate), (int) (0.3 * rate)), 0.01f)
            << "it rises into the word";
    }

    const float step = 1.0f / 8388608.0f; // one 24-bit step
    for (int i = 0; i < swells.audio.getNumSamples(); ++i)
    {
        if (! inSwell[(size_t) i])
        {
            ASSERT_EQ (swells.audio.getSample (0, i), 0.0f) << "a swell sample outside every swell, at " << i;
        }
        const float inTake = i >= leadIn ? take.audio.getSample (0, i - leadIn) : 0.0f;
        ASSERT_NEAR (track.audio.getSample (0, i), inTake + swells.audio.getSample (0, i), 3.0f * step)
            << "the track is the take plus the swells, at " << i;
    }
}

// Phrases that begin with a hiss before a stop ("start", "stone", "spring"): each phrase is placed
// where its hiss begins, as a capture of it would place it, and its swell ends there.
TEST (EveryPhraseTool, PhrasesThatBeginWithAHissBeforeAStopArePlacedAtTheHiss)
{
    qvn::test::ScratchFolder temp;
    const auto take = spokenTake ({ { "start again", 0.3 }, { "stone walls", 2.6 }, { "spring is here", 4.9 } }, 7.5);
    const auto input = temp.folder.getChildFile ("take.wav");
    writeWav (input, take.audio, rate);
    const auto out = temp.folder.getChildFile ("out");

    const auto run = runRenderTool ({ "--every-phrase", "-q", "-o", out.getFullPathName(), input.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto rows = readTable (out.getChildFile ("take_phrases.csv"));
    ASSERT_EQ (rows.size(), 3u) << run.output;
    for (size_t k = 0; k < rows.size(); ++k)
    {
        SCOPED_TRACE ("phrase " + std::to_string (k + 1));
        ASSERT_TRUE (rows[k].hasSwell);
        EXPECT_GT (rows[k].onset, take.wordStarts[k] - 0.045);
        EXPECT_LT (rows[k].onset, take.wordStarts[k] + 0.01) << "placed at the stop, not at the hiss before it";
        EXPECT_NEAR (rows[k].swellStart + rows[k].swellLength, rows[k].onset, 0.002);
    }
}

// What can be chosen, and what is refused with its own exit code and no output left behind.
TEST (EveryPhraseTool, ChoosingPhrasesAndWhatIsRefused)
{
    qvn::test::ScratchFolder temp;
    const auto bursts = burstTake (8.0, { { 0.6, 1.1 }, { 2.0, 2.5 }, { 3.4, 3.9 }, { 4.8, 5.3 }, { 6.2, 6.7 } });
    const auto input = temp.folder.getChildFile ("bursts.wav");
    writeWav (input, bursts, rate);
    const auto namedLikeItsSwells = temp.folder.getChildFile ("bursts_swells.wav");
    writeWav (namedLikeItsSwells, bursts, rate);
    const auto quiet = burstTake (2.0, {});
    const auto silent = temp.folder.getChildFile ("silent.wav");
    writeWav (silent, quiet, rate);
    const auto readOnly = temp.folder.getChildFile ("read-only");
    readOnly.createDirectory();
    ASSERT_EQ (::chmod (readOnly.getFullPathName().toRawUTF8(), 0500), 0);
    const bool asRoot = readOnly.getChildFile ("probe").create().wasOk();
    readOnly.getChildFile ("probe").deleteFile();

    struct Case
    {
        const char* description;
        juce::StringArray arguments;
        int exitCode;
        const char* message;
        std::vector<int> rendered; // phrase numbers in the table; none: no outputs at all
        bool everyPhrase = true;
    };
    const auto path = input.getFullPathName();
    const std::vector<Case> cases {
        { "every phrase", { path }, 0, "bursts.wav: 5 phrases", { 1, 2, 3, 4, 5 } },
        { "chosen ones", { path, "--phrases", "2,4-5" }, 0, "3 of 3 swells rendered", { 2, 4, 5 } },
        { "a list only", { path, "--list" }, 0, "    5  onset 6.", {} },
        { "a list, though its outputs would replace an input",
          { path, namedLikeItsSwells.getFullPathName(), "--list", "-o", temp.folder.getFullPathName() },
          0,
          "bursts_swells.wav: 5 phrases",
          {} },
        { "a phrase the take lacks", { path, "--phrases", "2,6-7" }, 6, "--phrases 6-7: bursts.wav has only 5", {} },
        { "not a phrase list", { path, "--phrases", "2,x" }, 1, "--phrases needs phrase numbers", {} },
        { "phrase 0", { path, "--phrases", "0" }, 1, "--phrases needs phrase numbers", {} },
        { "a range backwards", { path, "--phrases", "3-2" }, 1, "--phrases needs phrase numbers", {} },
        { "silence too short", { path, "--min-silence", "20" }, 1, "--min-silence needs milliseconds from 50", {} },
        { "silence not a number", { path, "--min-silence", "abc" }, 1, "--min-silence needs milliseconds", {} },
        { "no phrase in it", { silent.getFullPathName() }, 4, "no phrase was found in silent.wav", {} },
        { "a folder that cannot be written",
          { path, "-o", readOnly.getChildFile ("out").getFullPathName() },
          5,
          "cannot create the folder",
          {} },
        { "phrase options alone", { path, "--fit" }, 1, "go with --every-phrase", {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        if (asRoot && c.exitCode == 5)
            continue; // the superuser writes anywhere
        const auto out = temp.folder.getChildFile ("out");
        out.deleteRecursively();
        auto arguments = c.arguments;
        if (c.everyPhrase)
            arguments.add ("--every-phrase");
        if (! arguments.contains ("-o"))
            arguments.addArray ({ "-o", out.getFullPathName() });
        const auto run = runRenderTool (arguments);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;

        if (c.rendered.empty())
        {
            EXPECT_TRUE (filesIn (out).isEmpty()) << "nothing written: " << filesIn (out).joinIntoString (", ");
            continue;
        }
        std::vector<int> numbers;
        for (const auto& row : readTable (out.getChildFile ("bursts_phrases.csv")))
            numbers.push_back (row.index);
        EXPECT_EQ (numbers, c.rendered);
    }
    ::chmod (readOnly.getFullPathName().toRawUTF8(), 0700);
}

// With --fit no swell starts before the end of the phrase before it (and a short margin): one is
// rendered shorter, one with no room for the shortest swell is left out and reported.
TEST (EveryPhraseTool, FittedSwellsStartAfterThePhraseBefore)
{
    qvn::test::ScratchFolder temp;
    const std::vector<std::pair<double, double>> bursts { { 0.3, 0.9 }, { 1.5, 2.1 }, { 2.36, 2.9 }, { 4.9, 5.3 } };
    const auto take = burstTake (6.0, bursts);
    const auto input = temp.folder.getChildFile ("close.wav");
    writeWav (input, take, rate);
    const auto out = temp.folder.getChildFile ("out");

    const auto run = runRenderTool ({ "--every-phrase", "--fit", "--min-silence", "200", "--set", "gapMs=200", "-q",
                                      "-o", out.getFullPathName(), input.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("Phrase 3 skipped: no room")) << run.output;
    EXPECT_TRUE (run.output.contains ("Phrase 2: swell shortened")) << run.output;

    const auto rows = readTable (out.getChildFile ("close_phrases.csv"));
    ASSERT_EQ (rows.size(), 4u);
    EXPECT_FALSE (rows[2].hasSwell);
    for (size_t k = 1; k < rows.size(); ++k)
    {
        SCOPED_TRACE ("phrase " + std::to_string (k + 1));
        if (! rows[k].hasSwell)
            continue;
        EXPECT_GE (rows[k].swellStart, bursts[k - 1].second + 0.05 - 0.006) << "after the phrase before";
        EXPECT_NEAR (rows[k].swellStart + rows[k].swellLength, rows[k].onset - 0.2, 0.002) << "ends the gap before";
    }
    EXPECT_NEAR (rows[1].swellLength, (rows[1].onset - 0.2) - (0.9 + 0.05), 0.01) << "as long as the room";
    EXPECT_NEAR (rows[3].swellLength, 1.5, 0.001) << "room enough after 2 s of quiet";
}

// Several takes in one call: a bad one is reported and skipped, the others render, and the exit
// code says something failed.
TEST (EveryPhraseTool, ManyTakesOneBad)
{
    qvn::test::ScratchFolder temp;
    const auto take = burstTake (3.0, { { 1.0, 1.6 } });
    const auto first = temp.folder.getChildFile ("first.wav");
    const auto last = temp.folder.getChildFile ("last.wav");
    writeWav (first, take, rate);
    writeWav (last, take, rate);
    const auto broken = temp.folder.getChildFile ("broken.wav");
    broken.replaceWithText ("not audio");
    const auto out = temp.folder.getChildFile ("out");

    for (const bool everyPhrase : { true, false })
    {
        SCOPED_TRACE (everyPhrase ? "every phrase" : "first word");
        out.deleteRecursively();
        juce::StringArray arguments {
            "-q", "-o", out.getFullPathName(), first.getFullPathName(), broken.getFullPathName(), last.getFullPathName()
        };
        if (everyPhrase)
            arguments.add ("--every-phrase");
        const auto run = runRenderTool (arguments);
        EXPECT_EQ (run.exitCode, 3) << run.output;
        EXPECT_TRUE (run.output.contains ("quorvane-render: broken.wav is not in a format")) << run.output;
        for (const auto* name : { "first_quorvane.wav", "last_quorvane.wav" })
            EXPECT_TRUE (out.getChildFile (name).existsAsFile()) << name << "\n" << run.output;
        EXPECT_FALSE (out.getChildFile ("broken_quorvane.wav").exists());
    }
}

// A swell that ends after the take (a late start and a negative gap push it past the word) is
// written whole: the outputs run on to its end.
TEST (EveryPhraseTool, ASwellThatOutlastsTheTakeIsWrittenWhole)
{
    qvn::test::ScratchFolder temp;
    const auto take = burstTake (2.6, { { 2.0, 2.6 } });
    const auto input = temp.folder.getChildFile ("late.wav");
    writeWav (input, take, rate);
    const auto out = temp.folder.getChildFile ("out");

    const auto run = runRenderTool ({ "--every-phrase", "--set", "offsetMs=400", "--set", "gapMs=-500", "-q", "-o",
                                      out.getFullPathName(), input.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto rows = readTable (out.getChildFile ("late_phrases.csv"));
    ASSERT_EQ (rows.size(), 1u);
    const auto swellEnd = rows[0].swellStart + rows[0].swellLength;
    EXPECT_NEAR (swellEnd, rows[0].onset + 0.9, 0.002);
    EXPECT_GT (swellEnd, 2.6) << "past the take's end";

    const auto leadIn = run.output.fromFirstOccurrenceOf ("lead-in, ", false, false).getIntValue();
    const auto swells = readWav (out.getChildFile ("late_swells.wav"));
    const auto track = readWav (out.getChildFile ("late_quorvane.wav"));
    EXPECT_EQ (swells.audio.getNumSamples(), leadIn + (int) std::lround (swellEnd * rate));
    EXPECT_EQ (track.audio.getNumSamples(), swells.audio.getNumSamples());
    EXPECT_GT (swells.audio.getMagnitude (0, swells.audio.getNumSamples() - (int) (0.05 * rate), (int) (0.05 * rate)),
               0.0f)
        << "its last samples are there";
}

// Outputs that would replace an input, or what an input before them wrote, are refused.
TEST (EveryPhraseTool, OutputsNeverReplaceAnInputOrEachOther)
{
    qvn::test::ScratchFolder temp;
    const auto take = burstTake (3.0, { { 1.0, 1.6 } });
    const auto first = temp.folder.getChildFile ("vocal.wav");
    const auto other = temp.folder.getChildFile ("other").getChildFile ("vocal.wav");
    other.getParentDirectory().createDirectory();
    const auto named = temp.folder.getChildFile ("vocal_quorvane.wav"); // the first one's track name
    for (const auto& file : { first, other, named })
        writeWav (file, take, rate);
    const auto namedBytes = named.loadFileAsString();

    const auto sameName =
        runRenderTool ({ "--every-phrase", "-q", "-o", temp.folder.getChildFile ("out").getFullPathName(),
                         first.getFullPathName(), other.getFullPathName() });
    EXPECT_EQ (sameName.exitCode, 5) << sameName.output;
    EXPECT_TRUE (sameName.output.contains ("is written for an input before")) << sameName.output;
    EXPECT_TRUE (temp.folder.getChildFile ("out").getChildFile ("vocal_swells.wav").existsAsFile());

    const auto overInput = runRenderTool ({ "--every-phrase", "-q", first.getFullPathName(), named.getFullPathName() });
    EXPECT_EQ (overInput.exitCode, 5) << overInput.output;
    EXPECT_TRUE (overInput.output.contains ("vocal_quorvane.wav would overwrite an input")) << overInput.output;
    EXPECT_EQ (named.loadFileAsString(), namedBytes) << "the input is as it was";
}
