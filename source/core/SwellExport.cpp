#include "SwellExport.h"

#include "PluginProcessor.h"
#include "engine/EngineStatus.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace qvn::exporting
{
BarGrid BarGrid::of (const QuorvaneAudioProcessor& processor)
{
    const double rate = processor.getSampleRate();
    return { processor.hostBpm.load(), processor.hostTimeSigNumerator.load(), processor.hostTimeSigDenominator.load(),
             rate > 0.0 ? rate : 44100.0 };
}

Alignment exportAlignment (double seconds, const BarGrid& grid)
{
    const Alignment none { std::nullopt, seconds };
    if (! (seconds >= 0.0) || grid.bpm <= 0.0 || grid.denominator <= 0)
        return none;

    const double barLength = (4.0 / grid.denominator) * grid.numerator * (60.0 / grid.bpm);
    const double hostRate = grid.hostRate > 0.0 ? grid.hostRate : 44100.0;
    // The upper limit only keeps the rounding inside 64 bits.
    if (! (barLength > 0.01) || barLength * hostRate > 1.0e15 || seconds * hostRate > 1.0e15)
        return none;

    const auto barSamples = std::llround (barLength * hostRate);
    if (barSamples < 1)
        return none;

    const auto position = std::llround (seconds * hostRate);
    const auto barHoldingTheStart = position / barSamples;
    const auto bar = barHoldingTheStart < 2 ? 0 : barHoldingTheStart - 1;
    return { (int) bar + 1, (double) bar * (double) barSamples / hostRate };
}

std::int64_t exportStartInCapture (int wordStart, int swellLength, double gapSeconds, double sampleRate,
                                   std::int64_t captureStartTL)
{
    const auto swell = engine::placeSwell (captureStartTL, wordStart, swellLength, engine::gapSamples (gapSeconds, sampleRate));
    return engine::saturatingSub (std::max<std::int64_t> (swell.start, 0), captureStartTL);
}

std::optional<ExportAudio> mixExport (QuorvaneAudioProcessor& processor)
{
    const juce::ScopedLock lock (processor.getCallbackLock());
    const auto& engine = processor.engine;
    const auto status = engine::readStatus (engine);

    const int captured = status.capturedLength;
    const int swellLength = status.swellLength;
    if (captured < 1 || swellLength < 1)
        return std::nullopt;

    const double rate = status.sampleRate;
    const auto captureStartTL = status.captureStartTL;
    const auto start = exportStartInCapture (status.wordStart, swellLength, status.gapSeconds, rate, captureStartTL);
    const auto captureEnd = (std::int64_t) std::min (engine.captureBuffer.getNumSamples(), captured);
    // A file longer than an int's worth of samples is never written; nor is one from a capture
    // placed at the far ends of the timeline, where the arithmetic below would overflow.
    if (start < -(std::int64_t) std::numeric_limits<int>::max() || start > captureEnd)
        return std::nullopt;
    const auto length = std::max (start + swellLength, captureEnd) - start;
    if (length < 1 || length > std::numeric_limits<int>::max())
        return std::nullopt;

    ExportAudio audio;
    audio.samples.setSize (engine.captureBuffer.getNumChannels(), (int) length);
    audio.samples.clear();

    const auto wordFrom = std::max<std::int64_t> (start, 0);
    if (engine.swellOnlyMode.load() == 0 && wordFrom < captureEnd)
        for (int ch = 0; ch < audio.samples.getNumChannels(); ++ch)
            audio.samples.copyFrom (ch, (int) (wordFrom - start), engine.captureBuffer, ch, (int) wordFrom, (int) (captureEnd - wordFrom));

    // The swell ends gap samples before the word; where the start was moved to the origin, its
    // first samples fall before index 0 and are dropped.
    constexpr std::int64_t far = std::int64_t { 1 } << 40; // beyond it no swell sample lands in the file
    const auto swellAt = juce::jlimit (
        -far, far, engine::saturatingSub (engine::saturatingSub (status.swellPlacement().start, captureStartTL), start));
    const auto first = std::max<std::int64_t> (0, -swellAt);
    const auto last = std::min<std::int64_t> (swellLength, length - swellAt);
    const float gain = engine.swellGainLinear.load();
    for (int ch = 0; ch < audio.samples.getNumChannels() && first < last; ++ch)
    {
        const int source = std::min (ch, engine.swellBuffer.getNumChannels() - 1);
        audio.samples.addFrom (ch, (int) (swellAt + first), engine.swellBuffer, source, (int) first, (int) (last - first), gain);
    }

    audio.fileStartTL = engine::saturatingAdd (captureStartTL, start);
    audio.sampleRate = rate;
    audio.startSeconds = rate > 0.0 ? (double) audio.fileStartTL / rate : 0.0;
    return audio;
}

FilePlacement placeFile (std::int64_t fileStartTL, double sampleRate, const BarGrid& grid)
{
    const double seconds = sampleRate > 0.0 ? (double) fileStartTL / sampleRate : 0.0;
    const auto alignment = exportAlignment (seconds, grid);
    if (! alignment.bar.has_value())
        return { std::nullopt, fileStartTL, seconds };

    const auto snapped = std::llround (alignment.startSeconds * sampleRate);
    if (snapped >= fileStartTL)
        return { alignment.bar, fileStartTL, seconds };

    return { alignment.bar, snapped, (double) snapped / sampleRate };
}

void alignTo (ExportAudio& audio, const BarGrid& grid)
{
    const auto placement = placeFile (audio.fileStartTL, audio.sampleRate, grid);
    audio.bar = placement.bar;
    audio.startSeconds = placement.startSeconds;

    const auto silence = audio.fileStartTL - placement.startTL;
    if (silence <= 0)
        return;

    const auto& old = audio.samples;
    juce::AudioBuffer<float> moved (old.getNumChannels(), old.getNumSamples() + (int) silence);
    moved.clear();
    for (int ch = 0; ch < old.getNumChannels(); ++ch)
        moved.copyFrom (ch, (int) silence, old, ch, 0, old.getNumSamples());

    audio.samples = std::move (moved);
    audio.fileStartTL = placement.startTL;
}

juce::String exportFileName (std::optional<int> bar, double startSeconds, juce::int64 nowMs)
{
    const auto stamp = juce::String::toHexString (nowMs).getLastCharacters (6);
    return "Quorvane_" + (bar.has_value() ? "Bar" + juce::String (*bar) + "_" : juce::String())
           + "at_" + juce::String (startSeconds, 2).replaceCharacter ('.', 'p') + "s_" + stamp + ".wav";
}

bool writeWav24 (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate)
{
    // A FileOutputStream appends to an existing file; an export replaces it.
    if (file.exists() && ! file.deleteFile())
        return false;

    auto stream = std::make_unique<juce::FileOutputStream> (file, 32768);
    if (! stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) samples.getNumChannels(), 24, {}, 0));
    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
}

juce::File writeExportFile (QuorvaneAudioProcessor& processor, const juce::File& folder)
{
    auto audio = mixExport (processor);
    if (! audio.has_value())
        return {};

    alignTo (*audio, BarGrid::of (processor));
    const auto file = folder.getChildFile (exportFileName (audio->bar, audio->startSeconds, juce::Time::currentTimeMillis()));
    return writeWav24 (file, audio->samples, audio->sampleRate) ? file : juce::File();
}
} // namespace qvn::exporting
