/*
 * Puts one take through the plug-in's processor as a host would, block by block, on a timeline of
 * its own. A session sets the parameters, lets the engine settle on silence, captures the word
 * from the input placed after a lead-in, waits for the swell, writes the export file, then plays
 * the timeline again from 0 to make the track. The stages build on each other's state, and the
 * first failure ends the run. Audio reaches the processor through one method, which also advances
 * the clock that the engine reads, so that clock moves only as blocks are processed.
 */
#include "OfflineSession.h"

#include "core/CaptureStatus.h"
#include "core/Parameters.h"
#include "core/PresetLibrary.h"
#include "core/Processor.h"
#include "core/SwellExport.h"
#include "core/TempoSync.h"
#include "engine/OfflineCapture.h"

#include <atomic>
#include <thread>

namespace qvn::render
{
namespace
{
    constexpr int blockSize = qvn::engine::OfflineCapture::blockSize;

    // Offline, the plug-in's settle times and lock-outs run on timeline time, not on the wall clock:
    // the session advances this clock by each block's duration. One session per process.
    std::atomic<double> timelineClockMs { 1000.0 }; // session thread writes and reads; the engine reads

    juce::uint32 readTimelineClock()
    {
        // Drops the fraction for the reader only. The stored double keeps it, so blocks of 10.67
        // ms add up to 32 ms after three, where whole milliseconds would give 30.
        return (juce::uint32) timelineClockMs.load();
    }

    // The simulated host: a transport that the session moves block by block.
    class TimelinePlayHead final : public juce::AudioPlayHead
    {
    public:
        std::int64_t position = 0;
        bool playing = true;
        double bpm = 120.0;
        int numerator = 4;
        int denominator = 4;
        double sampleRate = 44100.0;

        // Describes the first sample of the block about to be processed, so `position` must be set
        // before each block. Position 88200 at 44.1 kHz is reported as 2 seconds.
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setTimeSignature (TimeSignature { numerator, denominator });
            info.setIsPlaying (playing);
            info.setTimeInSamples (position);
            info.setTimeInSeconds ((double) position / sampleRate);
            return info;
        }
    };

    class Session
    {
    public:
        Session (const Options& opts, const juce::AudioBuffer<float>& in, double rate, const Progress& report)
            : options (opts),
              input (in),
              sampleRate (rate),
              progress (report),
              channels (in.getNumChannels())
        {
            playHead.sampleRate = rate;
            playHead.bpm = options.bpm;
            playHead.numerator = options.numerator;
            playHead.denominator = options.denominator;

            // As the plug-in does the first time it is loaded: the factory presets in place.
            qvn::presets::installFactoryPresets (qvn::presets::Locations::forCurrentUser(), qvn::params::defaultTree());
            // Both are in place before run() prepares the processor and sends it the first block.
            processor.setNonRealtime (true);
            processor.engine().setClock (&readTimelineClock);
        }

        SessionResult run()
        {
            // Filled in as the stages finish, so a failed run can still carry the lead-in and the
            // path of an export file; `code` alone tells whether the run succeeded.
            SessionResult result;
            progress ("preparing the plug-in", 0.0, {});
            if (! applyParameters (result))
                return result;

            processor.prepare (sampleRate, channels);
            if (! processor.engine().isPrepared())
                return fail (result, exitUnsupported,
                             "the sample rate " + juce::String (sampleRate) + " Hz cannot be used");

            // The parameters settle (and the render they ask for finishes) before the capture, so the
            // swell is rendered once, from the capture, with the final values.
            settle();

            // Worked out only now because it reads the swell length, offset and gap that
            // applyParameters() has set.
            leadIn = leadInSamples();
            result.leadInSeconds = (double) leadIn / sampleRate;

            progress ("capturing the word", 0.0, {});
            if (! capture())
                return fail (result, exitNoWord,
                             "no word was found in " + options.input.getFileName()
                                 + " (is it silent, or does the word start in the first 60 ms?)");

            progress ("rendering the swell", 0.0, {});
            if (! waitForSwell())
                return fail (result, exitNoWord, "the word leaves no room for a swell");

            progress ("writing the export file", 0.0, {});
            if (! options.outputFolder.createDirectory())
                return fail (result, exitCannotWrite,
                             "cannot create the folder " + options.outputFolder.getFullPathName());

            const auto exported = qvn::exporting::writeExportFile (processor, qvn::exporting::BarGrid::of (processor),
                                                                   options.outputFolder);
            // An empty file is the sign of failure; the error text may be empty too, hence the
            // message to fall back on.
            if (exported.file == juce::File())
                return fail (result, exitCannotWrite,
                             exported.error.isNotEmpty()
                                 ? exported.error
                                 : "cannot write the export file into " + options.outputFolder.getFullPathName());
            result.exportFile = exported.file;

            result.trackFile = trackFileOf (options.input, options.outputFolder);
            // The whole track is played into memory before any of it is written.
            if (const auto written = qvn::exporting::writeWav24 (result.trackFile, playTrack(), sampleRate);
                ! written.succeeded())
                return fail (result, exitCannotWrite, written.error);

            result.status = qvn::captureStatusText (processor);
            return result;
        }

    private:
        static SessionResult& fail (SessionResult& result, ExitCode code, const juce::String& error)
        {
            result.code = code;
            result.error = error;
            return result;
        }

        bool applyParameters (SessionResult& result)
        {
            // Capture mode is set after this call, so neither a preset nor a --set value for it
            // takes effect here.
            if (const auto error = applyOptionSettings (options, parameters); error.isNotEmpty())
            {
                fail (result, exitUsage, error);
                return false;
            }
            // This session captures one word: a whole take is what --every-phrase renders.
            parameters.set (qvn::params::ids::captureMode, 0.0f);
            return true;
        }

        void processBlock (juce::AudioBuffer<float>& block)
        {
            processor.process (block, channels, channels, &playHead);
            // Moved on after the block, so during processing the engine sees the time at which the
            // block starts. The block's own length counts, since the last one of playTrack() may
            // be short: 441 samples at 44.1 kHz add 10 ms.
            timelineClockMs = timelineClockMs.load() + 1000.0 * block.getNumSamples() / sampleRate;
        }

        // Stopped transport, silent blocks: what a host does between takes.
        void idleBlock()
        {
            juce::AudioBuffer<float> block (channels, blockSize);
            block.clear();
            // Put back to true below because capture() and playTrack() rely on a running transport
            // and do not set it themselves. The position stays where it was.
            playHead.playing = false;
            processBlock (block);
            playHead.playing = true;
        }

        bool engineIdle() const { return ! processor.engine().isRendering(); }

        void settle()
        {
            // Two waits in one loop: 150 ms of timeline time, which pass as fast as blocks can be
            // processed, and a render, which takes real time. Hence the sleep only while a render
            // is under way.
            const double until = timelineClockMs.load() + 150.0;
            while (timelineClockMs.load() < until || ! engineIdle())
            {
                idleBlock();
                if (! engineIdle())
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        }

        // Room for the longest swell these settings can make, in whole bars, plus a second.
        std::int64_t leadInSamples() const
        {
            const auto raw = [this] (const char* id) { return parameters.get (id); };
            const double swell =
                qvn::swellSecondsFor ((int) raw (qvn::params::ids::swellSync), (int) raw (qvn::params::ids::swellNote),
                                      raw (qvn::params::ids::swellMs), options.bpm);
            // The offset counts by its size, whichever way it points, while a negative gap adds
            // nothing. A swell of 1.5 s with an offset of -40 ms and a gap of 20 ms needs 2.56 s.
            const double needed = swell + std::abs (raw (qvn::params::ids::offsetMs)) / 1000.0
                                  + std::max (0.0f, raw (qvn::params::ids::gapMs)) / 1000.0 + 1.0;
            // The bar in seconds: 6/8 at 120 bpm is 4 / 8 * 6 = 3 quarter notes of 0.5 s, so 1.5
            // s. Rounding 2.56 s up to whole bars gives two of them, 3 s, and the input then
            // starts on a bar line.
            const double bar = (4.0 / options.denominator) * options.numerator * (60.0 / options.bpm);
            const double seconds = std::ceil (needed / bar) * bar;
            return (std::int64_t) std::llround (seconds * sampleRate);
        }

        // Arms ahead of the input and plays until the capture ends by itself, or stops it after the
        // input and the longest tail, as every offline capture does.
        bool capture()
        {
            auto& engine = processor.engine();
            engine.post (qvn::engine::Command::arm);

            using qvn::engine::OfflineCapture;
            // The input's first sample sits at `leadIn`. Playing starts `armLead` before it, or at
            // 0 when the lead-in is shorter than that.
            const auto armAt = std::max<std::int64_t> (0, leadIn - OfflineCapture::armLead (sampleRate));
            const auto giveUpAt = leadIn + input.getNumSamples() + OfflineCapture::giveUpAfter (sampleRate);
            juce::AudioBuffer<float> block (channels, blockSize);

            for (playHead.position = armAt; playHead.position < giveUpAt; playHead.position += blockSize)
            {
                qvn::engine::OfflineCapture::fillFromFile (block, playHead.position, input, leadIn);
                processBlock (block);
                // Arming must already count as recording once the first block is processed, or the
                // capture would end right here.
                if (! engine.status().recording())
                    break;
                progress ("capturing the word", (double) (playHead.position - armAt) / (double) (giveUpAt - armAt), {});
            }

            if (engine.status().recording())
            {
                // Reached only when the timeline ran out first. The silent block after the stop
                // gives the engine one to act on it before the status is read.
                engine.post (qvn::engine::Command::stop);
                block.clear();
                processBlock (block);
            }

            const auto status = engine.status();
            return status.wordDetected && status.hasCapture();
        }

        bool waitForSwell()
        {
            // Measured on the wall clock, not the timeline: the render takes real time, while idle
            // blocks can push the timeline far ahead in a moment. The limit is 60 seconds.
            const auto giveUpAt = juce::Time::getMillisecondCounter() + 60000;
            while ((! processor.engine().status().hasSwell() || ! engineIdle())
                   && juce::Time::getMillisecondCounter() < giveUpAt)
            {
                idleBlock();
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            return processor.engine().status().hasSwell();
        }

        // The track from timeline 0 as the host plays it back over the swell.
        juce::AudioBuffer<float> playTrack()
        {
            // Half a second is added after the input's end, 22050 samples at 44.1 kHz.
            const auto length = leadIn + input.getNumSamples() + (std::int64_t) (0.5 * sampleRate);
            juce::AudioBuffer<float> track (channels, (int) length);
            juce::AudioBuffer<float> block (channels, blockSize);

            for (playHead.position = 0; playHead.position < length; playHead.position += blockSize)
            {
                // The last block is cut to what is left: for a length of 1000 and blocks of 512,
                // the second has 488 samples. The final `true` lets the buffer shrink without a
                // new allocation.
                const int n = (int) std::min<std::int64_t> (blockSize, length - playHead.position);
                block.setSize (channels, n, false, false, true);
                qvn::engine::OfflineCapture::fillFromFile (block, playHead.position, input, leadIn);
                processBlock (block);
                for (int ch = 0; ch < channels; ++ch)
                    track.copyFrom (ch, (int) playHead.position, block, ch, 0, n);
                progress ("playing the track back", (double) playHead.position / (double) length, {});
            }
            return track;
        }

        const Options& options;
        const juce::AudioBuffer<float>& input;
        const double sampleRate;
        const Progress& progress;
        const int channels;
        // Set once in run(). capture() and playTrack() must place the input at the same sample, or
        // the swell would not meet its word.
        std::int64_t leadIn = 0;
        TimelinePlayHead playHead;
        // Must stay above `processor`, which is built from its raw(): members are constructed in
        // the order of their declaration.
        qvn::params::ParameterValues parameters;
        qvn::core::Processor processor { parameters.raw(), false };
    };
} // namespace

juce::String applyOptionSettings (const Options& options, qvn::params::ParameterValues& parameters)
{
    if (options.preset.isNotEmpty())
    {
        // A file at this path, relative to the working directory or absolute, wins over a preset
        // of the same name in the preset folder.
        const auto asFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.preset);
        const auto preset =
            asFile.existsAsFile()
                ? asFile
                : qvn::presets::presetFile (qvn::presets::Locations::forCurrentUser().presetFolder, options.preset);
        const auto tree = qvn::presets::readPreset (preset);
        if (! tree.has_value())
            return "no readable preset \"" + options.preset + "\" (looked for " + preset.getFullPathName() + ")";
        // Comes before the single settings, so that they override the preset. On an unreadable
        // preset the function has already returned with `parameters` untouched.
        parameters.set (*tree);
    }

    for (const auto& [id, value] : options.settings)
        parameters.set (id.toRawUTF8(), value);
    return {};
}

SessionResult renderSwell (const Options& options, const juce::AudioBuffer<float>& input, double sampleRate,
                           const Progress& progress)
{
    // Lives only for this call, so the options, input and progress it holds by reference outlast
    // it.
    Session session (options, input, sampleRate, progress);
    return session.run();
}
} // namespace qvn::render
