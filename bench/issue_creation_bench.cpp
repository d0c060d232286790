// Creating the issues of a large file project one by one: each new issue gets
// the next number, so every creation checks that number against the project.
#include <benchmark/benchmark.h>

#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"

#include "support/EnvironmentGuard.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <memory>

using namespace Korvalith_internal;

namespace {

// Settings and issue folders in a scratch folder.
struct ScratchHome
{
    ScratchHome()
    {
        environment.Set("XDG_CONFIG_HOME", folder.Path().c_str());
        environment.Set("XDG_DATA_HOME", folder.Path().c_str());
    }

    test_support::TempFolder folder{"issue-creation"};
    EnvironmentGuard environment;
};

void BM_CreateIssues(benchmark::State& state)
{
    const ScratchHome home;
    const auto count = static_cast<unsigned>(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        auto manager = std::make_unique<KV_ProjectManager>();
        manager->SetActiveUser(L"me@example.com", L"");
        manager->SelectProjectByIndex(manager->CreateFileProject());
        auto* project = dynamic_cast<KV_Project*>(manager->GetActiveProject());
        state.ResumeTiming();
        for (unsigned i = 0; i < count; ++i)
            project->CreateIssue();
        state.PauseTiming();
        if (project->GetNumberOfIssues() != count || project->GetMaxIssueIndex() != static_cast<int64_t>(count))
            std::abort();
        manager.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
// One more than the palette lists, and a tenth of it to show the growth.
BENCHMARK(BM_CreateIssues)->Arg(3250)->Arg(32501)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
