/*
 * Reads CLOCK_MONOTONIC as one count of nanoseconds and reports a 1/1 time base, so callers'
 * conversion leaves ticks unchanged.
 */
#include "MonotonicClock.h"

#include <time.h>

namespace Platform {

std::uint64_t MonotonicTicks()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds scale to nanoseconds before the sub-second part is added; tv_sec 2 and tv_nsec 5
    // give 2000000005.
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(now.tv_nsec);
}

void MonotonicTimebase(std::uint32_t& numerator, std::uint32_t& denominator)
{
    numerator = 1;
    denominator = 1;
}

} // namespace Platform
