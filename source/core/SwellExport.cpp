/*
 * Exports the current swell, with or without its word, as a 24-bit WAV file that begins on a bar
 * line. For a word, writeExportFile runs the steps in a fixed order: mixExport copies the audio
 * out of the engine, alignTo puts silence in front of it, the name is built from the resulting bar
 * and start, and writeWav24 writes the file. For a take it hands over to writeTakeExportFile,
 * which shares placeFile, the naming and the writer. Positions are 64-bit timeline samples, and a
 * bar is an optional that stays empty when the grid gives no usable bar length.
 */
#include "SwellExport.h"

#include "Processor.h"
#include "TakeExport.h"
#include "engine/SwellAndWord.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <regex>

namespace qvn::exporting
{
BarGrid BarGrid::of (const core::Processor& processor)
{
    const auto tempo = processor.hostTempo();
    return of (tempo.bpm, tempo.numerator, tempo.denominator, processor.engine().status().sampleRate);
}

// Written as "above 0, else 44100" so that a NaN rate also falls back.
BarGrid BarGrid::of (double bpm, int numerator, int denominator, double sampleRate)
{
    return { bpm, numerator, denominator, sampleRate > 0.0 ? sampleRate : 44100.0 };
}

Alignment exportAlignment (double seconds, const BarGrid& grid)
{
    const Alignment none { std::nullopt, seconds };
    // The negated comparison refuses a NaN as well as a negative start.
    if (! (seconds >= 0.0) || grid.bpm <= 0.0 || grid.denominator <= 0)
        return none;

    // Length of a bar in seconds, from quarter notes per beat, beats per bar and seconds per
    // quarter. At 120 bpm, 4/4 gives 1 * 4 * 0.5 = 2 s and 6/8 gives 0.5 * 6 * 0.5 = 1.5 s.
    const double barLength = (4.0 / grid.denominator) * grid.numerator * (60.0 / grid.bpm);
    const double hostRate = grid.hostRate > 0.0 ? grid.hostRate : 44100.0;
    // The upper limit only keeps the rounding inside 64 bits.
    if (! (barLength > 0.01) || barLength * hostRate > 1.0e15 || seconds * hostRate > 1.0e15)
        return none;

    // From here on the bars are counted in whole samples, so a start that lies exactly on a bar
    // line is not put into the bar before by a rounding error. The check below guards the
    // division.
    const auto barSamples = std::llround (barLength * hostRate);
    if (barSamples < 1)
        return none;

    const auto position = std::llround (seconds * hostRate);
    const auto barHoldingTheStart = position / barSamples;
    // `bar` counts from 0. With 2 s bars at 48000 Hz a start at 5 s is sample 240000, in bar index
    // 2, so the file goes to index 1: bar 2, at 2 s. A start in either of the first two bars goes
    // to bar 1, at 0 s.
    const auto bar = barHoldingTheStart < 2 ? 0 : barHoldingTheStart - 1;
    return { (int) bar + 1, (double) bar * (double) barSamples / hostRate };
}

namespace
{
    // Passes everything on to a stream it does not own.
    class StreamStandIn final : public juce::OutputStream
    {
    public:
        explicit StreamStandIn (juce::OutputStream& target) : out (target) {}
        void flush() override { out.flush(); }
        bool setPosition (juce::int64 position) override { return out.setPosition (position); }
        juce::int64 getPosition() override { return out.getPosition(); }
        bool write (const void* data, size_t bytes) override { return out.write (data, bytes); }

    private:
        juce::OutputStream& out;
    };

    // The file's extent and what goes into it, from one read of the engine.
    struct ExportPlan
    {
        engine::Status status;
        engine::SwellAndWord mix;
        int channels = 0;

        // Compares just what the buffer was sized from. The swell may have moved meanwhile,
        // because its start is taken from the later plan.
        bool sameExtentAs (const ExportPlan& o) const noexcept
        {
            return channels == o.channels && mix.length == o.mix.length;
        }
    };

    // Gives nothing when there is no channel or when SwellAndWord finds no extent to export.
    std::optional<ExportPlan> planExport (const engine::WordView& view)
    {
        ExportPlan plan;
        plan.status = view.status;
        plan.channels = view.capture.getNumChannels();
        const auto mix = engine::SwellAndWord::of (plan.status, view.capture.getNumSamples());
        if (! mix.has_value() || plan.channels < 1)
            return std::nullopt;
        plan.mix = *mix;
        return plan;
    }
} // namespace

// Reads the engine twice per attempt: once to learn the size, then, after allocating, once to
// copy. It gives up with nothing if the word disappears between the reads or if its size changes
// on eight attempts in a row.
std::optional<ExportAudio> mixExport (core::EngineAccess& engine, const std::function<void()>& duringCopy)
{
    // Sized from a first look and allocated before anything is claimed. The audio thread is never
    // held: while the claim stands it puts off an arm, a clear or a swap, so what is copied stays
    // one consistent capture and swell. A capture that changed size meanwhile is planned again.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        std::optional<ExportPlan> sized;
        engine.readWord ([&] (const engine::WordView& view) { sized = planExport (view); });
        if (! sized.has_value())
            return std::nullopt;

        ExportAudio audio;
        audio.samples.setSize (sized->channels, sized->mix.length);
        audio.samples.clear();

        enum class Outcome
        {
            nothing,
            changed,
            copied
        } outcome = Outcome::nothing;
        std::optional<ExportPlan> plan;
        engine.readWord (
            [&] (const engine::WordView& view)
            {
                // Planned afresh from this view, since the first look may be out of date. Writing
                // with the old plan could run past the buffer.
                plan = planExport (view);
                if (! plan.has_value())
                    return;
                if (! plan->sameExtentAs (*sized))
                {
                    outcome = Outcome::changed;
                    return;
                }

                if (duringCopy)
                    duringCopy();
                // Adds to what the buffer holds, which is why it was cleared after sizing. The
                // last flag of the source lets the word in unless the mode is "Swell Only".
                engine::addSwellAndWord (
                    audio.samples, 0, plan->channels, plan->mix,
                    { view.capture, view.swell, view.gain, view.mode == engine::Mode::swellAndWord }, 0,
                    plan->mix.length);
                outcome = Outcome::copied;
            });

        if (outcome == Outcome::nothing)
            return std::nullopt;
        if (outcome == Outcome::changed)
            continue;

        // Rate and start come from the second plan, the one that describes the copied audio. `bar`
        // stays empty until alignTo.
        const auto rate = plan->status.sampleRate;
        audio.fileStartTL = engine::saturatingAdd (plan->status.captureStartTL, plan->mix.start);
        audio.sampleRate = rate;
        audio.startSeconds = rate > 0.0 ? (double) audio.fileStartTL / rate : 0.0;
        return audio;
    }
    return std::nullopt;
}

// Works out the place without touching audio, so the word and take exports can share it. With 2 s
// bars, a start at sample 240000 at 48000 Hz goes back to 96000.
FilePlacement placeFile (std::int64_t fileStartTL, double sampleRate, const BarGrid& grid)
{
    const double seconds = sampleRate > 0.0 ? (double) fileStartTL / sampleRate : 0.0;
    const auto alignment = exportAlignment (seconds, grid);
    if (! alignment.bar.has_value())
        return { std::nullopt, fileStartTL, seconds };

    // Converted back with the file's own rate, which may differ from the host rate used by the
    // grid. If rounding lands at or after the start, the start is kept, since a file can be
    // lengthened in front but not cut; it still carries the bar number.
    const auto snapped = std::llround (alignment.startSeconds * sampleRate);
    if (snapped >= fileStartTL)
        return { alignment.bar, fileStartTL, seconds };

    return { alignment.bar, snapped, (double) snapped / sampleRate };
}

// Meant to run once per export: it moves `fileStartTL`, so a second call would start from the new
// position and could go back another bar.
void alignTo (ExportAudio& audio, const BarGrid& grid)
{
    const auto placement = placeFile (audio.fileStartTL, audio.sampleRate, grid);
    audio.bar = placement.bar;
    audio.startSeconds = placement.startSeconds;

    // For a start of 240000 placed at 96000 this is 144000 samples of silence, and the old audio
    // begins at that index in the new buffer.
    const auto silence = audio.fileStartTL - placement.startTL;
    if (silence <= 0)
        return;

    const auto& old = audio.samples;
    juce::AudioBuffer<float> moved (old.getNumChannels(), old.getNumSamples() + (int) silence);
    moved.clear();
    for (int ch = 0; ch < old.getNumChannels(); ++ch)
        moved.copyFrom (ch, (int) silence, old, ch, 0, old.getNumSamples());

    // Samples and start change together, so that `fileStartTL` keeps naming the position of
    // samples[0].
    audio.samples = std::move (moved);
    audio.fileStartTL = placement.startTL;
}

juce::String exportFileName (std::optional<int> bar, double startSeconds, juce::int64 nowMs)
{
    // Six hexadecimal digits of milliseconds repeat after 2^24 ms, about 4.7 hours.
    const auto stamp = juce::String::toHexString (nowMs).getLastCharacters (6);
    return "Quorvane_" + (bar.has_value() ? "Bar" + juce::String (*bar) + "_" : juce::String()) + "at_"
           + juce::String (startSeconds, 2).replaceCharacter ('.', 'p') + "s_" + stamp + ".wav";
}

// Must be kept in step with exportFileName, because removeStaleExports decides by it what may be
// deleted. regex_match compares the whole name, so extra text before or after makes it fail. The
// pattern is compiled on the first call and kept.
bool isExportFileName (const juce::String& name)
{
    static const std::regex pattern ("Quorvane_(Bar[0-9]+_)?at_[0-9]+p[0-9]{2}s_[0-9a-f]{1,6}\\.wav");
    return std::regex_match (name.toStdString(), pattern);
}

int removeStaleExports (const juce::File& folder, juce::Time now, juce::RelativeTime maxAge)
{
    int removed = 0;
    // The wildcard is a rough first pass over this folder, without its subfolders. In the
    // condition deleteFile comes last, so it is reached once the other tests have passed, and a
    // file that could not be deleted is not counted.
    for (const auto& file :
         folder.findChildFiles (juce::File::findFiles, false, "Quorvane_*.wav", juce::File::FollowSymlinks::no))
        if (! file.isSymbolicLink() && isExportFileName (file.getFileName())
            && file.getLastModificationTime() < now - maxAge && file.deleteFile())
            ++removed;
    return removed;
}

files::WriteOutcome writeWav24 (const juce::File& file, double sampleRate, int channels,
                                const std::function<bool (juce::AudioFormatWriter&)>& produce, files::Sync sync,
                                const files::WriteCalls& calls)
{
    return files::writeSafely (
        file,
        [&] (juce::OutputStream& out)
        {
            // The writer owns the stream it is given and finishes the header as
            // it is destroyed: it gets a stand-in, and is gone before the flush.
            auto standIn = std::make_unique<StreamStandIn> (out);
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (standIn.get(), sampleRate, (unsigned int) channels, 24, {}, 0));
            if (writer == nullptr)
                return false;
            standIn.release();
            // The result is worked out first, then the writer is destroyed on leaving the lambda
            // and completes the header while `out` is still open.
            return produce (*writer);
        },
        sync, calls);
}

files::WriteOutcome writeWav24 (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                                files::Sync sync, const files::WriteCalls& calls)
{
    return writeWav24 (
        file, sampleRate, samples.getNumChannels(),
        [&] (juce::AudioFormatWriter& writer)
        { return writer.writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()); },
        sync, calls);
}

// The order of the checks decides which reason is shown: a running recording comes first, then
// rendering, then what is absent.
juce::String whyNothingToExport (const engine::Status& status)
{
    if (status.take)
    {
        if (status.recording() || status.takeListening)
            return "A take is recording: drag its swells once it has ended";
        if (status.takeRendering)
            return "The swells are being rendered";
        if (status.takeSwells == 0)
            return status.takePhrases == 0 ? "Nothing to drag: the take has no phrase"
                                           : "Nothing to drag: every phrase's swell is switched off";
        return {};
    }
    if (status.recording())
        return "A capture is running: drag the swell once it has ended";
    if (! status.hasCapture())
        return "Nothing to drag yet: capture a word first";
    if (! status.hasSwell())
        return status.rendering ? "The swell is being rendered" : "No swell: move the word later for a tail";
    // Asks the same question as planExport, so the tooltip and the export agree on whether there
    // is something to drag.
    if (! engine::SwellAndWord::of (status, status.capturedLength).has_value())
        return "Nothing to drag: the swell would start after the captured audio ends. Lower Start, raise Gap or "
               "lengthen the swell";
    return {};
}

ExportedFile writeExportFile (core::EngineAccess& engine, const BarGrid& grid, const juce::File& folder,
                              files::Sync sync)
{
    // A take's swells only once the take is whole and its swells are handed over.
    if (const auto status = engine.status(); status.take)
        return whyNothingToExport (status).isEmpty()
                   ? writeTakeExportFile (engine.takeSwells(), status.sampleRate, grid, folder, sync)
                   : ExportedFile {};

    // The word's path. An empty result here is not an error, so the returned file and error text
    // are both empty.
    auto audio = mixExport (engine);
    if (! audio.has_value())
        return {};

    // Has to come before the name is built, which contains the bar and start that alignTo sets.
    alignTo (*audio, grid);
    const auto file =
        folder.getChildFile (exportFileName (audio->bar, audio->startSeconds, juce::Time::currentTimeMillis()));
    const auto written = writeWav24 (file, audio->samples, audio->sampleRate, sync);
    if (! written.succeeded())
        return { {}, written.error };
    return { file, {} };
}
} // namespace qvn::exporting
