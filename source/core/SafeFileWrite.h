#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

#include <sys/types.h>

// Files written so that nothing is lost: into a new temporary file in the destination folder,
// opened exclusively and without following links, flushed (to the disk, unless told otherwise),
// then renamed over the final name. A failure at any step leaves the previous file as it was, no
// partial file under the final name, and the temporary file removed (only a process killed
// mid-write leaves one, a hidden ".quorvane-….part"). The folder itself is not synced after the
// rename, and on macOS fsync reaches the drive's cache, not its platters.
namespace qvn::files
{
// Whether a write waits for the disk before the rename. A file the user keeps does, so a power cut
// leaves the old file or the new one; a drag export, which the host copies at once and which a
// power cut makes worthless anyway, need not pay the disk's time.
enum class Sync : std::int8_t
{
    toDisk,
    none
};

// What a write came to: no error when it succeeded.
struct WriteOutcome
{
    juce::String error; // for the status line or standard error: what failed and why

    bool succeeded() const noexcept { return error.isEmpty(); }
};

// The system calls a write makes, so that a test can fail any one of them.
struct WriteCalls
{
    int (*openNew) (const char* path);                         // exclusive, no link followed; -1 and errno
    ssize_t (*write) (int fd, const void* data, size_t bytes); // as ::write
    int (*sync) (int fd);                                      // as ::fsync
    int (*rename) (const char* from, const char* to);          // as ::rename
};

// The real ones.
const WriteCalls& systemCalls() noexcept;

// Writes `target` from what `produce` puts into the stream it is given (false: it failed, and
// nothing is replaced). The stream can seek, as an audio file writer needs to.
WriteOutcome writeSafely (const juce::File& target, const std::function<bool (juce::OutputStream&)>& produce,
                          Sync sync = Sync::toDisk, const WriteCalls& calls = systemCalls());

// Why a system call failed, in a producer's words, for `errno` value `error`.
juce::String describeError (int error);
} // namespace qvn::files
