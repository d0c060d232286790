// Speed of the palette's issue list on the stand-in host: a full rebuild of
// 10,000 offline issues with the default columns, a re-sort of the kept rows,
// and a rebuild through the text filter.
#include <benchmark/benchmark.h>

#include "DlgMain.h"
#include "HostDriver.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "Main.h"
#include "PaletteProject.h"
#include "support/TestPaths.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <boost/filesystem.hpp>

using namespace Korvalith_internal;

namespace {

const unsigned issueCount = 10000;

// The palette open on a file project of generated issues; settings in a scratch folder.
struct ListWorld
{
    ListWorld()
    {
        folder = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("issue-list-%%%%%%");
        boost::filesystem::create_directories(folder);
        setenv("XDG_CONFIG_HOME", folder.string().c_str(), 1);
        setenv("XDG_DATA_HOME", folder.string().c_str(), 1);
        std::string error;
        if (!Host::Driver::SetBundleFolder(test_support::BundleDir(), &error))
            std::abort();
        Main::LoadTexts();
        // The palette opens on a new empty project of its own: the generated one replaces it afterwards.
        dialog = std::make_unique<DlgMain>();
        dialog->ShowModeless(1);
        KV_Project* project = bench_support::NewPaletteProject();
        for (unsigned i = 0; i < issueCount; ++i)
        {
            KV_Issue* issue = project->CreateIssue();
            issue->SetCreator(project->GetAuthor());
            issue->SetTitle((i % 2 == 0 ? L"Crack in the north wall, level " : L"Door height on level ")
                            + std::to_wstring(i % 9));
            issue->ResetChangedFlag();
        }
        dialog->GetHeaders().Initialize(nullptr, L"me@example.com", DlgMain::DialogId, DlgMainItems::IssueList);
        dialog->LoadIssueList(false);
        // Measure a list that is really there.
        if (DGListGetItemCount(DlgMain::DialogId, DlgMainItems::IssueList) != static_cast<short>(issueCount))
        {
            std::fprintf(stderr, "the palette lists %d rows of %u issues, %zu dialogs open\n",
                         DGListGetItemCount(DlgMain::DialogId, DlgMainItems::IssueList), project->GetNumberOfIssues(),
                         Host::Driver::OpenDialogs().size());
            std::abort();
        }
    }
    ~ListWorld()
    {
        Host::Driver::Reset();
        dialog.reset();
        Main::GetProjectManager()->Discard();
        boost::filesystem::remove_all(folder);
    }

    boost::filesystem::path folder;
    std::unique_ptr<DlgMain> dialog;
};

ListWorld& World()
{
    static ListWorld world;
    return world;
}

void BM_Rebuild(benchmark::State& state)
{
    DlgMain& dialog = *World().dialog;
    for (auto _ : state)
        dialog.LoadIssueList(false);
    state.SetItemsProcessed(state.iterations() * issueCount);
}
BENCHMARK(BM_Rebuild)->Unit(benchmark::kMillisecond);

void BM_Resort(benchmark::State& state)
{
    DlgMain& dialog = *World().dialog;
    dialog.LoadIssueList(false);
    for (auto _ : state)
    {
        dialog.GetHeaders().SetSortedUp(!dialog.GetHeaders().GetSortedUp());
        dialog.LoadIssueList(true);
    }
    dialog.GetHeaders().SetSortedUp(true);
}
BENCHMARK(BM_Resort)->Unit(benchmark::kMillisecond);

void BM_TextFilterRebuild(benchmark::State& state)
{
    DlgMain& dialog = *World().dialog;
    bFilterOnText = true;
    for (auto _ : state)
    {
        DGSetItemText(DlgMain::DialogId, DlgMainItems::TextFilterEdit, "north wall");
        dialog.LoadIssueList(false);
    }
    bFilterOnText = false;
}
BENCHMARK(BM_TextFilterRebuild)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
