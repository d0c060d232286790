#pragma once

#include <cstdint>

namespace Platform {

// Stand-in for the host system's monotonic tick counter (CLOCK_MONOTONIC).
// Ticks are nanoseconds; the time base turns ticks into nanoseconds as
// ticks * numerator / denominator.
std::uint64_t MonotonicTicks();
void MonotonicTimebase(std::uint32_t& numerator, std::uint32_t& denominator);

} // namespace Platform
