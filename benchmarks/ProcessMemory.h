#pragma once

#include <malloc.h>
#include <unistd.h>

#include <fstream>

// What this process holds, for the memory benchmarks.
namespace qvn::bench
{
// Resident memory, in megabytes.
inline double residentMegabytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / 1.0e6;
}

// Lets the allocator give back the pages of freed memory that it keeps for later allocations.
inline void giveBackFreedPages()
{
    malloc_trim (0);
}
} // namespace qvn::bench
