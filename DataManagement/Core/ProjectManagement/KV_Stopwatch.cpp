/*
 * Implements a stopwatch over the platform's monotonic tick counter. The constructor converts the
 * timebase to ticks per second once, Start and Stop record raw readings, and the duration getters
 * scale the elapsed ticks through one shared rounding helper.
 */
#include "KV_Stopwatch.h"

#include "MonotonicClock.h"

namespace Korvalith_internal {

KV_Stopwatch::KV_Stopwatch()
{
    std::uint32_t numerator = 1;
    std::uint32_t denominator = 1;
    Platform::MonotonicTimebase(numerator, denominator);
    // One tick lasts numerator/denominator nanoseconds, so a 125/3 timebase gives 3 × 1e9 / 125 =
    // 24,000,000 ticks per second.
    ticksPerSecond = static_cast<std::int64_t>(static_cast<double>(denominator) * 1e9 / static_cast<double>(numerator));
}

void KV_Stopwatch::Start()
{
    startTicks = Platform::MonotonicTicks();
    stopped = false;
}

void KV_Stopwatch::Stop()
{
    stopTicks = Platform::MonotonicTicks();
    stopped = true;
}

std::int64_t KV_Stopwatch::GetElapsedTicks() const
{
    const std::uint64_t end = stopped ? stopTicks : Platform::MonotonicTicks();
    return static_cast<std::int64_t>(end - startTicks);
}

std::int64_t KV_Stopwatch::Duration(double unitsPerSecond) const
{
    // Adding 0.5 before truncation rounds to the nearest unit. For example, 1,500 ticks at
    // 1,000,000 per second are 1.5 ms, which reports as 2.
    return static_cast<std::int64_t>(static_cast<double>(GetElapsedTicks()) * unitsPerSecond
                                     / static_cast<double>(ticksPerSecond) + 0.5);
}

std::int64_t KV_Stopwatch::GetDurationMilliSec() const
{
    return Duration(1e3);
}

std::int64_t KV_Stopwatch::GetDurationMicroSec() const
{
    return Duration(1e6);
}

std::int64_t KV_Stopwatch::GetDurationNanoSec() const
{
    return Duration(1e9);
}

} // namespace Korvalith_internal
