// Creating the issues of a large file project one by one: each new issue gets
// the next number, so every creation checks that number against the project.
#include <benchmark/benchmark.h>

#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"

#include <cstdlib>
#include <memory>

#include <boost/filesystem.hpp>

using namespace Korvalith_internal;

namespace {

// Settings and issue folders in a scratch folder.
struct ScratchHome
{
    ScratchHome()
    {
        folder = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("issue-creation-%%%%%%");
        boost::filesystem::create_directories(folder);
        setenv("XDG_CONFIG_HOME", folder.string().c_str(), 1);
        setenv("XDG_DATA_HOME", folder.string().c_str(), 1);
    }
    ~ScratchHome() { boost::filesystem::remove_all(folder); }

    boost::filesystem::path folder;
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
