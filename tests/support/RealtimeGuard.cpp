/*
 * Replaces the C allocation and locking functions for the whole process with wrappers that count a
 * call and forward it to glibc. Counting is per thread: a guard's constructor zeroes and switches
 * on its thread's counters, and its destructor switches them off. With QVN_SANITIZED defined the
 * wrappers are left out and the counts stay at zero.
 */
#include "RealtimeGuard.h"

#include <pthread.h>

#include <cerrno>
#include <cstddef>

namespace
{
// One set per thread, shared by the guards on it: a second guard restarts the first one's counts
// and its end stops them, so guards on a thread must not overlap.
struct Counters
{
    bool active = false;
    int allocations = 0;
    int locks = 0;
};

// Initial-exec TLS in the executable: reading it never allocates.
thread_local Counters counters;

// Runs inside malloc itself, so it must not allocate, or it would recurse.
void noteAllocation() noexcept
{
    if (counters.active)
        ++counters.allocations;
}

void noteLock() noexcept
{
    if (counters.active)
        ++counters.locks;
}
} // namespace

// A sanitizer's runtime interposes malloc and the locks itself: there the guard counts nothing.
#ifndef QVN_SANITIZED
extern "C"
{
    // glibc's allocator under its internal names; calling malloc from our own malloc would never
    // end.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    // The real lock functions, bound to glibc's own aliases so our wrappers can forward to them.
    int realMutexLock (pthread_mutex_t*);
    int realRwlockRdlock (pthread_rwlock_t*);
    int realRwlockWrlock (pthread_rwlock_t*);
    __asm__(".symver realMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
    __asm__(".symver realRwlockRdlock, __pthread_rwlock_rdlock@GLIBC_2.2.5");
    __asm__(".symver realRwlockWrlock, __pthread_rwlock_wrlock@GLIBC_2.2.5");

#define QVN_INTERPOSE __attribute__ ((visibility ("default")))

    QVN_INTERPOSE void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    QVN_INTERPOSE void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    // Counts once per call, even when the block shrinks or stays in place. Releases through free
    // are not counted.
    QVN_INTERPOSE void* realloc (void* pointer, size_t size)
    {
        noteAllocation();
        return __libc_realloc (pointer, size);
    }

    QVN_INTERPOSE void* memalign (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    // Forwards to memalign, whose blocks are likewise released with free.
    QVN_INTERPOSE void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    QVN_INTERPOSE int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        // The error is the return value here, as POSIX has it, not a null pointer.
        return *result != nullptr ? 0 : ENOMEM;
    }

    // Counted before the attempt, so a lock nobody contends for counts too. Try-locks are not
    // wrapped.
    QVN_INTERPOSE int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        noteLock();
        return realMutexLock (mutex);
    }

    QVN_INTERPOSE int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
    {
        noteLock();
        return realRwlockRdlock (lock);
    }

    QVN_INTERPOSE int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
    {
        noteLock();
        return realRwlockWrlock (lock);
    }
}
#endif

namespace qvn::test
{
RealtimeGuard::RealtimeGuard() noexcept
{
    counters = {};
    counters.active = true;
}

RealtimeGuard::~RealtimeGuard() noexcept
{
    // Just the flag is cleared; the counts stay until the next guard on this thread.
    counters.active = false;
}

int RealtimeGuard::allocations() const noexcept
{
    // Reads the calling thread's counters, so ask on the thread that made the guard.
    return counters.allocations;
}
int RealtimeGuard::locks() const noexcept
{
    return counters.locks;
}

bool RealtimeGuard::isCounting() noexcept
{
#ifdef QVN_SANITIZED
    return false;
#else
    return true;
#endif
}
} // namespace qvn::test
