#include "KV_CreationClock.h"

#include <time.h>

#include "MonotonicClock.h"

namespace Korvalith_internal {

namespace {

// A wall clock set back by more than this is followed instead of counted past.
constexpr std::int64_t CLOCK_RESET_MICROSECONDS = 1000000;

std::int64_t SystemWallClock()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

} // namespace

KV_CreationClock::KV_CreationClock(WallClock wallClock, TickCounter tickCounter, TimeBase timeBase)
    : m_wallClock(std::move(wallClock)), m_tickCounter(std::move(tickCounter)), m_timeBase(std::move(timeBase))
{
}

KV_CreationClock& KV_CreationClock::Process()
{
    static KV_CreationClock clock(SystemWallClock, Platform::MonotonicTicks, Platform::MonotonicTimebase);
    return clock;
}

std::int64_t KV_CreationClock::TicksToMicroseconds(std::int64_t ticks) const
{
    return static_cast<std::int64_t>(static_cast<__int128>(ticks) * 1000000 / m_frequency);
}

std::int64_t KV_CreationClock::WaitForNextMicrosecond() const
{
    std::int64_t now = m_wallClock();
    while (now == m_lastCreatedTime)
        now = m_wallClock();
    return now;
}

std::int64_t KV_CreationClock::Next()
{
    std::lock_guard<std::mutex> guard(m_lock);

    if (m_frequency <= 0)
    {
        std::uint32_t numerator = 1;
        std::uint32_t denominator = 1;
        m_timeBase(numerator, denominator);
        if (numerator == 0)
            numerator = 1;
        m_frequency = static_cast<std::int64_t>(denominator) * 1000000000 / numerator;
        if (m_frequency <= 0)
            m_frequency = 1;
    }

    const std::uint64_t ticks = m_tickCounter();
    std::int64_t now = m_wallClock();
    std::int64_t created;

    if (now != m_lastCreatedTime)
    {
        m_lastCreatedTicks = ticks;
        m_lastCreatedTime = now;
        created = now;
    }
    else
    {
        // Still the remembered microsecond: add the time the monotonic clock
        // has seen pass since then, or wait for the next microsecond.
        std::int64_t elapsed = static_cast<std::int64_t>(ticks - m_lastCreatedTicks);
        if (elapsed < 0)
        {
            now = WaitForNextMicrosecond();
            elapsed = 0;
        }
        const std::int64_t microseconds = TicksToMicroseconds(elapsed);
        if (microseconds == 0 && now == m_lastCreatedTime)
            now = WaitForNextMicrosecond();
        created = now + microseconds;
    }

    // A time handed out before may lie ahead of the wall clock; never repeat
    // it or go below it, unless the clock was plainly reset.
    if (created <= m_lastIssuedTime && m_lastIssuedTime - created < CLOCK_RESET_MICROSECONDS)
        created = m_lastIssuedTime + 1;
    m_lastIssuedTime = created;
    return created;
}

} // namespace Korvalith_internal
