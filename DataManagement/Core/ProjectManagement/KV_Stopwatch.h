#pragma once

#include <cstdint>

namespace Korvalith_internal {

// Measures a duration on the monotonic tick counter. Belongs to one thread.
class KV_Stopwatch
{
public:
    KV_Stopwatch();

    void Start();
    void Stop();

    // Stop (or now, while running) minus start.
    std::int64_t GetElapsedTicks() const;
    // Rounded to the nearest unit.
    std::int64_t GetDurationMilliSec() const;
    std::int64_t GetDurationMicroSec() const;
    std::int64_t GetDurationNanoSec() const;

protected:
    std::int64_t ticksPerSecond;
    std::uint64_t startTicks = 0;
    std::uint64_t stopTicks = 0;
    bool stopped = false;

private:
    std::int64_t Duration(double unitsPerSecond) const;
};

} // namespace Korvalith_internal
