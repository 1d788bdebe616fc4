/* Loaded into a host the tests run (LD_PRELOAD): when the process dies by a signal, the stack of
 * the thread that died is written to standard error first, between "crash report: signal N" and
 * "crash report end", so that a test can tell whose code it died in. Only async-signal-safe calls
 * in the handler; the unwinder is loaded at start-up, before any heap could be damaged. */
#define _GNU_SOURCE
#include <execinfo.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

static void say (const char* text)
{
    ssize_t written = write (STDERR_FILENO, text, strlen (text));
    (void) written;
}

static void report (int signalNumber)
{
    char number[] = "00\n";
    number[0] = (char) ('0' + signalNumber / 10 % 10);
    number[1] = (char) ('0' + signalNumber % 10);
    say ("\ncrash report: signal ");
    say (number);
    void* frames[64];
    backtrace_symbols_fd (frames, backtrace (frames, 64), STDERR_FILENO);
    say ("crash report end\n");
    /* Die of it as before: the handler was installed with SA_RESETHAND. */
    raise (signalNumber);
}

__attribute__ ((constructor)) static void installCrashReport (void)
{
    void* warmUp[1];
    backtrace (warmUp, 1);
    const int fatal[] = { SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL };
    for (size_t i = 0; i < sizeof fatal / sizeof fatal[0]; ++i)
    {
        struct sigaction action;
        memset (&action, 0, sizeof action);
        action.sa_handler = report;
        action.sa_flags = (int) SA_RESETHAND;
        sigaction (fatal[i], &action, NULL);
    }
}
