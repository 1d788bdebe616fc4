/*
 * Renders a swell for each chosen phrase of a take and writes three files: the swells alone, the
 * track with them mixed in, and a table of the phrases. PhraseRun streams the input once to find
 * phrases, then again while writing, rendering swells just before the output reaches them.
 * Positions are in samples of the take, where 0 is its start and a swell may begin below 0; the
 * lead-in shifts the written audio to make room for that. Outputs stay under temporary names in
 * PendingOutputs until all are complete.
 */
#include "EveryPhrase.h"

#include "InputFile.h"

#include "core/Parameters.h"
#include "core/SafeFileWrite.h"
#include "core/Settings.h"
#include "core/SwellExport.h"
#include "engine/take/PhraseFinder.h"
#include "engine/take/PhraseSwells.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace qvn::render
{
namespace
{
    // A whole take may be long: phrases are searched for as it streams past.
    constexpr double longestTakeSeconds = 24.0 * 60.0 * 60.0;
    // Also how far writeBoth() looks ahead for swells: 65536 samples, about 1.5 s at 44.1 kHz.
    constexpr int streamChunk = 1 << 16;

    juce::String secondsText (double seconds, int decimals = 3)
    {
        return juce::String (seconds, decimals);
    }

    // The table's times are to the microsecond: a script places swells from them to the sample.
    constexpr int tableDecimals = 6;
    constexpr int levelDecimals = 1;
    constexpr float silenceDb = -100.0f; // the level given for a phrase of digital silence

    // What became of one chosen phrase, for the list and the table.
    struct Outcome
    {
        int number = 0; // 1-based
        double onsetSeconds = 0.0;
        std::optional<double> swellStartSeconds, swellSeconds; // none when it has no swell
        float peakDb = silenceDb;                              // the phrase's sample peak
        bool shortened = false, noRoom = false, wordFound = false;
    };

    // The outputs under their temporary names until all are whole; whatever is still pending
    // when this goes (a failure, an exception) is removed.
    struct PendingOutputs
    {
        explicit PendingOutputs (const PhraseOutputs& files) : outputs (files) {}
        ~PendingOutputs()
        {
            // A file that was renamed no longer exists under its temporary name, so after a
            // success nothing here matches.
            for (const auto& file : outputs.all())
                of (file).deleteFile();
        }

        PendingOutputs (const PendingOutputs&) = delete;
        PendingOutputs& operator= (const PendingOutputs&) = delete;

        static juce::File of (const juce::File& file)
        {
            // "take_swells.wav" becomes ".take_swells.wav.pending" in the same folder, so the
            // final rename does not have to move data between folders.
            return file.getSiblingFile ("." + file.getFileName() + ".pending");
        }

        // Empty, or why not. The renames follow one another: one that fails leaves the files
        // before it renamed and the rest removed.
        juce::String renameIntoPlace() const
        {
            for (const auto& file : outputs.all())
                if (! of (file).moveFileTo (file))
                    return "cannot rename the finished " + file.getFileName() + " into place";
            return {};
        }

        const PhraseOutputs outputs;
    };

    // One run over one take. The members build up as it goes, so an object serves a single call of
    // run(), and it keeps references to the options, the stream and the progress callback, which
    // must outlive it.
    class PhraseRun
    {
    public:
        PhraseRun (const Options& o, std::ostream& printed, const Progress& report)
            : options (o),
              out (printed),
              progress (report)
        {
        }

        PhrasesResult run()
        {
            auto opened = openInput (options.input, longestTakeSeconds);
            if (opened.reader == nullptr)
                return { opened.code, opened.error };
            channels = opened.channels();
            reader = std::move (opened.reader);
            sampleRate = reader->sampleRate;
            takeLength = reader->lengthInSamples;

            qvn::params::ParameterValues parameters;
            // The settings come before the search because the finder needs their sensitivity.
            if (const auto error = applyOptionSettings (options, parameters); error.isNotEmpty())
                return { exitUsage, error };
            settings = qvn::params::swellSettings (parameters.raw(), options.bpm);

            if (! findPhrases())
                return { exitInputMissing, "cannot read the audio in " + options.input.getFullPathName() };
            const auto name = options.input.getFileName();
            if (phrases.empty())
                return { exitNoWord, "no phrase was found in " + name + " (is it silent?)" };

            out << name << ": " << phrases.size() << (phrases.size() == 1 ? " phrase" : " phrases") << "\n";
            for (size_t k = 0; k < phrases.size(); ++k)
                out << "  " << juce::String ((int) k + 1).paddedLeft (' ', 3) << "  onset "
                    << secondsText ((double) phrases[k].onset / sampleRate) << " s\n";
            // Flushed so that the list is out before the rendering starts, and before a bad
            // --phrases range is reported.
            out << std::flush;

            // Checked only now because the number of phrases is known only after the search. With
            // five phrases, "3-9" is refused as a whole instead of being cut to "3-5".
            for (const auto& range : options.chosen)
                if (range.last > (int) phrases.size())
                    return { exitNoSuchPhrase,
                             "--phrases " + juce::String (range.first)
                                 + (range.last != range.first ? "-" + juce::String (range.last) : juce::String()) + ": "
                                 + name + " has only " + juce::String (phrases.size())
                                 + (phrases.size() == 1 ? " phrase" : " phrases") };
            if (options.listOnly)
                return {};

            // Walking the phrases instead of the ranges keeps `chosen` in rising order and free of
            // duplicates, even where the ranges overlap.
            for (int k = 0; k < (int) phrases.size(); ++k)
                if (options.isChosen (k + 1))
                    chosen.push_back (k);
            // Made for all phrases, chosen or not, so that an index from `chosen` fits both
            // `phrases` and `excerpts`.
            excerpts = qvn::engine::phraseExcerpts (phrases, takeLength, sampleRate);
            // Filled from the back, each entry being the least of its own bound and those after
            // it: bounds of 500, 300 and 900 give 300, 300, 900 and the largest integer. That
            // extra last entry lets earliestStartOfRest() be asked when nothing is left, and then
            // no position reaches it.
            restBounds.assign (chosen.size() + 1, std::numeric_limits<std::int64_t>::max());
            for (size_t i = chosen.size(); i-- > 0;)
                restBounds[i] = std::min (restBounds[i + 1], qvn::engine::PhraseSwellRenderer::earliestStart (
                                                                 excerpts[(size_t) chosen[i]], settings, sampleRate));
            return renderAndWrite();
        }

    private:
        bool findPhrases()
        {
            progress ("finding phrases", 0.0, {});
            qvn::engine::PhraseFinder finder ({ sampleRate, settings.shape.sensitivity, options.minSilenceSeconds },
                                              channels);
            juce::AudioBuffer<float> chunk (channels, streamChunk);
            for (std::int64_t done = 0; done < takeLength; done += streamChunk)
            {
                const int n = (int) std::min<std::int64_t> (streamChunk, takeLength - done);
                // The last two arguments pick the reader's left and right channels; a mono take
                // has only the left.
                if (! reader->read (&chunk, 0, n, done, true, channels > 1))
                    return false;
                finder.process (chunk.getArrayOfReadPointers(), n);
                progress ("finding phrases", (double) done / (double) takeLength, {});
            }
            // The finder has to be told that the take has ended before its phrases are collected.
            finder.finish();
            progress ("finding phrases", 1.0, {});
            phrases = finder.takeFound();
            return true;
        }

        // The outputs, written as the swells that reach each stretch of them are rendered: each
        // under a hidden temporary name first, all three renamed only once all are whole, so no file
        // appears under its final name unless it was written whole, and a failure writing any of
        // them replaces none of a previous run's.
        PhrasesResult renderAndWrite()
        {
            const auto folder = options.outputFolder;
            if (! folder.createDirectory())
                return { exitCannotWrite, "cannot create the folder " + folder.getFullPathName() };
            // From here on, each return removes the temporary files that were not renamed.
            const PendingOutputs pending (outputFiles (options.input, folder));

            renderer = std::make_unique<qvn::engine::PhraseSwellRenderer> (sampleRate, channels);
            progress (renderingStage(), 0.0, {});
            // Every swell that may start before the take is rendered first: they decide the lead-in.
            while (next < chosen.size() && earliestStartOfRest() < 0 && readError.isEmpty())
                renderNext();
            if (readError.isNotEmpty())
                return { exitInputMissing, readError };
            // A swell starting at -4410 gives a lead-in of 4410 samples, 0.1 s at 44.1 kHz.
            // `earliestStart` begins at 0, so without an early swell there is no lead-in.
            leadIn = std::max<std::int64_t> (0, -earliestStart);

            juce::String trackError;
            // The track is written from inside the swells' callback, so both writers are open
            // together and one pass fills both files, with each swell rendered once. The inner
            // outcome leaves the callback only as true or false, hence `trackError` to keep its
            // message.
            const auto swellsWritten = qvn::exporting::writeWav24 (
                pending.of (pending.outputs.swells), sampleRate, channels,
                [&] (juce::AudioFormatWriter& swellsWriter)
                {
                    const auto trackWritten = qvn::exporting::writeWav24 (
                        pending.of (pending.outputs.track), sampleRate, channels,
                        [&] (juce::AudioFormatWriter& trackWriter) { return writeBoth (swellsWriter, trackWriter); });
                    trackError = trackWritten.error;
                    return trackWritten.succeeded();
                });
            // A failed read also makes writeBoth() return false, which looks like a failed write.
            // Checking `readError` first gives the user the real cause and the right exit code.
            if (readError.isNotEmpty())
                return { exitInputMissing, readError };
            if (! swellsWritten.succeeded())
                return { exitCannotWrite, trackError.isNotEmpty() ? trackError : swellsWritten.error };
            // The table needs the outcome of every chosen phrase, and those are complete only once
            // the audio has been written.
            if (const auto written = writeTable (pending.of (pending.outputs.table)); ! written.succeeded())
                return { exitCannotWrite, written.error };
            if (const auto error = pending.renameIntoPlace(); error.isNotEmpty())
                return { exitCannotWrite, error };

            report (pending.outputs);
            return {};
        }

        // Writes both outputs from the lead-in to the end of the take (or of a swell that outlasts
        // it), a chunk at a time, rendering phrases as the writing nears where their swells may begin.
        bool writeBoth (juce::AudioFormatWriter& swellsWriter, juce::AudioFormatWriter& trackWriter)
        {
            juce::AudioBuffer<float> take (channels, streamChunk), swells (channels, streamChunk);
            // In any other mode the take is not read, and the track file holds the swells alone.
            const bool withWord = settings.mode == qvn::engine::Mode::swellAndWord;
            for (std::int64_t position = -leadIn;;)
            {
                // Every swell that may sound in this chunk must be in the mixdown before the chunk
                // is mixed, as a written stretch is not revisited. The test uses the full chunk
                // length because the real length depends on `latestEnd`, which this rendering may
                // still move.
                while (next < chosen.size() && earliestStartOfRest() < position + streamChunk)
                {
                    renderNext();
                    if (readError.isNotEmpty())
                        return false;
                }
                // Worked out anew on each pass, since a swell rendered just now may reach past the
                // end of the take.
                const auto end = std::max (takeLength, latestEnd);
                if (position >= end)
                    return true;
                const int n = (int) std::min<std::int64_t> (streamChunk, end - position);

                swells.clear();
                mixdown.mixInto (swells, position, n, settings.gain);
                take.clear();
                // Limits the read to the part of the chunk that lies within the take. With a
                // position of -1000 and a full chunk, it reads samples 0 to 64536 and puts them
                // 1000 samples into the buffer. Beyond the end of the take both limits are equal,
                // nothing is read, and the buffer stays silent.
                const auto from = std::clamp<std::int64_t> (position, 0, takeLength);
                const auto to = std::clamp<std::int64_t> (position + n, 0, takeLength);
                if (withWord && from < to
                    && ! reader->read (&take, (int) (from - position), (int) (to - from), from, true, channels > 1))
                {
                    readError = "cannot read the audio in " + options.input.getFullPathName();
                    return false;
                }
                // The track receives the very samples that go to the swells file, so the two files
                // match sample for sample.
                for (int ch = 0; ch < channels; ++ch)
                    take.addFrom (ch, 0, swells, ch, 0, n);

                if (! swellsWriter.writeFromAudioSampleBuffer (swells, 0, n)
                    || ! trackWriter.writeFromAudioSampleBuffer (take, 0, n))
                    return false;
                position += n;
                // Positions only move forward, so the mixdown will not be asked for this stretch
                // again.
                mixdown.forgetBefore (position);
            }
        }

        // The earliest any swell still to be rendered may start: the phrases' onsets need not
        // come strictly in order, so it is the least bound of all that are left.
        std::int64_t earliestStartOfRest() const { return restBounds[next]; }

        juce::String renderingStage() const
        {
            return "rendering " + juce::String (chosen.size()) + (chosen.size() == 1 ? " swell" : " swells");
        }

        // Renders the next chosen phrases, two side by side.
        void renderNext()
        {
            // The last batch holds a single phrase when the number chosen is odd.
            constexpr size_t batch = 2;
            const auto count = std::min (batch, chosen.size() - next);
            // All excerpts are read before the first job is made, so this vector no longer grows
            // once the jobs are given its buffers. It must also last until keep() has measured the
            // peaks.
            std::vector<juce::AudioBuffer<float>> audio;
            for (size_t i = 0; i < count; ++i)
                audio.push_back (readExcerpt (chosen[next + i]));
            std::vector<qvn::engine::PhraseJob> jobs;
            for (size_t i = 0; i < count; ++i)
            {
                const int k = chosen[next + i];
                jobs.push_back ({ audio[i], excerpts[(size_t) k].from, roomFor (k) });
            }

            auto swells = renderer->renderAll (jobs, settings);
            // Relies on renderAll() returning one swell per job, in the order of the jobs. `next`
            // moves on here, so the progress below already counts this batch.
            for (size_t i = 0; i < count; ++i)
                keep (chosen[next++], std::move (swells[i]), audio[i]);
            progress (renderingStage(), (double) next / (double) chosen.size(),
                      "phrase " + juce::String (next) + " of " + juce::String (chosen.size()));
        }

        juce::AudioBuffer<float> readExcerpt (int k)
        {
            const auto& excerpt = excerpts[(size_t) k];
            // No more is read than the renderer takes, so the peak in the table is also measured
            // over this part only.
            const int length = (int) std::min<std::int64_t> (excerpt.length(), renderer->longestExcerpt());
            juce::AudioBuffer<float> audio (channels, length);
            if (! reader->read (&audio, 0, length, excerpt.from, true, channels > 1))
            {
                // The failure is only noted here: the batch still goes through with silence, and
                // the callers of renderNext() stop when they see `readError`.
                readError = "cannot read the audio in " + options.input.getFullPathName();
                audio.clear();
            }
            return audio;
        }

        qvn::engine::SwellRoom roomFor (int k) const
        {
            // The first phrase has none before it to keep clear of. Elsewhere `k` counts all
            // phrases, so the one before limits the swell even when it was not chosen itself.
            if (! options.fit || k == 0)
                return {};
            const auto& shortest = qvn::params::definitionOf (qvn::params::ids::swellMs);
            // The lower limit of the swell length parameter is in milliseconds, while the room is
            // worked out in seconds.
            return qvn::engine::fittedRoom (phrases[(size_t) k - 1], shortest.minimum / 1000.0, sampleRate);
        }

        void keep (int k, qvn::engine::PhraseSwell swell, const juce::AudioBuffer<float>& excerpt)
        {
            Outcome outcome;
            outcome.number = k + 1;
            // The onset found while rendering takes precedence over the finder's, so the table can
            // differ from the list printed earlier.
            const auto onset = swell.wordOnset.value_or (phrases[(size_t) k].onset);
            outcome.onsetSeconds = (double) onset / sampleRate;
            float peak = 0.0f;
            for (int ch = 0; ch < excerpt.getNumChannels(); ++ch)
                peak = std::max (peak, excerpt.getMagnitude (ch, 0, excerpt.getNumSamples()));
            // The peak is the loudest sample of any channel: 0.5 gives about -6.0 dB, and 0 gives
            // `silenceDb` instead of minus infinity.
            outcome.peakDb = juce::Decibels::gainToDecibels (peak, silenceDb);
            outcome.shortened = swell.shortened;
            outcome.noRoom = swell.noRoom;
            outcome.wordFound = swell.wordOnset.has_value();
            // An empty swell leaves both times unset, which the table and the report read as "no
            // swell", and it must not move the bounds that set the lead-in and the end of the
            // files.
            if (swell.length() > 0)
            {
                outcome.swellStartSeconds = (double) swell.start / sampleRate;
                outcome.swellSeconds = (double) swell.length() / sampleRate;
                earliestStart = std::min (earliestStart, swell.start);
                latestEnd = std::max (latestEnd, swell.end());
            }
            outcomes.push_back (outcome);
            // Comes last because the swell is moved away and its fields may not be relied on
            // afterwards.
            mixdown.add (std::move (swell));
        }

        qvn::files::WriteOutcome writeTable (const juce::File& file) const
        {
            return qvn::files::writeSafely (
                file,
                [&] (juce::OutputStream& stream)
                {
                    juce::String text = "index,onset_s,swell_start_s,swell_length_s,peak_dbfs\n";
                    // A phrase without a swell keeps its row with two empty fields, such as
                    // "3,12.500000,,,-18.2", so the columns stay in place.
                    const auto optional = [] (const std::optional<double>& v)
                    { return v.has_value() ? secondsText (*v, tableDecimals) : juce::String(); };
                    for (const auto& o : outcomes)
                        text << o.number << "," << secondsText (o.onsetSeconds, tableDecimals) << ","
                             << optional (o.swellStartSeconds) << "," << optional (o.swellSeconds) << ","
                             << juce::String (o.peakDb, levelDecimals) << "\n";
                    // Written as UTF-8, with the line ends left as they are in `text`.
                    return stream.writeText (text, false, false, nullptr);
                });
        }

        void report (const PhraseOutputs& outputs)
        {
            for (const auto& o : outcomes)
            {
                // At most one line per phrase, with lack of room named first as the more exact
                // reason for a missing swell. A swell of full length gets no line.
                if (o.noRoom)
                    out << "Phrase " << o.number << " skipped: no room for a swell after the phrase before\n";
                else if (! o.swellSeconds.has_value())
                    out << "Phrase " << o.number
                        << (o.wordFound ? " skipped: it leaves no room for a swell\n"
                                        : " skipped: its capture found no word in it\n");
                else if (o.shortened)
                    out << "Phrase " << o.number << ": swell shortened to " << secondsText (*o.swellSeconds)
                        << " s to start after the phrase before\n";
            }
            const auto rendered =
                std::count_if (outcomes.begin(), outcomes.end(), [] (const Outcome& o) { return o.swellSeconds; });
            // The lead-in is given in samples too, because that is the exact shift between the
            // files and the take: with 4410, sample 4410 of either file is sample 0 of the take.
            out << rendered << " of " << outcomes.size() << " swells rendered\n"
                << "Swells (" << secondsText ((double) leadIn / sampleRate) << " s lead-in, " << leadIn
                << " samples, then aligned with the take): " << outputs.swells.getFullPathName() << "\n"
                << "Take with its swells (the same lead-in): " << outputs.track.getFullPathName() << "\n"
                << "Phrase table: " << outputs.table.getFullPathName() << std::endl;
        }

        const Options& options;
        std::ostream& out;
        const Progress& progress;

        std::unique_ptr<juce::AudioFormatReader> reader;
        int channels = 1;
        double sampleRate = 44100.0;
        std::int64_t takeLength = 0;
        qvn::engine::SwellSettings settings;

        std::vector<qvn::engine::Phrase> phrases;
        std::vector<qvn::engine::PhraseExcerpt> excerpts;
        std::vector<int> chosen; // indices into phrases
        size_t next = 0;         // the next of `chosen` to render

        std::unique_ptr<qvn::engine::PhraseSwellRenderer> renderer;
        qvn::engine::SwellMixdown mixdown;
        std::vector<Outcome> outcomes;
        std::vector<std::int64_t> restBounds; // [i]: the least earliestStart of chosen[i] on
        // Starts at 0 and only goes down, so it is never positive.
        std::int64_t earliestStart = 0;       // of the swells rendered, or 0
        std::int64_t latestEnd = 0;           // of the swells rendered
        // Empty as long as every read has worked. renderNext() returns nothing, so this is how its
        // failures reach the caller.
        juce::String readError;               // the take could not be read while rendering
        std::int64_t leadIn = 0;
    };
} // namespace

PhraseOutputs outputFiles (const juce::File& input, const juce::File& folder)
{
    // An input of "take.wav" gives "take_swells.wav" and "take_phrases.csv". Inputs that differ
    // only in extension share these names within one folder.
    const auto base = input.getFileNameWithoutExtension();
    return { folder.getChildFile (base + "_swells.wav"), trackFileOf (input, folder),
             folder.getChildFile (base + "_phrases.csv") };
}

PhrasesResult renderEveryPhrase (const Options& options, std::ostream& out, const Progress& progress)
{
    // A new object for each call, so no phrases, swells or errors carry over from an earlier one.
    return PhraseRun (options, out, progress).run();
}
} // namespace qvn::render
