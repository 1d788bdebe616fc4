#include "CaptureStatus.h"

#include "PluginProcessor.h"
#include "SwellExport.h"

namespace qvn
{
namespace
{
juce::String seconds (double value)
{
    return juce::String (value, 2);
}
} // namespace

juce::String captureStatusText (const QuorvaneAudioProcessor& processor)
{
    const auto& engine = processor.engine;
    const double rate = engine.sampleRate;
    const auto toSeconds = [rate] (double samples) { return rate > 0.0 ? samples / rate : 0.0; };

    if (engine.captureState.load() == 1)
    {
        const auto progress = seconds (toSeconds (engine.captureProgress.load())) + " s";
        return engine.wordDetected.load() ? "Word detected, finishing... " + progress
                                          : "Recording... waiting for first word  " + progress;
    }

    const int captured = engine.capturedLength.load();
    if (captured < 1)
        return juce::String::fromUTF8 ("Empty \xe2\x80\x94 ready to record");

    const int wordStart = engine.wordStart.load();
    const bool hasWordTime = wordStart >= 0 && rate > 0.0;
    const double wordTime = hasWordTime ? wordStart / rate : -1.0;
    const int swellLength = engine.swellLength.load();
    const auto ready = juce::String::fromUTF8 ("Ready \xe2\x80\x94 word @ ");

    if (swellLength < 1)
        return ready + seconds (wordTime) + " s (move word later for a tail)";

    auto text = ready + (hasWordTime ? seconds (wordTime) + " s" : juce::String ("?")) + ", tail "
                + seconds (toSeconds (swellLength)) + " s";

    const auto gap = std::llround (engine.gapSeconds.load() * rate);
    const auto captureStartTL = engine.captureStartTL.load();
    if (rate > 0.0 && captureStartTL + wordStart - swellLength - gap >= 0)
    {
        const auto start = exporting::exportStartInCapture (wordStart, swellLength, engine.gapSeconds.load(), rate, captureStartTL);
        const auto placement = exporting::placeFile (captureStartTL + start, rate, exporting::BarGrid::of (processor));
        // Without a bar length the file keeps its start and its name carries no bar.
        text += juce::String::fromUTF8 ("  \xc2\xb7  drag WAV @ bar ")
                + (placement.bar.has_value() ? juce::String (*placement.bar) : juce::String ("?"))
                + " (" + seconds (placement.startSeconds) + " s)";
    }

    return text;
}
} // namespace qvn
