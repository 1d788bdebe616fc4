#pragma once

namespace qvn::test
{
// Counts heap allocations and lock acquisitions made by the current thread while a guard is alive.
// Works by interposing malloc and friends and pthread's mutex and rwlock calls in the test binary.
class RealtimeGuard
{
public:
    RealtimeGuard() noexcept;
    ~RealtimeGuard() noexcept;

    RealtimeGuard (const RealtimeGuard&) = delete;
    RealtimeGuard& operator= (const RealtimeGuard&) = delete;

    int allocations() const noexcept;
    int locks() const noexcept;

    // False in a sanitizer build, whose runtime owns malloc and the locks: nothing is counted there.
    static bool isCounting() noexcept;
};
} // namespace qvn::test
