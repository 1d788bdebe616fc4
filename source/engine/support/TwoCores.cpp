/*
 * Splits the items by parity between the caller and one helper thread, holds back what either half
 * throws until both have ended, then rethrows on the calling thread.
 */
#include "TwoCores.h"

#include <exception>
#include <system_error>
#include <thread>

namespace qvn::engine
{
void onTwoCores (int count, const std::function<void (int)>& work)
{
    const auto runFrom = [&] (int first, int step)
    {
        for (int item = first; item < count; item += step)
            work (item);
    };

    if (count < 2)
    {
        runFrom (0, 1);
        return;
    }

    // Written by the helper and read only after join(), so it needs no lock. An exception that
    // left the thread's function would terminate the program.
    std::exception_ptr helperFailure;
    std::thread helper;
    try
    {
        helper = std::thread (
            [&]
            {
                try
                {
                    runFrom (1, 2);
                }
                catch (...)
                {
                    helperFailure = std::current_exception();
                }
            });
    }
    catch (const std::system_error&)
    {
        runFrom (0, 1);
        return;
    }

    std::exception_ptr ownFailure;
    try
    {
        runFrom (0, 2);
    }
    catch (...)
    {
        ownFailure = std::current_exception();
    }
    // Must come before any rethrow: the helper uses this frame's variables, and destroying a
    // joinable std::thread terminates.
    helper.join();

    if (ownFailure != nullptr)
        std::rethrow_exception (ownFailure);
    if (helperFailure != nullptr)
        std::rethrow_exception (helperFailure);
}
} // namespace qvn::engine
