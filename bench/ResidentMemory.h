#pragma once

// The resident memory of this process, as the benchmarks measure it.

#include <cstdio>

#include <unistd.h>

namespace bench_support {

// Bytes of this process resident in memory now; 0 when it cannot be read.
inline long ResidentBytes()
{
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

} // namespace bench_support
