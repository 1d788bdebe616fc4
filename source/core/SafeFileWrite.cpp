/*
 * Writes a file by filling a temporary one beside it and renaming that over the target as the last
 * step. writeSafely opens the temporary file, hands the producer a buffered DescriptorStream, then
 * flushes, syncs if asked, closes and renames. A step that fails returns at once with a message,
 * and the Temporary guard cleans up. Opening, writing, syncing and renaming go through WriteCalls,
 * while seeking, closing and unlinking call the system directly.
 */
#include "SafeFileWrite.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvn::files
{
namespace
{
    // O_EXCL makes a name already in use fail with EEXIST, which writeSafely answers with another
    // name. O_CLOEXEC keeps the descriptor out of programs the host starts meanwhile.
    int openNewFile (const char* path)
    {
        return ::open (path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    }

    int syncFile (int fd)
    {
        return ::fsync (fd);
    }

    // An output stream on a file descriptor, buffered, that can seek and remembers its first
    // failure (a writer may ignore one, as an audio writer does with its final header).
    class DescriptorStream final : public juce::OutputStream
    {
    public:
        // The stream borrows the descriptor and never closes it. Its destructor writes nothing, so
        // the owner must flush before letting it go or the buffered tail is lost.
        DescriptorStream (int descriptor, const WriteCalls& systemCalls) : fd (descriptor), calls (systemCalls)
        {
            buffer.reserve (bufferBytes);
        }

        ~DescriptorStream() override = default;

        int failure() const noexcept { return error; }

        void flush() override { drain(); }

        bool setPosition (juce::int64 newPosition) override
        {
            // Buffered bytes belong at the old offset, so they must go out before the seek. After
            // an earlier failure this also refuses to move.
            if (! drain())
                return false;
            if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
                return fail (errno);
            position = newPosition;
            return true;
        }

        juce::int64 getPosition() override { return position; }

        bool write (const void* data, size_t bytes) override
        {
            if (error != 0)
                return false;
            // With 65,000 bytes held, a write of 1,000 would pass the 65,536 limit, so the buffer
            // is drained first and the 1,000 are then held. A block of 65,536 or more finds the
            // buffer empty after this check and can go straight out without overtaking earlier
            // bytes.
            if (buffer.size() + bytes > bufferBytes && ! drain())
                return false;
            if (bytes >= bufferBytes)
                return writeAll (static_cast<const char*> (data), bytes);

            const auto* from = static_cast<const char*> (data);
            buffer.insert (buffer.end(), from, from + bytes);
            position += (juce::int64) bytes;
            return true;
        }

    private:
        static constexpr size_t bufferBytes = 1 << 16;

        bool fail (int errorNumber) noexcept
        {
            // Later errors do not replace the first, which is the cause worth reporting. Zero
            // would read as no failure, so EIO stands in for it.
            if (error == 0)
                error = errorNumber != 0 ? errorNumber : EIO;
            return false;
        }

        bool drain()
        {
            if (buffer.empty())
                return error == 0;
            const auto bytes = buffer.size();
            // `position` already includes what is buffered: at 100 with 40 held it drops to 60,
            // and writeAll brings it back to 100.
            position -= (juce::int64) bytes; // writeAll counts them again
            const bool ok = writeAll (buffer.data(), bytes);
            buffer.clear();
            return ok;
        }

        bool writeAll (const char* data, size_t bytes)
        {
            while (bytes > 0)
            {
                // A call may accept only part: if 1,000 of 4,096 bytes go out, the next round
                // starts 1,000 further on with 3,096 left. An interrupted call is simply repeated,
                // and one that accepts nothing is treated as a full disk, which also keeps the
                // loop from spinning.
                const auto written = calls.write (fd, data, bytes);
                if (written < 0 && errno == EINTR)
                    continue;
                if (written <= 0)
                    return fail (written == 0 ? ENOSPC : errno);
                data += written;
                bytes -= (size_t) written;
                position += written;
            }
            return true;
        }

        const int fd;
        const WriteCalls& calls;
        std::vector<char> buffer;
        juce::int64 position = 0;
        int error = 0;
    };

    // A name in the destination folder that nothing else uses: short, so that a long final name
    // still leaves room for it, and hidden from file browsers.
    juce::String temporaryName (juce::Random& random)
    {
        // The padding fixes the length at 31 characters, whatever number is drawn.
        return ".quorvane-" + juce::String::toHexString (random.nextInt64()).paddedLeft ('0', 16) + ".part";
    }
} // namespace

const WriteCalls& systemCalls() noexcept
{
    static const WriteCalls calls { openNewFile, ::write, syncFile, ::rename };
    return calls;
}

juce::String describeError (int error)
{
    switch (error)
    {
        case ENOSPC:
        case EDQUOT: return "the disk is full";
        case EROFS: return "the folder is on a read-only disk";
        case EACCES:
        case EPERM: return "there is no permission to write there";
        case ENOTDIR: return "a part of the path is a file, not a folder";
        case ENOENT: return "the folder does not exist";
        case EISDIR: return "a folder already has that name";
        case ENAMETOOLONG: return "the name is too long";
        case ELOOP: return "the path holds a symbolic link that is not followed";
        case EIO: return "the disk reported an error";
        default: return juce::String (std::strerror (error));
    }
}

WriteOutcome writeSafely (const juce::File& target, const std::function<bool (juce::OutputStream&)>& produce, Sync sync,
                          const WriteCalls& calls)
{
    const auto folder = target.getParentDirectory();
    const auto cannotBecause = [&] (const juce::String& step, const juce::String& reason)
    { return WriteOutcome { "cannot " + step + " " + target.getFullPathName() + ": " + reason }; };
    const auto cannot = [&] (const juce::String& step, int error)
    { return cannotBecause (step, describeError (error)); };

    // The temporary file, closed and removed on every way out (an exception included) but the
    // rename that makes it the target.
    struct Temporary
    {
        juce::File file;
        int fd = -1;
        bool renamed = false;

        ~Temporary()
        {
            if (fd >= 0)
                ::close (fd);
            // `file` is set only once the open has succeeded, so a name that belongs to something
            // else is never unlinked.
            if (! renamed && file != juce::File())
                ::unlink (file.getFullPathName().toRawUTF8());
        }
    } temporary;

    juce::Random random;
    // Only a name collision is worth another try; a different error would just repeat. After 16
    // collisions the write gives up with EEXIST.
    for (int attempt = 0; attempt < 16 && temporary.fd < 0; ++attempt)
    {
        const auto candidate = folder.getChildFile (temporaryName (random));
        temporary.fd = calls.openNew (candidate.getFullPathName().toRawUTF8());
        if (temporary.fd >= 0)
            temporary.file = candidate;
        else if (errno != EEXIST)
            return cannot ("write", errno);
    }
    if (temporary.fd < 0)
        return cannot ("write", EEXIST);

    {
        DescriptorStream stream (temporary.fd, calls);
        const bool produced = produce (stream);
        stream.flush();
        // Asked before the producer's own answer, so a full disk is named as such, and a failure
        // the producer ignored still stops the rename.
        if (stream.failure() != 0)
            return cannot ("write", stream.failure());
        if (! produced)
            return cannotBecause ("write", "its contents could not be made");
    }

    // Must come before the rename, or a power cut could leave the final name on contents that
    // never reached the disk.
    if (sync == Sync::toDisk && calls.sync (temporary.fd) != 0)
        return cannot ("write", errno);
    const int closed = ::close (temporary.fd);
    // Cleared before the result is checked, so the guard cannot close the same number again after
    // another thread has been given it. A failed close counts as a failed write, since some file
    // systems report a late write error only here.
    temporary.fd = -1;
    if (closed != 0)
        return cannot ("write", errno);

    // Both names are in one folder, so the target is swapped in a single step.
    if (calls.rename (temporary.file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return cannot ("replace", errno);
    // From here the temporary name is gone, and the guard must not unlink it.
    temporary.renamed = true;
    return {};
}
} // namespace qvn::files
