/*
 * Turns the command line into options, or into one message about the first thing wrong with it,
 * and writes the help text. Options that take a value share one list of handlers; a handler stores
 * its value and returns an empty string, or returns an error that ends the parse. Rules that
 * involve several options are checked after the loop, so the order of the arguments does not
 * matter to them. Parameter names and ranges come from the parameter table, for the checks and the
 * help alike, while a preset's name is only stored here and looked up when it is applied.
 */
#include "RenderOptions.h"

#include "core/Parameters.h"

#include <algorithm>
#include <functional>
#include <tuple>
#include <vector>

namespace qvn::render
{
namespace
{
    // The match is exact, upper and lower case included. The result points into the table, so
    // nobody has to free it.
    const qvn::params::Definition* findParameter (const juce::String& id)
    {
        for (const auto& definition : qvn::params::table)
            if (id == definition.id)
                return &definition;
        return nullptr;
    }

    // A plain value, or a choice by its name ("Hall", "Swell Only"); a switch also takes on/off.
    std::optional<float> parseValue (const qvn::params::Definition& definition, const juce::String& text)
    {
        // Names come before numbers, so a choice called "1/2" is found here, although the slash
        // would fail the number test below. The value is the choice's index: the third name gives
        // 2.
        for (int i = 0; i < definition.numChoices(); ++i)
            if (text.equalsIgnoreCase (definition.choices[(size_t) i]))
                return (float) i;

        if (definition.kind == qvn::params::Kind::toggle)
        {
            if (text.equalsIgnoreCase ("on") || text.equalsIgnoreCase ("true"))
                return 1.0f;
            if (text.equalsIgnoreCase ("off") || text.equalsIgnoreCase ("false"))
                return 0.0f;
        }

        const auto trimmed = text.trim();
        // getDoubleValue() reads a leading number and ignores the rest, so without this test
        // "800ms" would pass as 800.
        if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
            return std::nullopt;

        const double value = trimmed.getDoubleValue();
        // The characters allowed above still admit an exponent too large for a double. The
        // parameter's own range is left to setting().
        if (! std::isfinite (value))
            return std::nullopt;
        return (float) value;
    }

    juce::String rangeText (const qvn::params::Definition& definition)
    {
        juce::String text = juce::String (definition.minimum) + " to " + juce::String (definition.maximum);
        // Choices follow the range with their indices, as in "(0 Off, 1 On)", because --set takes
        // either form.
        if (definition.numChoices() > 0)
        {
            juce::StringArray names;
            for (int i = 0; i < definition.numChoices(); ++i)
                names.add (juce::String (i) + " " + definition.choices[(size_t) i]);
            text += " (" + names.joinIntoString (", ") + ")";
        }
        return text;
    }

    juce::String setting (Options& options, const juce::String& assignment)
    {
        // Split at the first "=", with spaces around both halves dropped. Without any "=" the
        // whole text would land in `id` and the value would be empty, hence the separate test for
        // the sign.
        const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto valueText = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
        if (! assignment.containsChar ('=') || id.isEmpty())
            return "--set needs id=value, e.g. --set swellMs=800";

        const auto* definition = findParameter (id);
        if (definition == nullptr)
            return "unknown parameter \"" + id + "\" (quorvane-render --help lists them)";

        const auto value = parseValue (*definition, valueText);
        if (! value.has_value())
            return "\"" + valueText + "\" is not a value for " + id + ": " + rangeText (*definition);
        // Both ends of the range are allowed. A choice given by index is held to its range here
        // too, since parseValue() takes any finite number.
        if (*value < definition->minimum || *value > definition->maximum)
            return id + "=" + valueText + " is out of range: " + rangeText (*definition);

        // Stored only once every check has passed; when an id is given twice, the later value
        // replaces the earlier one.
        options.settings[id] = *value;
        return {};
    }

    juce::String tempo (Options& options, const juce::String& text)
    {
        const double bpm = text.getDoubleValue();
        // An empty text gets through containsOnly() but reads as 0, which the lower limit refuses.
        // Signs, exponents and units such as "96bpm" fail on their characters.
        if (! text.containsOnly ("0123456789.") || ! (bpm >= 20.0 && bpm <= 999.0))
            return "--tempo needs beats per minute from 20 to 999";

        options.bpm = bpm;
        return {};
    }

    juce::String timeSignature (Options& options, const juce::String& text)
    {
        const int numerator = text.upToFirstOccurrenceOf ("/", false, false).getIntValue();
        const int denominator = text.fromFirstOccurrenceOf ("/", false, false).getIntValue();
        // A power of two shares no bit with the number below it: 8 & 7 is 0, but 6 & 5 is 4, so
        // 4/6 is refused. The test for more than 0 comes first because 0 would pass the bit test.
        // A text without a slash gives a denominator of 0 and fails there.
        const bool powerOfTwo = denominator > 0 && (denominator & (denominator - 1)) == 0;
        if (! text.containsOnly ("0123456789/") || numerator < 1 || numerator > 32 || ! powerOfTwo || denominator > 32)
            return "--timesig needs beats/note value, e.g. 4/4, 3/4 or 6/8";

        options.numerator = numerator;
        options.denominator = denominator;
        return {};
    }

    // --min-silence, in milliseconds: from a pause between words to a long rest.
    constexpr int shortestSilenceMs = 50;
    // Both limits are allowed values, and the error message and the help text print them from
    // here.
    constexpr int longestSilenceMs = 10000;
    // A phrase number of more digits is no phrase of any take.
    constexpr int longestPhraseNumber = 8;

    juce::String minimumSilence (Options& options, const juce::String& text)
    {
        const double ms = text.getDoubleValue();
        if (! text.containsOnly ("0123456789.") || ! (ms >= shortestSilenceMs && ms <= longestSilenceMs))
            return "--min-silence needs milliseconds from " + juce::String (shortestSilenceMs) + " to "
                   + juce::String (longestSilenceMs);
        // Given in milliseconds but kept in seconds: 350 becomes 0.35.
        options.minSilenceSeconds = ms / 1000.0;
        return {};
    }

    juce::String phraseList (Options& options, const juce::String& text)
    {
        const auto bad = "--phrases needs phrase numbers from 1, e.g. 1,3,5-7 (not \"" + text + "\")";
        // A second --phrases replaces the first list instead of adding to it.
        options.chosen.clear();
        for (const auto& item : juce::StringArray::fromTokens (text, ",", {}))
        {
            const auto first = item.upToFirstOccurrenceOf ("-", false, false).trim();
            // A single number becomes a range of one, so "1,3,5-7" gives 1 to 1, 3 to 3 and 5 to
            // 7.
            const auto last = item.containsChar ('-') ? item.fromFirstOccurrenceOf ("-", false, false).trim() : first;
            const auto number = [] (const juce::String& t) {
                // Anything that is not a plain number becomes 0, which the range test below
                // refuses. Eight digits reach 99,999,999 at most, well within an int.
                return t.isNotEmpty() && t.length() <= longestPhraseNumber && t.containsOnly ("0123456789")
                           ? t.getIntValue()
                           : 0;
            };
            const PhraseRange range { number (first), number (last) };
            // Also catches "5-" and "-5", where the missing end reads as 0, a backward range such
            // as "7-5", and the empty item in "1,,3".
            if (range.first < 1 || range.last < range.first)
                return bad;
            options.chosen.push_back (range);
        }
        // An empty text has no items, so the loop never runs and the list stays empty. That must
        // be an error, since an empty list means every phrase.
        return options.chosen.empty() ? bad : juce::String();
    }
} // namespace

bool Options::isChosen (int phraseNumber) const noexcept
{
    // Both ends of a range count, and ranges may overlap or come in any order. Without --phrases
    // the list is empty and every phrase is chosen.
    return chosen.empty()
           || std::any_of (chosen.begin(), chosen.end(),
                           [&] (const PhraseRange& r) { return r.first <= phraseNumber && phraseNumber <= r.last; });
}

juce::File trackFileOf (const juce::File& input, const juce::File& folder)
{
    // The input's extension is dropped: `take.flac` gives `take_quorvane.wav`.
    return folder.getChildFile (input.getFileNameWithoutExtension() + "_quorvane.wav");
}

juce::File Options::folderFor (const juce::File& file) const
{
    // A default File stands for no --output, and then each input's files go beside that input.
    return outputFolder == juce::File() ? file.getParentDirectory() : outputFolder;
}

ParseResult parseOptions (const juce::StringArray& arguments)
{
    Options options;
    juce::StringArray inputs;

    // Options that take a value: each handler returns an error, or nothing when the value is good.
    using Handler = std::function<juce::String (const juce::String&)>;
    // Long name, short name or null, handler. The handlers write to the local `options` by
    // reference, so the list must not outlive this call.
    const std::vector<std::tuple<const char*, const char*, Handler>> valueOptions {
        { "--set", "-s", [&] (const juce::String& v) { return setting (options, v); } },
        { "--preset", "-p",
          [&] (const juce::String& v)
          {
              options.preset = v;
              return juce::String();
          } },
        { "--tempo", "-t", [&] (const juce::String& v) { return tempo (options, v); } },
        { "--timesig", nullptr, [&] (const juce::String& v) { return timeSignature (options, v); } },
        { "--min-silence", nullptr, [&] (const juce::String& v) { return minimumSilence (options, v); } },
        { "--phrases", nullptr, [&] (const juce::String& v) { return phraseList (options, v); } },
        { "--output", "-o",
          [&] (const juce::String& v)
          {
              // A relative folder is taken from the working directory; an absolute path stays as
              // it is.
              options.outputFolder = juce::File::getCurrentWorkingDirectory().getChildFile (v);
              return juce::String();
          } },
    };

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        const auto takesValue = std::find_if (valueOptions.begin(), valueOptions.end(),
                                              [&] (const auto& option)
                                              {
                                                  const char* shortName = std::get<1> (option);
                                                  // Names must match in full, so "--tempo=96" is
                                                  // reported as an unknown option. The null test keeps
                                                  // options without a short name out of the
                                                  // comparison.
                                                  return argument == std::get<0> (option)
                                                         || (shortName != nullptr && argument == shortName);
                                              });

        if (takesValue != valueOptions.end())
        {
            if (i + 1 >= arguments.size())
                return { std::nullopt, argument + " needs a value" };
            // Takes the next argument as the value whatever it looks like: `--preset -q` asks for
            // a preset named "-q" and does not turn on quiet. The increment keeps the loop from
            // reading it again.
            if (const auto error = std::get<2> (*takesValue) (arguments[++i]); error.isNotEmpty())
                return { std::nullopt, error };
        }
        else if (argument == "--help" || argument == "-h")
        {
            options.help = true;
        }
        else if (argument == "--quiet" || argument == "-q")
        {
            options.quiet = true;
        }
        else if (argument == "--every-phrase")
        {
            options.everyPhrase = true;
        }
        else if (argument == "--fit")
        {
            options.fit = true;
        }
        else if (argument == "--list")
        {
            options.listOnly = true;
        }
        else if (argument.startsWith ("-") && argument.length() > 1)
        {
            return { std::nullopt, "unknown option " + argument + " (quorvane-render --help lists them)" };
        }
        else
        {
            // A lone "-" also ends up here, as a file name.
            inputs.add (argument);
        }
    }

    // Comes before the checks below, so --help works without an input. A bad option or value has
    // already returned from the loop, though, even with --help present.
    if (options.help)
        return { options, {} };
    if (inputs.isEmpty())
        return { std::nullopt, "no input file given" };
    // The minimum silence has a default, so its value cannot show whether the option was given;
    // the arguments themselves are searched instead.
    const bool phraseOptions =
        options.fit || options.listOnly || ! options.chosen.empty() || arguments.contains ("--min-silence");
    if (phraseOptions && ! options.everyPhrase)
        return { std::nullopt, "--min-silence, --fit, --phrases and --list go with --every-phrase" };

    for (const auto& name : inputs)
        options.inputs.add (juce::File::getCurrentWorkingDirectory().getChildFile (name));
    // There is at least one input by now, as the empty case has returned above.
    options.input = options.inputs.getFirst();
    return { options, {} };
}

juce::String helpText()
{
    juce::String text;
    text << "quorvane-render: a reversed reverb swell that rises into a spoken or sung word.\n\n"
         << "Usage: quorvane-render [options] <audio file> [more audio files]\n\n"
         << "Each file (WAV, AIFF, FLAC or Ogg Vorbis, mono or stereo) is placed on a timeline after a\n"
         << "lead-in long enough for the swell. Quorvane captures the first word, renders its swell and\n"
         << "writes two 24-bit files at the input's sample rate into the output folder:\n"
         << "  Quorvane_Bar<n>_at_<t>s_<id>.wav   the swell (and the word), starting on a bar line,\n"
         << "                                     exactly as the plug-in's drag export writes it\n"
         << "  <input name>_quorvane.wav          the whole track as a DAW plays it back\n\n"
         << "With --every-phrase, a swell rises into every phrase of the take instead: each one exactly\n"
         << "as a capture of that phrase would make it. It lists the phrases found, then writes:\n"
         << "  <input name>_swells.wav            only the swells, aligned sample for sample with the\n"
         << "                                     take after a lead-in it reports (when a swell starts\n"
         << "                                     before the take)\n"
         << "  <input name>_quorvane.wav          the take with its swells, after the same lead-in (the\n"
         << "                                     swells alone in Swell Only mode, as the plug-in plays)\n"
         << "  <input name>_phrases.csv           index, onset (the one its swell rises into), swell\n"
         << "                                     start and length (seconds in the take), the phrase's\n"
         << "                                     peak (dBFS)\n"
         << "A failed input is reported and the others still render; the exit code is the first\n"
         << "failure's. No file appears under its final name unless it was written whole.\n\n"
         << "Options:\n"
         << "  -s, --set id=value   set a parameter (repeatable); values in the parameter's unit, a\n"
         << "                       choice by index or name, a switch as 0/1 or on/off\n"
         << "  -p, --preset name    a preset from the preset folder, or a preset file (applied first)\n"
         << "  -t, --tempo bpm      host tempo, 20 to 999 (default 120)\n"
         << "      --timesig n/d    host time signature (default 4/4)\n"
         << "  -o, --output folder  where the files go (default: the input's folder)\n"
         << "      --every-phrase   a swell before every phrase of the take\n"
         << "      --min-silence ms the quiet between two phrases, " << shortestSilenceMs << " to " << longestSilenceMs
         << " (default " << juce::roundToInt (Options().minSilenceSeconds * 1000.0) << ")\n"
         << "      --fit            swells start after the phrase before (plus 50 ms), shortened to\n"
         << "                       fit; a phrase with no room for the shortest swell is skipped\n"
         << "      --phrases list   only these phrases, numbered from 1: e.g. 1,3,5-7\n"
         << "      --list           list the phrases and render nothing\n"
         << "  -q, --quiet          no progress on standard error\n"
         << "  -h, --help           this text\n\n"
         << "Parameters:\n";
    // Built from the table, so a new parameter shows up here by itself. Padding the ids to 14
    // characters lines up the ranges; the unit is left out when the label is empty.
    for (const auto& definition : qvn::params::table)
        text << "  " << juce::String (definition.id).paddedRight (' ', 14) << rangeText (definition)
             << (juce::String (definition.label).isNotEmpty() ? " " + juce::String (definition.label) : juce::String())
             << ", default " << juce::String (definition.defaultValue) << "\n";
    // The exit codes are spelled out by hand, so this text has to change along with the ExitCode
    // values.
    text << "\nExamples:\n"
         << "  quorvane-render take.wav\n"
         << "  quorvane-render --preset \"Big Hall Sweep\" --set gapMs=40 -o swells take.wav\n"
         << "  quorvane-render --set swellSync=Beat --set swellNote=1/2 --tempo 96 --timesig 3/4 take.flac\n"
         << "  quorvane-render --every-phrase --fit --phrases 2-9 -o swells vocal.wav\n\n"
         << "Exit codes: 0 done, 1 bad option/parameter/value/preset, 2 input missing or unreadable,\n"
         << "3 unsupported format, 4 no word (no phrase) found, 5 output not written,\n"
         << "6 --phrases names a phrase the take does not have.\n";
    return text;
}
} // namespace qvn::render
