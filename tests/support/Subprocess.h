#pragma once

#include <juce_core/juce_core.h>

#include <chrono>

// Running another program from a test as a person or a script would, and how it ended.
namespace qvn::test
{
// Where a child's standard output and standard error both lead, as a user meets them.
enum class SharedStreams
{
    pipe,     // one pipe, as a script reading the program's output has it
    file,     // one file ("> log 2>&1")
    terminal, // a pseudo-terminal: the screen of someone running it by hand
};

struct Ended
{
    juce::String output; // standard output and standard error together; a terminal's "\r\n" as "\n"
    int exitCode = -1;   // when it exited
    int signal = 0;      // when a signal ended it
    bool started = false;
    bool timedOut = false; // killed at the deadline

    bool exited() const noexcept { return started && ! timedOut && signal == 0; }
    bool killedBySignal() const noexcept { return started && ! timedOut && signal != 0; }
    juce::String describe() const; // "exit code 0", "signal 11 (Segmentation fault)", ...
};

// Runs `command` (the program is looked up on PATH) with both streams on `streams`, waiting at
// most `longest`; a child still running then is killed.
Ended runCommand (const juce::StringArray& command, SharedStreams streams = SharedStreams::pipe,
                  std::chrono::seconds longest = std::chrono::seconds (60));
} // namespace qvn::test
