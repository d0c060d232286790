#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include "support/EnvironmentGuard.h"
#include "support/KilledSave.h"
#include "support/Spawn.h"
#include "support/TempFolder.h"
#include "support/TestArchives.h"
#include "support/TestFiles.h"
#include "support/TestManager.h"
#include "support/TestPaths.h"
#include "Conversions.h"
#include "KV_FolderRemover.h"
#include "KV_Project.h"
#include "StringConversions.h"

namespace test_KV_ProjectManagerLeftovers {

using namespace Korvalith_internal;
namespace fs = boost::filesystem;
using test_support::TestManager;

namespace {

std::string Utf8(const std::wstring& text) { return VARZO::StringConversions::WstringToString(text); }

// The names in local storage's work folders' folder that a run left: folders
// moved aside and work folders. Empty when there is no such folder.
std::vector<std::string> LeftInLocal(const fs::path& cache)
{
    std::vector<std::string> left;
    const fs::path local = cache / "VARZO" / "Topiqa" / "local";
    boost::system::error_code error;
    for (fs::directory_iterator entry(local, error), end; !error && entry != end; entry.increment(error))
        left.push_back(entry->path().filename().string());
    return left;
}

// The regular files below the folder, in a fixed order.
std::vector<fs::path> FilesBelow(const fs::path& folder)
{
    std::vector<fs::path> files;
    boost::system::error_code error;
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        if (fs::is_regular_file(entry->path()))
            files.push_back(entry->path());
    std::sort(files.begin(), files.end());
    return files;
}

// The main job's path; empty, and why in reason, when the build names none.
std::string MainJob(std::string& reason)
{
    try
    {
        return test_support::BuiltProgram("topiqa_bcf");
    }
    catch (const std::runtime_error& e)
    {
        reason = e.what();
        return std::string();
    }
}

// A copy of a new offline project of the manager's, active, with its work folder.
std::unique_ptr<KV_Project> ActiveProject(TestManager& manager)
{
    manager.SetActiveUser(L"user@example.com", L"");
    auto active =
        std::make_unique<KV_Project>(*manager.GetProjectByIndex(manager.CreateProject(KV_OperatingMode::OfflineFile)));
    active->SetActive();
    active->InitializeLocalStorage();
    return active;
}

} // namespace

// A manager starting up removes the work folder of a run that ended without
// closing and the temporary file of a save that was killed, and keeps the work
// folder of a project in use and every file no record names.
TEST(KV_ProjectManagerLeftoversTest, StartUpRemovesWhatEndedRunsLeftAndKeepsWhatIsInUse)
{
    test_support::TempFolder work;
    TestManager first;
    const std::unique_ptr<KV_Project> active = ActiveProject(first);
    const fs::path inUse = Utf8(active->GetLocalStoragePath());
    ASSERT_TRUE(fs::is_directory(inUse));
    const fs::path ended = fs::path(Utf8(first.GetLocalStorageFolder())) / "local" / Utf8(Conversions::CreateGuid());
    fs::create_directories(ended / "topic");
    test_support::WriteText(ended / "topic" / "markup.bcf", "<Markup/>");
    const fs::path killed = work / ".project.bcf.a1b2c3";
    const fs::path lookalike = work / ".project.bcf.d4e5f6";
    test_support::WriteText(killed, "a part of an archive");
    test_support::WriteText(lookalike, "a part of an archive");
    test_support::RecordInAKilledProcess(killed);

    TestManager next;
    next.GetFolderRemover().Wait();

    EXPECT_FALSE(fs::exists(ended));
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::is_directory(inUse));
    EXPECT_TRUE(fs::exists(lookalike));
}

// With local/ a link to a folder of the user's, the start sweeps nothing
// there: neither folders named like work folders nor like folders moved aside.
TEST(KV_ProjectManagerLeftoversTest, StartUpSweepsNoLinkedFolder)
{
    test_support::TempFolder cache;
    EnvironmentGuard environment;
    environment.Set("XDG_CACHE_HOME", cache.Path().c_str());
    const fs::path theirs = cache / "theirs";
    const std::string guid = Utf8(Conversions::CreateGuid());
    const std::string aside = "deleting+" + Utf8(Conversions::CreateGuid());
    test_support::WriteText(theirs / guid / "keep.txt", "keep");
    test_support::WriteText(theirs / aside / "keep.txt", "keep");
    fs::create_directories(cache / "VARZO" / "Topiqa");
    fs::create_directory_symlink(theirs, cache / "VARZO" / "Topiqa" / "local");

    TestManager next;
    next.GetFolderRemover().Wait();

    EXPECT_EQ(test_support::Names(theirs), std::set<std::string>({guid, aside}));
    EXPECT_EQ(test_support::ReadText(theirs / guid / "keep.txt"), "keep");
    EXPECT_EQ(test_support::ReadText(theirs / aside / "keep.txt"), "keep");
}

// The main job, a process that loads an archive and ends normally, leaves no
// work folder and nothing moved aside in the caches folder, run after run
// (its work folder's deletion ran at its end: a race that one run may miss).
TEST(KV_ProjectManagerLeftoversTest, ANormalEndLeavesNothingBehind)
{
    std::string unbuilt;
    const std::string program = MainJob(unbuilt);
    if (program.empty())
        GTEST_SKIP() << unbuilt;
    test_support::TempFolder work;
    // The shipped sample with many more files to unpack, so the deletion takes a while.
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& entry : test_support::ArchiveEntries(test_support::ExamplesDir() + "/sample.bcf"))
        entries.push_back(entry);
    ASSERT_FALSE(entries.empty());
    for (int file = 0; file < 4000; ++file)
        entries.emplace_back("documents/" + std::to_string(file % 20) + "/" + std::to_string(file) + ".txt",
                             std::string(512, 'd'));
    test_support::MakeArchive(work / "large.bcf", entries);
    EnvironmentGuard environment;
    environment.Set("XDG_CACHE_HOME", (work / "cache").c_str());
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(quiet, 0);

    for (int run = 0; run < 8; ++run)
    {
        const pid_t child = test_support::Spawn({program, (work / "large.bcf").string(), (work / "out.bcf").string()},
                                                -1, quiet, quiet);
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << run;
        EXPECT_EQ(LeftInLocal(work / "cache"), std::vector<std::string>()) << "run " << run;
    }
    ::close(quiet);
}

// Runs of the main job started at once over one storage root each load an
// official archive: no run's start sweeps another's work folder, no two runs
// delete one folder at once, a project in use keeps its folder, and what
// ended runs left still goes.
TEST(KV_ProjectManagerLeftoversTest, RunsStartedAtOnceOverOneStorageRootLeaveEachOtherAlone)
{
    std::string unbuilt;
    const std::string program = MainJob(unbuilt);
    if (program.empty())
        GTEST_SKIP() << unbuilt;
    std::vector<std::string> archives;
    for (const fs::path& file : FilesBelow(test_support::SharedDir() + "/bcf/testcases"))
        if (file.extension() == ".bcf" || file.extension() == ".bcfzip")
            archives.push_back(file.string());
    ASSERT_FALSE(archives.empty());
    test_support::TempFolder work;
    EnvironmentGuard environment;
    environment.Set("XDG_CACHE_HOME", (work / "cache").c_str());
    environment.Set("XDG_DATA_HOME", (work / "data").c_str());

    TestManager here;
    const std::unique_ptr<KV_Project> active = ActiveProject(here);
    const fs::path inUse = Utf8(active->GetLocalStoragePath());
    test_support::WriteText(inUse / "topic" / "markup.bcf", "<Markup/>");
    // This run's own start-up sweep is done before anything is planted for the others.
    here.GetFolderRemover().Wait();
    // What ended runs left: a work folder, and a folder moved aside that many
    // runs find at once.
    const fs::path local = inUse.parent_path();
    const fs::path ended = local / Utf8(Conversions::CreateGuid());
    const fs::path aside = local / ("deleting+" + Utf8(Conversions::CreateGuid()));
    for (int file = 0; file < 400; ++file)
    {
        test_support::WriteText(ended / std::to_string(file % 10) / (std::to_string(file) + ".txt"), "ended");
        test_support::WriteText(aside / std::to_string(file % 10) / (std::to_string(file) + ".txt"), "aside");
    }

    constexpr int runs = 8;
    std::vector<pid_t> children;
    for (int run = 0; run < runs; ++run)
    {
        const fs::path errors = work / ("errors" + std::to_string(run) + ".txt");
        const int output = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(output, 0);
        const std::string archive = archives[static_cast<std::size_t>(run) * archives.size() / runs];
        children.push_back(test_support::Spawn(
            {program, archive, (work / ("out" + std::to_string(run) + ".bcf")).string()}, -1, output, output));
        ::close(output);
    }
    for (int run = 0; run < runs; ++run)
    {
        ASSERT_GT(children[run], 0) << "run " << run;
        int status = 0;
        ASSERT_EQ(::waitpid(children[run], &status, 0), children[run]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "run " << run << ": " << test_support::ReadText(work / ("errors" + std::to_string(run) + ".txt"));
    }

    TestManager next;
    next.GetFolderRemover().Wait();
    EXPECT_EQ(LeftInLocal(work / "cache"), std::vector<std::string>({inUse.filename().string()}));
    EXPECT_EQ(test_support::ReadText(inUse / "topic" / "markup.bcf"), "<Markup/>");
    std::string logs;
    for (const fs::path& log : FilesBelow(work / "data"))
        logs += test_support::ReadText(log);
    EXPECT_EQ(logs.find("not deleted"), std::string::npos) << logs;
    EXPECT_EQ(logs.find("not possible"), std::string::npos) << logs;
}

} // namespace test_KV_ProjectManagerLeftovers
