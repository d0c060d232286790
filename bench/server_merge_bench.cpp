// A server's topic list merged into a project, as the extended API sends it:
// authorisation, labels, custom fields and a default viewpoint per topic.
// Measured into an empty project and again into the project holding the
// topics, with one merge worker, at 1k, 10k and 20k topics; the target is at
// most 20 us per topic and linear growth. A scan of all issues per topic
// shows up here as quadratic growth.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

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

} // namespace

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

BENCHMARK_MAIN();
