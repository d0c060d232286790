// A server's topic list merged into a project, as the extended API sends it:
// authorisation, labels, custom fields and a default viewpoint per topic.
// Measured into an empty project and again into the project holding the
// topics, with one merge worker, at 1k, 10k and 20k topics; the target is at
// most 20 us per topic and linear growth. A scan of all issues per topic
// shows up here as quadratic growth.
//
// The warm-up of those runs hides what a user meets: the first merge of a
// process. FirstMergeInFreshProcess starts this program again for each run
// (--fresh-merge=COUNT), which merges once into an empty project and tells
// its time, the CPU time of the whole process meanwhile (cpu_us_per_topic,
// steadier than the time on a busy machine) and the resident memory the
// merged topics take (KiB_per_topic).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ResidentMemory.h"
#include "support/FakeBcfService.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"

using namespace Korvalith_internal;

namespace {

// One worker unless TOPIQA_MERGE_WORKERS names another count (0: one per hardware thread).
unsigned Workers()
{
    const char* text = std::getenv("TOPIQA_MERGE_WORKERS");
    return text != nullptr ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : 1u;
}

// Distinct GUIDs in no particular order, as a server sends them: the first
// group is n scrambled (a multiplication by an odd number is one-to-one).
std::string Guid(unsigned prefix, unsigned n)
{
    char text[40];
    std::snprintf(text, sizeof(text), "%08x-%04x-4000-8000-%012x", n * 2654435761u, prefix, n);
    return text;
}

std::string TopicList(unsigned count)
{
    std::string json = "[";
    json.reserve(count * 700u);
    for (unsigned i = 0; i < count; ++i)
    {
        if (i != 0)
            json += ",";
        json += R"({"guid":")" + Guid(1, i) + R"(","title":"Topic )" + std::to_string(i) +
                R"(","description":"Generated topic","index":)" + std::to_string(i + 1) +
                R"(,"authorization":{"topic_actions":["update","updateRelatedTopics","createComment",)"
                R"("createViewpoint"],"topic_status":["Active","Resolved","Closed"]},)"
                R"("creation_author":"member)" + std::to_string(i % 20) + R"(@example.com",)"
                R"("creation_date":"2024-01-02T03:04:05.000000Z","modified_date":"2024-02-03T04:05:06.000000Z",)"
                R"("assigned_to":"member)" + std::to_string(i % 17) + R"(@example.com",)"
                R"("priority":"P)" + std::to_string(i % 4) + R"(","topic_status":"Active","topic_type":"Issue",)"
                R"("visibility":"public","labels":["L)" + std::to_string(i % 9) + R"(","L)" +
                std::to_string(i % 5) + R"("],"area":"A)" + std::to_string(i % 6) + R"(","stage":"S)" +
                std::to_string(i % 3) + R"(","due_date":"2024-06-01T10:00:00.000000Z",)"
                R"("retrieved_on":"2024-05-06T07:08:09.000000Z","client_issue_id":")" + Guid(2, i) +
                R"(","customfields":{"13":"text )" + std::to_string(i) + R"(","14":"more"},)"
                R"("default_viewpoint_guid":")" + Guid(3, i) + R"("})";
    }
    json += "]";
    return json;
}

// An online project of an extended-API connection with its team.
struct Model
{
    Model()
    {
        service->extended = true;
        manager->SetService(service);
        project.reset(new KV_Project(manager.get(), KV_OperatingMode::Online, L"AC"));
        project->SetActiveUser(L"author@example.com");
        for (unsigned i = 0; i < 20; ++i)
        {
            const std::string guid = Guid(4, i);
            project->AddUser(std::wstring(guid.begin(), guid.end()), L"Member", L"M",
                             L"member" + std::to_wstring(i) + L"@example.com", L"MM");
        }
        project->SetMergeWorkerCount(Workers());
    }
    ~Model() { project.reset(); }

    void Merge(const std::string& json)
    {
        std::string text = json;
        project->MergeIssues(&text[0], false);
    }

    test_support::FakeBcfService* service = new test_support::FakeBcfService(); // owned by the manager
    std::unique_ptr<test_support::ServiceManager> manager =
        std::make_unique<test_support::ServiceManager>(KV_OperatingMode::Online);
    std::unique_ptr<KV_Project> project;
};

void MergeIntoEmptyProject(benchmark::State& state)
{
    const unsigned count = static_cast<unsigned>(state.range(0));
    const std::string json = TopicList(count);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto model = std::make_unique<Model>();
        state.ResumeTiming();
        model->Merge(json);
        state.PauseTiming();
        if (model->project->GetNumberOfIssues() != count)
            state.SkipWithError("topics lost");
        model.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(count);
    state.counters["us_per_topic"] = benchmark::Counter(
        static_cast<double>(count) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void MergeIntoProjectHoldingTheTopics(benchmark::State& state)
{
    const unsigned count = static_cast<unsigned>(state.range(0));
    const std::string json = TopicList(count);
    Model model;
    model.Merge(json);
    for (auto _ : state)
        model.Merge(json);
    if (model.project->GetNumberOfIssues() != count)
        state.SkipWithError("topics lost");
    state.SetComplexityN(count);
    state.counters["us_per_topic"] = benchmark::Counter(
        static_cast<double>(count) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The child's side: one merge into an empty project, measured; prints
// "<seconds> <CPU seconds> <resident bytes the merged project added>".
int FreshMerge(unsigned count)
{
    const std::string json = TopicList(count);
    auto model = std::make_unique<Model>();
    std::string text = json;
    const long before = bench_support::ResidentBytes();
    const double cpuStart = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    model->project->MergeIssues(&text[0], false);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const double cpu = ProcessCpuSeconds() - cpuStart;
    const long after = bench_support::ResidentBytes();
    if (model->project->GetNumberOfIssues() != count)
        return 1;
    std::printf("%.9f %.9f %ld\n", took.count(), cpu, after - before);
    return 0;
}

std::string g_self; // this program, started again for each fresh merge

// Runs this program with --fresh-merge=count and reads what it prints; false when it failed.
bool RunFreshMerge(unsigned count, double& seconds, double& cpu, double& bytes)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    std::string option = "--fresh-merge=" + std::to_string(count);
    std::vector<char*> argv{&g_self[0], &option[0], nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, g_self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    std::string output;
    char buffer[256];
    for (ssize_t read; spawned == 0 && (read = ::read(pipe[0], buffer, sizeof(buffer))) > 0;)
        output.append(buffer, static_cast<std::size_t>(read));
    ::close(pipe[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    return std::sscanf(output.c_str(), "%lf %lf %lf", &seconds, &cpu, &bytes) == 3;
}

void FirstMergeInFreshProcess(benchmark::State& state)
{
    const unsigned count = static_cast<unsigned>(state.range(0));
    double bytes = 0;
    double cpu = 0;
    for (auto _ : state)
    {
        double seconds = 0;
        double runCpu = 0;
        if (!RunFreshMerge(count, seconds, runCpu, bytes))
        {
            state.SkipWithError("the fresh merge failed");
            break;
        }
        state.SetIterationTime(seconds);
        cpu += runCpu;
    }
    state.counters["cpu_us_per_topic"] = cpu * 1e6 / count / static_cast<double>(state.iterations());
    state.counters["us_per_topic"] = benchmark::Counter(
        static_cast<double>(count) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["KiB_per_topic"] = bytes / 1024.0 / count;
}

} // namespace

BENCHMARK(FirstMergeInFreshProcess)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();
BENCHMARK(MergeIntoEmptyProject)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(4.0)
    ->MinWarmUpTime(2.0)
    ->Complexity(benchmark::oN);
BENCHMARK(MergeIntoProjectHoldingTheTopics)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(4.0)
    ->MinWarmUpTime(2.0)
    ->Complexity(benchmark::oN);

int main(int argc, char** argv)
{
    const char* fresh = "--fresh-merge=";
    if (argc == 2 && std::strncmp(argv[1], fresh, std::strlen(fresh)) == 0)
        return FreshMerge(static_cast<unsigned>(std::strtoul(argv[1] + std::strlen(fresh), nullptr, 10)));
    g_self = "/proc/self/exe";
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length > 0)
        g_self.assign(path, static_cast<std::size_t>(length));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
