/*
 * Keeps at most one progress line open on standard error and closes it before an error or a result
 * is written. A non-empty `stage` is the mark of an open line: progress() opens or extends it, and
 * endStage() closes it and clears the mark. The result stream's buffer calls endStage() ahead of
 * the text it passes to standard output.
 */
#include "Console.h"

#include <iostream>

namespace qvn::render
{
namespace
{
    // Report once a tenth of the stage is done, and the time left once it has run this long.
    constexpr int percentStep = 10;
    constexpr double paceAfterSeconds = 2.0;
    constexpr double paceAfterFraction = 0.05;
} // namespace

Console::Console (bool q) : quiet (q) {}

void Console::progress (const juce::String& newStage, double fraction, const juce::String& detail)
{
    if (quiet)
        return;
    // Results written so far reach the screen before the progress that follows them.
    std::cout.flush();

    const int percent = (int) (fraction * 100.0);
    if (newStage != stage)
    {
        endStage();
        stage = newStage;
        stageStarted = juce::Time::getMillisecondCounterHiRes();
        std::cerr << stage << "...";
    }
    else if (percent / percentStep != lastPercent / percentStep)
    {
        // Tenths are compared by whole division: 19 to 20 prints, 21 to 29 does not, and a jump
        // from 9 to 35 prints 35% once.
        std::cerr << " " << percent << "%";
        juce::StringArray notes;
        if (detail.isNotEmpty())
            notes.add (detail);
        const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - stageStarted) / 1000.0;
        // Assumes the rest goes at the pace so far: 30 s spent at a fraction of 0.25 leaves 90 s.
        // The lower limit on the fraction also keeps the division away from zero.
        if (fraction >= paceAfterFraction && fraction < 1.0 && elapsed >= paceAfterSeconds)
            notes.add (juce::String (juce::roundToInt (elapsed * (1.0 - fraction) / fraction)) + " s left");
        if (! notes.isEmpty())
            std::cerr << " (" << notes.joinIntoString (", ") << ")";
    }
    lastPercent = percent;
    std::cerr.flush();
}

void Console::endStage()
{
    if (stage.isEmpty())
        return;
    const auto now = juce::Time::getMillisecondCounterHiRes();
    std::cerr << " (" << juce::roundToInt (now - stageStarted) << " ms)" << std::endl;
    stage.clear();
    lastPercent = -1;
}

void Console::error (const juce::String& message)
{
    endStage();
    std::cout.flush();
    std::cerr << "quorvane-render: " << message << std::endl;
}

Console::ResultBuffer::int_type Console::ResultBuffer::overflow (int_type c)
{
    // An end-of-file argument carries no character to write, so only success is returned.
    if (traits_type::eq_int_type (c, traits_type::eof()))
        return traits_type::not_eof (c);
    console.endStage();
    return std::cout.rdbuf()->sputc (traits_type::to_char_type (c));
}

std::streamsize Console::ResultBuffer::xsputn (const char* text, std::streamsize count)
{
    console.endStage();
    return std::cout.rdbuf()->sputn (text, count);
}

int Console::ResultBuffer::sync()
{
    // A flush writes no text, so the progress line may stay open.
    return std::cout.rdbuf()->pubsync();
}
} // namespace qvn::render
