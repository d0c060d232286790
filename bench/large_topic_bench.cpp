// Speed of the palette and the issue editor on one very large topic, driven
// through the stand-in host as a user would: selecting the topic's row, opening
// the editor on it (and cancelling), and a click on a header of the issue list.
// Two topics: 20,000 comments by 20,000 authors, and 50,000 labels.
#include "BenchMain.h"

#include "DlgMain.h"
#include "DlgTopic.h"
#include "HostDriver.h"
#include "KV_Comment.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_User.h"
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

const unsigned commentCount = 20000;
const unsigned labelCount = 50000;
const std::uint64_t may6 = 1714979289; // 2024-05-06 07:08:09 UTC

enum class Shape
{
    Comments,
    Labels
};

// The palette open on a file project holding the one large topic; settings in a scratch folder.
class TopicWorld
{
public:
    explicit TopicWorld(Shape shape)
    {
        folder = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("large-topic-%%%%%%");
        boost::filesystem::create_directories(folder);
        setenv("XDG_CONFIG_HOME", folder.string().c_str(), 1);
        setenv("XDG_DATA_HOME", folder.string().c_str(), 1);
        setenv("XDG_CACHE_HOME", folder.string().c_str(), 1);
        std::string error;
        if (!Host::Driver::SetBundleFolder(test_support::BundleDir(), &error))
            std::abort();
        palette = Main::ShowTopiqa(1);
        KV_Project* project = bench_support::NewPaletteProject();
        KV_Issue* issue = project->CreateIssue();
        issue->SetCreator(project->GetAuthor());
        issue->SetTitle(L"Large topic");
        if (shape == Shape::Comments)
        {
            // Authors named in no particular order, a few comments at the same time. The team
            // first: each addition makes the project index its users anew.
            for (unsigned i = 0; i < commentCount; ++i)
            {
                const std::wstring number = std::to_wstring((i * 7919U) % commentCount);
                project->AddUser(L"00000000-0000-4000-8000-" + std::wstring(12 - number.size(), L'0') + number,
                                 L"Author " + number, L"", L"author" + number + L"@example.com", L"");
            }
            const unsigned firstAuthor = project->GetNumberOfUsers() - commentCount;
            for (unsigned i = 0; i < commentCount; ++i)
            {
                KV_Comment* comment = issue->CreateComment();
                comment->SetText(L"Comment " + std::to_wstring(i));
                comment->SetEpochCreatedOn(may6 + (i * 37U) % 5000U);
                comment->SetModifier(project->GetUserByIndex(firstAuthor + i));
            }
        }
        else
            for (unsigned i = 0; i < labelCount; ++i)
                issue->AddLabel(
                    project->AddIssueLabel(i + 1, L"Label " + std::to_wstring((i * 7919U) % labelCount), true));
        issue->ResetChangedFlag();
        Main::GetProjectUsers();
        Main::LoadIssueList();
        if (DGListGetItemCount(palette, DlgMainItems::IssueList) != 1)
        {
            std::fprintf(stderr, "the palette lists %d rows\n", DGListGetItemCount(palette, DlgMainItems::IssueList));
            std::abort();
        }
        Host::Driver::Pick(palette, DlgMainItems::IssueList, 1);
        // Measure a topic that is really shown.
        if (shape == Shape::Comments
            && DGListGetItemCount(palette, DlgMainItems::CommentList) != static_cast<short>(commentCount))
        {
            std::fprintf(stderr, "the palette lists %d comments\n",
                         DGListGetItemCount(palette, DlgMainItems::CommentList));
            std::abort();
        }
    }
    ~TopicWorld()
    {
        Main::ReleaseTopiqa();
        Main::ReleaseProjectManager();
        Host::Driver::Reset();
        boost::filesystem::remove_all(folder);
    }

    boost::filesystem::path folder;
    short palette = 0;
};

// One world at a time: the palette is process-wide. Freed by main, while the host still stands.
std::unique_ptr<TopicWorld> world;
Shape worldShape = Shape::Comments;

TopicWorld& World(Shape shape)
{
    if (world == nullptr || worldShape != shape)
    {
        world.reset();
        worldShape = shape;
        world = std::make_unique<TopicWorld>(shape);
    }
    return *world;
}

void BM_SelectTopic(benchmark::State& state)
{
    const short palette = World(static_cast<Shape>(state.range(0))).palette;
    for (auto _ : state)
    {
        DGListSelectItem(palette, DlgMainItems::IssueList, 0);
        Host::Driver::Pick(palette, DlgMainItems::IssueList, 1);
    }
}

void BM_OpenEditor(benchmark::State& state)
{
    const short palette = World(static_cast<Shape>(state.range(0))).palette;
    // The entries of the editor's pop-ups, shown as counters: the lists are really filled.
    const short lists[] = {DlgTopicItems::AssigneeList, DlgTopicItems::NotifyList, DlgTopicItems::ApproversList,
                           DlgTopicItems::LabelsList};
    short entries[4] = {0, 0, 0, 0};
    for (auto _ : state)
    {
        bool shown = false;
        Host::Driver::ScriptModal(DlgTopic::DialogId, {[&](short dialog) {
                                      shown = true;
                                      for (std::size_t list = 0; list < 4; ++list)
                                          entries[list] = DGPopUpGetItemCount(dialog, lists[list]);
                                      Host::Driver::Click(dialog, DlgTopicItems::CancelButton);
                                  }});
        Host::Driver::Click(palette, DlgMainItems::EditIssueButton);
        if (!shown)
            std::abort();
    }
    state.counters["assignees"] = entries[0];
    state.counters["recipients"] = entries[1];
    state.counters["approvers"] = entries[2];
    state.counters["labels"] = entries[3];
}

// The editor as on a server project: with the recipient and approver lists, every author in each.
void BM_OpenEditorOnline(benchmark::State& state)
{
    World(static_cast<Shape>(state.range(0)));
    Main::bOnlineMode = true;
    BM_OpenEditor(state);
    Main::bOnlineMode = false;
}

void BM_HeaderClick(benchmark::State& state)
{
    const short palette = World(static_cast<Shape>(state.range(0))).palette;
    for (auto _ : state)
        if (!Host::Driver::ClickHeader(palette, DlgMainItems::IssueList, 1))
            std::abort();
}

// Argument 0: 20,000 comments by 20,000 authors; 1: 50,000 labels. Grouped by
// topic, so that each topic is built once.
BENCHMARK(BM_SelectTopic)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenEditor)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenEditorOnline)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderClick)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectTopic)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenEditor)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderClick)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench_support::RunThenCleanUp(argc, argv, [] { world.reset(); });
}
