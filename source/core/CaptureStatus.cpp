/*
 * Turns the engine's status values into the single line of text the user reads, for a word capture
 * or for a take. Both builders work as a ladder of early returns, so the order of the tests
 * decides which state wins when several hold at once. Nothing is kept between calls: the text
 * depends only on the values passed in, except in the overload that reads the processor itself.
 * The word builder does not look at whether a take is held, so the caller has to choose between
 * the two.
 */
#include "CaptureStatus.h"

#include "Processor.h"

#include <cmath>

namespace qvn
{
namespace
{
    juce::String seconds (double value)
    {
        return juce::String (value, 2);
    }
} // namespace

juce::String inputProblemText (InputProblem problem)
{
    switch (problem)
    {
        case InputProblem::muted:
            return juce::String::fromUTF8 ("Input muted \xe2\x80\x94 open Options \xe2\x86\x92 Audio/MIDI Settings and "
                                           "untick Mute audio input");
        case InputProblem::noDevice:
            return juce::String::fromUTF8 ("No audio input \xe2\x80\x94 choose an input device in Options "
                                           "\xe2\x86\x92 Audio/MIDI Settings");
        case InputProblem::noInputChannels:
            return juce::String::fromUTF8 ("No input channel is on \xe2\x80\x94 switch one on in Options "
                                           "\xe2\x86\x92 Audio/MIDI Settings");
        // Leaves the switch for the empty string below, which a value outside the enum would also
        // get.
        case InputProblem::none: break;
    }
    return {};
}

juce::String timelineClock (double value)
{
    // Rounds to whole hundredths before splitting, so a carry reaches the minutes: 59.996 gives
    // 6000 and reads 1:00.00, not 0:60.00. Negative times read as 0:00.00.
    const auto hundredths = (juce::int64) std::llround (std::max (0.0, value) * 100.0);
    const auto minutes = hundredths / 6000;
    const auto rest = hundredths % 6000;
    return juce::String (minutes) + ":" + juce::String (rest / 100).paddedLeft ('0', 2) + "."
           + juce::String (rest % 100).paddedLeft ('0', 2);
}

juce::String takeStatusText (const engine::Status& status, std::optional<ShownPhrase> phrase, InputProblem input)
{
    // The dash and dot are not ASCII, so they go through fromUTF8; a plain char literal given to
    // juce::String is expected to be ASCII.
    const auto dash = juce::String::fromUTF8 (" \xe2\x80\x94 "), dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    const auto count = [] (int n, const char* one, const char* many)
    { return juce::String (n) + " " + (n == 1 ? one : many); };
    const auto counts =
        count (status.takePhrases, "phrase", "phrases") + ", " + count (status.takeSwells, "swell", "swells");

    if (status.recording())
    {
        // An input problem is shown only until the first phrase is counted; from then on the
        // counts stay visible even if the input fails.
        if (input != InputProblem::none && status.takePhrases == 0)
            return inputProblemText (input);
        if (! status.takeListening)
            return "Take" + dash + "armed: it records from where the transport plays";
        return "Take" + dash + "recording" + dot + counts + (status.takeFull ? dot + "full" : juce::String());
    }

    auto text = "Take" + dash + counts;
    if (status.takeFull)
        text += dot + "full: later phrases have no swell";
    // Once recording is over, a take still listening also reads as rendering, and the phrase is
    // held back until both flags clear.
    if (status.takeListening || status.takeRendering)
        text += dot + juce::String::fromUTF8 ("rendering\xe2\x80\xa6");
    else if (phrase.has_value())
        text += dot + "phrase " + juce::String (phrase->number) + " @ " + timelineClock (phrase->onsetSeconds);
    return text;
}

juce::String captureStatusText (const core::Processor& processor)
{
    // Passes no input problem, so this overload never reports one.
    return captureStatusText (processor.engine().status(), exporting::BarGrid::of (processor));
}

juce::String captureStatusText (const engine::Status& status, const exporting::BarGrid& grid, InputProblem input)
{
    // Tested first, so an input problem also hides a preview or a finished word.
    if (input != InputProblem::none && ! (status.recording() && status.wordDetected))
        return inputProblemText (input);

    if (status.recording())
    {
        const auto progress = seconds (status.toSeconds (status.captureProgress)) + " s";
        return status.wordDetected ? "Word detected, finishing... " + progress
                                   : "Recording... waiting for first word  " + progress;
    }

    if (status.previewing())
        return juce::String::fromUTF8 ("Preview \xe2\x80\x94 ") + seconds (status.toSeconds (status.previewPosition))
               + " s of " + seconds (status.toSeconds (status.previewLength)) + " s";

    if (! status.hasCapture())
        return juce::String::fromUTF8 ("Empty \xe2\x80\x94 ready to record");

    // A negative start or a zero sample rate gives no usable time, and the word then reads as "?".
    const bool hasWordTime = status.wordStart >= 0 && status.sampleRate > 0.0;
    const auto word = hasWordTime ? seconds (status.toSeconds (status.wordStart)) + " s" : juce::String ("?");
    const auto ready = juce::String::fromUTF8 ("Ready \xe2\x80\x94 word @ ");

    // A swell already heard keeps its line while an edit renders the next one: a line that
    // changed with every turn of a knob would only flicker.
    if (! status.hasSwell())
        return status.rendering ? juce::String::fromUTF8 ("Rendering swell\xe2\x80\xa6  \xc2\xb7  word @ ") + word
                                : ready + word + " (move word later for a tail)";

    auto text = ready + word + ", tail " + seconds (status.toSeconds (status.swellLength)) + " s";

    const auto swell = status.swellPlacement();
    // Without a rate or with a negative start there is nothing to place, and the line ends after
    // the tail.
    if (status.sampleRate > 0.0 && swell.start >= 0)
    {
        const auto placement = exporting::placeFile (swell.start, status.sampleRate, grid);
        // Without a bar length the file keeps its start and its name carries no bar.
        text += juce::String::fromUTF8 ("  \xc2\xb7  drag WAV @ bar ")
                + (placement.bar.has_value() ? juce::String (*placement.bar) : juce::String ("?")) + " ("
                + seconds (placement.startSeconds) + " s)";
    }

    return text;
}
} // namespace qvn
