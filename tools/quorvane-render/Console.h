#pragma once

#include <juce_core/juce_core.h>

#include <ostream>
#include <streambuf>

// What the renderer says, on two streams that may share one screen, file or pipe: progress on
// standard error, a line per stage that ends with the stage's time; results on standard output.
// Writing a result first ends the progress line under way, and each stream is flushed before the
// other is written, so nothing runs into the next line wherever the two streams lead.
namespace qvn::render
{
class Console
{
public:
    // Quiet: no progress, only results and errors.
    explicit Console (bool quiet);

    // Where the stage under way stands: its first report starts its line, a report at each further
    // tenth adds the percentage (and `detail`, with the time left once there is a pace to go by).
    void progress (const juce::String& stage, double fraction, const juce::String& detail);

    // Ends the progress line under way with its stage's time; nothing when none is open.
    void endStage();

    // Results: standard output, after the progress line under way is ended.
    std::ostream& results() noexcept { return resultStream; }

    // "quorvane-render: <message>" on a line of its own on standard error.
    void error (const juce::String& message);

private:
    // Hands what it is given to standard output, ending the progress line first.
    class ResultBuffer final : public std::streambuf
    {
    public:
        explicit ResultBuffer (Console& c) : console (c) {}

    protected:
        int_type overflow (int_type c) override;
        std::streamsize xsputn (const char* text, std::streamsize count) override;
        int sync() override;

    private:
        Console& console;
    };

    const bool quiet;
    juce::String stage; // the stage whose line is open, or empty
    int lastPercent = -1;
    double stageStarted = 0.0;
    ResultBuffer resultBuffer { *this };
    std::ostream resultStream { &resultBuffer };
};
} // namespace qvn::render
