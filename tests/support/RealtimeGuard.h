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
};
} // namespace qvn::test
