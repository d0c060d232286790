#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

namespace Korvalith_internal {

// Source of the creation times of new time stamps. Several stamps made within
// one microsecond of the wall clock still get distinct times: the monotonic
// clock measures how far past the remembered microsecond a creation lies.
// Creation times handed out by one clock are strictly increasing, unless the
// wall clock is set back by more than a second (then it is followed again).
//
// One process-wide clock serves every thread that creates time stamps (the
// user-interface thread and the merge workers); its bookkeeping is locked.
class KV_CreationClock
{
public:
    // Wall clock: microseconds since 1970-01-01 UTC.
    using WallClock = std::function<std::int64_t()>;
    // Monotonic tick counter and its time base (nanoseconds = ticks * numerator / denominator).
    using TickCounter = std::function<std::uint64_t()>;
    using TimeBase = std::function<void(std::uint32_t& numerator, std::uint32_t& denominator)>;

    KV_CreationClock(WallClock wallClock, TickCounter tickCounter, TimeBase timeBase);

    // The process-wide clock on the system's wall clock and monotonic counter.
    static KV_CreationClock& Process();

    // A fresh creation time in microseconds since 1970-01-01 UTC.
    std::int64_t Next();

private:
    std::int64_t TicksToMicroseconds(std::int64_t ticks) const;
    std::int64_t WaitForNextMicrosecond() const;

    WallClock m_wallClock;
    TickCounter m_tickCounter;
    TimeBase m_timeBase;

    std::mutex m_lock;
    std::int64_t m_frequency = 0;      // ticks per second, read on first use
    std::uint64_t m_lastCreatedTicks = 0;
    std::int64_t m_lastCreatedTime = 0; // wall-clock microsecond of the remembered creation
    std::int64_t m_lastIssuedTime = 0;  // the last creation time handed out
};

} // namespace Korvalith_internal
