// The task manager's queues, ids and removal, and its worker: priority order, failing
// tasks, stopping, and removing a task while it runs. Threads meet through gates only.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/BoundedWait.h"
#include "KV_Exception.h"
#include "KV_TaskManager.h"

namespace test_KV_TaskManager {

using namespace Korvalith_internal;

namespace {

using test_support::Gate;
using test_support::ReturnsInTime;

// What happened to the tasks, in order.
class Journal
{
public:
    // Takes the lock because the worker thread and the test thread both write events, and a
    // Probe's destructor may run on either.
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_events.push_back(event);
    }
    // Returns a copy made under the lock, so callers can scan it while the worker keeps adding
    // events.
    std::vector<std::string> Events() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_events;
    }
    bool Has(const std::string& event) const
    {
        // Works on a snapshot: an event added after this copy is not seen, which is why tests
        // check only after a gate or Stop has ordered the threads.
        const std::vector<std::string> events = Events();
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    // The events that have no blank: the runs of the tasks.
    std::vector<std::string> Runs() const
    {
        // Run events are the bare task names written at the start of Execute; "x end" and "x
        // deleted" contain a blank and are dropped. Task names must therefore have no blank.
        std::vector<std::string> runs;
        for (const std::string& event : Events())
            if (event.find(' ') == std::string::npos)
                runs.push_back(event);
        return runs;
    }

private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
};

// Records its run, its end and its deletion; the work in between is up to the test.
class Probe : public KV_Task
{
public:
    using Work = std::function<void(Probe&)>;

    // Priority defaults to 0, the value that runs first; a null work makes Execute record only the
    // start and end.
    Probe(Journal& events, std::string taskName, KV_TaskPriority priority = 0, Work taskWork = nullptr)
        : KV_Task(priority), journal(events), name(std::move(taskName)), work(std::move(taskWork))
    {
    }
    // Logs the deletion so tests can see when and whether the manager deletes a task it owns.
    ~Probe() override { journal.Add(name + " deleted"); }

    // If the work throws, the exception leaves before the " end" event is added, so a missing "
    // end" shows that the task failed.
    void Execute() override
    {
        journal.Add(name);
        if (work)
            work(*this);
        journal.Add(name + " end");
    }
    // The base Stop clears DoContinue. Opening the gate afterwards wakes any work that is waiting
    // on stopped, so a running Probe can end when the manager asks it to stop.
    void Stop() override
    {
        KV_Task::Stop();
        stopped.Open();
    }

    // A reference: the journal must outlive every Probe, including those the manager deletes
    // during its own destruction.
    Journal& journal;
    const std::string name;
    const Work work;
    Gate stopped;
};

class KV_TaskManagerTest : public ::testing::Test
{
protected:
    // Hands the task to the manager, which deletes it on removal, clearing or its own destruction.
    // The false queues it behind others; the last test passes true for tasks it puts "at the
    // front". The returned pointer is for comparison only, since the manager may delete it.
    Probe* Add(const std::string& name, KV_TaskPriority priority = 0, Probe::Work work = nullptr)
    {
        auto* task = new Probe(journal, name, priority, std::move(work));
        manager->AddTask(task, false);
        return task;
    }

    // Queues a task that opens a gate and waits for it: every task queued before
    // with a lower or equal priority value has run by then.
    void RunUntilIdle(KV_TaskPriority priority = 100)
    {
        // The gate is local. If the wait times out, the idle task may still open it after this
        // method has returned.
        Gate done;
        // Priority 100 is above every value the tests use, so within one queue pass the idle task
        // runs last.
        manager->AddTask(new Probe(journal, "idle", priority, [&done](Probe&) { done.Open(); }), false);
        EXPECT_TRUE(done.Wait()) << "the queue did not run empty";
    }

    Journal journal; // outlives the manager, whose tasks write to it when deleted
    // A fresh manager per test, reset before the journal because members are destroyed in reverse
    // order.
    std::unique_ptr<KV_TaskManager> manager = std::make_unique<KV_TaskManager>();
};

using ThreadedTaskManagerTest = KV_TaskManagerTest;

} // namespace

TEST_F(KV_TaskManagerTest, QueuedTasksAreCountedFoundAndRemovedBeforeAnyWorkerRuns)
{
    EXPECT_FALSE(manager->HasTasks());
    EXPECT_EQ(0u, manager->GetNumberOfUnfinishedTasks());
    manager->Stop(); // never started: nothing happens

    std::vector<Probe*> tasks;
    for (int i = 0; i < 5; ++i)
    {
        // Names a..e. Odd i gets priority 0 and even i gets 3, so a=3, b=0, c=3, d=0, e=3.
        tasks.push_back(new Probe(journal, std::string(1, static_cast<char>('a' + i)), static_cast<KV_TaskPriority>(i % 2 ? 0 : 3)));
        // Ids follow the order of addition (0..4), whether the task went to the back or, for e, to
        // the front.
        EXPECT_EQ(static_cast<uint64_t>(i), i == 4 ? manager->AddTaskAtFront(tasks.back()) : manager->AddTask(tasks.back(), false));
        EXPECT_EQ(static_cast<uint64_t>(i), tasks.back()->GetId());
    }
    EXPECT_EQ(5u, manager->GetNumberOfWaitingTasks());
    EXPECT_TRUE(manager->HasWaitingTask());
    EXPECT_TRUE(manager->HasTasks());
    EXPECT_FALSE(manager->HasRunningTask());
    EXPECT_EQ(1u, manager->GetNumberOfUnfinishedTasks()) << "a yes/no answer, not a count";
    EXPECT_EQ(tasks[2], manager->GetTask(2));
    EXPECT_EQ(nullptr, manager->GetTask(99));

    // Removing a waiting task deletes it at once, as the journal shows right after.
    EXPECT_EQ(KV_TaskManager::RemovedWaiting, manager->RemoveTask(2));
    EXPECT_TRUE(journal.Has("c deleted"));
    EXPECT_EQ(KV_TaskManager::NotFound, manager->RemoveTask(2));
    EXPECT_EQ(nullptr, manager->GetTask(2));
    EXPECT_EQ(4u, manager->GetNumberOfWaitingTasks());
    EXPECT_EQ(5u, manager->AddTask(new Probe(journal, "f"), false)) << "ids are never reused";

    manager->ClearTasks();
    EXPECT_FALSE(manager->HasTasks());
    EXPECT_EQ(0u, manager->GetNumberOfWaitingTasks());
    for (const char* name : {"a", "b", "d", "e", "f"})
        EXPECT_TRUE(journal.Has(std::string(name) + " deleted")) << name;
    // Without Start no Execute ran, so every event so far is a deletion.
    EXPECT_TRUE(journal.Runs().empty()) << "nothing ran without Start";

    Add("g");
    // Destroying the manager deletes g, which is still queued and never ran.
    manager.reset();
    EXPECT_TRUE(journal.Has("g deleted")) << "the manager deletes what it still holds";
    EXPECT_FALSE(journal.Has("g"));
}

TEST_F(KV_TaskManagerTest, TaskStateResultAndCancellationRequest)
{
    // A stack task the manager never owns. Its state is driven by hand through PreExecute and
    // PostExecute.
    Probe task(journal, "t", 3);
    EXPECT_EQ(3, task.GetPriority());
    EXPECT_EQ(KV_TaskState::Waiting, task.GetState());
    EXPECT_FALSE(task.GetResult());
    EXPECT_TRUE(task.DoContinue());
    task.PreExecute();
    EXPECT_EQ(KV_TaskState::Running, task.GetState());
    task.PostExecute();
    EXPECT_EQ(KV_TaskState::Finished, task.GetState());
    // Returns at once because the state is Finished.
    ReturnsInTime([&] { task.WaitToComplete(); }); // not running
    task.SetResult(true);
    EXPECT_TRUE(task.GetResult());
    // Stop on its own only clears DoContinue; the state stays Finished.
    task.Stop();
    EXPECT_FALSE(task.DoContinue());
    ReturnsInTime([&] { manager->WaitForTaskToComplete(); }); // nothing runs
}

TEST_F(ThreadedTaskManagerTest, RunsTheLowestPriorityValueFirstAndInQueueOrderWithinOne)
{
    std::thread::id worker;
    Add("a", 3);
    Add("b", 0, [&worker](Probe&) { worker = std::this_thread::get_id(); });
    Add("c", 3);
    const uint64_t d = manager->AddTask(new Probe(journal, "d", 0), false);
    // Queue: b and d at 0; e, a and c at 3, with e at the front. Hence the expected order b, d, e,
    // a, c, then idle at 100.
    manager->AddTaskAtFront(new Probe(journal, "e", 3));
    manager->Start();
    // A second Start must not add another worker; the strict order asserted below depends on a
    // single worker.
    manager->Start(); // one worker only
    RunUntilIdle();
    manager->Stop();

    EXPECT_EQ(std::vector<std::string>({"b", "d", "e", "a", "c", "idle"}), journal.Runs());
    // The write to worker happens before the idle gate opens, so reading it here is ordered.
    EXPECT_NE(std::this_thread::get_id(), worker);
    // Five probes plus idle.
    EXPECT_EQ(6u, manager->GetNumberOfFinishedTasks());
    EXPECT_FALSE(manager->HasTasks());
    ASSERT_NE(nullptr, manager->GetTask(d));
    EXPECT_EQ(KV_TaskState::Waiting, manager->GetTask(d)->GetState()) << "the worker leaves the state to the task";
    // Removing a finished task deletes it and drops the finished count from 6 to 5.
    EXPECT_EQ(KV_TaskManager::RemovedFinished, manager->RemoveTask(d));
    EXPECT_TRUE(journal.Has("d deleted"));
    EXPECT_EQ(5u, manager->GetNumberOfFinishedTasks());
}

TEST_F(ThreadedTaskManagerTest, ExceptionOutOfATaskEndsItAsFailedAndTheWorkerGoesOn)
{
    // One library exception, one standard exception and one non-exception throw. The first two set
    // a true result first, and the test expects false afterwards.
    const struct
    {
        const char* name;
        Probe::Work work;
    } failures[] = {
        {"library",
         [](Probe& p) {
             p.SetResult(true);
             throw KV_Exception(KV_ErrorCode::ConnectionProblem, L"Connection problem", 0);
         }},
        {"standard",
         [](Probe& p) {
             p.SetResult(true);
             throw std::runtime_error("broken");
         }},
        {"other", [](Probe&) { throw 42; }},
    };
    std::vector<uint64_t> ids;
    for (const auto& failure : failures)
        ids.push_back(manager->AddTask(new Probe(journal, failure.name, 0, failure.work), false));
    Add("after");
    manager->Start();
    RunUntilIdle();
    manager->Stop();

    for (size_t i = 0; i < ids.size(); ++i)
    {
        KV_Task* task = manager->GetTask(ids[i]);
        ASSERT_NE(nullptr, task) << failures[i].name << " is kept as finished";
        EXPECT_EQ(KV_TaskState::Finished, task->GetState()) << failures[i].name;
        EXPECT_FALSE(task->GetResult()) << failures[i].name;
        EXPECT_FALSE(journal.Has(std::string(failures[i].name) + " end"));
    }
    EXPECT_TRUE(journal.Has("after end"));
    // Three failed tasks, "after" and idle: 5 finished.
    EXPECT_EQ(5u, manager->GetNumberOfFinishedTasks());
}

TEST_F(ThreadedTaskManagerTest, StopReturnsAfterTheRunningTaskAndLaterTasksWaitForTheNextStart)
{
    Gate started;
    Gate release;
    Add("a", 0, [&](Probe&) {
        started.Open();
        release.Wait();
    });
    Add("b");
    manager->Start();
    ASSERT_TRUE(started.Wait());
    // Stop blocks until the running task returns, so release must be opened from another thread.
    // Opening it here before Stop would let a finish early and not test the wait.
    std::thread releaser([&release] { release.Open(); });
    manager->Stop();
    releaser.join();
    EXPECT_TRUE(journal.Has("a end"));
    EXPECT_FALSE(manager->HasRunningTask());

    Add("c");
    // b may have started before Stop took effect. If so, only c waits (1); otherwise b and c wait
    // (2).
    const bool bRan = journal.Has("b end");
    EXPECT_EQ(bRan ? 1u : 2u, manager->GetNumberOfWaitingTasks()) << "nothing runs while stopped";
    manager->Start();
    RunUntilIdle();
    manager->Stop();
    EXPECT_EQ(std::vector<std::string>({"a", "b", "c", "idle"}), journal.Runs());
}

TEST_F(ThreadedTaskManagerTest, ClearTasksLeavesTheRunningTaskToFinish)
{
    Gate started;
    Gate release;
    Probe* running = Add("a", 0, [&](Probe&) {
        started.Open();
        release.Wait();
    });
    Add("b");
    Add("c", 5);
    manager->Start();
    ASSERT_TRUE(started.Wait());
    // Cleared while a runs: b and c are deleted, but a is left to its worker.
    manager->ClearTasks();
    EXPECT_TRUE(journal.Has("b deleted"));
    EXPECT_TRUE(journal.Has("c deleted"));
    EXPECT_FALSE(journal.Has("a deleted"));
    EXPECT_TRUE(manager->HasRunningTask());
    release.Open();
    manager->Stop();
    // Only a finished, and it stays findable by its id.
    EXPECT_EQ(1u, manager->GetNumberOfFinishedTasks());
    EXPECT_EQ(running, manager->GetTask(running->GetId()));
    EXPECT_EQ(std::vector<std::string>({"a"}), journal.Runs());
}

TEST_F(ThreadedTaskManagerTest, RemovingTheRunningTaskStopsItAndDeletesItOnlyAfterItsWork)
{
    Gate started;
    // The work blocks until Probe::Stop opens the gate, so it can end only if RemoveTask stops it.
    const uint64_t id = manager->AddTask(new Probe(journal, "a", 0, [&started](Probe& self) {
                                             started.Open();
                                             self.stopped.Wait(); // until asked to stop
                                         }),
                                         false);
    manager->Start();
    ASSERT_TRUE(started.Wait());
    EXPECT_EQ(KV_TaskManager::RemovedRunning, manager->RemoveTask(id));
    // By the time RemoveTask returns, the task has stopped, finished its work and been deleted, in
    // that order.
    EXPECT_EQ(std::vector<std::string>({"a", "a end", "a deleted"}), journal.Events());
    EXPECT_EQ(nullptr, manager->GetTask(id));

    RunUntilIdle();
    manager->Stop();
    // The removed running task is not counted as finished; idle is the only one.
    EXPECT_EQ(1u, manager->GetNumberOfFinishedTasks()) << "only the later task";
}

TEST_F(ThreadedTaskManagerTest, TaskRemovingItselfIsDeletedWhenItsWorkReturns)
{
    int16_t answer = -1;
    Add("a", 0, [this, &answer](Probe& self) {
        // Called from inside the task's own Execute on the worker. It returns without waiting, and
        // deletion follows once Execute returns, as the events below show.
        answer = manager->RemoveTask(self.GetId());
        journal.Add("a removed");
    });
    manager->Start();
    RunUntilIdle();
    manager->Stop();
    EXPECT_EQ(KV_TaskManager::RemovedRunning, answer);
    EXPECT_EQ(std::vector<std::string>({"a", "a removed", "a end", "a deleted", "idle", "idle end"}),
              journal.Events());
    EXPECT_EQ(1u, manager->GetNumberOfFinishedTasks());
}

TEST_F(ThreadedTaskManagerTest, WaitingForCompletionReturnsOnceTheTaskReportsItselfFinished)
{
    Gate started;
    Gate release;
    Add("a", 0, [&](Probe& self) {
        // The work sets its own state, since the worker leaves the state to the task.
        self.PreExecute();
        started.Open();
        release.Wait();
        journal.Add("a finishing");
        self.PostExecute();
    });
    manager->Start();
    ASSERT_TRUE(started.Wait());

    std::thread releaser([&release] { release.Open(); });
    // Must return once PostExecute has run. "a finishing" is logged just before that, so it must
    // be present here.
    ReturnsInTime([&] { manager->WaitForTaskToComplete(); });
    EXPECT_TRUE(journal.Has("a finishing"));
    releaser.join();

    // Id 0 is the first task added in this test.
    Probe* task = dynamic_cast<Probe*>(manager->GetTask(0));
    ASSERT_NE(nullptr, task);
    ReturnsInTime([&] { task->WaitToComplete(); });
    EXPECT_EQ(KV_TaskState::Finished, task->GetState());
    manager->Stop();
}

TEST_F(ThreadedTaskManagerTest, TasksAreFoundAndRemovedByIdInAnyOrderAcrossQueuesAndRuns)
{
    // Waiting tasks over three priorities, some at the front.
    std::vector<Probe*> tasks;
    // Priorities cycle 0, 1, 2. Ids divisible by 4 go to the front of their queue.
    for (int i = 0; i < 30; ++i)
    {
        tasks.push_back(new Probe(journal, "w" + std::to_string(i), static_cast<KV_TaskPriority>(i % 3)));
        manager->AddTask(tasks.back(), i % 4 == 0);
    }
    // Removed in a scrambled order; every other one stays.
    for (int step = 0; step < 30; ++step)
    {
        // 7 and 30 share no factor, so step*7 mod 30 visits each id 0..29 once: 0, 7, 14, 21, 28,
        // 5, 12, and so on. The 15 odd ids are skipped and the 15 even ones are removed.
        const uint64_t id = static_cast<uint64_t>((step * 7) % 30);
        if (id % 2 == 1)
            continue;
        ASSERT_EQ(tasks[id], manager->GetTask(id));
        EXPECT_EQ(KV_TaskManager::RemovedWaiting, manager->RemoveTask(id)) << id;
        EXPECT_EQ(nullptr, manager->GetTask(id)) << id;
        EXPECT_EQ(KV_TaskManager::NotFound, manager->RemoveTask(id)) << id;
    }
    EXPECT_EQ(15u, manager->GetNumberOfWaitingTasks());

    manager->Start();
    RunUntilIdle();
    manager->Stop(); // the idle task is filed as finished once the worker is done with it
    // Runs holds the 15 odd tasks plus idle, so 16 minus 1.
    EXPECT_EQ(15u, journal.Runs().size() - 1) << "the odd ones and the idle task ran";
    for (uint64_t id = 1; id < 30; id += 2)
    {
        ASSERT_EQ(tasks[id], manager->GetTask(id)) << "finished tasks are found by id";
        EXPECT_EQ(KV_TaskManager::RemovedFinished, manager->RemoveTask(id)) << id;
        EXPECT_EQ(nullptr, manager->GetTask(id)) << id;
    }
    // All 15 odd tasks were removed, leaving idle.
    EXPECT_EQ(1u, manager->GetNumberOfFinishedTasks()) << "only the idle task";

    // Cleared queues take new tasks, which are found again.
    manager->ClearTasks();
    auto* later = new Probe(journal, "later", 1);
    const uint64_t id = manager->AddTask(later, false);
    EXPECT_EQ(later, manager->GetTask(id));
    EXPECT_EQ(KV_TaskManager::RemovedWaiting, manager->RemoveTask(id));
    EXPECT_TRUE(journal.Has("later deleted"));
}

} // namespace test_KV_TaskManager
