#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <sched.h>

#include "KV_WorkPool.h"
#include "WorkPoolFaults.h"

namespace test_KV_WorkPool {

using namespace Korvalith_internal;

namespace {

// Sums 1..n by tasks that each hand half of their range to a nested group.
long NestedSum(KV_WorkPool& pool, long from, long to, int depth)
{
    if (depth == 0 || to - from < 2)
    {
        long sum = 0;
        for (long i = from; i <= to; ++i)
            sum += i;
        return sum;
    }
    const long middle = (from + to) / 2;
    long left = 0;
    KV_WorkPool::Group group(pool);
    group.Run([&] { left = NestedSum(pool, from, middle, depth - 1); });
    const long right = NestedSum(pool, middle + 1, to, depth - 1);
    group.Wait();
    return left + right;
}

} // namespace

// Whatever thread starts fail (none, the first, every one) and however small
// the pool, every task runs once, nested groups finish, and a thread that
// cannot be started only makes the pool smaller.
TEST(KV_WorkPoolTest, TasksRunWhicheverThreadStartsFail)
{
    struct Case
    {
        unsigned threads;
        int failFrom; // the first start that fails, 0 for none
        int failUntil;
    };
    const Case cases[] = {{1, 0, 0}, {4, 0, 0}, {4, 1, 1}, {4, 2, 2}, {4, 1, 1000}, {1, 1, 1000}};
    for (const Case& c : cases)
    {
        test_support::FailingThreadStarts failing(c.failFrom, c.failUntil);
        std::atomic<int> ran{0};
        {
            KV_WorkPool pool(c.threads);
            KV_WorkPool::Group group(pool);
            for (int i = 0; i < 50; ++i)
                group.Run([&] { ++ran; });
            group.Wait();
            EXPECT_LE(pool.Threads(), c.threads);
            if (c.failFrom == 1 && c.failUntil == 1000)
            {
                EXPECT_EQ(pool.Threads(), 0u);
            }
            EXPECT_EQ(NestedSum(pool, 1, 1000, 6), 500500);
        }
        EXPECT_EQ(ran.load(), 50) << c.threads << " " << c.failFrom;
    }
}

// Without a thread, every task runs on the waiting thread.
TEST(KV_WorkPoolTest, NoThreadRunsTasksOnTheWaiter)
{
    test_support::FailingThreadStarts failing(1, 1000);
    KV_WorkPool pool(4);
    KV_WorkPool::Group group(pool);
    std::atomic<int> elsewhere{0};
    const std::thread::id waiter = std::this_thread::get_id();
    for (int i = 0; i < 10; ++i)
        group.Run([&] { elsewhere += std::this_thread::get_id() != waiter ? 1 : 0; });
    EXPECT_EQ(group.Unfinished(), 10u);
    EXPECT_TRUE(group.RunPending());
    group.Wait();
    EXPECT_EQ(elsewhere.load(), 0);
    EXPECT_EQ(group.Unfinished(), 0u);
    EXPECT_FALSE(group.RunPending());
}

// The first exception reaches the waiter once every task has ended; the
// other tasks still run, and the group can be used again.
TEST(KV_WorkPoolTest, ExceptionsReachTheWaiter)
{
    for (unsigned threads : {1u, 3u})
    {
        KV_WorkPool pool(threads);
        KV_WorkPool::Group group(pool);
        std::atomic<int> ran{0};
        for (int i = 0; i < 20; ++i)
            group.Run([&, i] {
                ++ran;
                if (i % 5 == 4)
                    throw std::runtime_error("task failed");
            });
        EXPECT_THROW(group.Wait(), std::runtime_error);
        EXPECT_EQ(ran.load(), 20);
        group.Run([&] { ++ran; });
        EXPECT_NO_THROW(group.Wait());
        EXPECT_EQ(ran.load(), 21);
    }
}

// RunShared's caller works too; every copy has ended when it returns, and
// the first exception comes back.
TEST(KV_WorkPoolTest, RunSharedSharesOutAndCarriesExceptions)
{
    KV_WorkPool pool(3);
    KV_WorkPool::Use use(pool);
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    KV_WorkPool::RunShared(4, [&] {
        for (int i = next++; i < 1000; i = next++)
            ++done;
    });
    EXPECT_EQ(done.load(), 1000);
    EXPECT_THROW(KV_WorkPool::RunShared(4, [] { throw std::logic_error("copy failed"); }), std::logic_error);
}

// The shared pool is sized from the processors the process may run on, not
// the online ones: a thread allowed one processor counts one, and the size
// stays between 1 and the cap whatever the count.
TEST(KV_WorkPoolTest, SharedSizeFollowsTheUsableProcessors)
{
    const struct
    {
        unsigned processors;
        unsigned size;
    } cases[] = {{0, 1}, {1, 1}, {3, 3}, {8, 8}, {64, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(KV_WorkPool::SharedSize(c.processors), c.size) << c.processors;

    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    EXPECT_EQ(KV_WorkPool::UsableProcessors(), static_cast<unsigned>(CPU_COUNT(&allowed)));
    int first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;
    // On a thread of its own: its affinity ends with it.
    unsigned counted = 0;
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (::sched_setaffinity(0, sizeof(one), &one) == 0)
            counted = KV_WorkPool::UsableProcessors();
    }).join();
    EXPECT_EQ(counted, 1u);
}

} // namespace test_KV_WorkPool
