// Creation times of new time stamps: distinct within one wall-clock
// microsecond, strictly increasing, and safe to take from several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "KV_CreationClock.h"
#include "KV_TimeStamp.h"

namespace test_KV_CreationClock {

using namespace Korvalith_internal;

namespace {

// Describes one call to Next: the monotonic tick count it sees, the wall-clock microseconds it is
// given in turn, and the time it must return.
struct Step
{
    std::uint64_t ticks;
    std::vector<std::int64_t> wallReadings; // the wall clock's answers, in order
    std::int64_t expected;
};

struct Scenario
{
    const char* name;
    std::uint32_t numerator;   // time base: nanoseconds = ticks * numerator / denominator
    std::uint32_t denominator;
    std::vector<Step> steps;
};

// Runs the steps on a clock whose readings are scripted.
void RunScenario(const Scenario& scenario)
{
    SCOPED_TRACE(scenario.name);
    std::uint64_t ticks = 0;
    std::deque<std::int64_t> walls;
    std::int64_t lastWall = 0;
    // The clock is built from three callbacks. The wall clock pops the step's scripted readings,
    // the monotonic clock returns the step's ticks, and the time base reports the scenario's
    // fraction.
    KV_CreationClock clock(
        [&] {
            // Reading past the script fails the test but still returns a later microsecond, so a
            // clock waiting for the next microsecond does not wait forever.
            if (walls.empty())
            {
                ADD_FAILURE() << "wall clock read more often than scripted";
                return ++lastWall;
            }
            lastWall = walls.front();
            walls.pop_front();
            return lastWall;
        },
        [&] { return ticks; },
        [&](std::uint32_t& numerator, std::uint32_t& denominator) {
            numerator = scenario.numerator;
            denominator = scenario.denominator;
        });
    for (std::size_t i = 0; i < scenario.steps.size(); ++i)
    {
        const Step& step = scenario.steps[i];
        ticks = step.ticks;
        walls.assign(step.wallReadings.begin(), step.wallReadings.end());
        EXPECT_EQ(clock.Next(), step.expected) << "step " << i;
        // An empty queue after each step shows that Next read the wall clock exactly as many times
        // as scripted.
        EXPECT_TRUE(walls.empty()) << "step " << i << " left wall readings unused";
    }
}

} // namespace

TEST(KV_CreationClockTest, ScriptedClocks)
{
    // Worked example from the second scenario: the first call remembers tick 1000 at microsecond
    // 100. At tick 4000 the wall clock still says 100, and 3000 ns later gives 103; at tick 6500,
    // 5500 ns since tick 1000 gives 105. In the time-base scenario, 48 ticks times 125/3 is 2000
    // ns, giving 102. A set-back of half a second yields 5000001, but a set-back of 4999000 µs is
    // followed.
    const Scenario scenarios[] = {
        {"a new microsecond is taken as it is", 1, 1, {{1000, {100}, 100}, {9000, {250}, 250}}},
        {"same microsecond: plus the monotonic time since the remembered creation",
         1, 1, {{1000, {100}, 100}, {4000, {100}, 103}, {6500, {100}, 105}}},
        {"same microsecond, less than a microsecond later: the next wall-clock microsecond",
         1, 1, {{1000, {100}, 100}, {1500, {100, 100, 100, 101}, 101}}},
        {"monotonic clock behind the remembered reading: the next wall-clock microsecond",
         1, 1, {{5000, {100}, 100}, {1000, {100, 100, 102}, 102}}},
        {"the time base sets the tick rate (24 ticks per microsecond)",
         125, 3, {{0, {100}, 100}, {48, {100}, 102}}},
        // The waiting step hands out 101 without remembering it; the next
        // creation reads 101 as a new microsecond and must not repeat it.
        {"a burst never repeats a time", 1, 1,
         {{0, {100}, 100}, {100, {100, 101}, 101}, {200, {101}, 102}, {300, {101, 102}, 103}, {5000, {104}, 104}}},
        {"a time handed out ahead of the wall clock is not undercut", 1, 1,
         {{0, {100}, 100}, {9000, {100}, 109}, {9100, {105}, 110}}},
        {"a clock set back a little is counted past", 1, 1, {{0, {5000000}, 5000000}, {10, {4500000}, 5000001}}},
        {"a clock set back by more than a second is followed", 1, 1, {{0, {5000000}, 5000000}, {10, {1000}, 1000}}},
    };
    for (const Scenario& scenario : scenarios)
        RunScenario(scenario);
}

TEST(KV_CreationClockTest, NewTimeStampsAreDistinctAcrossThreads)
{
    // Four threads of 3000 stamps each make 12000 in all.
    constexpr int kThreads = 4;
    constexpr int kPerThread = 3000;
    std::vector<std::vector<std::uint64_t>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&made, t] {
            made[t].reserve(kPerThread);
            for (int i = 0; i < kPerThread; ++i)
                made[t].push_back(KV_TimeStamp().GetEpochMicroSec());
        });
    for (std::thread& thread : threads)
        thread.join();

    std::set<std::uint64_t> all;
    for (const std::vector<std::uint64_t>& values : made)
    {
        // Within one thread the stamps never go backwards; the set size below then rules out
        // repeats across all threads.
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
        all.insert(values.begin(), values.end());
    }
    // Equal sizes mean that no two of the 12000 stamps share a time.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread));

    KV_TimeStamp stamp;
    const std::uint64_t first = stamp.GetEpochMicroSec();
    // Initialize takes a fresh creation time, later than the one the stamp was built with.
    stamp.Initialize();
    EXPECT_GT(stamp.GetEpochMicroSec(), first);
}

} // namespace test_KV_CreationClock
