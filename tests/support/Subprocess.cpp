/*
 * Runs a child program with standard output and standard error joined, and records how it ended.
 * runCommand builds the argv and turns the time limit into one absolute deadline, then a helper
 * forks the child onto a pipe, a temporary file or a pseudo-terminal. For a pipe or terminal the
 * parent drains the output first and collects the exit status afterwards; for a file it waits
 * first and reads the log at the end. Reading and waiting share the one deadline, so neither gets
 * a fresh allowance.
 */
#include "Subprocess.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvn::test
{
namespace
{
    using Clock = std::chrono::steady_clock;

    // argv for execvp, kept alive by `strings`.
    struct Arguments
    {
        std::vector<std::string> strings;
        // Points into the characters owned by `strings`, so `strings` must not change once this is
        // filled, and a copied Arguments would still point into the original.
        std::vector<char*> argv;

        explicit Arguments (const juce::StringArray& command)
        {
            for (const auto& a : command)
                strings.push_back (a.toStdString());
            // A second loop, once `strings` has stopped growing: push_back may reallocate and move
            // the strings, and a short string's characters move with it.
            for (auto& s : strings)
                argv.push_back (s.data());
            // execvp finds the end of the list by this null pointer.
            argv.push_back (nullptr);
        }
    };

    // For the forked child only. execvp returns only on failure; _exit then leaves without
    // flushing stdio buffers copied from the parent. A program that can't be run therefore shows
    // as started, with exit code 127.
    [[noreturn]] void execute (const Arguments& arguments)
    {
        ::execvp (arguments.argv[0], arguments.argv.data());
        ::_exit (127);
    }

    // How `pid` ended, killing it at `deadline`.
    void reap (pid_t pid, Clock::time_point deadline, Ended& ended)
    {
        int status = 0;
        // The status is asked for before the clock is read, so a child that has already ended is
        // reported by its own status even past the deadline.
        while (::waitpid (pid, &status, WNOHANG) == 0)
        {
            if (Clock::now() > deadline)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, &status, 0);
                // exitCode and signal keep their defaults here: the SIGKILL was ours and says
                // nothing about the program.
                ended.timedOut = true;
                return;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        if (WIFEXITED (status))
            ended.exitCode = WEXITSTATUS (status);
        else if (WIFSIGNALED (status))
            ended.signal = WTERMSIG (status);
    }

    // Everything `fd` gives until its end (for a terminal's master side: EIO once the child has
    // closed the terminal) or the deadline.
    juce::String readAll (int fd, Clock::time_point deadline)
    {
        juce::MemoryOutputStream text;
        char chunk[4096];
        while (Clock::now() < deadline)
        {
            pollfd waiting { fd, POLLIN, 0 };
            // Waiting in slices of 100 ms lets the loop look at the deadline again while the child
            // is silent; a bare read could block past it.
            if (::poll (&waiting, 1, 100) <= 0)
                continue;
            const auto n = ::read (fd, chunk, sizeof (chunk));
            if (n <= 0)
                break;
            text.write (chunk, (size_t) n);
        }
        return text.toUTF8();
    }

    Ended throughPipe (const Arguments& arguments, Clock::time_point deadline)
    {
        Ended ended;
        int ends[2];
        if (::pipe (ends) != 0)
            return ended;
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            ::dup2 (ends[1], STDOUT_FILENO);
            ::dup2 (ends[1], STDERR_FILENO);
            ::close (ends[0]);
            ::close (ends[1]);
            execute (arguments);
        }
        ::close (ends[1]);
        if (pid > 0)
        {
            ended.started = true;
            // The parent's own write end is closed by now; left open, it would keep the pipe from
            // ever reaching its end.
            ended.output = readAll (ends[0], deadline);
            reap (pid, deadline, ended);
        }
        ::close (ends[0]);
        return ended;
    }

    Ended intoFile (const Arguments& arguments, Clock::time_point deadline)
    {
        Ended ended;
        const juce::TemporaryFile log ("output");
        const int fd = ::open (log.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return ended;
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            ::dup2 (fd, STDOUT_FILENO);
            ::dup2 (fd, STDERR_FILENO);
            ::close (fd);
            execute (arguments);
        }
        ::close (fd);
        if (pid > 0)
        {
            ended.started = true;
            // Nobody needs to read while the child runs: a file doesn't fill up and block the
            // writer as a pipe does.
            reap (pid, deadline, ended);
            ended.output = log.getFile().loadFileAsString();
        }
        return ended;
    }

    Ended onTerminal (const Arguments& arguments, Clock::time_point deadline)
    {
        Ended ended;
        int master = -1;
        winsize size {};
        size.ws_row = 50;
        size.ws_col = 160;
        // forkpty makes the terminal the child's standard input, output and error, so no dup2 is
        // needed.
        const pid_t pid = ::forkpty (&master, nullptr, nullptr, &size);
        if (pid == 0)
            execute (arguments);
        if (pid < 0)
            return ended;
        ended.started = true;
        ended.output = readAll (master, deadline).replace ("\r\n", "\n");
        ::close (master);
        reap (pid, deadline, ended);
        return ended;
    }
} // namespace

juce::String Ended::describe() const
{
    if (! started)
        return "did not start";
    if (timedOut)
        return "killed after its time ran out";
    if (signal != 0)
        return "signal " + juce::String (signal) + " (" + juce::String (::strsignal (signal)) + ")";
    return "exit code " + juce::String (exitCode);
}

Ended runCommand (const juce::StringArray& command, SharedStreams streams, std::chrono::seconds longest)
{
    if (command.isEmpty())
        return {};
    const Arguments arguments (command);
    const auto deadline = Clock::now() + longest;
    switch (streams)
    {
        case SharedStreams::pipe: return throughPipe (arguments, deadline);
        case SharedStreams::file: return intoFile (arguments, deadline);
        case SharedStreams::terminal: return onTerminal (arguments, deadline);
    }
    return {};
}
} // namespace qvn::test
